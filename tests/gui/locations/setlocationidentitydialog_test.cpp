#include "ui/locations/setlocationidentitydialog.h"

#include "core/locations/certificatesummary.h"
#include "core/locations/identityfetcher.h"
#include "support/stalledlistener.h"
#include "ui/locations/linkidentity.h"
#include "ui/locations/locationdialog.h"
#include "support/standinserver.h"

#include "support/waitfor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

namespace {

using test_support::StandInOptions;
using test_support::StandInServer;

// Finds the dialog's widgets by object name. The pointers are not owned and are valid only while
// the dialog lives. A renamed widget yields a null pointer here, and for "buttons" that pointer is
// dereferenced during construction.
struct IdentityDialogParts {
    explicit IdentityDialogParts(SetLocationIdentityDialog& dialog)
        : pem(dialog.findChild<QPlainTextEdit*>("pemTextEdit"))
        , details(dialog.findChild<QTextEdit*>("certTextEdit"))
        , detect(dialog.findChild<QToolButton*>("detectIdentityButton"))
        , message(dialog.findChild<QLabel*>("detectIdentityMessage"))
        , ok(dialog.findChild<QDialogButtonBox*>("buttons")->button(QDialogButtonBox::Ok))
    {
    }
    QPlainTextEdit* pem;
    QTextEdit* details;
    QToolButton* detect;
    QLabel* message;
    QPushButton* ok;
};

class IdentityDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        StandInOptions tls;
        tls.address = "127.0.0.2";
        mServer = std::make_unique<StandInServer>(tls);
        std::string error;
        ASSERT_TRUE(mServer->start(&error)) << error;
    }

    // Sets no host identity, so a dialog opened on it starts with nothing pinned. The port is
    // known only once SetUp has started the server.
    Location serverLocation() const
    {
        Location location;
        location.mName = QStringLiteral("tls");
        location.mAddress = QStringLiteral("127.0.0.2");
        location.mApiControlPort = mServer->port();
        return location;
    }

    std::unique_ptr<StandInServer> mServer;
};

// The trust question for a link's server names it without the link's token.
TEST_F(IdentityDialog, ALinksServerIsNamedWithoutItsToken)
{
    const QString token = QStringLiteral("QUAPRT.VINDEL.HOSBRAKUM");
    Location location;
    ASSERT_TRUE(Location::fromLinkUrl(
        QUrl(QStringLiteral("velmorant://127.0.0.2:%1/download?token=%2").arg(mServer->port()).arg(token)), {},
        location));
    QWidget parent;
    SetLocationIdentityDialog dialog(&parent, location);
    const QString title = dialog.findChild<QLabel*>("setIdentityBannerTitle")->text();
    EXPECT_FALSE(title.contains(token)) << title.toStdString();
    // The counterpart of the check above: a title that left out the server altogether would also
    // lack the token, so the address has to be there.
    EXPECT_TRUE(title.contains(QStringLiteral("@127.0.0.2"))) << title.toStdString();
}

TEST_F(IdentityDialog, GarbageIsRefusedAndAChainShowsEveryCertificate)
{
    // A second server on the same address gets its own port and its own certificate, which gives
    // the chain below two different entries.
    StandInOptions second;
    second.address = "127.0.0.2";
    StandInServer other(second);
    std::string error;
    ASSERT_TRUE(other.start(&error)) << error;

    SetLocationIdentityDialog dialog(nullptr, serverLocation());
    IdentityDialogParts parts(dialog);
    // The BEGIN and END lines are in place and only the content is bad, so looking for the markers
    // is not enough to accept the text.
    parts.pem->setPlainText(QStringLiteral("-----BEGIN CERTIFICATE-----\ngarbage\n-----END CERTIFICATE-----\n"));
    EXPECT_FALSE(parts.ok->isEnabled());
    EXPECT_TRUE(parts.details->toPlainText().contains("Invalid certificate"));
    EXPECT_TRUE(dialog.identity().isEmpty());

    const QString chain = QString::fromStdString(mServer->certificatePem() + other.certificatePem());
    parts.pem->setPlainText(chain);
    EXPECT_TRUE(parts.ok->isEnabled());
    EXPECT_EQ(dialog.identity(), chain);
    const QStringList summary = certificateSummaryLines(chain);
    // The summary holds two lines for each certificate, the second being the fingerprint. Two
    // certificates give four lines, with the fingerprints at 1 and 3.
    ASSERT_EQ(summary.size(), 4);
    EXPECT_NE(summary[1], summary[3]);
    for (const QString& line : summary)
        EXPECT_TRUE(parts.details->toPlainText().contains(line)) << line.toStdString();

    // Editing a valid text into an invalid one takes the identity back at once.
    parts.pem->setPlainText(chain.left(100));
    // The first 100 characters stop before the END line of the first certificate, so the text no
    // longer parses.
    EXPECT_FALSE(parts.ok->isEnabled());
    EXPECT_TRUE(dialog.identity().isEmpty());
}

