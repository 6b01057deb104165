#include "core/common/wholestore.h"

#include "arch/Logger.h"
#include "core/common/damagedcopy.h"
#include "core/common/privatefile.h"

#include <QFile>

namespace {

QString newest(const QString& path)
{
    return path + QStringLiteral(".whole");
}

QString older(const QString& path)
{
    return path + QStringLiteral(".whole.1");
}

} // namespace

void keepWholeStore(const QString& path)
{
    QFile store(path);
    if (path.isEmpty() || !store.open(QIODevice::ReadOnly))
        return;
    const QByteArray content = store.readAll();
    if (QFile::exists(newest(path))) {
        QFile::remove(older(path));
        QFile::rename(newest(path), older(path));
    }
    if (!writePrivateFile(newest(path), content))
        LOG_WARNING("Settings store: could not keep a copy of \"%s\" before writing it.", qPrintable(path));
}

QString pinWholeStore(const QString& path)
{
    for (const QString& copy : {newest(path), older(path)}) {
        if (QFile::exists(copy))
            return keepCopyOf(copy, path + QStringLiteral(".restore"));
    }
    return {};
}
