#include "ui/serverconfig/serverconfigdialog.h"

#include "configdialogserver.h"
#include "configlocations.h"
#include "core/common/seam.h"
#include "core/serverconfig/sandboxmappingsmodel.h"
#include "core/locations/locationmodel.h"
#include "core/serverconfig/hostresolver.h"
#include "core/serverconfig/serverconfigrequest.h"
#include "core/serverconfig/transportroutesmodel.h"
#include "core/values/privatestring.h"
#include "support/modalscript.h"
#include "support/scriptedquestions.h"
#include "ui/common/dialogs/dialogbanner.h"
#include "ui/common/dialogs/messagedialog.h"
#include "ui/common/dialogs/scrollablepropertywidget.h"
#include "ui/common/validatedlineedit.h"
#include "ui/serverconfig/transportroutessection.h"
#include "ui_messagedialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Upper bound for one wait, in milliseconds. qWaitFor returns as soon as its condition holds, so
// the full time is spent only when something has failed.
constexpr int kWaitMs = 30000;

// Finds a child by object name. A missing child is recorded as a failure with its name and null is
// returned; ASSERT macros cannot be used here because the function returns a value.
template <typename Widget>
Widget* child(QObject& parent, const char* name)
{
    auto* found = parent.findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// The object name belongs to the validating wrapper, so the line edit has to be fetched from
// inside it.
QLineEdit* field(ServerConfigDialog& dialog, const char* name)
{
    return child<ValidatedLineEditWidget>(dialog, name)->lineEdit();
}

// Tells the two states of the window apart: "workingPage" while loading, applying or showing an
// error, "settingsPage" while the form can be edited.
QString page(ServerConfigDialog& dialog)
{
    return child<QStackedWidget>(dialog, "stackedWidget")->currentWidget()->objectName();
}

QPushButton* saveButton(ServerConfigDialog& dialog)
{
    return child<QDialogButtonBox>(dialog, "buttons")->button(QDialogButtonBox::Save);
}

// One configuration window over a parent, shown but not run, so the test drives it.
struct OpenDialog {
    // The spy is created before the dialog is shown, so even a very early close is recorded.
    // Nothing has been loaded when the constructor returns; tests call waitForSettings first.
    explicit OpenDialog(Location configured) : location(std::move(configured))
    {
        dialog = std::make_unique<ServerConfigDialog>(location, &parent);
        finished = std::make_unique<QSignalSpy>(dialog.get(), &QDialog::finished);
        dialog->show();
    }

    // The form can appear before the routes have arrived, so by default both are awaited. Pass
    // false for a server without transport routes, where waiting for them would run into the
    // timeout.
    bool waitForSettings(bool withRoutes = true)
    {
        return QTest::qWaitFor([&] {
            return page(*dialog) == QLatin1String("settingsPage")
                && (!withRoutes || dialog->routesSection()->routesAvailable());
        }, kWaitMs);
    }
    bool waitForResult() { return QTest::qWaitFor([&] { return !finished->isEmpty(); }, kWaitMs); }
    // Returns -1 while the dialog is still open, which matches neither Accepted (1) nor Rejected
    // (0).
    int result() const { return finished->isEmpty() ? -1 : finished->first().first().toInt(); }
    void save() { QTest::mouseClick(saveButton(*dialog), Qt::LeftButton); }

    // Members are destroyed in reverse order: spy, dialog, then parent. The dialog has to go
    // before its parent, because a parent widget deletes the children it still has and the
    // unique_ptr would then delete the dialog a second time.
    QWidget parent;
    Location location;
    std::unique_ptr<ServerConfigDialog> dialog;
    std::unique_ptr<QSignalSpy> finished;
};

// Sets what the server holds before a window reads it.
void presetServer(ConfigDialogServer& fixture, const std::function<void(ServerConfigRequest::ServerStateChanges&)>& fill)
{
    const Location location = fixture.location();
    // The QPointer turns null when the request object is deleted, which is how the end of this
    // function knows that the request is gone.
    QPointer<ServerConfigRequest> request = new ServerConfigRequest(
        location.address().toStdString(), location.mApiControlPort, location.credentials(), "");
    bool done = false;
    bool ok = false;
    // Receiver for the connection below. It is declared after the flags and so destroyed before
    // them, which cuts the connection before the captured references become invalid.
    QObject context;
    // Queued, so the lambda runs from this thread's event loop during the wait and not in the
    // middle of the commit call.
    QObject::connect(request, &ServerConfigRequest::serverStateCommitted, &context,
                     [&](bool success, QString) { done = true; ok = success; }, Qt::QueuedConnection);
    request->start();
    // The caller's function sets the new values together with the matching "changed" flag, for
    // example routesChanged with routes. The flags mark the groups to commit.
    fill(request->pendingChanges());
    request->commitServerState();
    EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, kWaitMs));
    EXPECT_TRUE(ok);
    // Stopping is asynchronous, so wait until the object has been deleted before a test opens its
    // window on the same server.
    request->stop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return request.isNull(); }, kWaitMs));
}

// Keeps the order of arrival, so front is the oldest command and back the latest. Commands sent by
// presetServer are included and must be counted in.
std::vector<ConfigDialogServer::Command> commandsNamed(const ConfigDialogServer& fixture, const std::string& name)
{
    std::vector<ConfigDialogServer::Command> found;
    for (auto& command : fixture.configCommands()) {
        if (command.name == name)
            found.push_back(command);
    }
    return found;
}

} // namespace

