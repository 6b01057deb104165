/*
 * Describes a server connection: how it is made, changed, checked and turned into a map of
 * settings. A location starts with a random id and is filled either from the running local server
 * or from a link. Bandwidth changes on the local location are passed on to that server at once.
 * The identity text and the certificate check both follow mVerifyHostIdentity, so they agree on
 * whether the server is verified. The helpers at the end convert symlink options and paths to and
 * from text.
 */
#include "core/locations/location.h"

#include "arch/Folders.h"
#include "core/common/localserver.h"
#include "core/values/linkurl.h"
#include "core/values/texts/ratetext.h"
#include "core/values/tokenmask.h"


#include <cstdlib>

// Fixed, so the local location has the same id in each run and can be told apart from the random
// ids of the others.
const Location::ID Location::sLocalId = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-000000000001}"));

namespace {

constexpr uint16_t kDefaultApiPort = 8886;
constexpr double kDefaultRate = 50000;
// Every Location made from an "/open" link with a valid token carries this session.
const char* const kOpenLinkTokenSession = "5826193074";

QString environmentText(const char* name)
{
    const char* value = std::getenv(name);
    return value ? QString::fromLocal8Bit(value) : QString();
}

// Judges a rate by the text it formats to, so the validator for bandwidth text also decides here.
// A rate it does not accept is replaced by 50000.
zx::velmorant::SendRate validatedRate(zx::velmorant::SendRate rate)
{
    if (validateBandwidth(formatBandwidth(rate, 0)) == QValidator::Acceptable)
        return rate;
    return zx::velmorant::SendRate(kDefaultRate);
}

} // namespace

Location::Location()
    : mId(QUuid::createUuid())
{
}

Location Location::makeLocal()
{
    Location local;
    local.mId = sLocalId;
    local.mName = QStringLiteral("Local");
    local.mAddress = QStringLiteral("127.0.0.1");
    local.mNavigation = boost::filesystem::path(userProfileFolder());
    // Without a running local server the port, login, user id and permissions keep their default
    // values.
    if (LocalServer* server = LocalServer::sSingleton) {
        local.mApiControlPort = server->apiControlPort();
        local.mLogin = server->localCredentials();
        local.mUserId = QString::fromStdString(server->userId());
        local.mPermissions = server->permissions();
    }
    local.mLocal = true;
    local.mVerifyHostIdentity = false;
    return local;
}

bool Location::fromLinkUrl(const QUrl& url, const QByteArray& protectedPassword, Location& location)
{
    const LinkAction action = linkAction(url);
    // Returns before anything is written, so the caller's location is unchanged when the link is
    // not recognised.
    if (action == LinkAction::Unknown)
        return false;

    // A valid link token takes the place of the user name; otherwise the user part of the URL is
    // the login name.
    const bool tokenLogin = hasValidLinkToken(url);
    const QString loginName = tokenLogin ? linkToken(url) : url.userName(QUrl::FullyDecoded);

    // Edits a copy, since the host and port are still read from the original below. The password
    // is removed so that it cannot appear in the name.
    QUrl nameUrl = url;
    nameUrl.setPassword(QString());
    // The default port is left out of the name: a link to port 8886 shows the host alone, while
    // port 9000 stays visible. Setting -1 clears the port.
    if (nameUrl.port() <= 0 || nameUrl.port() == kDefaultApiPort)
        nameUrl.setPort(-1);
    // The name is shown in lists, titles and status texts; the token is a secret, so only its
    // masked form goes there.
    if (tokenLogin)
        nameUrl.setUserName(maskedToken(loginName.toStdString()), QUrl::DecodedMode);
    location.mName = nameUrl.authority(QUrl::PrettyDecoded);

    location.mAddress = url.host(QUrl::FullyDecoded);
    // QUrl reports a missing port as -1, so a link without one gets 8886.
    location.mApiControlPort = url.port() > 0 ? uint16_t(url.port()) : kDefaultApiPort;

    // The password comes from the protectedPassword argument. One written in the URL itself is not
    // used.
    location.mLogin = LoginCredentials(tokenLogin, loginName.toStdString(), std::string(), protectedPassword);
    if (tokenLogin && action == LinkAction::Open)
        location.mLogin.mTokenSession = kOpenLinkTokenSession;

    // A link comes from outside: keep checking the server's identity until the user pins it.
    // Only 127.0.0.1 is exempt, as the transport speaks plain frames there.
    location.mVerifyHostIdentity = location.mAddress != QLatin1String("127.0.0.1");
    // A download link gives a location that toVariantMap() leaves out, so it yields no settings to
    // store.
    location.mTransient = action == LinkAction::Download;
    return true;
}

void Location::setAutoBandwidth(bool enable)
{
    mAutoBandwidth = enable;
    // The server's switch has the opposite sense: automatic bandwidth on means its limits are
    // inactive. Other locations only remember the flag.
    if (isLocalId(mId) && LocalServer::sSingleton)
        LocalServer::sSingleton->setBandwidthLimitsActive(!enable);
}

void Location::setIncomingBandwidth(zx::velmorant::SendRate rate)
{
    mIncomingBandwidth = validatedRate(rate);
    // The server takes both limits in one call, so the outgoing one is sent along unchanged. It
    // gets the validated rate, which may differ from the argument.
    if (isLocalId(mId) && LocalServer::sSingleton)
        LocalServer::sSingleton->setBandwidthLimits(mIncomingBandwidth, mOutgoingBandwidth);
}

