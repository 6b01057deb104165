#pragma once

#include "apiclient/API.h"
#include "apiclient/SendRate.h"
#include "apiclient/TransferIds.h"
#include "core/values/logincredentials.h"
#include "core/values/privatestring.h"

#include <boost/filesystem/path.hpp>

#include <QByteArray>
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QVariantMap>

#include <cstdint>
#include <string>

// One server as the client knows it: where it is, how to log in, whether to check its identity,
// the transfer options the client applies to it and what it reported about itself. A plain value;
// the Location model owns the list and everything else works on copies looked up by id.
class Location {
public:
    using ID = QUuid;

    // The fixed id of the Local Location (the embedded server), always row 0 of the model.
    static const ID sLocalId;

    Location();

    // The Local Location, built from what the embedded server reported.
    static Location makeLocal();
    static bool isLocalId(const ID& id) { return id == sLocalId; }

    // Fills location from an application link; false (location untouched) for an unknown action.
    static bool fromLinkUrl(const QUrl& url, const QByteArray& protectedPassword, Location& location);

    QString name() const { return mName; }
    QString address() const { return mAddress; }
    LoginCredentials credentials() const { return mLogin; }

    // These reach the embedded server when this is the Local Location.
    void setAutoBandwidth(bool enable);
    void setIncomingBandwidth(zx::velmorant::SendRate rate);
    void setOutgoingBandwidth(zx::velmorant::SendRate rate);
    // "tcp" exactly gives "tcp", anything else "udp".
    void setTransport(const QString& transport);

    // The pinned identity to hand to a connection: empty skips the check, " " trusts nothing.
    std::string hostIdentityForCheck() const;
    // Skip for an empty identity (no check), else Verify against hostIdentityForCheck().
    zx::velmorant::CertificateCheck certificateCheck() const;

    // Stamps the update time, and the creation user and time when they are missing.
    void touch();

    // The store's and export files' key/value form; empty for a transient Location.
    void toVariantMap(QVariantMap& map, bool omitPassword) const;

    ID mId;
    QString mName;
    QString mAddress;
    QString mPreviousLinkAddress;
    uint16_t mApiControlPort = 8886;
    zx::velmorant::SendRate mIncomingBandwidth{50000};
    zx::velmorant::SendRate mOutgoingBandwidth{50000};
    bool mAutoBandwidth = true;
    LoginCredentials mLogin;
    bool mVerifyHostIdentity = true;
    QString mHostIdentity;
    boost::filesystem::path mNavigation;
    bool mUseCustomSymlinkOptions = false;
    zx::velmorant::CopyLinksFlags mSymlinkOptions = 1;
    uint32_t mTransferFlags = 0;
    bool mTransferFilesIndividually = false;
    QString mTransport = QStringLiteral("udp");
    QString mCreateUser;
    QDateTime mCreateTime;
    QDateTime mUpdateTime;
    int32_t mApiVersion = 0;
    QString mServerVersion;
    QString mWebShareUrl;
    uint32_t mServerRevision = 0;
    QString mServerUid;
    QString mUserId;
    uint64_t mPermissions = 0;
    bool mTransient = false;
    bool mLocal = false;
};

// The stored key text and the shown text of a symbolic-link option; empty for a value outside
// the table (0 ignore, 1 copy contents).
QString symlinkOptionKey(zx::velmorant::CopyLinksFlags options);
QString symlinkOptionText(zx::velmorant::CopyLinksFlags options);
// The option of a stored key text; false for any other text.
bool symlinkOptionFromKey(const QString& key, zx::velmorant::CopyLinksFlags& options);

// A path's generic form ("/" separators) as UTF-8 text, and back.
QString pathToText(const boost::filesystem::path& path);
boost::filesystem::path pathFromText(const QString& text);