TEST(ServerConfigDialog, SaveWithoutChangesSendsNothing)
{
    ConfigLocations::instance();
    ConfigDialogServer fixture;
    ASSERT_TRUE(fixture.started()) << fixture.error();
    Location location = fixture.location();
    // Turning the identity check off makes the window show the warning label that is looked up
    // further down.
    location.mVerifyHostIdentity = false;
    OpenDialog open(location);
    // Read before any wait, while the load cannot have completed from this thread's point of view.
    EXPECT_EQ(child<QLabel>(*open.dialog, "workingLabel")->text(), QStringLiteral("Loading server settings..."));
    ASSERT_TRUE(open.waitForSettings());
    EXPECT_NE(open.dialog->findChild<QLabel*>(QStringLiteral("identityNotVerifiedLabel")), nullptr);
    // Two ways of showing "no limit": the rate says "off", whereas the connection count is left
    // empty with "unlimited" as its placeholder.
    EXPECT_EQ(field(*open.dialog, "inBWLimitEdit")->text(), QStringLiteral("off"));
    EXPECT_EQ(field(*open.dialog, "inConnLimitEdit")->text(), QString());
    EXPECT_EQ(field(*open.dialog, "inConnLimitEdit")->placeholderText(), QStringLiteral("unlimited"));
    // isHidden reports the widget's own hidden flag, so the check does not depend on which page or
    // ancestor is visible at the moment.
    EXPECT_TRUE(child<QWidget>(*open.dialog, "inBWWidget")->isHidden());
    EXPECT_TRUE(saveButton(*open.dialog)->isEnabled());
    // Snapshot of the load commands, compared again after Save to show that saving added nothing.
    const std::vector<std::string> loaded = fixture.configCommandNames();
    QSignalSpy told(open.dialog.get(), &ServerConfigDialog::statusMessage);

    open.save();
    // Checked right after the click, before the event loop runs again and the result can replace
    // this text.
    EXPECT_EQ(child<QLabel>(*open.dialog, "workingLabel")->text(), QStringLiteral("Applying changes..."));
    ASSERT_TRUE(open.waitForResult());
    EXPECT_EQ(open.result(), QDialog::Accepted);
    EXPECT_EQ(loaded, (std::vector<std::string>{"getSandboxMappings", "getTransportRoutes"}));
    EXPECT_EQ(fixture.configCommandNames(), loaded) << "nothing is sent for an unchanged form";
    ASSERT_EQ(told.count(), 1) << "a save is confirmed";
    EXPECT_EQ(told.first().first().value<StatusMessage>().text,
              QStringLiteral("Saved the server configuration of %1.").arg(location.mName));
}

TEST(ServerConfigDialog, SectionsFollowTheServersVersion)
{
    // Sections appear in steps as the API version grows: none of the three at 31, wranglers at 34,
    // the external address as well at 35, and transport routes too at 49.
    const struct {
        const char* version;
        bool wranglers;
        bool externalAddress;
        bool routes;
    } cases[] = {
        {"31", false, false, false},
        {"34", true, false, false},
        {"35", true, true, false},
        {"49", true, true, true},
    };
    for (const auto& c : cases) {
        ConfigDialogServer fixture({"--api-version", c.version});
        ASSERT_TRUE(fixture.started()) << fixture.error();
        OpenDialog open(fixture.location());
        // Routes are not awaited because three of the four servers do not offer them; the command
        // count below covers the load instead.
        ASSERT_TRUE(open.waitForSettings(false)) << c.version;
        // A server with routes receives two load commands, the mappings and the routes; an older
        // one receives the mappings alone.
        ASSERT_TRUE(QTest::qWaitFor([&] { return fixture.configCommandNames().size() >= (c.routes ? 2u : 1u); },
                                    kWaitMs));
        // Leaves time for a late reply or an unexpected extra command to arrive before the
        // sections are checked and the command list is copied.
        QTest::qWait(50);
        EXPECT_EQ(!child<QWidget>(*open.dialog, "WranglerSection")->isHidden(), c.wranglers) << c.version;
        EXPECT_EQ(!child<QWidget>(*open.dialog, "ExternalAddressSection")->isHidden(), c.externalAddress)
            << c.version;
        EXPECT_EQ(!child<QWidget>(*open.dialog, "TransportRouteSection")->isHidden(), c.routes) << c.version;
        EXPECT_EQ(open.dialog->findChild<QLabel*>(QStringLiteral("identityNotVerifiedLabel")), nullptr);

        // A hidden address field is still filled and compared, so it never counts as changed.
        const std::vector<std::string> loaded = fixture.configCommandNames();
        open.save();
        ASSERT_TRUE(open.waitForResult());
        EXPECT_EQ(open.result(), QDialog::Accepted);
        EXPECT_EQ(fixture.configCommandNames(), loaded) << c.version;
    }
}

