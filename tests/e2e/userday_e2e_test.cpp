// A user's working day with the real client, its embedded server and two remote stand-ins placed
// as the demo places its own (Studio on 127.0.0.3 in plain frames, Archive on 127.0.0.2 over
// TLS), one named step after another: each step does what the user does, checks what the user
// sees and what the servers hold, and keeps a picture of every page and dialog it reaches in both
// themes (VELMORANT_SHOTS).
#include "app/application.h"
#include "core/common/instancelock.h"
#include "core/browser/tree/filebrowsermodel.h"
#include "core/locations/locationmodel.h"
#include "core/links/linkroles.h"
#include "core/links/linksfilter.h"
#include "core/monitor/transferlistroles.h"
#include "core/monitor/transfersmodel.h"
#include "core/monitor/transfersmonitor.h"
#include "core/monitor/transfersproxymodel.h"
#include "core/serverconfig/transportroutesmodel.h"
#include "inprocessclient.h"
#include "themeshots.h"
#include "ui/browser/panel/locationcombobox.h"
#include "ui/browser/panel/locationcontrols.h"
#include "ui/browser/panel/locationpanel.h"
#include "ui/browser/sendlist/filetreepaddinglabel.h"
#include "ui/browser/tree/filebrowsertreeview.h"
#include "ui/common/dialogs/messagedialog.h"
#include "ui/common/graph/graphwidget.h"
#include "ui/common/statuswidget.h"
#include "ui/common/validatedlineedit.h"
#include "ui/diagnostics/connectiontestdialog.h"
#include "ui/links/sharedlinkswidget.h"
#include "ui/locations/locationdialog.h"
#include "ui/locations/locationeditorwidget.h"
#include "ui/locations/setlocationidentitydialog.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/navbarwidget.h"
#include "ui/mainwindow/trayicon.h"
#include "ui/sendreceive/sendreceivewidget.h"
#include "ui/serverconfig/serverconfigdialog.h"
#include "ui/serverconfig/transportroutessection.h"
#include "ui/transfers/transferdetailswidget.h"
#include "ui/transfers/transferstraywidget.h"
#include "ui/transfers/transferstreeview.h"
#include "ui/transfers/actions/transferpageactions.h"
#include "ui/transfers/transferswidget.h"
#include "ui/sendreceive/createtransferfromlinkdialog.h"
#include "ui/watchfolders/watchfolderautomationdialog.h"
#include "ui/watchfolders/list/watchfolderslist.h"
#include "ui/watchfolders/watchfolderstreeview.h"
#include "ui/watchfolders/watchfolderswidget.h"
#include "core/watchfolders/watchfoldersmodel.h"
#include "ui_createtransferfromlinkdialog.h"
#include "ui_setlocationidentitydialog.h"
#include "ui_watchfolderautomationdialog.h"
#include "ui_connectiontestdialog.h"
#include "ui_locationdialog.h"

#include "support/clientrun.h"
#include "support/clientviews.h"
#include "support/filebytes.h"
#include "support/modalscript.h"
#include "support/programrun.h"
#include "support/scriptedquestions.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QGraphicsOpacityEffect>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <boost/filesystem/path.hpp>

#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using client_views::connectPanel;
using client_views::listedRow;
using client_views::startedTransferId;
using client_views::topRow;
using test_support::contentOf;
using test_support::readFile;
using test_support::writeFile;

// The demo's user permission bits (scripts/run --demo gives its user the same): every feature the
// demo offers is walked with them.
uint64_t demoPermissions()
{
    // Without VELMORANT_SOURCE_DIR the path starts at /gui, the file does not open and the result
    // is 0. SetUp takes 0 as "not found" and stops there.
    QFile file(qEnvironmentVariable("VELMORANT_SOURCE_DIR") + QStringLiteral("/gui/demo/demo-user-permissions"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // The first line that is neither blank nor a comment decides, read as hexadecimal: a line "1f"
    // gives 31. A line that is no number gives 0, the same as a missing file.
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.startsWith('#') && !line.trimmed().isEmpty())
            return line.trimmed().toULongLong(nullptr, 16);
    }
    return 0;
}

// The user is built on the first call and shared from then on, so both servers and each login of
// the client use the same name, password and permissions. The permission file is read just once,
// which means the environment must be set before that call.
const test_support::StandInUser& walkerUser()
{
    static const test_support::StandInUser sUser{"walker", "walker-Pa55word", false, false, true, demoPermissions()};
    return sUser;
}

// Slow enough to watch, suspend and resume: the reel takes about twenty seconds at 800 kbit/s.
// Under a thread sanitizer the walk up to the suspend alone can take that long (it found the
// transfer complete): there the reel takes a minute.
constexpr size_t kReelSize = 2'000'000;
#if defined(__SANITIZE_THREAD__)
// 2,000,000 bytes are 16,000 kbit, which at 270 kbit/s take about 59 seconds.
constexpr const char* kStudioSendRateKbps = "270";
#else
// 16,000 kbit at 800 kbit/s take 20 seconds.
constexpr const char* kStudioSendRateKbps = "800";
#endif
// Small beside the reel, so the reel alone decides how long the transfer runs. Together they make
// 2,001,200 bytes, the total the steps compare bytesSent with.
constexpr size_t kNotesSize = 1'200;
// Differs from the addresses of both servers, so finding it among the routes can only come from
// the step that typed it in.
const QString kRoute = QStringLiteral("127.0.0.7");
// The links page is searched for this text, so it has to be the one typed into the link's options.
const QString kLinkDescription = QStringLiteral("Cut for the client");

// The event goes straight to the field without moving the real focus, which a line edit takes as
// the end of editing. It works whether or not the window is active.
void leave(QLineEdit* field)
{
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(field, &out);
}

// The box is found by its object name. The result is null when the dialog has no such box or the
// box lacks that button, and callers use it unchecked, so ask only for a button the dialog is
// known to have.
QPushButton* dialogButton(QWidget* dialog, QDialogButtonBox::StandardButton which)
{
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttons"));
    return buttons ? buttons->button(which) : nullptr;
}

// Any cell of the model or of its rows' children shows the text.
bool modelShows(const QAbstractItemModel& model, const QString& text, const QModelIndex& parent = {})
{
    // Cells must equal the text, not just contain it, either as shown or in LinkValueRole.
    // Children are searched under column 0 of each row, depth first, and an empty model gives
    // false.
    for (int row = 0; row < model.rowCount(parent); ++row) {
        for (int column = 0; column < model.columnCount(parent); ++column) {
            const QModelIndex cell = model.index(row, column, parent);
            if (cell.data().toString() == text || cell.data(LinkValueRole).toString() == text)
                return true;
        }
        if (modelShows(model, text, model.index(row, 0, parent)))
            return true;
    }
    return false;
}

// One of the page's lists shows the text.
bool pageListShows(QWidget& page, const QString& text)
{
    // Hidden views are passed over, so a text held by a list the user can't see does not count.
    // Show the page before asking.
    for (QAbstractItemView* view : page.findChildren<QAbstractItemView*>()) {
        if (view->isVisible() && view->model() && modelShows(*view->model(), text))
            return true;
    }
    return false;
}

// Meant to be polled while the dialog fetches its settings: it turns true once the settings page
// is in front and the routes can be edited. A dialog of another class gives false, because the
// null checks come before the uses.
bool configLoaded(QWidget* dialog)
{
    auto* pages = dialog->findChild<QStackedWidget*>(QStringLiteral("stackedWidget"));
    auto* config = qobject_cast<ServerConfigDialog*>(dialog);
    return pages && config && pages->currentWidget()->objectName() == QLatin1String("settingsPage")
        && config->routesSection()->routesAvailable();
}

// Read only after configLoaded has returned true; before that the list says nothing about the
// server.
QStringList routesOf(ServerConfigDialog& config)
{
    QStringList routes;
    TransportRoutesModel* model = config.routesSection()->model();
    for (int row = 0; row < model->rowCount(); ++row)
        routes << model->index(row, 0).data().toString();
    return routes;
}

