#include "core/common/storestatus.h"

#include <QFile>
#include <QSettings>

bool storeReadFailed(const QSettings& settings)
{
    if (settings.status() == QSettings::FormatError)
        return true;
    if (settings.status() != QSettings::AccessError)
        return false;
    // A file that is missing or opens for reading was read; the error came from writing.
    QFile file(settings.fileName());
    return file.exists() && !file.open(QIODevice::ReadOnly);
}

bool storeWriteFailed(const QSettings& settings)
{
    return settings.status() == QSettings::AccessError && !storeReadFailed(settings);
}
