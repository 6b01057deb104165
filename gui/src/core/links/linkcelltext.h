#pragma once

#include <QLocale>
#include <QString>
#include <QVariant>

#include <cstdint>

struct SharedLinkInfo;

// Texts the link list cells share.
namespace linkcell {

// "✓" or "✕".
QString checkMark(bool set);
// "✓" or nothing.
QString checkOrEmpty(bool set);
// A time in microseconds since the epoch as local time in the system locale's format.
QString dateTime(uint64_t microseconds, QLocale::FormatType format);
// An expiry: nothing for 0 (no expiry), else its short local date-time.
QString expiry(uint64_t microseconds);
// The tool tip of the validity cell.
QString validityToolTip(bool valid);
// The cell's raw value as an unsigned 64-bit number.
uint64_t number(const QVariant& value);
// The theme colour of an expiry cell: none (nullptr) when there is no expiry or it lies more than
// 7 days ahead, "status_warn" within 7 days, "status_error" from the moment it is reached.
const char* expiryColourName(uint64_t expiryUs, uint64_t nowUs);
// The address the link was made with (its "linkAddress" user data); empty when absent.
QString linkAddress(const SharedLinkInfo& link);

} // namespace linkcell