// Column 1 holds the verdict of each stage. An empty table counts as not passed, so a test that
// never filled a row can't slip through.
bool allRowsPassed(ConnectionTestDialog& dialog)
{
    QTreeWidget* results = dialog.ui->results;
    for (int row = 0; row < results->topLevelItemCount(); ++row) {
        if (results->topLevelItem(row)->text(1) != QLatin1String("pass"))
            return false;
    }
    return results->topLevelItemCount() > 0;
}

class UserDay : public ::testing::Test {
protected:
    // The folders are filled first, then the servers start on them, and the client comes last. A
    // fatal failure here keeps the test body from running.
    void SetUp() override
    {
        const std::string studio = mStudioFolder.path().toStdString();
        // The content follows from name and size, so later steps compute it again and compare
        // instead of keeping a copy.
        writeFile(studio + "/data/out/reel.bin", contentOf("reel.bin", kReelSize));
        writeFile(studio + "/data/out/notes.txt", contentOf("notes.txt", kNotesSize));
        // This file tells browseBothPanels that Archive's folder is listed, and it is later
        // brought home together with the album.
        writeFile(mArchiveFolder.path().toStdString() + "/data/in/earlier.txt", "kept from yesterday\n");
        writeFile(mArchiveFolder.path().toStdString() + "/data/album/cover.raw", contentOf("cover.raw", 300000));
        // A folder inside the album, so that copying the album shows whether deeper levels arrive
        // too.
        writeFile(mArchiveFolder.path().toStdString() + "/data/album/takes/one.txt", "first take\n");
        // Both ends of the later watch folder exist from the start and are empty.
        QDir().mkpath(mArchiveFolder.path() + QStringLiteral("/data/watched"));
        QDir().mkpath(mWatchedLocal);

        test_support::StandInOptions studioOptions = e2e::remoteOptions(studio, walkerUser());
        // Studio gets its own address and a limited sending rate, while Archive keeps what
        // remoteOptions gives it. The rate is appended, which leaves the arguments already there
        // in force.
        studioOptions.address = "127.0.0.3";
        studioOptions.extraArguments.insert(studioOptions.extraArguments.end(),
                                            {"--test-send-rate", kStudioSendRateKbps});
        // suspendAndResume looks in this log for the commands that reached Studio.
        studioOptions.commandLog = true;
        mStudio = std::make_unique<test_support::StandInServer>(studioOptions);
        mArchive = std::make_unique<test_support::StandInServer>(
            e2e::remoteOptions(mArchiveFolder.path().toStdString(), walkerUser()));
        std::string error;
        ASSERT_TRUE(mStudio->start(&error)) << error;
        ASSERT_TRUE(mArchive->start(&error)) << error;
        // Checked on its own, before the client starts, so that a missing permission file is named
        // as the cause instead of showing up as a failed step.
        ASSERT_NE(walkerUser().permissions, 0u) << "the demo's permission bits were not found";
        startClient();
    }

    // The client goes first, while the servers and the temporary folders it works with still
    // exist.
    void TearDown() override { mClient.reset(); }

    // Each start uses the same root folder, which is how the second start finds what the first one
    // saved. The old client must be gone before the call, since the assignment would build the new
    // one before destroying the old.
    void startClient()
    {
        mClient = std::make_unique<e2e::InProcessClient>(mClientRoot.path());
        ASSERT_TRUE(mClient->ready()) << mClient->error();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    }

    // These accessors go through mClient on each call, so they hold after a new start as well. A
    // reference taken from them must not be kept across mClient.reset().
    MainWindow& window() { return mClient->window(); }
    NavBarWidget& navBar() { return *window().navBar(); }
    SendReceiveWidget& sendReceive() { return mClient->page(); }
    LocationPanel& left() { return *sendReceive().leftPanel(); }
    LocationPanel& right() { return *sendReceive().rightPanel(); }
    TransfersWidget& transfers() { return *navBar().transfersWidget(); }
    TransfersMonitor& monitor() { return *TransfersMonitor::sSingleton; }
    // Looked up anew on each call, so a polling condition sees the latest status and byte count.
    // The id is empty until dropFilesToStartATransfer has stored it, and callers use the result
    // unchecked, so followTheTransfer waits for the row first.
    std::shared_ptr<monitor::Transfer> transfer() { return monitor().transfer(mTransferId); }
    // The place on disk of what the panels show as /data/in, which lets a check read the file
    // without asking the client.
    std::string archiveFile(const std::string& name) const
    {
        return mArchiveFolder.path().toStdString() + "/data/in/" + name;
    }

    // A click on the transfer's row.
    void selectListedRow()
    {
        // The view comes with the row because an index is of use only to the view whose model it
        // belongs to. A null view means that the transfer was not found.
        const auto [view, row] = listedRow(transfers(), mTransferId);
        ASSERT_NE(view, nullptr);
        view->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // The current row moves without touching the selection made on the line before.
        view->selectionModel()->setCurrentIndex(row, QItemSelectionModel::NoUpdate);
    }

    std::string statusText() { return window().statusWidget()->messageText().toStdString(); }

    // A picture that fails marks the test as failed but lets the walk go on. Being a non-fatal
    // check, it can also be used inside callbacks that return a value.
    void shoot(QWidget* shown, const QString& name) { EXPECT_TRUE(mShots.shoot(shown, name)) << name.toStdString(); }

    // The match is exact and the first one wins; null means no such Location. The pointer belongs
    // to the model, so look it up again after the list changes rather than keep it.
    static const Location* locationNamed(const QString& name)
    {
        const LocationModel& model = *LocationModel::sSingleton;
        for (int row = 0; row < model.rowCount(); ++row) {
            if (model.locationAt(row)->mName == name)
                return model.locationAt(row);
        }
        return nullptr;
    }

    // File > New Location: the editor fetches the identity the server presents as soon as the
    // address is left; a TLS server's certificate is pinned only once the user trusts it.
    void addLocation(const QString& name, const test_support::StandInServer& server, bool asksForTrust)
    {
        // The titles collected here serve twice: the editor waits for the first one, and
        // afterwards the list must match exactly, so a second question fails as well as a missing
        // one.
        QStringList asked;
        ScriptedQuestions questions;
        questions.setAsk([&](MessageDialog& question) {
            asked << question.windowTitle();
            // exec below blocks in its own event loop. The timer fires inside that loop, so the
            // question is on screen when its picture is taken and it is accepted. With the
            // question as context, the timer is dropped if the question goes away first.
            QTimer::singleShot(0, &question, [&] {
                if (QTest::qWaitForWindowExposed(&question))
                    shoot(&question, "trust-identity-" + name);
                question.accept();
            });
            return question.exec();
        });
        bool saved = false;
        // Set up before the action is triggered, because the trigger returns only after the editor
        // has closed. What the step finds out is carried out in saved.
        ModalScript editor({[&](QWidget* shown) {
            auto* dialog = qobject_cast<LocationDialog*>(shown);
            if (!dialog) {
                ADD_FAILURE() << "not the Location editor: " << shown->metaObject()->className();
                // A dialog nobody expected is closed as well, otherwise the trigger would never
                // return and the walk would hang instead of failing.
                qobject_cast<QDialog*>(shown)->reject();
                return;
            }
            dialog->ui->locationName->lineEdit()->setText(name);
            dialog->ui->locationUsername->setText(QString::fromStdString(walkerUser().name));
            // Typed key by key, so the field receives what it would get from a user.
            QTest::keyClicks(dialog->ui->locationPassword, QString::fromStdString(walkerUser().password));
            dialog->ui->locationPort->lineEdit()->setText(QString::number(server.port()));
            // The address is the last field filled in. Leaving it starts the identity fetch, which
            // needs the port to be there already.
            dialog->ui->locationAddress->lineEdit()->setText(QString::fromStdString(server.address()));
            leave(dialog->ui->locationAddress->lineEdit());
            QPushButton* save = dialogButton(dialog, QDialogButtonBox::Save);
            // Save being enabled is not enough where trust is asked for: without the second half
            // the Location could be saved before the question had come up.
            saved = waitFor([&] { return save->isEnabled() && (!asksForTrust || !asked.isEmpty()); });
            shoot(dialog, "location-editor-" + name);
            if (saved)
                save->click();
            else
                dialog->reject();
        }});
        window().mActionNewLocation->trigger();
        ASSERT_TRUE(saved) << "the editor never allowed Save for " << name.toStdString();
        EXPECT_EQ(asked, asksForTrust ? QStringList{QStringLiteral("Trust Server Identity")} : QStringList{});

        const Location* added = locationNamed(name);
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(added->mAddress.toStdString(), server.address());
        EXPECT_EQ(added->mApiControlPort, server.port());
        // The pinned certificate must be the server's own, character for character, and checking
        // it must be switched on.
        if (asksForTrust) {
            EXPECT_TRUE(added->mVerifyHostIdentity);
            EXPECT_EQ(added->mHostIdentity.toStdString(), server.certificatePem());
        }
        navBar().showLocationsPanel();
        // The page was brought up just before, since pageListShows passes over hidden lists. The
        // wait covers the time the list takes to fill.
        EXPECT_TRUE(waitFor([&] { return pageListShows(*navBar().locationEditorWidget(), name); }));
        shoot(&window(), "locations-page-" + name);
    }