TEST(ServerConfigDialog, BandwidthFormReachesTheServer)
{
    ConfigDialogServer fixture;
    ASSERT_TRUE(fixture.started()) << fixture.error();
    // Marks the scheduler group as changed without setting a value, so its defaults are sent. This
    // puts one updateSchedulerParams into the server's log before the window opens.
    presetServer(fixture, [](ServerConfigRequest::ServerStateChanges& changes) { changes.schedulerChanged = true; });
    OpenDialog open(fixture.location());
    ASSERT_TRUE(open.waitForSettings());
    EXPECT_EQ(field(*open.dialog, "maxTransfersPerDestEdit")->text(), QString()) << "no limit shows empty";
    child<QCheckBox>(*open.dialog, "inBWLimitCheckBox")->setChecked(true);
    EXPECT_FALSE(child<QWidget>(*open.dialog, "inBWWidget")->isHidden());
    // Upper case on purpose: "off" is recognised in any case and is sent as the rate -1.
    field(*open.dialog, "inBWLimitEdit")->setText(QStringLiteral("OFF"));
    // Zero and an empty field both stand for no limit. For connections it is sent as 4294967295,
    // the largest unsigned 32-bit value.
    field(*open.dialog, "inConnLimitEdit")->setText(QStringLiteral("0"));
    field(*open.dialog, "maxTransfersPerDestEdit")->setText(QStringLiteral("0"));
    open.save();
    ASSERT_TRUE(open.waitForResult());
    EXPECT_EQ(open.result(), QDialog::Accepted);

    // The one command is the preset's. The field went from empty to "0", but both mean the same
    // value, so the group does not count as changed. The comparison is therefore made on values
    // and not on text.
    EXPECT_EQ(commandsNamed(fixture, "updateSchedulerParams").size(), 1u) << "typing 0 where the server has 0";
    const auto sent = commandsNamed(fixture, "updateBandwidthLimits");
    ASSERT_EQ(sent.size(), 1u);
    bool active = false;
    double rate = 0;
    uint64_t connections = 0;
    EXPECT_TRUE(sent[0].parameters->get("incomingLimitActive", active));
    EXPECT_TRUE(sent[0].parameters->get("incomingRateLimit", rate));
    EXPECT_TRUE(sent[0].parameters->get("incomingMaxConnections", connections));
    EXPECT_TRUE(active);
    EXPECT_EQ(rate, -1.0);
    EXPECT_EQ(connections, 4294967295u);
}

TEST(ServerConfigDialog, ServerRateBelowTheMinimumKeepsSaveDisabled)
{
    ConfigDialogServer fixture;
    ASSERT_TRUE(fixture.started()) << fixture.error();
    // Stores an active limit of 10 on the server, a value the form itself does not accept as
    // input.
    presetServer(fixture, [](ServerConfigRequest::ServerStateChanges& changes) {
        changes.bandwidthChanged = true;
        changes.incomingLimitActive = true;
        changes.incomingRateLimit = 10.0f;
    });
    OpenDialog open(fixture.location());
    ASSERT_TRUE(open.waitForSettings());
    // The server's value is shown as it is and not raised to the minimum. Save stays disabled
    // until the user enters a valid rate, so the form cannot send the bad value back unnoticed.
    EXPECT_EQ(field(*open.dialog, "inBWLimitEdit")->text(), QStringLiteral("10.0 K"));
    EXPECT_FALSE(child<QWidget>(*open.dialog, "inBWWidget")->isHidden());
    EXPECT_FALSE(saveButton(*open.dialog)->isEnabled());
    field(*open.dialog, "inBWLimitEdit")->setText(QStringLiteral("24 K"));
    EXPECT_TRUE(saveButton(*open.dialog)->isEnabled());
    // The rate is valid again by now, so this shows that an invalid entry in another section also
    // blocks Save.
    field(*open.dialog, "maxConcurrentWeblinksEdit")->setText(QStringLiteral("x"));
    EXPECT_FALSE(saveButton(*open.dialog)->isEnabled());
}

