// The discovery dialogs: the list over stand-in servers on 127.0.0.1 (seeded, never a real
// broadcast), each row's add button or menu, the details, and closing during a search.
#include "core/locations/identityfetcher.h"
#include "support/waitfor.h"
#include "ui/locations/locationdialog.h"
#include "ui/locations/serverdiscoverydetailsdialog.h"
#include "ui/locations/serverdiscoverydialog.h"
#include "ui/locations/serverdiscoveryitem.h"

#include "arch/Folders.h"
#include "locationfixture.h"
#include "support/standinserver.h"
#include "ui/common/validatedlineedit.h"
#include "ui_locationdialog.h"
#include "ui_serverdiscoverydetailsdialog.h"
#include "ui_serverdiscoverydialog.h"
#include "ui_serverdiscoveryitem.h"
#include "support/scriptedquestions.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

constexpr uint32_t kLoopback = 0x7F000001;

using test_support::StandInOptions;
using test_support::StandInServer;
using ServerInfo = ServerDiscoveryRequest::ServerInfo;

std::unique_ptr<StandInServer> startStandIn(const std::string& stateDir = {})
{
    StandInOptions options;
    options.stateDir = stateDir;
    auto server = std::make_unique<StandInServer>(options);
    std::string error;
    EXPECT_TRUE(server->start(&error)) << error;
    return server;
}

// The uid is the same on every call, so several of these in one list stand for one server
// reachable at several endpoints. Only host, address and port vary.
ServerInfo endpoint(const std::string& host, const std::string& address, uint16_t port)
{
    ServerInfo info;
    info.serverUid = "uid-1";
    info.hostName = "studio";
    info.serverPlatform = "Linux";
    info.version = "3.0.0";
    info.apiVersion = 70;
    info.revision = 2651;
    info.host = host;
    info.address = address;
    info.port = port;
    return info;
}

// Runs body on the Location dialog once it shows.
void onLocationDialog(const std::function<void(LocationDialog&)>& body)
{
    // Call this before the action that opens the dialog: the poll has to fire inside the event
    // loop that the dialog runs while the opening call is still blocked.
    auto* timer = new QTimer(qApp);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, body] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<LocationDialog*>(widget);
            if (dialog && dialog->isVisible()) {
                // The timer is still emitting timeout here, so its deletion is deferred. It is
                // stopped before body runs, because body may process events and a second tick
                // would enter it again.
                timer->deleteLater();
                timer->stop();
                body(*dialog);
                return;
            }
        }
    });
    timer->start();
}

QString field(ValidatedLineEditWidget* widget)
{
    return widget->lineEdit()->text();
}

// Keeps the order of the list. A row whose widget is of another type stays in the result as
// nullptr, so the size equals the row count.
QList<ServerDiscoveryItem*> rows(ServerDiscoveryDialog& dialog)
{
    QList<ServerDiscoveryItem*> items;
    QListWidget* list = dialog.ui->listWidget;
    for (int row = 0; row < list->count(); ++row)
        items << qobject_cast<ServerDiscoveryItem*>(list->itemWidget(list->item(row)));
    return items;
}

// The dialog's Ok button is its refresh button. It is disabled while a search runs, so this also
// tells whether the search has ended.
bool refreshEnabled(ServerDiscoveryDialog& dialog)
{
    return dialog.ui->buttons->button(QDialogButtonBox::Ok)->isEnabled();
}

class Discovery : public LocationModelFixture {
protected:
    void SetUp() override
    {
        LocationModelFixture::SetUp();
        makeModel();
        mUi.useRealEditor();
        // Each question is answered with 0, the value of QDialog::Rejected, so none waits for a
        // user.
        mQuestions.setAsk([](MessageDialog&) { return 0; });
    }
    void TearDown() override
    {
        // The default targets are shared by the whole process. Without the reset, the next test
        // would search the ports seeded here.
        ServerDiscoveryRequest::setDefaultTargets({});
        // Location dialogs may have started identity fetches that outlive them. They are waited
        // for before the base fixture goes away.
        IdentityFetcher::waitForAll();
        LocationModelFixture::TearDown();
    }

    // Call this before the dialog is shown, since showing it leads straight to a search. Only the
    // seeds are filled in; the other target fields keep their defaults. With no ports the search
    // has no seeded server to find.
    static void seed(std::initializer_list<uint16_t> ports)
    {
        ServerDiscoveryRequest::Targets targets;
        for (uint16_t port : ports)
            targets.seeds.push_back({kLoopback, port});
        ServerDiscoveryRequest::setDefaultTargets(targets);
    }

    ScriptedQuestions mQuestions;
};

