#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>

// The widget-free rules of the link creation dialogs: which server addresses a link may carry,
// when it expires, what a shared folder allows and its generated passphrase.

// The addresses a caller hands to a creation dialog: the server's preferred and expected
// addresses, each dropped when it repeats an address already offered.
struct LinkAddressInputs {
    QString preferred;
    QString expected;
};
LinkAddressInputs linkAddressInputs(const std::string& actual, const std::string& expected,
                                    const std::string& preferred);

// The server address combo box: its items, the item chosen at first and the item (if any) under
// which the server's external address is used instead of the Location's.
struct LinkAddressOptions {
    QStringList items;
    int initial = 0;
    int externalIndex = -1;
};
LinkAddressOptions linkAddressOptions(const QString& address, const QString& expected, const QString& preferred,
                                      const QString& previousLinkAddress);

// Download links: the calendar offers today to today + kMaxExpiryDays.
constexpr int kMaxExpiryDays = 49709;
constexpr uint32_t kMinTimeLimitSeconds = 60;

// The date field's text as a date; null for an empty or unreadable text.
QDate expiryDateFromText(const QString& text);
QString expiryHintText(const QDate& today, const QDate& date);
// Seconds from now until 23:59 local time on the date, kept within 60 ... 4294967295;
// 0 (no expiry) for a null date.
uint32_t expiryTimeLimitSeconds(const QDateTime& now, const QDate& date);
// Days from today to remember for the next dialog: -1 for no date.
int rememberedExpiryDays(const QDate& today, const QDate& date);

// Shared folders: what the dialog's boxes allow.
struct UploadPermissions {
    bool uploads = true;
    bool downloads = true;
    bool fileChange = true;
    bool createDownloadLinks = true; // counted only while "downloads" enables it
    bool watchFolder = true;
};
uint64_t uploadPermissionMask(const UploadPermissions& permissions);
// Which optional boxes a server of this API version understands.
bool offersDownloadLinkPermission(int apiVersion);
bool offersWatchFolderPermission(int apiVersion);

// A shared folder's expiry text: true with the seconds (0 for an empty text, no expiry), false
// for a text that cannot be read or is out of range, so that it never turns into "no expiry".
bool uploadExpirySeconds(const QString& text, uint32_t* seconds);

// The passphrase alphabet leaves out look-alikes (l, I, O, 0 and 1).
QString passphraseAlphabet();
// Twelve characters from the cryptographic random source; empty when it fails.
QString generatePassphrase();