TEST(ServerConfigDialog, RefusedCommitOffersTheWayBackAndTheRetryResendsEveryMarkedGroup)
{
    // Makes the first updateSchedulerParams fail with the given text; the second one, sent by the
    // retry, goes through. The tags in the text are there to test escaping.
    ConfigDialogServer fixture({"--test-fail", "updateSchedulerParams@1=<b>Scheduler</b> busy."});
    ASSERT_TRUE(fixture.started()) << fixture.error();
    OpenDialog open(fixture.location());
    ASSERT_TRUE(open.waitForSettings());
    // Two groups are changed, because the point is what happens to the first when the second is
    // refused.
    field(*open.dialog, "extAddressEdit")->setText(QStringLiteral("203.0.113.9"));
    field(*open.dialog, "maxConcurrentTransfersEdit")->setText(QStringLiteral("5"));
    open.save();
    auto* link = child<QLabel>(*open.dialog, "workingLink");
    // The link appears once the commit has been refused, so it serves as the signal that the error
    // page is complete.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !link->isHidden(); }, kWaitMs));
    EXPECT_EQ(page(*open.dialog), QStringLiteral("workingPage"));
    const QString error = child<QLabel>(*open.dialog, "workingLabel")->text();
    EXPECT_TRUE(error.contains(QStringLiteral("color:red"))) << error.toStdString();
    // The server's message must be escaped before it goes into the rich-text label; otherwise its
    // tags would be rendered as markup.
    EXPECT_TRUE(error.contains(QStringLiteral("&lt;b&gt;Scheduler&lt;/b&gt; busy."))) << error.toStdString();
    EXPECT_TRUE(link->text().contains(QStringLiteral("Back to config settings")));
    EXPECT_TRUE(open.finished->isEmpty());

    // Emits the link's signal directly, which avoids hitting the link text with a simulated click.
    // The form must return with the user's entries still in place.
    emit link->linkActivated(QStringLiteral("settings"));
    EXPECT_EQ(page(*open.dialog), QStringLiteral("settingsPage"));
    EXPECT_EQ(field(*open.dialog, "maxConcurrentTransfersEdit")->text(), QStringLiteral("5"));
    open.save();
    ASSERT_TRUE(open.waitForResult());
    EXPECT_EQ(open.result(), QDialog::Accepted);
    std::vector<std::string> names = fixture.configCommandNames();
    names.erase(names.begin(), names.begin() + 2); // the load
    // The retry repeats setExternalAddress although the server accepted it the first time: a
    // refused commit leaves every marked group marked, so both are sent again in the same order.
    EXPECT_EQ(names, (std::vector<std::string>{"setExternalAddress", "updateSchedulerParams", "setExternalAddress",
                                               "updateSchedulerParams"}));
    const auto scheduler = commandsNamed(fixture, "updateSchedulerParams");
    int64_t transfers = 0;
    // The last command is the retry's, which must still carry the 5 typed before the failure.
    EXPECT_TRUE(scheduler.back().parameters->get("maxConcurrentTransfers", transfers));
    EXPECT_EQ(transfers, 5);
}

TEST(ServerConfigDialog, FailedLoadShowsTheErrorWithoutAWayBack)
{
    ConfigDialogServer fixture;
    ASSERT_TRUE(fixture.started()) << fixture.error();
    Location location = fixture.location();
    // The wrong password makes the load itself fail, so there are no settings to go back to.
    location.mLogin = LoginCredentials(false, "admin", "", PrivateString::encryptString("wrong"));
    OpenDialog open(location);
    auto* label = child<QLabel>(*open.dialog, "workingLabel");
    ASSERT_TRUE(QTest::qWaitFor([&] { return label->text().contains(QStringLiteral("color:red")); }, kWaitMs));
    // Without loaded settings the way back stays hidden, in contrast to a refused commit.
    EXPECT_TRUE(child<QLabel>(*open.dialog, "workingLink")->isHidden());
    // Save is both disabled and hidden, and the throbber is gone, so Cancel remains as the way
    // out.
    EXPECT_FALSE(child<QDialogButtonBox>(*open.dialog, "workingButtons")->button(QDialogButtonBox::Save)->isEnabled());
    EXPECT_TRUE(child<QLabel>(*open.dialog, "workingThrobber")->isHidden());
    EXPECT_TRUE(child<QDialogButtonBox>(*open.dialog, "workingButtons")->button(QDialogButtonBox::Save)->isHidden());
    EXPECT_TRUE(child<QDialogButtonBox>(*open.dialog, "workingButtons")->button(QDialogButtonBox::Cancel)->isVisible());
}

TEST(ServerConfigDialog, AnOrdinaryUserIsToldWithoutASpinnerAndOnlyCancelIsLeft)
{
    ConfigDialogServer fixture;
    ASSERT_TRUE(fixture.started()) << fixture.error();
    Location location = fixture.location();
    // The name and password are valid, but the account lacks the rights for configuration. The
    // user must be told that reason.
    const test_support::StandInUser& plain = test_support::plainUser();
    location.mLogin = LoginCredentials(false, plain.name, "", PrivateString::encryptString(plain.password));
    OpenDialog open(location);
    auto* label = child<QLabel>(*open.dialog, "workingLabel");
    ASSERT_TRUE(QTest::qWaitFor([&] { return label->text().contains(QStringLiteral("color:red")); }, kWaitMs));
    EXPECT_TRUE(label->text().contains(QStringLiteral("requires elevated (super user) privileges")))
        << label->text().toStdString();
    EXPECT_TRUE(child<QLabel>(*open.dialog, "workingThrobber")->isHidden());
    auto* buttons = child<QDialogButtonBox>(*open.dialog, "workingButtons");
    EXPECT_TRUE(buttons->button(QDialogButtonBox::Save)->isHidden());
    EXPECT_TRUE(buttons->button(QDialogButtonBox::Cancel)->isVisible());
    // Closing from the error page has to work without a loaded form, and it ends as Rejected.
    QTest::mouseClick(buttons->button(QDialogButtonBox::Cancel), Qt::LeftButton);
    ASSERT_TRUE(open.waitForResult());
    EXPECT_EQ(open.result(), QDialog::Rejected);
}