void Location::setOutgoingBandwidth(zx::velmorant::SendRate rate)
{
    mOutgoingBandwidth = validatedRate(rate);
    if (isLocalId(mId) && LocalServer::sSingleton)
        LocalServer::sSingleton->setBandwidthLimits(mIncomingBandwidth, mOutgoingBandwidth);
}

void Location::setTransport(const QString& transport)
{
    // Anything but the exact text "tcp" selects "udp", including an empty string or "TCP", so
    // mTransport ends up as one of two values.
    mTransport = transport == QLatin1String("tcp") ? QStringLiteral("tcp") : QStringLiteral("udp");
}

// Gives one of three answers: empty when identity is not checked, a single space when it is
// checked but nothing is pinned, and otherwise the pinned identity. The space keeps an unpinned
// server from looking like one that needs no check.
std::string Location::hostIdentityForCheck() const
{
    if (!mVerifyHostIdentity)
        return {};
    if (mHostIdentity.isEmpty())
        return " ";
    return mHostIdentity.toStdString();
}

zx::velmorant::CertificateCheck Location::certificateCheck() const
{
    return mVerifyHostIdentity ? zx::velmorant::CertificateCheck::Verify : zx::velmorant::CertificateCheck::Skip;
}

void Location::touch()
{
    // Read once, so the first call gives the creation and update times the same value.
    const QDateTime now = QDateTime::currentDateTime();
    // Creator and creation time are set on the first call only; later calls move just the update
    // time. USER is tried before USERNAME.
    if (mCreateTime.isNull()) {
        mCreateUser = environmentText("USER");
        if (mCreateUser.isEmpty())
            mCreateUser = environmentText("USERNAME");
        mCreateTime = now;
    }
    mUpdateTime = now;
}

void Location::toVariantMap(QVariantMap& map, bool omitPassword) const
{
    // Cleared first, so a transient location leaves an empty map, whatever the caller passed in.
    map.clear();
    if (mTransient)
        return;

    // Custom symlink options count only if they have a key. A value of 2 has none, so the map gets
    // false and "copy_contents" even when the custom flag is set.
    const QString symlinkKey = symlinkOptionKey(mSymlinkOptions);
    const bool customSymlinks = mUseCustomSymlinkOptions && !symlinkKey.isEmpty();
    map.insert(QStringLiteral("id"), QVariant::fromValue(mId));
    map.insert(QStringLiteral("navigation"), pathToText(mNavigation));
    map.insert(QStringLiteral("useCustomSymlinkOptions"), customSymlinks);
    map.insert(QStringLiteral("symlinkOptions"), customSymlinks ? symlinkKey : QStringLiteral("copy_contents"));
    map.insert(QStringLiteral("transferFlags"), uint(mTransferFlags));
    map.insert(QStringLiteral("transferFilesIndividually"), mTransferFilesIndividually);
    map.insert(QStringLiteral("transport"), mTransport);

    // The local location stops here: makeLocal() supplies its name, address and login afresh, so
    // only the settings above and the bandwidth are written.
    if (isLocalId(mId)) {
        map.insert(QStringLiteral("autoBandwidth"), mAutoBandwidth);
        map.insert(QStringLiteral("incomingBandwidth"), QVariant::fromValue(mIncomingBandwidth));
        map.insert(QStringLiteral("outgoingBandwidth"), QVariant::fromValue(mOutgoingBandwidth));
        return;
    }

    map.insert(QStringLiteral("name"), mName);
    map.insert(QStringLiteral("address"), mAddress);
    map.insert(QStringLiteral("apiControlPort"), int(mApiControlPort));
    // When the password is omitted the key is absent, not present with an empty value.
    if (!omitPassword)
        map.insert(QStringLiteral("loginPassword"), mLogin.mPassword);
    map.insert(QStringLiteral("loginUser"), QString::fromStdString(mLogin.mUser));
    map.insert(QStringLiteral("tokenAuth"), mLogin.mTokenAuth);
    map.insert(QStringLiteral("createUser"), mCreateUser);
    map.insert(QStringLiteral("createTime"), mCreateTime);
    map.insert(QStringLiteral("updateTime"), mUpdateTime);
    map.insert(QStringLiteral("verifyHostIdentity"), mVerifyHostIdentity);
    map.insert(QStringLiteral("hostIdentity"), mHostIdentity);
    map.insert(QStringLiteral("previousLinkAddress"), mPreviousLinkAddress);
}

QString symlinkOptionKey(zx::velmorant::CopyLinksFlags options)
{
    if (options == 1)
        return QStringLiteral("copy_contents");
    if (options == 0)
        return QStringLiteral("ignore");
    // An empty result marks a value without a key, which toVariantMap() tests for.
    return {};
}

// Unlike the key, the text has no empty case: any value other than 0 reads "Copy contents".
QString symlinkOptionText(zx::velmorant::CopyLinksFlags options)
{
    if (options == 0)
        return QStringLiteral("Ignore");
    return QStringLiteral("Copy contents");
}

// An unknown key returns false and leaves options as it was, so a caller can set its default
// beforehand.
bool symlinkOptionFromKey(const QString& key, zx::velmorant::CopyLinksFlags& options)
{
    if (key == QLatin1String("copy_contents")) {
        options = 1;
        return true;
    }
    if (key == QLatin1String("ignore")) {
        options = 0;
        return true;
    }
    return false;
}

QString pathToText(const boost::filesystem::path& path)
{
    // The generic form uses forward slashes on each platform, so the text does not depend on the
    // native separator.
    return QString::fromStdString(path.generic_string());
}

boost::filesystem::path pathFromText(const QString& text)
{
    return boost::filesystem::path(text.toStdString());
}
