/*
 * Decides what a link may carry before it is requested: the address, the expiry, the permission
 * bits and a random passphrase. linkAddressInputs drops repeated server addresses, and
 * linkAddressOptions checks for repeats again as it builds the list. Dates pass from
 * expiryDateFromText to the hint, the time limit and the remembered days, with a null QDate
 * meaning no expiry throughout.
 */
#include "core/links/linkchoices.h"

#include "core/values/texts/ratetext.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/rand.h>

#include <QObject>
#include <QTime>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace {

const QString kDateFormat = QStringLiteral("yyyy-MM-dd");

bool isLoopbackName(const QString& address)
{
    return address == QLatin1String("127.0.0.1") || address.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
}

} // namespace

LinkAddressInputs linkAddressInputs(const std::string& actual, const std::string& expected,
                                    const std::string& preferred)
{
    LinkAddressInputs inputs;
    // With actual a and both preferred and expected b, only preferred is filled, so b is offered
    // once.
    if (!preferred.empty() && preferred != actual)
        inputs.preferred = QString::fromStdString(preferred);
    if (!expected.empty() && expected != actual && expected != preferred)
        inputs.expected = QString::fromStdString(expected);
    return inputs;
}

LinkAddressOptions linkAddressOptions(const QString& address, const QString& expected, const QString& preferred,
                                      const QString& previousLinkAddress)
{
    LinkAddressOptions options;
    options.items.append(address);
    const bool withPreferred = !preferred.isEmpty() && preferred != address;
    if (withPreferred)
        options.items.append(preferred);
    if (!expected.isEmpty() && expected != address && expected != preferred) {
        // The index is taken before the append, so it names the item about to be added. For
        // localhost with no preferred address, expected lands at index 1 and becomes the initial
        // choice.
        options.externalIndex = int(options.items.size());
        options.items.append(expected);
        // A Location reached through loopback is of no use to a recipient elsewhere.
        if (!withPreferred && isLoopbackName(address))
            options.initial = options.externalIndex;
    }
    // A remembered address wins over the loopback rule, but only while it is still among the
    // items.
    const int previous = int(options.items.indexOf(previousLinkAddress));
    if (!previousLinkAddress.isEmpty() && previous >= 0)
        options.initial = previous;
    return options;
}

QDate expiryDateFromText(const QString& text)
{
    if (text.isEmpty())
        return {};
    const QDate date = QDate::fromString(text, kDateFormat);
    return date.isValid() ? date : QDate();
}

QString expiryHintText(const QDate& today, const QDate& date)
{
    if (!date.isValid())
        return QObject::tr("Link does not expire");
    const qint64 days = today.daysTo(date);
    if (days <= 0)
        return QObject::tr("Link expires today at 11:59 pm");
    if (days == 1)
        return QObject::tr("Link expires in 1 day");
    if (days % 7 != 0)
        return QObject::tr("Link expires in %1 days").arg(days);
    if (days == 7)
        return QObject::tr("Link expires in 1 week");
    return QObject::tr("Link expires in %1 weeks").arg(days / 7);
}

uint32_t expiryTimeLimitSeconds(const QDateTime& now, const QDate& date)
{
    if (!date.isValid())
        return 0;
    const QDateTime end(date, QTime(23, 59, 0, 0), Qt::LocalTime);
    const qint64 seconds = now.secsTo(end);
    if (seconds > qint64(std::numeric_limits<uint32_t>::max()))
        return std::numeric_limits<uint32_t>::max();
    // Also catches an end already past: at 23:59:30 on the chosen day the difference is -30 and
    // the result 60, not a wrapped unsigned value or the 0 that means no expiry.
    if (seconds <= qint64(kMinTimeLimitSeconds))
        return kMinTimeLimitSeconds;
    return uint32_t(seconds);
}

int rememberedExpiryDays(const QDate& today, const QDate& date)
{
    if (!date.isValid())
        return -1;
    // A past date becomes 0, as a negative count could clash with -1 for no date.
    return int(std::max<qint64>(0, today.daysTo(date)));
}

uint64_t uploadPermissionMask(const UploadPermissions& permissions)
{
    // These bits are set whatever is chosen. The groups below may overlap: 0x1E0 lies in both the
    // downloads and the watchFolder bits, so clearing downloads alone leaves it set.
    uint64_t mask = 0x20000006;
    if (permissions.uploads)
        mask |= uint64_t(1) << 62;
    if (permissions.downloads)
        mask |= 0x1801FFE0;
    if (permissions.fileChange)
        mask |= 0x19;
    if (permissions.downloads && permissions.createDownloadLinks)
        mask |= 0x1E0000;
    if (permissions.watchFolder)
        mask |= 0x3C00001E0;
    return mask;
}

bool offersDownloadLinkPermission(int apiVersion)
{
    return apiVersion >= 32;
}

bool offersWatchFolderPermission(int apiVersion)
{
    return apiVersion >= 36;
}

bool uploadExpirySeconds(const QString& text, uint32_t* seconds)
{
    *seconds = 0;
    if (text.trimmed().isEmpty())
        return true;
    if (!durationPattern(false).match(text.trimmed()).hasMatch())
        return false;
    const int parsed = parseDuration(text, QLatin1Char('d'));
    // 0 would share without expiry; the maximum is where parseDuration clamps an overflow.
    if (parsed <= 0 || parsed == std::numeric_limits<int>::max())
        return false;
    *seconds = uint32_t(parsed);
    return true;
}

QString passphraseAlphabet()
{
    return QStringLiteral("abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789-_.");
}

QString generatePassphrase()
{
    constexpr int kLength = 12;
    std::array<unsigned char, kLength * 4> bytes{};
    if (RAND_bytes(bytes.data(), int(bytes.size())) != 1) {
        // Empties the OpenSSL error queue so that a later call does not take this failure for its
        // own.
        ERR_clear_error();
        return {};
    }
    const QString alphabet = passphraseAlphabet();
    QString passphrase;
    passphrase.reserve(kLength);
    for (int i = 0; i < kLength; ++i) {
        uint32_t word = 0;
        std::memcpy(&word, bytes.data() + i * 4, sizeof word);
        // 2^32 is not a multiple of the 60 characters; the remainder of 16 favours the first 16
        // characters by about one part in 71 million, which is why four bytes go into each
        // character instead of one.
        passphrase.append(alphabet.at(int(word % uint32_t(alphabet.size()))));
    }
    // A plain memset of a buffer about to go out of scope may be optimised away; this call is not.
    OPENSSL_cleanse(bytes.data(), bytes.size());
    return passphrase;
}