TEST(ServerConfigDialog, ResetOfWatchFolders)
{
    // The model shared through ConfigLocations; the window reports a finished reset through its
    // syncFoldersReset signal.
    LocationModel* locations = ConfigLocations::instance().model();
    ConfigDialogServer fixture;
    ASSERT_TRUE(fixture.started()) << fixture.error();
    OpenDialog open(fixture.location());
    ASSERT_TRUE(open.waitForSettings());
    ScriptedQuestions questions;
    QStringList asked;
    // Captured by reference, so a later assignment changes how the next question is answered: 0
    // cancels, 1 continues.
    int answer = 0;
    questions.setAsk([&](MessageDialog& question) {
        asked << question.mFrame->mBanner->title() + QLatin1Char('|') + question.ui->message->text();
        return answer;
    });
    QSignalSpy resets(locations, &LocationModel::syncFoldersReset);

    QTest::mouseClick(child<QToolButton>(*open.dialog, "watchFolderResetButton"), Qt::LeftButton);
    // Needs no wait, because the question has been asked and answered by the time the click
    // returns.
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0], QStringLiteral("Reset Watch Folder|<p>All watch folders associated with this server will be "
                                       "deleted.</p><p>Continue?</p>"));
    // Nothing signals that a command was not sent, so give a wrongly queued one time to reach the
    // server.
    QTest::qWait(200);
    EXPECT_TRUE(commandsNamed(fixture, "resetSyncFolder").empty()) << "Cancel queues nothing";

    answer = 1;
    QTest::mouseClick(child<QToolButton>(*open.dialog, "watchFolderResetButton"), Qt::LeftButton);
    // Three entries in total: the cancelled question, the confirmed question, and the notice that
    // follows a successful reset.
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked.size() == 3; }, kWaitMs));
    EXPECT_EQ(asked[2], QStringLiteral("Reset Watch Folder|<p>Watch folders have been reset</p>"));
    ASSERT_EQ(resets.size(), 1);
    // The signal names the location that was reset, so views of other locations can ignore it.
    EXPECT_EQ(resets[0][0].value<Location::ID>(), open.location.mId);
    EXPECT_EQ(commandsNamed(fixture, "resetSyncFolder").size(), 1u);
    // The reset is sent at once, independently of Save, and leaves the form open for further
    // edits.
    EXPECT_EQ(page(*open.dialog), QStringLiteral("settingsPage"));
}

TEST(ServerConfigDialog, SandboxChangesAreSentAtSave)
{
    ConfigDialogServer fixture;
    ASSERT_TRUE(fixture.started()) << fixture.error();
    OpenDialog open(fixture.location());
    ASSERT_TRUE(open.waitForSettings());
    SandboxMappingsModel* model = open.dialog->sandboxModel();
    zx::velmorant::SandboxMapping::Path path(fixture.rootPath());
    ASSERT_TRUE(model->updateMapping(QStringLiteral("ann"), QStringLiteral("home"), path, -1, QModelIndex()));
    ASSERT_TRUE(model->updateMapping(QStringLiteral("user"), QStringLiteral("in"), path, -1, QModelIndex()));
    // "ann" sorts before "user", so the user to remove is at row 1. It was added in this window
    // and the server never had it.
    model->removeUser(QStringLiteral("user"), 1, QModelIndex());
    // The two commands are those of the load; model edits are merely collected until Save.
    EXPECT_TRUE(fixture.configCommandNames().size() == 2u) << "nothing reaches the server before Save";
    open.save();
    ASSERT_TRUE(open.waitForResult());
    EXPECT_EQ(open.result(), QDialog::Accepted);
    std::vector<std::string> names = fixture.configCommandNames();
    names.erase(names.begin(), names.begin() + 2);
    // The added and removed user still results in a delete command: the window records the last
    // action per user and does not cancel the two out. Updates go before deletes here.
    EXPECT_EQ(names, (std::vector<std::string>{"setSandboxMapping", "deleteSandboxMapping"}));

    // The next window reads the mapping back.
    OpenDialog reopened(fixture.location());
    ASSERT_TRUE(reopened.waitForSettings());
    const auto& mappings = reopened.dialog->sandboxModel()->mappings();
    ASSERT_EQ(mappings.count("ann"), 1u);
    EXPECT_EQ(mappings.count("user"), 0u);
}

namespace {

// Answers look-ups from a table and can hold one until the test lets it go.
class ScriptedResolver : public HostResolver {
public:
    // Installs itself as the process-wide resolver, so create it before triggering a look-up, and
    // have one at a time.
    ScriptedResolver() { Seam<HostResolver>::install(this); }
    ~ScriptedResolver() override
    {
        // Release first, so that a look-up thread still blocked in resolve can finish; afterwards
        // the seam is cleared so nothing reaches the destroyed object.
        release();
        Seam<HostResolver>::install(nullptr);
    }

    // Runs on the look-up thread. The call is recorded before it blocks, so a test can wait for
    // calls() to reach 1 and know that the look-up is being held.
    bool resolve(const std::string& host, std::string* address, std::string* error) override
    {
        std::unique_lock<std::mutex> lock(mMutex);
        threads.push_back(std::this_thread::get_id());
        // Waiting gives up the mutex, which lets calls() and release() lock it meanwhile. With no
        // hold set the condition is already true and the call goes straight on.
        mCondition.wait(lock, [this] { return !mHold; });
        if (host == "peer.test") {
            *address = "127.0.0.9";
            return true;
        }
        *error = "Failed to lookup host " + host + ": Name or service not known";
        return false;
    }

    void hold()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mHold = true;
    }
    void release()
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mHold = false;
        }
        // Notifies after the lock has been dropped, so the woken thread can take the mutex
        // immediately.
        mCondition.notify_all();
    }
    size_t calls()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return threads.size();
    }

    // Filled under mMutex. The test reads an entry without the lock, but does so after the result
    // of that look-up has arrived in the model.
    std::vector<std::thread::id> threads;

