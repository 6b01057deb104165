#include "core/common/clientinfo.h"

QString versionString()
{
    return QStringLiteral("%1.%2.%3").arg(kClientVersionMajor).arg(kClientVersionMinor).arg(kClientVersionPatch);
}

QString buildString(unsigned number)
{
    return number == 0 ? QStringLiteral("dev") : QString::number(number);
}

QString buildTimestamp()
{
    // The date pads a one-digit day with a blank ("Dec  6 2026"): keep a single blank.
    return QString::fromLatin1(VELMORANT_BUILD_DATE).simplified();
}

unsigned sourceRevision()
{
    return VELMORANT_SOURCE_REVISION;
}