TEST_F(Discovery, ListsFoundServersAndAddsThemThroughTheLocationDialog)
{
    auto single = startStandIn();
    auto twoFaced = startStandIn();
    auto twin = startStandIn(twoFaced->stateDir()); // the same server at a second endpoint
    seed({single->port(), twoFaced->port(), twin->port()});

    QWidget parent;
    ServerDiscoveryDialog dialog(&parent);
    dialog.show();
    // The checks that follow do not wait again. They demand that at the first non-empty list the
    // search is over and both rows are present.
    ASSERT_TRUE(waitFor([&] { return dialog.ui->listWidget->count() > 0; }));
    EXPECT_TRUE(refreshEnabled(dialog));
    EXPECT_EQ(dialog.ui->stackedWidget->currentWidget(), dialog.ui->serversPage);
    const QList<ServerDiscoveryItem*> items = rows(dialog);
    // Three seeds give two rows, because twoFaced and twin share a state directory and are merged
    // into one.
    ASSERT_EQ(items.size(), 2);

    ServerDiscoveryItem* one = nullptr;
    ServerDiscoveryItem* two = nullptr;
    // Only a row with several endpoints has a menu, which tells the two apart without assuming an
    // order of rows.
    for (ServerDiscoveryItem* item : items)
        (item->addMenu() ? two : one) = item;
    ASSERT_TRUE(one && two);
    EXPECT_FALSE(one->ui->hostValue->text().isEmpty());
    EXPECT_FALSE(one->ui->osValue->text().isEmpty());
    EXPECT_FALSE(one->ui->versionValue->text().isEmpty());
    ASSERT_EQ(two->addMenu()->actions().size(), 2);
    EXPECT_TRUE(two->addMenu()->actions()[0]->text().startsWith(QStringLiteral("Add as ")));

    // Adding opens the Location dialog filled in; cancelling it adds nothing.
    const int locations = mModel->rowCount();
    QString name, address, port, user;
    onLocationDialog([&](LocationDialog& editor) {
        name = field(editor.ui->locationName);
        address = field(editor.ui->locationAddress);
        port = field(editor.ui->locationPort);
        user = editor.ui->locationUsername->text();
        editor.ui->buttons->button(QDialogButtonBox::Cancel)->click();
    });
    // click() returns after the Location dialog has closed, so the texts captured by the callback
    // are ready to compare.
    one->ui->addButton->click();
    EXPECT_EQ(name, one->ui->hostValue->text());
    EXPECT_EQ(address, one->ui->addrValue->text());
    EXPECT_EQ(port, QString::number(single->port()));
    EXPECT_EQ(user, QString::fromStdString(userName()));
    EXPECT_EQ(mModel->rowCount(), locations);
    EXPECT_TRUE(dialog.isVisible());

    // The second action of the menu adds the second endpoint.
    onLocationDialog([&](LocationDialog& editor) {
        port = field(editor.ui->locationPort);
        editor.ui->buttons->button(QDialogButtonBox::Cancel)->click();
    });
    two->addMenu()->actions()[1]->trigger();
    EXPECT_EQ(port, QString::number(std::max(twoFaced->port(), twin->port())));
    EXPECT_EQ(mModel->rowCount(), locations);
}

TEST_F(Discovery, NothingFoundAndRefresh)
{
    seed({});
    QWidget parent;
    ServerDiscoveryDialog dialog(&parent);
    dialog.show();
    // Both conditions hold only after a finished search. The click below is checked to undo them,
    // so the second wait cannot pass on the result of the first search.
    const auto nothingFound = [&] {
        return dialog.ui->noteLabel->text() == QStringLiteral("No servers found.") && refreshEnabled(dialog);
    };
    ASSERT_TRUE(waitFor(nothingFound));
    // An empty result stays on the throbber page; the servers page is expected once there are
    // rows.
    EXPECT_EQ(dialog.ui->stackedWidget->currentWidget(), dialog.ui->throbberPage);

    dialog.ui->buttons->button(QDialogButtonBox::Ok)->click();
    EXPECT_FALSE(refreshEnabled(dialog)); // no second search while one runs
    EXPECT_EQ(dialog.ui->noteLabel->text(), QStringLiteral("Discovering servers..."));
    EXPECT_TRUE(waitFor(nothingFound));
}

TEST_F(Discovery, ClosingDuringASearchLeavesNoWindowAndNoThread)
{
    // The probe goes to a loopback port nobody answers on, so the search would listen for ten
    // seconds.
    auto silent = startStandIn();
    ServerDiscoveryRequest::Targets targets;
    targets.port = silent->port();
    targets.broadcastAddress = 0x7FFFFFFF;
    ServerDiscoveryRequest::setDefaultTargets(targets);

    QWidget parent;
    // Allocated on the heap so that the test can delete it itself while the request is still live.
    auto* dialog = new ServerDiscoveryDialog(&parent);
    dialog->show();
    EXPECT_EQ(dialog->ui->noteLabel->text(), QStringLiteral("Discovering servers..."));
    QTest::qWait(300);
    EXPECT_EQ(ServerDiscoveryRequest::liveCount(), 1);
    EXPECT_FALSE(refreshEnabled(*dialog));
    dialog->ui->buttons->button(QDialogButtonBox::Close)->click();
    delete dialog;
    // The request may outlive the dialog for a moment, so the count is waited for instead of
    // checked at once.
    EXPECT_TRUE(waitFor([] { return ServerDiscoveryRequest::liveCount() == 0; }));
    for (QWidget* widget : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<ServerDiscoveryDialog*>(widget), nullptr);
}