    void browseBothPanels()
    {
        // Leaves Studio on the left and Archive on the right. The steps after it count on that: a
        // drop on the right panel goes to Archive, and the download link is made there.
        navBar().showSendReceivePanel();
        ASSERT_TRUE(connectPanel(left(), locationNamed("Studio")->mId, "/data/out")) << statusText();
        ASSERT_TRUE(connectPanel(right(), locationNamed("Archive")->mId, "/data/in")) << statusText();
        // A connected panel may still be listing its folder, so the step ends only when the files
        // SetUp wrote are visible on both sides.
        ASSERT_TRUE(waitFor([&] {
            return topRow(*left().browser(), "reel.bin").isValid() && topRow(*left().browser(), "notes.txt").isValid()
                && topRow(*right().browser(), "earlier.txt").isValid();
        }));
        shoot(&window(), "send-receive-both-panels");
    }

    // The folder of a Location that the walk's copies between the three go to and come from.
    std::string waysFolder(const QString& location) const
    {
        // The folder on this machine's disk, for writing and reading the files directly. A name
        // other than Studio or Archive is taken for Local.
        if (location == QLatin1String("Studio"))
            return mStudioFolder.path().toStdString() + "/data/ways";
        if (location == QLatin1String("Archive"))
            return mArchiveFolder.path().toStdString() + "/data/ways";
        return mClientRoot.path().toStdString() + "/home/ways";
    }
    std::string waysPath(const QString& location) const
    {
        // The same folder as a panel names it. A remote server shows paths below its own root, so
        // Studio's is /data/ways here and <Studio's folder>/data/ways on disk; for Local both are
        // the same.
        return location == QLatin1String("Local") ? waysFolder(location) : "/data/ways";
    }
    Location::ID idOf(const QString& location) const
    {
        // Local has a fixed id and needs no lookup. Any other Location must have been added
        // before, because the result of the lookup is used unchecked.
        return location == QLatin1String("Local") ? Location::sLocalId : locationNamed(location)->mId;
    }

    // A file copied in each of the six directions between Local, Studio and Archive: every one
    // arrives, whichever of the two servers it leaves from.
    void copyEveryWay()
    {
        const QStringList names = {QStringLiteral("Local"), QStringLiteral("Studio"), QStringLiteral("Archive")};
        for (const QString& name : names)
            QDir().mkpath(QString::fromStdString(waysFolder(name)));
        navBar().showSendReceivePanel();
        // When Start never becomes enabled the preview is closed, so the drop returns. The failure
        // then shows up as a file that did not arrive.
        const ModalScript::Step startIt = [&](QWidget* dialog) {
            auto* start = dialog->findChild<QPushButton*>(QStringLiteral("startTransferButton"));
            if (start && waitFor([&] { return start->isEnabled(); }))
                start->click();
            else
                qobject_cast<QDialog*>(dialog)->reject();
        };
        // One step for each preview: three names, each with two others to go to, make 6. A fourth
        // Location would need 4 x 3 = 12.
        ModalScript preview(QList<ModalScript::Step>(6, startIt));
        for (const QString& from : names) {
            for (const QString& to : names) {
                if (from == to)
                    continue;
                // Each direction has its own file name, and the name is also the content. For
                // Studio to Archive the file Studio-to-Archive.txt must hold exactly that line, so
                // a file from another direction can't pass for it.
                const std::string file = QStringLiteral("%1-to-%2.txt").arg(from, to).toStdString();
                writeFile(waysFolder(from) + "/" + file, file + "\n");
                // The target is on the left and the source on the right in each round, so both
                // panels are connected anew before each drop.
                ASSERT_TRUE(connectPanel(left(), idOf(to), waysPath(to))) << statusText();
                ASSERT_TRUE(connectPanel(right(), idOf(from), waysPath(from))) << statusText();
                FilesData item;
                item.path = waysPath(from) + "/" + file;
                item.logicalPath = waysPath(to) + "/" + file;
                item.type = FilesData::FileType;
                item.sizeStatus = FilesData::Unavailable;
                QSignalSpy messages(&sendReceive(), &SendReceiveWidget::statusMessage);
                emit left().dropZone()->pathsDropped({item}, Qt::NoModifier);
                // A direction that fails is reported and the next one is still tried. Each has two
                // minutes, and the file is read from the target's disk, not from the panel.
                EXPECT_TRUE(waitFor([&] { return readFile(waysFolder(to) + "/" + file) == file + "\n"; }, 120000))
                    << file << ": " << statusText();
            }
        }
        shoot(&window(), "copied-every-way");
    }

    // Both files of Studio's folder dropped onto Archive's panel: the preview shows, Start starts.
    void dropFilesToStartATransfer()
    {
        QList<FilesData> dropped;
        // The sizes are the ones SetUp wrote the files with, so they can be given as known.
        for (const auto& [name, size] : {std::pair{"reel.bin", kReelSize}, std::pair{"notes.txt", kNotesSize}}) {
            FilesData item;
            item.path = std::string("/data/out/") + name;
            item.logicalPath = std::string("/data/in/") + name;
            item.type = FilesData::FileType;
            item.size = size;
            item.sizeStatus = FilesData::Known;
            dropped << item;
        }
        bool previewed = false;
        ModalScript preview({[&](QWidget* dialog) {
            auto* start = dialog->findChild<QPushButton*>(QStringLiteral("startTransferButton"));
            // Rejecting lets the drop return; the step then fails below because no start message
            // comes.
            if (!start || !waitFor([&] { return start->isEnabled(); })) {
                ADD_FAILURE() << "no Start on " << dialog->metaObject()->className();
                qobject_cast<QDialog*>(dialog)->reject();
                return;
            }
            previewed = true;
            shoot(dialog, "transfer-start-preview");
            start->click();
        }});
        // Has to exist before the drop, since the start message may be emitted before the drop
        // returns.
        QSignalSpy messages(&sendReceive(), &SendReceiveWidget::statusMessage);
        emit right().dropZone()->pathsDropped(dropped, Qt::NoModifier);
        ASSERT_TRUE(waitFor([&] { return !startedTransferId(messages).empty(); }));
        EXPECT_TRUE(previewed);
        // The steps that follow, suspend and check this transfer all find it by this id.
        mTransferId = startedTransferId(messages);
        // The spy ends with this function, so the link of the start message is kept for
        // followTheTransfer. Should more than one message match, the last one counts.
        for (const QList<QVariant>& call : messages) {
            const StatusMessage message = call.at(0).value<StatusMessage>();
            if (message.text.contains(QLatin1String("Transfer started")))
                mStartedLink = message.linkTarget;
        }
        // The signal alone does not prove that the user saw it, so the window's own status line is
        // read as well.
        EXPECT_TRUE(waitFor([&] { return window().statusWidget()->messageText().contains("Transfer started"); }, 10000))
            << window().statusWidget()->messageText().toStdString();
        shoot(&window(), "transfer-started");
    }

