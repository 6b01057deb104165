#include "core/common/wholestore.h"

#include "arch/Logger.h"
#include "core/common/damagedcopy.h"
#include "core/common/privatefile.h"

#include <QFile>

#include <algorithm>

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

void keepWholeStore(const QString& path, const StoredEntryCount& count)
{
    QFile store(path);
    if (path.isEmpty() || !store.open(QIODevice::ReadOnly))
        return;
    // Counted in a copy of its own: a settings object on the store itself would share (and, when
    // it goes, write) what other settings objects of the store have not written yet.
    const QString candidate = newest(path) + QStringLiteral(".new");
    if (!writePrivateFile(candidate, store.readAll())) {
        LOG_WARNING("Settings store: could not keep a copy of \"%s\" before writing it.", qPrintable(path));
        return;
    }
    if (count(candidate) == 0) {
        QFile::remove(candidate);
        return;
    }
    if (QFile::exists(newest(path))) {
        QFile::remove(older(path));
        QFile::rename(newest(path), older(path));
    }
    if (!QFile::rename(candidate, newest(path))) {
        QFile::remove(candidate);
        LOG_WARNING("Settings store: could not keep a copy of \"%s\" before writing it.", qPrintable(path));
    }
}

QString pinWholeStore(const QString& path, const StoredEntryCount& count, int entriesRead)
{
    for (const QString& copy : {newest(path), older(path)}) {
        if (QFile::exists(copy) && count(copy) >= std::max(entriesRead, 1))
            return keepCopyOf(copy, path + QStringLiteral(".restore"));
    }
    return {};
}