private:
    std::mutex mMutex;
    std::condition_variable mCondition;
    bool mHold = false;
};

// Matches the complete text, including the dash and the address. A missing item is recorded as a
// failure and gives null.
QAction* menuAction(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    ADD_FAILURE() << "no menu item " << text.toStdString();
    return nullptr;
}

QStringList routeRows(const TransportRoutesModel& model)
{
    QStringList rows;
    for (int row = 0; row < model.rowCount(); ++row) {
        rows << QStringLiteral("%1|%2|%3|%4")
                    .arg(model.index(row, 0).data().toString(), model.index(row, 1).data().toString(),
                         model.index(row, 1).data(TransportRoutesModel::TransportRole).toString(),
                         model.index(row, 2).data().toString());
    }
    return rows;
}

// Formats each sent route as "prefix=transport". A command without a "routes" entry and one with
// an empty list both give an empty result, so a test that cares about the difference must look at
// the node itself.
QStringList sentRoutes(const ConfigDialogServer::Command& command)
{
    QStringList lines;
    if (const qv::JsonNode* routes = command.parameters->childByKey("routes")) {
        for (const qv::JsonNode* route : routes->sequence()) {
            std::string prefix;
            std::string transport;
            route->get("prefix", prefix);
            route->get("transport", transport);
            lines << QString::fromStdString(prefix + "=" + transport);
        }
    }
    return lines;
}

} // namespace

TEST(ServerConfigDialog, RoutesAreKeptAsReadAndSentOnlyWhenChanged)
{
    ConfigLocations& locations = ConfigLocations::instance();
    // The locations object is shared between tests, so start from an empty list; the exact menu
    // contents are compared below.
    locations.clear();
    // One location of each sort: a literal address, a host name the resolver knows, and one it
    // does not. The markup in the last name tests escaping.
    locations.add(QStringLiteral("Peer"), QStringLiteral("10.1.2.3"));
    locations.add(QStringLiteral("Named"), QStringLiteral("peer.test"));
    locations.add(QStringLiteral("Lost <i>"), QStringLiteral("lost.test"));
    ConfigDialogServer fixture;
    ASSERT_TRUE(fixture.started()) << fixture.error();
    presetServer(fixture, [](ServerConfigRequest::ServerStateChanges& changes) {
        changes.routesChanged = true;
        // An empty transport is shown as UDP as well, but has to remain empty in the model and on
        // the server.
        changes.routes = {{"10.1.2.3", "cubic"}, {"10.9.0.0/16", ""}};
    });
    // The preset's own commands are already in the log, so the later check compares against this
    // number plus the two load commands.
    const size_t preset = fixture.configCommands().size();
    {
        // Nothing touched: the empty transport is not rewritten as udp.
        OpenDialog open(fixture.location());
        ASSERT_TRUE(open.waitForSettings());
        EXPECT_EQ(routeRows(*open.dialog->routesSection()->model()),
                  QStringList({"10.1.2.3|UDP|cubic|Peer", "10.9.0.0/16|UDP||"}));
        open.save();
        ASSERT_TRUE(open.waitForResult());
        EXPECT_EQ(fixture.configCommands().size(), preset + 2) << "only the load";
    }

    ScriptedQuestions questions;
    QStringList asked;
    questions.setAsk([&](MessageDialog& question) {
        asked << question.mFrame->mBanner->title() + QLatin1Char('|') + question.ui->message->text();
        return 1;
    });
    // Declared before the window below, so it is destroyed after it and outlives the section that
    // uses it.
    ScriptedResolver resolver;
    OpenDialog open(fixture.location());
    ASSERT_TRUE(open.waitForSettings());
    TransportRoutesSection* routes = open.dialog->routesSection();
    QMenu* menu = routes->addRouteMenu();
    // The menu is not popped up in this test, so it is filled by an explicit call.
    routes->fillAddRouteMenu();
    QStringList items;
    for (QAction* action : menu->actions())
        items << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(items, QStringList({QStringLiteral("Peer  \u2014  10.1.2.3"), QStringLiteral("Named  \u2014  peer.test"),
                                  QStringLiteral("Lost <i>  \u2014  lost.test"), "-", "All Other Peers (0.0.0.0/0)",
                                  "Other Address or Subnet..."}));

    // An existing row is selected for editing instead of a second one.
    menuAction(menu, QStringLiteral("Peer  \u2014  10.1.2.3"))->trigger();
    auto* view = child<QTreeView>(*open.dialog, "transportRoutesView");
    EXPECT_EQ(view->currentIndex(), routes->model()->index(0, 1));
    // Triggered twice: the first adds row 2, the second finds the existing prefix and selects it,
    // so the count stays at 3. Selection goes to column 1, the transport, ready for editing.
    menuAction(menu, QStringLiteral("All Other Peers (0.0.0.0/0)"))->trigger();
    menuAction(menu, QStringLiteral("All Other Peers (0.0.0.0/0)"))->trigger();
    EXPECT_EQ(routes->model()->rowCount(), 3);
    EXPECT_EQ(view->currentIndex(), routes->model()->index(2, 1));

    // A Location named by host is looked up off the GUI thread while the window stays live.
    resolver.hold();
    auto* addButton = child<QToolButton>(*open.dialog, "transportRouteAddButton");
    menuAction(menu, QStringLiteral("Named  \u2014  peer.test"))->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return resolver.calls() == 1; }, kWaitMs));
    EXPECT_TRUE(routes->lookingUp());
    EXPECT_FALSE(addButton->isEnabled());
    // Runs the event loop while the look-up is blocked. It shows that the GUI thread is free and
    // that no row is added before the address is known.
    QTest::qWait(50);
    EXPECT_EQ(routes->model()->rowCount(), 3);
    resolver.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return routes->model()->rowCount() == 4; }, kWaitMs));
    // The look-up must have run on another thread; in the GUI thread a slow name server would
    // freeze the window.
    EXPECT_NE(resolver.threads[0], std::this_thread::get_id());
    EXPECT_TRUE(addButton->isEnabled());
    EXPECT_FALSE(routes->lookingUp());

    // A name that does not resolve adds nothing and says why, with the name shown as text.
    menuAction(menu, QStringLiteral("Lost <i>  \u2014  lost.test"))->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !asked.isEmpty(); }, kWaitMs));
    // Both the location's name and its host are given, with the name escaped so that <i> appears
    // literally.
    EXPECT_EQ(asked[0], QStringLiteral("Add Route|<p>Could not find an address for <b>Lost &lt;i&gt;</b> "
                                       "(lost.test).</p><p>The routing table is keyed by IP address. Use <i>Other "
                                       "Address or Subnet</i> to enter one.</p>"));
    EXPECT_EQ(routes->model()->rowCount(), 4);

    view->setCurrentIndex(routes->model()->index(1, 0));
    EXPECT_TRUE(child<QToolButton>(*open.dialog, "transportRouteRemoveButton")->isEnabled());
    routes->removeSelectedRoute();
    // The untouched row keeps cubic, while the added rows carry udp explicitly. The resolved row
    // stores the address but still shows the name of the location it came from.
    EXPECT_EQ(routeRows(*routes->model()),
              QStringList({"10.1.2.3|UDP|cubic|Peer", "0.0.0.0/0|UDP|udp|", "127.0.0.9|UDP|udp|Named"}));
    open.save();
    ASSERT_TRUE(open.waitForResult());
    EXPECT_EQ(open.result(), QDialog::Accepted);
    const auto sent = commandsNamed(fixture, "setTransportRoutes");
    // The first of the two is the preset's, so the window's command is at index 1. It carries the
    // full table and not just the differences.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sentRoutes(sent[1]), QStringList({"10.1.2.3=cubic", "0.0.0.0/0=udp", "127.0.0.9=udp"}));

    OpenDialog reopened(fixture.location());
    ASSERT_TRUE(reopened.waitForSettings());
    EXPECT_EQ(routeRows(*reopened.dialog->routesSection()->model()),
              QStringList({"10.1.2.3|UDP|cubic|Peer", "0.0.0.0/0|UDP|udp|", "127.0.0.9|UDP|udp|"}));
    locations.clear();
}

