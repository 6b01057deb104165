#include "core/locations/location.h"

#include "core/values/linkurl.h"
#include "core/values/privatestring.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <cstdlib>
#include <set>

namespace {

std::set<QString> keysOf(const QVariantMap& map)
{
    const QStringList keys = map.keys();
    return {keys.begin(), keys.end()};
}

const std::set<QString> kCommonKeys = {"id", "navigation", "useCustomSymlinkOptions", "symlinkOptions",
                                       "transferFlags", "transferFilesIndividually", "transport"};

TEST(Location, IdsAreFreshAndOnlyTheLocalIdIsLocal)
{
    const Location a;
    const Location b;
    EXPECT_NE(a.mId, b.mId);
    EXPECT_FALSE(Location::isLocalId(a.mId));
    EXPECT_TRUE(Location::isLocalId(Location::sLocalId));
    EXPECT_EQ(Location::sLocalId.toString(), QStringLiteral("{00000000-0000-0000-0000-000000000001}"));

    const Location local1 = Location::makeLocal();
    const Location local2 = Location::makeLocal();
    EXPECT_EQ(local1.mId, local2.mId);
    EXPECT_EQ(local1.mName, QStringLiteral("Local"));
    EXPECT_EQ(local1.mAddress, QStringLiteral("127.0.0.1"));
    EXPECT_FALSE(local1.mVerifyHostIdentity);
    EXPECT_TRUE(local1.mLocal);
}

TEST(Location, TransportIsTcpOnlyForExactlyTcp)
{
    const std::pair<const char*, const char*> cases[] = {
        {"tcp", "tcp"}, {"TCP", "udp"}, {"udp", "udp"}, {"", "udp"}, {"quic", "udp"}};
    for (const auto& [given, stored] : cases) {
        Location location;
        location.mTransport = QStringLiteral("tcp");
        location.setTransport(QString::fromLatin1(given));
        EXPECT_EQ(location.mTransport, QString::fromLatin1(stored)) << given;
    }
}

TEST(Location, HostIdentityForCheck)
{
    Location location;
    EXPECT_EQ(location.hostIdentityForCheck(), " ");
    location.mHostIdentity = QStringLiteral("PEM");
    EXPECT_EQ(location.hostIdentityForCheck(), "PEM");
    location.mVerifyHostIdentity = false;
    EXPECT_EQ(location.hostIdentityForCheck(), "");
}

TEST(Location, InvalidRatesFallBackToTheDefault)
{
    Location location;
    location.setIncomingBandwidth(zx::velmorant::SendRate(10)); // below 24,000 bit/s
    EXPECT_EQ(location.mIncomingBandwidth.value, 50000);
    location.setOutgoingBandwidth(zx::velmorant::SendRate(100000));
    EXPECT_EQ(location.mOutgoingBandwidth.value, 100000);
}

TEST(Location, TouchStampsCreationOnce)
{
    const QByteArray savedUser = qgetenv("USER");
    const QByteArray savedUserName = qgetenv("USERNAME");
    qunsetenv("USER");
    qunsetenv("USERNAME");
    Location location;
    location.touch();
    EXPECT_TRUE(location.mCreateUser.isEmpty());
    EXPECT_TRUE(location.mCreateTime.isValid());
    const QDateTime created = location.mCreateTime;

    qputenv("USERNAME", "alice");
    location.mUpdateTime = QDateTime();
    location.touch();
    EXPECT_EQ(location.mCreateTime, created);
    EXPECT_TRUE(location.mCreateUser.isEmpty());
    EXPECT_TRUE(location.mUpdateTime.isValid());

    Location other;
    other.touch();
    EXPECT_EQ(other.mCreateUser, QStringLiteral("alice"));
    qputenv("USER", savedUser);
    qputenv("USERNAME", savedUserName);
}

TEST(Location, VariantMapKeySets)
{
    QVariantMap map;
    Location transient;
    transient.mTransient = true;
    transient.toVariantMap(map, false);
    EXPECT_TRUE(map.isEmpty());

    Location::makeLocal().toVariantMap(map, false);
    std::set<QString> localKeys = kCommonKeys;
    localKeys.insert({"autoBandwidth", "incomingBandwidth", "outgoingBandwidth"});
    EXPECT_EQ(keysOf(map), localKeys);

    Location remote;
    remote.mLogin.mPassword = PrivateString::encryptString("secret");
    std::set<QString> remoteKeys = kCommonKeys;
    remoteKeys.insert({"name", "address", "apiControlPort", "loginPassword", "loginUser", "tokenAuth", "createUser",
                       "createTime", "updateTime", "verifyHostIdentity", "hostIdentity", "previousLinkAddress"});
    remote.toVariantMap(map, false);
    EXPECT_EQ(keysOf(map), remoteKeys);
    EXPECT_EQ(map.value("loginPassword").toByteArray(), remote.mLogin.mPassword);

    remote.toVariantMap(map, true);
    remoteKeys.erase("loginPassword");
    EXPECT_EQ(keysOf(map), remoteKeys);
}

TEST(Location, SymlinkOptionsOutsideTheTableAreWrittenAsDefault)
{
    QVariantMap map;
    Location location;
    location.mUseCustomSymlinkOptions = true;
    location.mSymlinkOptions = 5;
    location.toVariantMap(map, true);
    EXPECT_FALSE(map.value("useCustomSymlinkOptions").toBool());
    EXPECT_EQ(map.value("symlinkOptions").toString(), QStringLiteral("copy_contents"));

    location.mSymlinkOptions = 0;
    location.toVariantMap(map, true);
    EXPECT_TRUE(map.value("useCustomSymlinkOptions").toBool());
    EXPECT_EQ(map.value("symlinkOptions").toString(), QStringLiteral("ignore"));
}

TEST(LoginCredentials, EqualityAndCompleteness)
{
    const QByteArray password = PrivateString::encryptString("pw");
    const LoginCredentials a(false, "user", "", password);
    // A second protection of the same password has other bytes but protects the same text.
    EXPECT_EQ(a, LoginCredentials(false, "user", "", PrivateString::encryptString("pw")));
    EXPECT_NE(a, LoginCredentials(false, "user", "", PrivateString::encryptString("other")));
    EXPECT_NE(LoginCredentials(true, "tok", "1", {}), LoginCredentials(true, "tok", "2", {}));

    EXPECT_TRUE(a.isComplete());
    EXPECT_FALSE(LoginCredentials(false, "user", "", {}).isComplete());
    EXPECT_TRUE(LoginCredentials(true, "token", "", {}).isComplete());
    EXPECT_FALSE(LoginCredentials(true, "", "", {}).isComplete());

    LoginCredentials moved = a;
    LoginCredentials target = std::move(moved);
    EXPECT_EQ(target, a);
}

// Links: action, token and check modes.
TEST(LinkUrl, Table)
{
    struct Case {
        const char* url;
        LinkAction action;
        int mode;
        bool valid;
    };
    const Case cases[] = {
        {"velmorant://server:8891/download?token=QUAPRT.VINDEL.HOSBRAKUM", LinkAction::Download, 0, true},
        {"velmorant://server/download?token=abcdef.ghij.klmnopq", LinkAction::Download, 0, true},
        {"velmorant://server/open?token=abcdef-ghij.klmnopq", LinkAction::Open, 0, true},
        {"velmorant://server:8891/Download?token=QUAPRT.VINDEL.HOSBRAKUM", LinkAction::Download, 0, false},
        {"velmorant://server:8891/download/?token=QUAPRT.VINDEL.HOSBRAKUM", LinkAction::Download, 0, false},
        {"velmorant://server/download?token=QUAPR1.VINDEL.HOSBRAKUM", LinkAction::Download, 0, false},
        {"velmorant://server/download?token=QUAPR.VIND.HOSBRA", LinkAction::Download, 0, false},
        {"velmorant://server/download?token=QUAPRT..HOSBRAKUM", LinkAction::Download, 0, false},
        {"velmorant://server/download?token=QUAPRT.VINDEL.HOSBRAKUM&x=1", LinkAction::Download, 0, false},
        {"velmorant://server/download?Token=QUAPRT.VINDEL.HOSBRAKUM", LinkAction::Download, 0, false},
        {"other://server/download?token=QUAPRT.VINDEL.HOSBRAKUM", LinkAction::Download, 0, false},
        {"velmorant://server/connect", LinkAction::Connect, 1, true},
        {"velmorant://server/connect?x=1", LinkAction::Connect, 1, false},
        {"velmorant://server/connect?x=1", LinkAction::Connect, 2, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isLinkUrl(QUrl(QString::fromLatin1(c.url)), c.action, c.mode), c.valid) << c.url;
    EXPECT_EQ(linkAction(QUrl("velmorant://server/Download")), LinkAction::Unknown);
    EXPECT_EQ(linkAction(QUrl("velmorant://server")), LinkAction::Unknown);
}

TEST(LinkUrl, MakeLinkUrlPortsTokenAndPath)
{
    EXPECT_EQ(makeLinkUrl(LinkAction::Connect, "host:8886", 9000, "", "", "").toString(),
              QStringLiteral("velmorant://host/connect"));
    EXPECT_EQ(makeLinkUrl(LinkAction::Connect, "host", 9000, "", "", "").port(), 9000);
    EXPECT_EQ(makeLinkUrl(LinkAction::Connect, "host", 0, "", "", "").port(), -1);
    EXPECT_EQ(makeLinkUrl(LinkAction::Connect, "host", 8886, "", "", "").port(), -1);
    EXPECT_FALSE(makeLinkUrl(LinkAction::Connect, "host", 8886, "", "", "").hasQuery());

    const QUrl download = makeLinkUrl(LinkAction::Download, "host:9001", 8886, "abcdef.ghij.klmnopq", "", "");
    EXPECT_TRUE(isLinkUrl(download, LinkAction::Download, 0));
    EXPECT_EQ(download.port(), 9001);
    EXPECT_TRUE(makeLinkUrl(LinkAction::Unknown, "host", 8886, "", "", "").path().isEmpty());

    const QUrl withLogin = makeLinkUrl(LinkAction::Connect, "host", 8886, "", "al ice", "p@ss");
    EXPECT_EQ(withLogin.userName(), QStringLiteral("al ice"));
    EXPECT_EQ(withLogin.password(), QStringLiteral("p@ss"));
}

TEST(LinkUrl, LocationFromLinks)
{
    const QByteArray password = PrivateString::encryptString("passphrase");
    Location download;
    ASSERT_TRUE(Location::fromLinkUrl(QUrl("velmorant://files.example:8886/download?token=QUAPRT.VINDEL.HOSBRAKUM"),
                                      password, download));
    EXPECT_TRUE(download.mTransient);
    EXPECT_TRUE(download.mLogin.mTokenAuth);
    EXPECT_EQ(download.mLogin.mUser, "QUAPRT.VINDEL.HOSBRAKUM");
    EXPECT_TRUE(download.mLogin.mTokenSession.empty());
    EXPECT_EQ(download.mLogin.mPassword, password);
    // Named by the masked token: the name is shown in lists, titles and status texts.
    EXPECT_EQ(download.mName, QStringLiteral("********AKUM@files.example"));
    EXPECT_EQ(download.mApiControlPort, 8886);
    // A link from outside never switches the identity check off.
    EXPECT_TRUE(download.mVerifyHostIdentity);

    Location open;
    ASSERT_TRUE(Location::fromLinkUrl(QUrl("velmorant://files.example/open?token=QUAPRT.VINDEL.HOSBRAKUM"), {}, open));
    EXPECT_FALSE(open.mTransient);
    EXPECT_EQ(open.mLogin.mTokenSession, "5826193074");
    EXPECT_FALSE(open.mName.contains(QStringLiteral("HOSBRAKUM"))) << open.mName.toStdString();

    Location openWithoutToken;
    ASSERT_TRUE(Location::fromLinkUrl(QUrl("velmorant://bob@files.example/open?token=bad"), {}, openWithoutToken));
    EXPECT_FALSE(openWithoutToken.mLogin.mTokenAuth);
    EXPECT_EQ(openWithoutToken.mLogin.mUser, "bob");
    EXPECT_TRUE(openWithoutToken.mLogin.mTokenSession.empty());

    Location connect;
    ASSERT_TRUE(Location::fromLinkUrl(QUrl("velmorant://alice:secret@server.example:9000/connect"), {}, connect));
    EXPECT_EQ(connect.mName, QStringLiteral("alice@server.example:9000"));
    EXPECT_FALSE(connect.mName.contains("secret"));
    EXPECT_EQ(connect.mApiControlPort, 9000);

    Location portZero;
    ASSERT_TRUE(Location::fromLinkUrl(QUrl("velmorant://server.example:0/connect"), {}, portZero));
    EXPECT_EQ(portZero.mApiControlPort, 8886);
    EXPECT_EQ(portZero.mName, QStringLiteral("server.example"));
    EXPECT_TRUE(portZero.mLogin.mUser.empty());

    // Plain frames on 127.0.0.1 carry no identity; 127.0.0.2 gets TLS and the check.
    Location loopback;
    ASSERT_TRUE(Location::fromLinkUrl(QUrl("velmorant://127.0.0.1/connect"), {}, loopback));
    EXPECT_FALSE(loopback.mVerifyHostIdentity);
    Location secondLoopback;
    ASSERT_TRUE(Location::fromLinkUrl(QUrl("velmorant://127.0.0.2/connect"), {}, secondLoopback));
    EXPECT_TRUE(secondLoopback.mVerifyHostIdentity);

    Location untouched;
    const Location::ID id = untouched.mId;
    EXPECT_FALSE(Location::fromLinkUrl(QUrl("velmorant://server/other"), {}, untouched));
    EXPECT_EQ(untouched.mId, id);
    EXPECT_TRUE(untouched.mName.isEmpty());
}

} // namespace
