/*
 * Copies a file aside through writePrivateFile(), reusing an existing copy with the same bytes.
 */
#include "core/common/damagedcopy.h"

#include "core/common/privatefile.h"

#include <QDateTime>
#include <QFile>

namespace {

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

QString keepDamagedCopy(const QString& path)
{
    return keepCopyOf(path, path + QStringLiteral(".damaged"));
}

QString keepCopyOf(const QString& source, const QString& copy)
{
    QFile original(source);
    // An unreadable source ends here, before a target name is chosen or anything is written.
    if (!original.open(QIODevice::ReadOnly))
        return {};
    const QByteArray content = original.readAll();
    QString target = copy;
    if (QFile::exists(target)) {
        if (contentOf(target) == content)
            return target;
        // The earlier copy differs and keeps its name; the new one gets a local-time suffix.
        target += QDateTime::currentDateTime().toString(QStringLiteral("-yyyyMMdd-hhmmss"));
    }
    return writePrivateFile(target, content) ? target : QString();
}