    // The status line's "Click to monitor Transfer" opens the transfers page on its row, in the
    // outgoing list the user picked; it moves there, and its details show the throughput graph.
    void followTheTransfer()
    {
        auto* direction = transfers().findChild<QComboBox*>(QStringLiteral("direction"));
        ASSERT_NE(direction, nullptr);
        // The list is switched before the link is followed, so the row is looked for among the
        // outgoing transfers.
        direction->setCurrentIndex(direction->findText(QStringLiteral("Outgoing")));
        ASSERT_TRUE(mStartedLink.startsWith(QLatin1String("monitorTransfer:"))) << mStartedLink.toStdString();
        // Listed once the sending server first reports it.
        ASSERT_TRUE(waitFor([&] {
            // The page's model is searched, not a view. Following the link before the row exists
            // would leave nothing to select.
            const QAbstractItemModel& model = *navBar().transfersModel();
            for (int row = 0; row < model.rowCount(); ++row) {
                if (model.index(row, 0).data(TransferListRole::TransferId).toString().toStdString() == mTransferId)
                    return true;
            }
            return false;
        }));
        window().handleLinkAction(mStartedLink);
        ASSERT_EQ(navBar().currentPage(), NavBarWidget::TransfersPage);
        ASSERT_TRUE(listedRow(transfers(), mTransferId).first != nullptr);
        // Exactly this transfer must be selected, because suspendAndResume acts on the selection
        // and names no id.
        EXPECT_EQ(transfers().selection().selectedOutgoingIds(), std::vector<std::string>{mTransferId});
        // The count is read once and then has to grow, which shows that bytes are moving now and
        // not just that some were sent earlier.
        const uint64_t first = transfer()->bytesSent;
        ASSERT_TRUE(waitFor([&] { return transfer()->bytesSent > first; }));
        // Fewer than the 2,001,200 bytes of both files: the transfer is still running, as the next
        // step needs it to be.
        EXPECT_LT(transfer()->bytesSent, kReelSize + kNotesSize);
        shoot(&window(), "transfers-page-running");

        transfers().setDetailsVisible(true);
        auto* details = transfers().findChild<TransferDetailsWidget*>();
        ASSERT_NE(details, nullptr);
        auto* graph = details->findChild<GraphWidget*>(QStringLiteral("graph1"));
        auto* empty = details->findChild<QLabel*>(QStringLiteral("graphEmptyLabel"));
        ASSERT_TRUE(graph && empty);
        ASSERT_TRUE(waitFor([&] {
            // A single point in time gives a range of no width, so the end must lie beyond the
            // start before there is a line to see. The id is compared too, because the details
            // could still belong to another transfer.
            const GraphWidget::Range range = graph->dataXRange();
            return details->isVisible() && details->transferId() == mTransferId && graph->isVisible()
                && empty->isHidden() && range.second > range.first;
        })) << "details of " << details->transferId() << ", graph empty: " << empty->isVisible();
        shoot(&window(), "transfer-details-graph");
    }

    // Suspended, the sending server reports it held and moves nothing; resumed, it finishes and
    // Archive holds both files as they were sent.
    void suspendAndResume()
    {
        // Acts on the row that followTheTransfer left selected.
        transfers().actions()->suspendSelected();
        ASSERT_TRUE(waitFor([&] { return transfer()->status == monitor::Suspended; })) << transfer()->status;
        // The status is what the client shows; the log proves that the command reached Studio, the
        // sending server. The quotes in the search text make the whole name match.
        EXPECT_NE(mStudio->commandLog().find("\"send.suspendTransferAsync\""), std::string::npos);
        // Suspended before the end, otherwise resuming would have nothing left to send.
        EXPECT_LT(transfer()->bytesSent, kReelSize + kNotesSize);
        shoot(&window(), "transfer-suspended");

        // The row loses its selection when its status changes: the user selects it again.
        ASSERT_NO_FATAL_FAILURE(selectListedRow());
        transfers().actions()->resumeSelected();
        // Leaving the suspended state is checked first, so a resume without effect fails here and
        // not after the long wait. At 270 kbit/s the whole reel takes about 59 seconds, which fits
        // well into the 120 allowed.
        ASSERT_TRUE(waitFor([&] { return transfer()->status != monitor::Suspended; }));
        EXPECT_NE(mStudio->commandLog().find("\"send.resumeTransferAsync\""), std::string::npos);
        ASSERT_TRUE(waitFor([&] { return transfer()->status == monitor::Complete; }, 120000)) << transfer()->status;
        EXPECT_TRUE(waitFor([&] { return readFile(archiveFile("reel.bin")) == contentOf("reel.bin", kReelSize); }));
        // The notes are read at once: the transfer is complete and the far larger reel has already
        // been found whole.
        EXPECT_EQ(readFile(archiveFile("notes.txt")), contentOf("notes.txt", kNotesSize));
        shoot(&window(), "transfer-complete");
    }

    // Check Integrity on the selected transfer compares both servers' files: Pass.
    void checkIntegrity()
    {
        // The check compares files, so the transfer's list of them has to be there before it is
        // started.
        ASSERT_TRUE(waitFor([&] { return transfer()->manifest.filesObtained; }));
        bool passed = false;
        ModalScript check({[&](QWidget* dialog) {
            auto* result = dialog->findChild<QStackedWidget*>(QStringLiteral("resultStackedWidget"));
            auto* verdict = dialog->findChild<QLabel*>(QStringLiteral("itgCheckResultValue"));
            // Page 1 of the stack is the one with the verdict; until it is in front the check is
            // still at work.
            if (result && verdict && waitFor([&] { return result->currentIndex() == 1; })) {
                // The label holds rich text. With the brackets around it, only a verdict that is
                // the word alone between two tags counts, not a sentence that happens to contain
                // it.
                passed = verdict->text().contains(QLatin1String(">Pass<"));
                shoot(dialog, "integrity-check");
            } else {
                ADD_FAILURE() << "no result: " << dialog->findChild<QLabel*>(QStringLiteral("message"))->text().toStdString();
            }
            // Closed whatever the outcome, because checkIntegrityOfSelected returns only then.
            // That is also why done() can be read right after the call.
            qobject_cast<QDialog*>(dialog)->reject();
        }});
        // The transfer changed to complete since it was last selected, and a change of status
        // drops the selection.
        ASSERT_NO_FATAL_FAILURE(selectListedRow());
        transfers().actions()->checkIntegrityOfSelected();
        EXPECT_EQ(check.done(), 1);
        EXPECT_TRUE(passed);
    }