TEST_F(Discovery, ServerTextsAreShownAsPlainText)
{
    // QLabel's default text format would detect the tags and render a link. The labels must be set
    // to plain text so that the tags show literally.
    const std::string markup = "<a href=\"editLocation:{0}\">click</a>";
    ServerInfo hostile = endpoint(markup, "127.0.0.1", 9000);
    hostile.hostName = markup;
    hostile.serverPlatform = markup;
    hostile.version = markup;
    hostile.serverName = markup;
    QWidget parent;
    ServerDiscoveryItem item({hostile}, &parent);
    // The row shows the host alone, although the address differs from it. The details dialog would
    // write both.
    for (QLabel* label : {item.ui->addrValue, item.ui->hostValue, item.ui->osValue, item.ui->versionValue}) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_EQ(label->text(), QString::fromStdString(markup));
    }
    ServerDiscoveryDetailsDialog details(&parent);
    details.setInfoList({hostile});
    for (QLabel* label : {details.ui->hostValue, details.ui->svrNameValue, details.ui->osValue,
                          details.ui->versionValue})
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(details.ui->hostValue->text(), QString::fromStdString(markup));
}

TEST_F(Discovery, AddMenuAndDetailsNameEachEndpoint)
{
    QWidget parent;
    ServerDiscoveryItem item({endpoint("studio.lan", "127.0.0.7", 9000), endpoint("127.0.0.8", "127.0.0.8", 9000)},
                             &parent);
    ASSERT_TRUE(item.addMenu());
    QStringList texts;
    for (QAction* action : item.addMenu()->actions())
        texts << action->text();
    // An endpoint whose host differs from its address is offered by host with the address in
    // brackets. One whose host is the address itself gets the shorter "address" wording.
    EXPECT_EQ(texts, (QStringList{"Add as \"studio.lan\" (127.0.0.7)", "Add as address \"127.0.0.8\""}));

    ServerDiscoveryDetailsDialog details(&parent);
    details.setInfoList({endpoint("studio.lan", "127.0.0.7", 9000), endpoint("127.0.0.8", "127.0.0.8", 9000)});
    // Each endpoint has its own line, while the port that both share is listed once.
    EXPECT_EQ(details.ui->addrValue->text(), QStringLiteral("studio.lan (127.0.0.7)\n127.0.0.8"));
    EXPECT_EQ(details.ui->portValue->text(), QStringLiteral("9000"));
    EXPECT_EQ(details.ui->apiVersionValue->text(), QStringLiteral("70"));
    EXPECT_EQ(details.ui->revValue->text(), QStringLiteral("2651"));
}

TEST_F(Discovery, AlreadyAddedNoteMatchesAddressAndPort)
{
    mModel->appendLocation(remote("archive", "127.0.0.7", 9000, "alice"));
    Location token = remote("shared", "127.0.0.9", 9000, "QUAPRT.VINDEL.HOSBRAKUM");
    // With this flag the last argument above is a token, not an account name. The note must then
    // show an empty account so that the token does not appear on screen.
    token.mLogin.mTokenAuth = true;
    mModel->appendLocation(token);
    const struct {
        ServerInfo info;
        bool noted;
        QString note;
    } cases[] = {
        {endpoint("127.0.0.7", "127.0.0.7", 9000), true, "Already added in locations with account \"alice\""},
        {endpoint("127.0.0.7", "127.0.0.7", 9001), false, ""},
        {endpoint("archive.lan", "127.0.0.7", 9000), true, "Already added in locations with account \"alice\""},
        {endpoint("127.0.0.9", "127.0.0.9", 9000), true, "Already added in locations with account \"\""},
    };
    QWidget parent;
    for (const auto& c : cases) {
        ServerDiscoveryItem item({c.info}, &parent);
        // The item itself is never shown, so isVisible() would be false in every case.
        // isVisibleTo() asks whether the label would appear together with the item.
        EXPECT_EQ(item.ui->noteLabel->isVisibleTo(&item), c.noted) << c.info.host << ":" << c.info.port;
        if (c.noted) {
            EXPECT_EQ(item.ui->noteLabel->text(), c.note);
        }
        // The note only informs: the same server may be added again, for example with another
        // account.
        EXPECT_TRUE(item.ui->addButton->isEnabled());
    }
}

} // namespace