TEST_F(IdentityDialog, AutoDetectShowsTheFingerprintAndThePinnedLocationConnects)
{
    SetLocationIdentityDialog dialog(nullptr, serverLocation());
    IdentityDialogParts parts(dialog);
    parts.detect->click();
    // Shows that the click returned while the fetch was still running. It also keeps the wait
    // below from passing on the button's initial state.
    EXPECT_FALSE(parts.detect->isEnabled());
    ASSERT_TRUE(waitFor([&] { return parts.detect->isEnabled(); }, 30000));
    EXPECT_EQ(parts.message->text(), QStringLiteral("Certificate fetched successfully"));
    EXPECT_TRUE(parts.ok->isEnabled());
    // Computed from the server's own PEM, independently of what the dialog fetched.
    const QString fingerprint = certificateSummaryLines(QString::fromStdString(mServer->certificatePem())).at(1);
    EXPECT_TRUE(parts.details->toPlainText().contains(fingerprint));

    // The user accepts: the pinned Location connects.
    Location pinned = serverLocation();
    pinned.mHostIdentity = dialog.identity();
    zx::velmorant::SharedApi api = zx::velmorant::makeSharedApi();
    EXPECT_NO_THROW(api->connect("127.0.0.2", pinned.mApiControlPort, 20, pinned.hostIdentityForCheck(),
                                 pinned.certificateCheck()));
    api->disconnect();

    // Another server on the same address presents another certificate: refused, clearly.
    const uint16_t port = mServer->port();
    mServer->stop();
    StandInOptions replaced;
    replaced.address = "127.0.0.2";
    StandInServer impostor(replaced);
    std::string error;
    ASSERT_TRUE(impostor.start(&error)) << error;
    // Only the port follows the new server. The pinned identity is still the first server's
    // certificate, and this mismatch is what connect has to refuse.
    pinned.mApiControlPort = impostor.port();
    // ADD_FAILURE records a failure without throwing, so it does not end up in the catch. The
    // message is checked as well, because an ordinary network error would raise an exception too.
    try {
        api->connect("127.0.0.2", pinned.mApiControlPort, 20, pinned.hostIdentityForCheck(), pinned.certificateCheck());
        ADD_FAILURE() << "a changed certificate was accepted";
    } catch (const zx::velmorant::APIError& refused) {
        EXPECT_NE(std::string(refused.what()).find("Certificate verification failed"), std::string::npos)
            << refused.what();
    }
    api->disconnect();
    (void)port;

    // Its identity dialog names the change and shows the new fingerprint.
    SetLocationIdentityDialog again(nullptr, pinned);
    IdentityDialogParts newParts(again);
    newParts.detect->click();
    ASSERT_TRUE(waitFor([&] { return newParts.detect->isEnabled(); }, 30000));
    // The mismatch is reported, yet the new certificate is still shown so that the user can
    // compare the two.
    EXPECT_TRUE(newParts.message->text().contains("differs from the pinned one"));
    const QString newFingerprint = certificateSummaryLines(QString::fromStdString(impostor.certificatePem())).at(1);
    EXPECT_TRUE(newParts.details->toPlainText().contains(newFingerprint));
}