    // The sent notes shared from Archive's panel: the link's options, then its message with the
    // velmorant:// link; Archive holds the link and the links page lists it.
    void createDownloadLink()
    {
        navBar().showSendReceivePanel();
        FileBrowserTreeView& browser = *right().browser();
        // The notes came with the transfer, so the listing may have to refresh before the row is
        // there to be selected.
        ASSERT_TRUE(waitFor([&] { return topRow(browser, "notes.txt").isValid(); }));
        browser.selectionModel()->select(topRow(browser, "notes.txt"),
                                         QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // The steps run in the order of the dialogs: first the options, then the message with the
        // finished link. Both have closed when requestDownloadLink returns, so done() must be 2.
        ModalScript link({
            [&](QWidget* dialog) {
                dialog->findChild<ValidatedLineEditWidget*>(QStringLiteral("description"))->lineEdit()->setText(kLinkDescription);
                shoot(dialog, "create-download-link");
                dialogButton(dialog, QDialogButtonBox::Ok)->click();
            },
            [&](QWidget* dialog) {
                // Kept for downloadThroughTheLink. If the field were missing the link would stay
                // empty and the checks below would fail.
                if (auto* field = dialog->findChild<QLineEdit*>(QStringLiteral("appLinkField")))
                    mLinkUrl = field->text();
                shoot(dialog, "download-link-message");
                qobject_cast<QDialog*>(dialog)->accept();
            },
        });
        browser.requestDownloadLink();
        ASSERT_EQ(link.done(), 2);
        // The server may name an external address of its own in place of the Location's.
        EXPECT_TRUE(mLinkUrl.startsWith(QLatin1String("velmorant://127.0.0.2:"))) << mLinkUrl.toStdString();
        // Only the fixed part is compared, since the token after it differs from link to link.
        EXPECT_TRUE(mLinkUrl.contains(QLatin1String("/download?token="))) << mLinkUrl.toStdString();

        // Archive is asked over a connection of the test's own, so the answer does not depend on
        // what the client shows. Up to here the walk has made one link, hence exactly one token.
        zx::velmorant::SharedApi api = mArchive->connect();
        zx::velmorant::APIResponse response;
        ASSERT_TRUE(api->login(walkerUser().name, walkerUser().password) && api->sendGetSharedTokens(&response));
        EXPECT_EQ(response.returnValue.size(), 1u);

        navBar().showSharedLinksPanel();
        SharedLinksWidget& links = *navBar().sharedLinksWidget();
        links.showLinkType(LinkType::DownloadLink);
        // The filter for this type is searched for the description typed earlier, which tells this
        // link apart without knowing its token.
        EXPECT_TRUE(waitFor([&] { return modelShows(*links.filter(LinkType::DownloadLink), kLinkDescription); }));
        shoot(&window(), "links-page");
    }

    // A file and a folder of Archive, which reaches this machine only by its reverse dial, dropped
    // onto a Local panel: both arrive byte for byte. The panel goes back to Studio afterwards.
    void bringArchiveFilesHome()
    {
        // A folder of its own, so that a file found there can only have come from this drop.
        const QString home = mClientRoot.path() + QStringLiteral("/home/FromArchive");
        QDir().mkpath(home);
        navBar().showSendReceivePanel();
        // A drop goes to the Location its panel is connected to, so the left panel has to leave
        // Studio for Local first.
        ASSERT_TRUE(connectPanel(left(), Location::sLocalId, home.toStdString())) << statusText();
        QList<FilesData> dropped;
        for (const auto& [name, type] : {std::pair{"in/earlier.txt", FilesData::FileType},
                                         std::pair{"album", FilesData::DirectoryType}}) {
            FilesData item;
            item.path = std::string("/data/") + name;
            // Only the last part of the name is kept: in/earlier.txt lands as earlier.txt and
            // album as album, both directly in the new folder.
            item.logicalPath = home.toStdString() + "/" + boost::filesystem::path(name).filename().string();
            item.type = type;
            item.sizeStatus = FilesData::Unavailable;
            dropped << item;
        }
        ModalScript preview({[&](QWidget* dialog) {
            auto* start = dialog->findChild<QPushButton*>(QStringLiteral("startTransferButton"));
            if (start && waitFor([&] { return start->isEnabled(); }))
                start->click();
            else
                qobject_cast<QDialog*>(dialog)->reject();
        }});
        QSignalSpy messages(&sendReceive(), &SendReceiveWidget::statusMessage);
        emit left().dropZone()->pathsDropped(dropped, Qt::NoModifier);
        const std::string landed = home.toStdString();
        // All three contents must match in the same poll, the file two levels down included. The
        // check is not fatal, so the panel is put back on Studio even after a failure.
        EXPECT_TRUE(waitFor([&] {
            return readFile(landed + "/earlier.txt") == "kept from yesterday\n"
                && readFile(landed + "/album/cover.raw") == contentOf("cover.raw", 300000)
                && readFile(landed + "/album/takes/one.txt") == "first take\n";
        }, 120000)) << statusText();
        shoot(&window(), "brought-home-from-archive");
        ASSERT_TRUE(connectPanel(left(), locationNamed("Studio")->mId, "/data/out")) << statusText();
    }

    // The desktop entry installed as the README says, in folders of the walk's own (those the
    // second start runs with, so that the desktop's opener finds it there).
    void installDesktopEntry()
    {
        // Given only to the programs started here; the environment of the test itself is left
        // alone. The home and configuration folders are those of mSecondStart.
        const std::map<std::string, std::string> environment = {
            {"HOME", mSecondStart.root() + "/home"},
            {"XDG_DATA_HOME", desktopData()},
            {"XDG_CONFIG_HOME", mSecondStart.configFolder()}};
        // Returns what the program printed, without the line end. As the lambda returns a value it
        // can't use a fatal assertion, so a failed program is reported with its error output and
        // the step goes on.
        const auto run = [&](const QString& program, const QStringList& arguments) {
            std::vector<std::string> words;
            for (const QString& argument : arguments)
                words.push_back(argument.toStdString());
            const test_support::ProgramOutput output =
                test_support::runProgram(program.toStdString(), words, environment, 120000);
            EXPECT_EQ(output.exitCode, 0) << program.toStdString() << ": " << output.err;
            return QString::fromStdString(output.out).trimmed();
        };
        // The entry is installed for the client program that ClientRun names, so opening a link
        // starts that one and no other installed client.
        run(qEnvironmentVariable("VELMORANT_SOURCE_DIR") + "/scripts/install-desktop-entry",
            {QString::fromStdString(test_support::ClientRun::clientProgram())});
        // Asked in the same environment as the installation, since the answer comes from the data
        // folder set there.
        EXPECT_EQ(run("xdg-mime", {"query", "default", "x-scheme-handler/velmorant"}), QStringLiteral("velmorant.desktop"));
    }
    // Used for installing the entry and again for the second start; the two must agree or the
    // opener would not find the entry.
    std::string desktopData() const { return mDesktopHome.path().toStdString() + "/data"; }

    // The link clicked in a browser on a desktop without a desktop environment: xdg-open, in its
    // generic mode, runs the installed entry's program with the bare link as its argument, and
    // that second start hands it to this running client, then ends.
    void clickTheLinkInABrowser(const QString& link)
    {
        ASSERT_NO_FATAL_FAILURE(installDesktopEntry());
        // No desktop environment to ask: xdg-open reads the desktop entry itself.
        for (const char* name : {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                                 "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID", "BROWSER"})
            qunsetenv(name);
        // This client listens where a second start looks for the first one.
        const QByteArray ownRuntime = qgetenv("XDG_RUNTIME_DIR");
        // The variable is changed only while the lock is claimed, because the lock takes its
        // folder from it. The old value is put back straight after the claim.
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(mSecondStart.runtimeFolder()));
        // Held in a member, so that the lock outlives this function; a second start that found it
        // free would become the first one itself.
        mInstanceLock = std::make_unique<InstanceLock>();
        const InstanceLock::Role role = mInstanceLock->claim(0);
        qputenv("XDG_RUNTIME_DIR", ownRuntime);
        // Checked only after the variable is back, so that an early return can't leave the process
        // with the changed folder.
        ASSERT_EQ(role, InstanceLock::Role::First);
        // The socket's path is worked out from the lock's folder, the same way a second start
        // finds it from its own runtime folder.
        ASSERT_TRUE(mClient->app().setupAuxWindow(QString::fromStdString(InstanceLock::socketPath(mInstanceLock->folder()))));
        const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        ASSERT_FALSE(opener.isEmpty());
        // It opens links only where a display is named (the second start itself runs offscreen).
        const QByteArray display = qEnvironmentVariableIsEmpty("DISPLAY") ? QByteArray(":0") : qgetenv("DISPLAY");
        // The program is env, which sets DISPLAY for the opener alone and then runs it: env
        // DISPLAY=:0 xdg-open followed by the link.
        const pid_t start = mSecondStart.start({"DISPLAY=" + display.toStdString(), opener.toStdString(), link.toStdString()},
                                               "/usr/bin/env", desktopData());
        ASSERT_GT(start, 0);
        // The hand-over waits for this client's answers: its events keep running meanwhile.
        ASSERT_TRUE(waitFor([&] { return !test_support::ClientRun::isAlive(start); }));
        // The process has already ended, so this only collects its exit code; 0 says that the
        // opener succeeded.
        EXPECT_EQ(test_support::ClientRun::waitForExit(start, 5000), 0);
    }

