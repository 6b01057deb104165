/*
 * Turns the raw fields of a link into the texts, numbers and colour names its list cells show,
 * without keeping any state between calls; times come in as microseconds since the epoch.
 */
#include "core/links/linkcelltext.h"

#include "core/links/sharedlinkinfo.h"
#include "core/values/texts/tooltiptext.h"

#include <QDateTime>

namespace linkcell {

QString checkMark(bool set)
{
    return set ? QStringLiteral("\u2713") : QStringLiteral("\u2715");
}

QString checkOrEmpty(bool set)
{
    return set ? QStringLiteral("\u2713") : QString();
}

QString dateTime(uint64_t microseconds, QLocale::FormatType format)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(qint64(microseconds / 1000));
    return QLocale::system().toString(local, format);
}

QString expiry(uint64_t microseconds)
{
    return microseconds == 0 ? QString() : dateTime(microseconds, QLocale::ShortFormat);
}

QString validityToolTip(bool valid)
{
    return toolTipText(valid ? 32 : 31);
}

uint64_t number(const QVariant& value)
{
    return value.toULongLong();
}

const char* expiryColourName(uint64_t expiryUs, uint64_t nowUs)
{
    constexpr uint64_t kWeekUs = 604800000000ull;
    // Testing expiryUs > nowUs before subtracting keeps the unsigned difference from wrapping for
    // a past expiry. Exactly 604800000000 µs ahead is still within the week and gives status_warn.
    if (expiryUs == 0 || (expiryUs > nowUs && expiryUs - nowUs > kWeekUs))
        return nullptr;
    return expiryUs > nowUs ? "status_warn" : "status_error";
}

QString linkAddress(const SharedLinkInfo& link)
{
    const auto found = link.userData.find("linkAddress");
    return found == link.userData.end() ? QString() : QString::fromStdString(found->second);
}

} // namespace linkcell