TEST(ServerConfigDialog, RemovingEveryRouteSendsAnEmptyList)
{
    ConfigDialogServer fixture;
    ASSERT_TRUE(fixture.started()) << fixture.error();
    presetServer(fixture, [](ServerConfigRequest::ServerStateChanges& changes) {
        changes.routesChanged = true;
        changes.routes = {{"10.1.2.3", "tcp"}};
    });
    OpenDialog open(fixture.location());
    ASSERT_TRUE(open.waitForSettings());
    auto* view = child<QTreeView>(*open.dialog, "transportRoutesView");
    view->setCurrentIndex(open.dialog->routesSection()->model()->index(0, 0));
    open.dialog->routesSection()->removeSelectedRoute();
    // With no row left to select, the remove button must be disabled.
    EXPECT_FALSE(child<QToolButton>(*open.dialog, "transportRouteRemoveButton")->isEnabled());
    open.save();
    ASSERT_TRUE(open.waitForResult());
    const auto sent = commandsNamed(fixture, "setTransportRoutes");
    ASSERT_EQ(sent.size(), 2u);
    // The node is inspected directly because clearing the table requires a "routes" list that is
    // present and empty; leaving it out would look the same through sentRoutes.
    const qv::JsonNode* list = sent[1].parameters->childByKey("routes");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->kind(), qv::JsonNode::Sequence);
    EXPECT_EQ(list->size(), 0u);
}