    // The link opened as the desktop opens velmorant:// links: its dialog shows it, the user picks
    // a folder of Local, and the notes arrive there from Archive, by its reverse dial, as they were
    // shared.
    void downloadThroughTheLink()
    {
        // The link must name Archive itself: its host and its API port.
        const QUrl link(mLinkUrl);
        EXPECT_EQ(link.host().toStdString(), mArchive->address());
        EXPECT_EQ(link.port(), int(mArchive->port())) << mLinkUrl.toStdString();
        // Unlike the folder for Archive's files, this one is not created here; the path is only
        // typed into the dialog.
        const QString target = mClientRoot.path() + QStringLiteral("/home/FromLink");
        // The steps copy out what the dialogs showed, and the comparisons come after the dialogs
        // have closed.
        QString shownLink;
        QString fetched;
        ModalScript fromLink({[&](QWidget* shown) {
            auto* dialog = qobject_cast<CreateTransferFromLinkDialog*>(shown);
            if (!dialog) {
                ADD_FAILURE() << "not the link dialog: " << shown->metaObject()->className();
                qobject_cast<QDialog*>(shown)->reject();
                return;
            }
            // Read before anything is typed, so it is the link as it was handed over.
            shownLink = dialog->ui->link->lineEdit()->text();
            dialog->ui->targetDir->lineEdit()->setText(target);
            shoot(dialog, "download-from-link");
            QPushButton* ok = dialog->ui->buttons->button(QDialogButtonBox::Ok);
            // Ok is given time to become enabled. If it never does, the dialog is closed, the
            // second one does not appear and the wait for two dialogs fails.
            if (waitFor([&] { return ok->isEnabled(); }))
                ok->click();
            else
                dialog->reject();
        },
        // A TLS server's identity is confirmed before its link's token is used.
        [&](QWidget* shown) {
            auto* dialog = qobject_cast<SetLocationIdentityDialog*>(shown);
            // The identity stays empty until it has been fetched from the server, so confirming
            // earlier would confirm nothing.
            if (!dialog || !waitFor([&] { return !dialog->identity().isEmpty(); })) {
                ADD_FAILURE() << "no identity to confirm on " << shown->metaObject()->className();
                qobject_cast<QDialog*>(shown)->reject();
                return;
            }
            fetched = dialog->identity();
            shoot(dialog, "link-server-identity");
            dialog->ui->buttons->button(QDialogButtonBox::Ok)->click();
        }});
        navBar().showSendReceivePanel();
        ASSERT_NO_FATAL_FAILURE(clickTheLinkInABrowser(mLinkUrl));
        // No call of this function opens these dialogs: they follow from the events of the
        // hand-over, so their end has to be waited for instead of read at once.
        ASSERT_TRUE(waitFor([&] { return fromLink.done() == 2; })) << fromLink.done() << " dialogs";
        // Both sides are trimmed, so that a line end after the certificate makes no difference.
        EXPECT_EQ(fetched.trimmed().toStdString(), QString::fromStdString(mArchive->certificatePem()).trimmed().toStdString());
        EXPECT_EQ(shownLink, mLinkUrl);
        const std::string landed = target.toStdString() + "/notes.txt";
        // The content is computed again from name and size, so a file that is there but incomplete
        // keeps the wait going.
        EXPECT_TRUE(waitFor([&] { return readFile(landed) == contentOf("notes.txt", kNotesSize); }, 120000))
            << statusText();
        EXPECT_FALSE(QFile::exists(mClientRoot.path() + QStringLiteral("/home/notes.txt"))) << "not in the parent folder";
        shoot(&window(), "downloaded-through-link");
    }

    // The entry row of the watch folders page that keeps this local folder; invalid when none.
    QModelIndex watchFolderRow(const QString& localFolder, const QModelIndex& parent = {})
    {
        // The model is the view's own, so the index fits what the page shows. The search is depth
        // first, because the entries lie below their folder and their Location, and it compares
        // the stored path, not the displayed text.
        const QAbstractItemModel& model = *navBar().watchFoldersWidget()->mList->view()->model();
        for (int row = 0; row < model.rowCount(parent); ++row) {
            const QModelIndex local = model.index(row, WatchFoldersModel::LocalFolderColumn, parent);
            if (local.data(Qt::EditRole).toString() == localFolder)
                return local;
            const QModelIndex below = watchFolderRow(localFolder, model.index(row, 0, parent));
            if (below.isValid())
                return below;
        }
        return {};
    }

    // The row is looked up on each call because an index does not survive a reload of the list.
    // Without a row the value is invalid, which reads as an empty text or an invalid date, so a
    // polling condition just stays false.
    QVariant watchFolderCell(const QString& localFolder, int column, int role = Qt::EditRole)
    {
        const QModelIndex row = watchFolderRow(localFolder);
        return row.isValid() ? row.siblingAtColumn(column).data(role) : QVariant();
    }

    // "Location folder" of the list's row for this local folder: the row sits under its folder's,
    // which sits under its Location's.
    QString watchedFolderOf(const QString& localFolder)
    {
        // Gives "Archive /data/watched" for an entry under that folder: the Location's name from
        // two levels up, a space, then the folder's path from one level up. Without a row only the
        // space is left, so wait for the row first.
        const QModelIndex folder = watchFolderRow(localFolder).parent();
        return folder.parent().data().toString() + QLatin1Char(' ')
            + folder.siblingAtColumn(WatchFoldersModel::WatchFolderColumn).data().toString();
    }