TEST_F(IdentityDialog, LoopbackNeedsNoIdentityAndUnreachableShowsTheError)
{
    StandInServer plain;
    std::string error;
    ASSERT_TRUE(plain.start(&error)) << error;
    Location local = serverLocation();
    local.mAddress = QStringLiteral("127.0.0.1");
    local.mApiControlPort = plain.port();
    SetLocationIdentityDialog dialog(nullptr, local);
    IdentityDialogParts parts(dialog);
    // Even for a local address the button stays disabled until detection has run.
    EXPECT_FALSE(parts.ok->isEnabled());
    parts.detect->click();
    ASSERT_TRUE(waitFor([&] { return parts.detect->isEnabled(); }, 30000));
    EXPECT_TRUE(parts.ok->isEnabled());
    // OK is enabled here without any certificate, and this flag is how a caller can tell that from
    // an accepted identity.
    EXPECT_TRUE(dialog.identityNotRequired());
    EXPECT_TRUE(parts.details->toPlainText().contains("Identity not required for local connection"));

    // Read before the server stops. Nothing listens on the port afterwards, so the connection
    // attempt fails.
    const uint16_t closed = plain.port();
    plain.stop();
    local.mApiControlPort = closed;
    SetLocationIdentityDialog unreachable(nullptr, local);
    IdentityDialogParts failed(unreachable);
    failed.detect->click();
    ASSERT_TRUE(waitFor([&] { return failed.detect->isEnabled(); }, 30000));
    EXPECT_EQ(failed.message->text(), QStringLiteral("Failed to establish network connection."));
    EXPECT_FALSE(failed.ok->isEnabled());
}

// A server that accepts and never answers the handshake: closing any window that started a
// fetch returns while the fetch still runs, and the application's last step ends it.
TEST(IdentityFetch, ClosingMidFetchNeverWaitsForTheServer)
{
    test_support::StalledListener listener(0x7F000002);
    ASSERT_TRUE(listener.valid());
    Location stalled;
    stalled.mName = QStringLiteral("stalled");
    stalled.mAddress = QString::fromStdString(listener.host());
    stalled.mApiControlPort = listener.port();

    // The number of connections is a running total over the whole test: 1 after the identity
    // dialog, 2 after the Location editor and 3 after the link confirmation. Waiting through QTest
    // keeps the event loop going, which the windows need to start their fetches.
    const auto reached = [&listener](int count) {
        return QTest::qWaitFor([&] { return listener.acceptWaiting() >= count; }, 30000);
    };
    {
        SetLocationIdentityDialog dialog(nullptr, stalled);
        dialog.findChild<QToolButton*>("detectIdentityButton")->click();
        ASSERT_TRUE(reached(1));
    }
    // The dialog has been destroyed by now. A count of 1 shows that its fetch is still running, so
    // the destructor did not wait for it.
    EXPECT_EQ(IdentityFetcher::runningCount(), 1) << "the identity dialog closed without waiting";
    {
        // A new Location with an address fetches by itself as soon as the editor has loaded.
        Location fresh = stalled;
        fresh.mName.clear();
        LocationDialog editor(fresh, QString(), 0, nullptr);
        ASSERT_TRUE(reached(2));
    }
    EXPECT_EQ(IdentityFetcher::runningCount(), 2) << "the Location editor closed without waiting";
    {
        // The confirmation of a link-made Location: its dialog fetches once it runs; closed
        // while the fetch waits, the Location is refused.
        Location linked = stalled;
        linked.mVerifyHostIdentity = true;
        // confirmLinkIdentity blocks until its dialog closes, so the timer is started first and
        // rejects the dialog from within that wait. It holds back until the third connection has
        // arrived, otherwise the dialog could close before its fetch began.
        QTimer closer;
        closer.setInterval(20);
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (listener.acceptWaiting() < 3)
                return;
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* dialog = qobject_cast<SetLocationIdentityDialog*>(widget); dialog && dialog->isVisible())
                    dialog->reject();
            }
        });
        closer.start();
        EXPECT_FALSE(confirmLinkIdentity(linked, nullptr));
        EXPECT_EQ(listener.acceptWaiting(), 3);
    }
    EXPECT_EQ(IdentityFetcher::runningCount(), 3) << "the link confirmation closed without waiting";

    // Where the application object ends: every fetch interrupted and waited for.
    IdentityFetcher::waitForAll();
    EXPECT_EQ(IdentityFetcher::runningCount(), 0);
}

} // namespace
