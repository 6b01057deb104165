#include "core/common/damagedcopy.h"

#include "core/common/privatefile.h"

#include <QDateTime>
#include <QFile>
#include <QSaveFile>

namespace {

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

QString keepDamagedCopy(const QString& path)
{
    QFile original(path);
    if (!original.open(QIODevice::ReadOnly))
        return {};
    const QByteArray content = original.readAll();
    QString copy = path + QStringLiteral(".damaged");
    if (QFile::exists(copy)) {
        if (contentOf(copy) == content)
            return copy;
        copy += QDateTime::currentDateTime().toString(QStringLiteral("-yyyyMMdd-hhmmss"));
    }
    if (!preparePrivateFile(copy))
        return {};
    QSaveFile file(copy);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        return {};
    return copy;
}