    // Archive's "watched" folder chosen in its panel for a watch folder automation, kept in step
    // with a local folder every minute; a file put on Archive arrives by its reverse dial, and the
    // page's row shows the sync.
    void createWatchFolderAndSeeAFileArrive()
    {
        navBar().showSendReceivePanel();
        ASSERT_TRUE(connectPanel(left(), locationNamed("Archive")->mId, "/data/watched")) << statusText();
        FileBrowserTreeView& browser = *left().browser();
        // Opened, with nothing selected in it, the folder itself is the one to watch.
        ASSERT_TRUE(waitFor([&] {
            // Both are needed: while the panel is busy the folder may still change, and an idle
            // panel may still show the folder it was in before.
            const FileBrowserModel& model = *browser.fileBrowserModel();
            return !model.isBusy() && model.currentFolder().genericString() == "/data/watched";
        })) << browser.fileBrowserModel()->currentFolder().genericString();
        browser.selectionModel()->clearSelection();
        QStringList asked;
        ScriptedQuestions questions;
        questions.setAsk([&](MessageDialog& question) {
            asked << question.findChild<QLabel*>(QStringLiteral("message"))->text();
            // A refused pairing leaves the form open for another try: the walk gives up instead.
            if (auto* form = qobject_cast<QDialog*>(question.parentWidget()))
                QTimer::singleShot(0, form, &QDialog::reject);
            // The question is answered without being shown. No question is expected in this step,
            // so its text is kept and reported by the assertion after the dialog.
            return 1;
        });
        ModalScript automation({[&](QWidget* shown) {
            auto* dialog = qobject_cast<WatchfolderAutomationDialog*>(shown);
            if (!dialog) {
                ADD_FAILURE() << "not the automation dialog: " << shown->metaObject()->className();
                qobject_cast<QDialog*>(shown)->reject();
                return;
            }
            // Path and name were never typed here; the dialog has to take them from the panel it
            // was opened for.
            EXPECT_EQ(dialog->ui->serverWatchfolderPath_LineEdit->lineEdit()->text(), "/data/watched");
            EXPECT_EQ(dialog->ui->serverName->text(), "Archive");
            // The user may watch in both directions.
            EXPECT_NE(dialog->ui->direction_comboBox->findData(0), -1);
            // findData gives -1 when no entry has the value, so both directions have to be on
            // offer.
            EXPECT_NE(dialog->ui->direction_comboBox->findData(1), -1);
            dialog->ui->ServerConnectedFolder_LineEdit->lineEdit()->setText(mWatchedLocal);
            // Chosen by its text, so the order of the entries does not matter. In this direction
            // files go from Archive to the local folder.
            dialog->ui->direction_comboBox->setCurrentIndex(
                dialog->ui->direction_comboBox->findText(QStringLiteral("Download from watch folder to connected folder")));
            // The same text is expected in the list after the next start.
            dialog->ui->frequency_lineEdit->lineEdit()->setText(QStringLiteral("1m"));
            shoot(dialog, "watch-folder-automation");
            QPushButton* ok = dialog->ui->buttons->button(QDialogButtonBox::Ok);
            // Not waited for: with both folders, direction and interval filled in, Ok has to be
            // enabled already.
            if (ok->isEnabled())
                ok->click();
            else
                dialog->reject();
        }});
        QSignalSpy messages(&sendReceive(), &SendReceiveWidget::statusMessage);
        browser.requestWatchFolderAutomation();
        ASSERT_EQ(automation.done(), 1);
        // Checked before the messages, so that a refusal is reported in its own words and not as a
        // missing success message.
        ASSERT_TRUE(asked.isEmpty()) << asked.join('\n').toStdString();
        QStringList said;
        for (const QList<QVariant>& call : messages)
            said << call.at(0).value<StatusMessage>().text;
        EXPECT_TRUE(said.contains(QStringLiteral("Watch folder automation created successfully.")))
            << said.join('|').toStdString();

        navBar().showWatchFoldersPanel();
        // The entry is found by its local folder, which no other entry of this walk uses.
        ASSERT_TRUE(waitFor([&] { return watchFolderRow(mWatchedLocal).isValid(); }));
        EXPECT_EQ(watchedFolderOf(mWatchedLocal), "Archive /data/watched");
        shoot(&window(), "watch-folders-page");

        // Taken before the file is written, so a sync that ended earlier can't be mistaken for the
        // one that brought it.
        const QDateTime put = QDateTime::currentDateTimeUtc();
        writeFile(mArchiveFolder.path().toStdString() + "/data/watched/arrived.txt", "new today\n");
        // The folder is synced each minute, so four minutes leave room for several rounds.
        EXPECT_TRUE(waitFor([&] { return readFile(mWatchedLocal.toStdString() + "/arrived.txt") == "new today\n"; },
                            240000))
            << watchFolderCell(mWatchedLocal, WatchFoldersModel::StatusColumn).toString().toStdString();
        // The sync that brought it reports on the row.
        EXPECT_TRUE(waitFor([&] {
            // The second of slack allows for a time kept in whole seconds: for a file put at
            // 10:00:05.7 a sync noted as 10:00:05 would otherwise look too early.
            const QDateTime last = watchFolderCell(mWatchedLocal, WatchFoldersModel::LastSyncColumn).toDateTime();
            return watchFolderCell(mWatchedLocal, WatchFoldersModel::StatusColumn).toString() == QLatin1String("OK")
                && last.isValid() && last >= put.addSecs(-1);
        }, 60000)) << watchFolderCell(mWatchedLocal, WatchFoldersModel::StatusColumn).toString().toStdString();
        // The checks above read the stored date; this one makes sure that the column also shows
        // something to the user.
        EXPECT_FALSE(watchFolderCell(mWatchedLocal, WatchFoldersModel::LastSyncColumn, Qt::DisplayRole).toString().isEmpty());
        shoot(&window(), "watch-folder-file-arrived");
    }

    // After a new start the page lists the watch folder as it was made.
    void expectWatchFolderKept()
    {
        // The list fills only some time after a start, so the row is waited for. The step ends on
        // the page with the panels, where startAgain takes its picture.
        navBar().showWatchFoldersPanel();
        EXPECT_TRUE(waitFor([&] { return watchFolderRow(mWatchedLocal).isValid(); }));
        EXPECT_EQ(watchedFolderOf(mWatchedLocal), "Archive /data/watched");
        EXPECT_EQ(watchFolderCell(mWatchedLocal, WatchFoldersModel::FrequencyColumn).toString(), "1m");
        shoot(&window(), "watch-folders-second-start");
        navBar().showSendReceivePanel();
    }

    // The Local panel's Config button: a transport route typed in and saved.
    void saveAServerConfigurationChange()
    {
        navBar().showSendReceivePanel();
        // The Config button works for the Location its panel has selected, so Local has to be
        // chosen first.
        left().locationSelector()->setCurrentLocationId(Location::sLocalId);
        bool committed = false;
        ModalScript config({[&](QWidget* dialog) {
            if (!waitFor([&] { return configLoaded(dialog); })) {
                ADD_FAILURE() << "the settings did not load";
                qobject_cast<QDialog*>(dialog)->reject();
                return;
            }
            TransportRoutesSection* routes = qobject_cast<ServerConfigDialog*>(dialog)->routesSection();
            // The menu is never opened here, so its entries are put in by this direct call before
            // they are searched.
            routes->fillAddRouteMenu();
            for (QAction* action : routes->addRouteMenu()->actions()) {
                if (action->text() == QLatin1String("Other Address or Subnet..."))
                    action->trigger();
            }
            TransportRoutesModel* model = routes->model();
            // The entry triggered above adds its row at the end, so the last row is the new one
            // and the routes before it stay as they are.
            model->item(model->rowCount() - 1, 0)->setText(kRoute);
            shoot(dialog, "server-configuration");
            dialogButton(dialog, QDialogButtonBox::Save)->click();
            auto* failure = dialog->findChild<QLabel*>(QStringLiteral("workingLink"));
            // The wait ends on either outcome, the dialog closed or the failure shown, and the
            // second half tells them apart: with the failure visible the dialog is still open, so
            // committed is false.
            committed = waitFor([&] { return !dialog->isVisible() || !failure->isHidden(); }) && !dialog->isVisible();
            if (!committed) {
                ADD_FAILURE() << "the commit failed: "
                              << dialog->findChild<QLabel*>(QStringLiteral("workingLabel"))->text().toStdString();
                qobject_cast<QDialog*>(dialog)->reject();
            }
        }});
        // The click returns only when the dialog has closed, so done() can be checked on the next
        // line.
        left().locationSelector()->controls()->configButton()->click();
        EXPECT_EQ(config.done(), 1);
        EXPECT_TRUE(committed);
        // Read back from the server through a new window, not from the model just edited. Exactly
        // one also rules out a route saved twice.
        EXPECT_EQ(localRoutes().count(kRoute), 1) << localRoutes().join(',').toStdString();
    }

    // The routes the embedded server holds, read through its configuration window as the Location
    // windows open it.
    QStringList localRoutes()
    {
        // The dialog is closed with reject each time, so reading never saves anything. If the
        // settings do not load, the list stays empty and the caller's count is 0.
        QStringList routes;
        ModalScript reading({[&](QWidget* dialog) {
            if (waitFor([&] { return configLoaded(dialog); }))
                routes = routesOf(*qobject_cast<ServerConfigDialog*>(dialog));
            qobject_cast<QDialog*>(dialog)->reject();
        }});
        // Works on a copy of the Location, so the entry in the model is not handed to the dialog.
        Location local;
        LocationModel::copyById(Location::sLocalId, local);
        LocationDialog::runSideTrip(LocationDialog::SideTrip::Config, local, &window());
        return routes;
    }