TEST(ServerConfigDialog, AddEditorLearnsTheCurrentUsersMapping)
{
    ConfigDialogServer fixture;
    ASSERT_TRUE(fixture.started()) << fixture.error();
    OpenDialog open(fixture.location());
    ASSERT_TRUE(open.waitForSettings());
    SandboxMappingsModel* model = open.dialog->sandboxModel();
    // Exists in this window's model only, since nothing has been saved; the editor must work from
    // the model and not from the server.
    ASSERT_TRUE(model->updateMapping(QStringLiteral("ann"), QStringLiteral("home"),
                                     zx::velmorant::SandboxMapping::Path(fixture.rootPath()), -1, QModelIndex()));
    auto* view = child<QTreeView>(*open.dialog, "sandboxView");
    // The user selected in the view decides which name the editor starts with.
    view->setCurrentIndex(model->index(0, 0));
    std::vector<std::string> announced;
    // The signal passes null when the named user has no mapping, so the pointer has to be checked
    // before it is used.
    QObject::connect(open.dialog.get(), &ServerConfigDialog::mappingUpdated, open.dialog.get(),
                     [&](const zx::velmorant::SandboxMapping* mapping) {
                         announced.push_back(mapping ? mapping->userName : std::string("(none)"));
                     });
    QString shownUser;
    // addSandboxMapping does not return until the editor closes, so the steps are registered
    // beforehand and run while the editor is open.
    ModalScript script({[&](QWidget* editor) {
        shownUser = editor->findChild<QLineEdit*>(QStringLiteral("userNameEdit"))->text();
        // Typing another name: that user has no roots yet.
        auto* userName = editor->findChild<QLineEdit*>(QStringLiteral("userNameEdit"));
        QTest::keyClicks(userName, QStringLiteral("x"));
        // The announcement follows the end of editing and not each keystroke, and typing by itself
        // does not end it.
        emit userName->editingFinished();
        // Rejecting closes the editor without changing the model and lets the call below return.
        qobject_cast<QDialog*>(editor)->reject();
    }});
    open.dialog->addSandboxMapping();
    EXPECT_EQ(script.done(), 1);
    EXPECT_EQ(shownUser, QStringLiteral("ann"));
    // At least two, because the number of announcements made while the editor loads is not fixed
    // here; just the first and the last matter.
    ASSERT_GE(announced.size(), 2u);
    EXPECT_EQ(announced.front(), "ann") << "the current user's roots, while the editor is loaded";
    EXPECT_EQ(announced.back(), "(none)");
}

// The edit flow itself refuses a rename or move onto a root that exists, so Save is never lost.
TEST(ServerConfigDialog, EditorRefusesARootNameThatExists)
{
    ConfigDialogServer fixture;
    ASSERT_TRUE(fixture.started()) << fixture.error();
    OpenDialog open(fixture.location());
    ASSERT_TRUE(open.waitForSettings());
    SandboxMappingsModel* model = open.dialog->sandboxModel();
    const zx::velmorant::SandboxMapping::Path path(fixture.rootPath());
    // ann gets "home" and "work", bob gets "work2", so one name is free for her own root, one
    // clashes under ann and one clashes only under bob.
    ASSERT_TRUE(model->updateMapping(QStringLiteral("ann"), QStringLiteral("home"), path, -1, QModelIndex()));
    ASSERT_TRUE(model->updateMapping(QStringLiteral("ann"), QStringLiteral("work"), path, -1, QModelIndex()));
    ASSERT_TRUE(model->updateMapping(QStringLiteral("bob"), QStringLiteral("work2"), path, -1, QModelIndex()));
    const QModelIndex ann = model->index(0, 0);
    ASSERT_EQ(ann.data(Qt::EditRole).toString(), QStringLiteral("ann"));
    // The row is looked up by name so that the test does not depend on the order of the roots. It
    // stays -1 if "work" is missing, and the assertion then stops the test.
    int workRow = -1;
    for (int row = 0; row < model->rowCount(ann); ++row) {
        if (model->index(row, 1, ann).data(Qt::EditRole).toString() == QStringLiteral("work"))
            workRow = row;
    }
    ASSERT_GE(workRow, 0);

    // Collected inside the editor and checked after it has closed. The flags start as false, so a
    // step that did not run shows up as a failure.
    struct Seen {
        bool renameRefused = false;
        QString renameHint;
        bool ownNameFree = false;
        bool moveRefused = false;
    } seen;
    ModalScript script({[&](QWidget* editor) {
        auto* mapName = editor->findChild<ValidatedLineEditWidget*>(QStringLiteral("mapNameEdit"));
        auto* userName = editor->findChild<QLineEdit*>(QStringLiteral("userNameEdit"));
        QPushButton* save = editor->findChild<QDialogButtonBox*>(QStringLiteral("buttons"))->button(QDialogButtonBox::Save);
        mapName->lineEdit()->setText(QStringLiteral("home"));
        seen.renameRefused = !save->isEnabled();
        seen.renameHint = mapName->findChild<QLabel*>()->text();
        // The root being edited must not count as a clash with itself; otherwise saving without a
        // rename would be impossible.
        mapName->lineEdit()->setText(QStringLiteral("work"));
        seen.ownNameFree = save->isEnabled();
        // Moved to bob, who has a root of that name.
        mapName->lineEdit()->setText(QStringLiteral("work2"));
        // setText does not emit editingFinished, so it is emitted by hand to make the editor check
        // the name against bob's roots.
        userName->setText(QStringLiteral("bob"));
        emit userName->editingFinished();
        seen.moveRefused = !save->isEnabled();
        qobject_cast<QDialog*>(editor)->reject();
    }});
    open.dialog->editSandboxMapping(workRow, ann);
    // Confirms that the editor really opened and the step ran, before its findings are judged.
    EXPECT_EQ(script.done(), 1);
    EXPECT_TRUE(seen.renameRefused);
    EXPECT_EQ(seen.renameHint, QStringLiteral("Map name already exists."));
    EXPECT_TRUE(seen.ownNameFree);
    EXPECT_TRUE(seen.moveRefused);
}