    // The Test button of Archive's panel: every stage passes.
    void runTheConnectionTest()
    {
        bool passed = false;
        ModalScript test({[&](QWidget* shown) {
            auto* dialog = qobject_cast<ConnectionTestDialog*>(shown);
            // Start is enabled before a test as well as after one; only together with a filled
            // report does it mean that the test has ended.
            if (dialog && waitFor([&] {
                    return dialog->ui->startTestButton->isEnabled() && !dialog->ui->report->toPlainText().isEmpty();
                }, 120000)) {
                passed = allRowsPassed(*dialog);
                // The report is printed when a stage failed, as the bare result would not say
                // which one.
                EXPECT_TRUE(passed) << dialog->ui->report->toPlainText().toStdString();
                shoot(dialog, "connection-test");
            } else {
                ADD_FAILURE() << "the connection test did not end";
            }
            qobject_cast<QDialog*>(shown)->reject();
        }});
        // The right panel still has Archive, as browseBothPanels left it.
        right().locationSelector()->controls()->testButton()->click();
        EXPECT_EQ(test.done(), 1);
        EXPECT_TRUE(passed);
        // The Locations page shows the version the test read from the server.
        const Location* archive = locationNamed("Archive");
        // Looked up after the test, so the version read below is the one stored by it.
        ASSERT_NE(archive, nullptr);
        EXPECT_FALSE(archive->mServerVersion.isEmpty());
        navBar().showLocationsPanel();
        shoot(&window(), "locations-page-after-test");
        navBar().showSendReceivePanel();
    }

    // Plain Xvfb has no system tray, so the tray icon never reports a click: the popup is shown
    // through the calls the icon makes on one, and Quit is its menu's entry. The program's own
    // event loop runs until Quit ends it, as main() runs it.
    void quitFromTheTray()
    {
        // Noted while the client still exists; startAgain compares the panels of the next client
        // with them.
        mPanelsAtQuit = {left().locationSelector()->currentLocationId(), right().locationSelector()->currentLocationId()};
        TransfersTrayWidget& popup = *window().trayIcon()->popup();
        // The filter is run again before the height is worked out, so the popup is as tall as the
        // rows it will show.
        if (QSortFilterProxyModel* proxy = popup.proxyModel())
            proxy->invalidate();
        popup.adjustHeight();
        // Placed by its width: a popup 300 wide starts 340 left of the window's right edge and so
        // ends about 40 inside it, 60 below the top.
        popup.move(window().geometry().topRight() - QPoint(popup.width() + 40, -60));
        popup.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&popup));
        // It fades in.
        auto* fade = qobject_cast<QGraphicsOpacityEffect*>(popup.graphicsEffect());
        // No effect, a disabled one or full opacity all mean that the fade is over. A picture
        // taken earlier would show a half transparent popup.
        EXPECT_TRUE(waitFor([&] { return !fade || !fade->isEnabled() || fade->opacity() >= 1.0; }, 10000));
        shoot(&popup, "tray-popup");

        // Filled but never shown. It stays alive until the function ends, so the Quit action still
        // exists when the timer triggers it inside the event loop.
        QMenu menu;
        popup.fillContextMenu(menu);
        QAction* quit = nullptr;
        for (QAction* action : menu.actions()) {
            if (action->text() == QLatin1String("Quit Velmorant"))
                quit = action;
        }
        ASSERT_NE(quit, nullptr);
        // Quitting has no effect before the event loop runs. The timer therefore only queues the
        // trigger, and exec below picks it up.
        QTimer::singleShot(0, quit, &QAction::trigger);
        // Only if Quit never ends the loop.
        QObject watchdog;
        // Ends the loop with 2, which the check for 0 reports as a failure. The local object is
        // the timer's context, so the timer dies with this function and can't end a later loop.
        QTimer::singleShot(60000, &watchdog, [] { QCoreApplication::exit(2); });
        EXPECT_EQ(mClient->app().exec(), 0);
        // The client is destroyed here and not in startClient, so that the two clients never exist
        // side by side on the same settings.
        mClient.reset();
    }

    // The next start in the same settings finds the Locations, the panels and the server's
    // configuration as they were.
    void startAgain()
    {
        // The two servers were never stopped, so their ports and certificates are unchanged and
        // can be compared with what was saved.
        ASSERT_NO_FATAL_FAILURE(startClient());
        const Location* studio = locationNamed("Studio");
        const Location* archive = locationNamed("Archive");
        ASSERT_TRUE(studio && archive);
        EXPECT_EQ(studio->mApiControlPort, mStudio->port());
        EXPECT_EQ(archive->mHostIdentity.toStdString(), mArchive->certificatePem());
        EXPECT_TRUE(archive->mVerifyHostIdentity);
        EXPECT_EQ(left().locationSelector()->currentLocationId(), mPanelsAtQuit.first);
        EXPECT_EQ(right().locationSelector()->currentLocationId(), mPanelsAtQuit.second);
        expectWatchFolderKept();
        // The route has now come through a restart of the embedded server, and still just once.
        EXPECT_EQ(localRoutes().count(kRoute), 1);
        shoot(&window(), "second-start");
    }

    // Members are destroyed in reverse order, so the folders declared here outlive the servers and
    // the client that work in them.
    QTemporaryDir mClientRoot;
    QTemporaryDir mStudioFolder;
    QTemporaryDir mArchiveFolder;
    std::unique_ptr<test_support::StandInServer> mStudio;
    std::unique_ptr<test_support::StandInServer> mArchive;
    std::unique_ptr<e2e::InProcessClient> mClient;
    // With VELMORANT_SHOTS unset the folder is empty, and the contrast summary at the end of the
    // test is left out.
    e2e::ThemeShots mShots{qEnvironmentVariable("VELMORANT_SHOTS")};
    // Set by dropFilesToStartATransfer, together with the link below, and read by the steps after
    // it.
    std::string mTransferId;
    QString mStartedLink;
    QString mLinkUrl;
    // Built from mClientRoot, so it has to stay declared after it.
    const QString mWatchedLocal = mClientRoot.path() + QStringLiteral("/home/watched");
    std::pair<Location::ID, Location::ID> mPanelsAtQuit;
    QTemporaryDir mDesktopHome;
    test_support::ClientRun mSecondStart;
    // Declared last and therefore released first, before the folders of mSecondStart, where the
    // lock lies, are cleaned up.
    std::unique_ptr<InstanceLock> mInstanceLock;
};

// One test and not many, because each step builds on the ones before: suspending needs the
// transfer's id, downloading needs the link, and the last step needs the noted panels. A fatal
// assertion leaves only its own function, so each step is wrapped to stop the walk as well.
TEST_F(UserDay, FromTheFirstStartToTheNextDay)
{
    shoot(&window(), "first-start");
    ASSERT_NO_FATAL_FAILURE(addLocation(QStringLiteral("Studio"), *mStudio, true));
    ASSERT_NO_FATAL_FAILURE(addLocation(QStringLiteral("Archive"), *mArchive, true));
    // Comes before browseBothPanels because it reconnects both panels again and again and leaves
    // them elsewhere.
    ASSERT_NO_FATAL_FAILURE(copyEveryWay());
    ASSERT_NO_FATAL_FAILURE(browseBothPanels());
    ASSERT_NO_FATAL_FAILURE(dropFilesToStartATransfer());
    ASSERT_NO_FATAL_FAILURE(followTheTransfer());
    ASSERT_NO_FATAL_FAILURE(suspendAndResume());
    ASSERT_NO_FATAL_FAILURE(checkIntegrity());
    ASSERT_NO_FATAL_FAILURE(createDownloadLink());
    ASSERT_NO_FATAL_FAILURE(downloadThroughTheLink());
    ASSERT_NO_FATAL_FAILURE(bringArchiveFilesHome());
    ASSERT_NO_FATAL_FAILURE(createWatchFolderAndSeeAFileArrive());
    ASSERT_NO_FATAL_FAILURE(saveAServerConfigurationChange());
    ASSERT_NO_FATAL_FAILURE(runTheConnectionTest());
    ASSERT_NO_FATAL_FAILURE(quitFromTheTray());
    // Needs the quit before it, which notes the panels and destroys the first client.
    ASSERT_NO_FATAL_FAILURE(startAgain());
    // How well the texts of the pictures read: the lowest contrast of each variant, and every text
    // below 4.5:1 (also in <shots>/<variant>/contrast.txt).
    if (!mShots.folder().isEmpty()) {
        // For information only: faint texts are listed but do not fail the test.
        std::cout << "Lowest text contrast: light " << mShots.lowestLight() << ":1, dark " << mShots.lowestDark()
                  << ":1; below 4.5:1:\n"
                  << mShots.faintTexts().join('\n').toStdString() << "\n";
    }
}

} // namespace
