/*
 * Drives the locations page and its list view over a real model and proxy, and checks what reaches
 * the model, the settings store, the dialogs and the status signals. ManagerPage builds model,
 * proxy and page for each test; a test adds locations to the model, selects them by id through the
 * proxy, then calls the page or view directly. A call that opens a modal dialog blocks until it
 * closes, so a ModalAnswer has to be set up before it. Its timer then fires inside the dialog's
 * own event loop, and the results are checked once the call has returned.
 */
#include "core/locations/locationproxymodel.h"
#include "locationfixture.h"
#include "ui/common/dialogs/messagedialog.h"
#include "ui/locations/connectlinkdialog.h"
#include "ui/locations/locationeditorlistview.h"
#include "ui/locations/locationeditorwidget.h"

#include "ui_messagedialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QTimer>

#include <functional>

namespace {

// Answers the next modal dialog once the event loop runs: hands it to inspect, then closes it
// with result. Records nothing when no modal dialog is open by then.
class ModalAnswer {
public:
    ModalAnswer(std::function<void(QDialog*)> inspect, int result)
    {
        // The timer keeps a pointer to this object, so the object has to live until the event loop
        // has run. A test that expects no dialog calls processEvents() itself, so that the timer
        // fires while the object is still in scope.
        QTimer::singleShot(0, [this, inspect, result] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // Set before inspect runs, so shown() reports the dialog even when a check inside
            // inspect returns early.
            mShown = true;
            inspect(dialog);
            dialog->done(result);
        });
    }
    bool shown() const { return mShown; }

private:
    bool mShown = false;
};

// Puts a proxy and a page on top of the base fixture's model. The page is handed neither of them,
// so both have to exist before it is built.
class ManagerPage : public LocationModelFixture {
protected:
    void SetUp() override
    {
        // The base class points QSettings at the temporary directory. That has to come before
        // makeModel(), so that the model works on that store and not on the user's own settings.
        LocationModelFixture::SetUp();
        makeModel();
        mProxy = std::make_unique<LocationProxyModel>();
        mPage = std::make_unique<LocationEditorWidget>();
    }

    void TearDown() override
    {
        // Tears down in the reverse order of SetUp: the page goes before the proxy it shows, and
        // the base class drops the model last.
        mPage.reset();
        mProxy.reset();
        LocationModelFixture::TearDown();
    }

    // Appends at the end of the model, so with Local in row 0 the first added location is source
    // row 1, the second row 2. The returned id stays usable when rows move.
    Location::ID add(const Location& location)
    {
        mModel->appendLocation(location);
        return location.mId;
    }

    LocationEditorListView* view() const { return mPage->listView(); }

    // Replaces the selection with the given ids; an empty list leaves nothing selected and no
    // current index. The view shows the proxy, so each source index is mapped first: the selection
    // model needs indexes of the proxy.
    void select(const QList<Location::ID>& ids)
    {
        view()->selectionModel()->clear();
        for (const Location::ID& id : ids) {
            const QModelIndex index = mProxy->mapFromSource(mModel->indexById(id, 0));
            view()->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
            // NoUpdate moves the current index without touching the rows selected so far. The last
            // id in the list ends up as the current one.
            view()->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        }
    }

    // Reads the entry count that QSettings keeps for the array, or 0 when none has been written. A
    // new QSettings on the same store sees values set by another one in this process, so this can
    // be called in the middle of an operation. Local is not counted: five model rows give 4.
    static int storedLocations()
    {
        QSettings store;
        return store.value(QStringLiteral("locations/size"), 0).toInt();
    }

    std::unique_ptr<LocationProxyModel> mProxy;
    std::unique_ptr<LocationEditorWidget> mPage;
};

// Rows are Local, alpha, beta and gamma, and the first three are selected. Local is reported
// through a status warning and left out of the question, which then speaks of two locations.
TEST_F(ManagerPage, DeletingLocalAndTwoOthersWarnsOnceAndAsksAboutTheTwoInThePlural)
{
    add(remote("alpha", "alpha.example"));
    add(remote("beta", "beta.example"));
    const Location::ID kept = add(remote("gamma", "gamma.example"));
    select({Location::sLocalId, mModel->index(1, 0).data(LocationModel::IdRole).value<Location::ID>(),
            mModel->index(2, 0).data(LocationModel::IdRole).value<Location::ID>()});
    QSignalSpy warnings(view(), &LocationEditorListView::statusWarning);

    QString text, yes, no;
    ModalAnswer answer(
        [&](QDialog* dialog) {
            auto* question = qobject_cast<MessageDialog*>(dialog);
            // A failed ASSERT returns from this lambda only, so ModalAnswer still closes the
            // dialog and the test does not hang in it.
            ASSERT_NE(question, nullptr);
            text = question->ui->message->text();
            yes = question->ui->buttons->button(QDialogButtonBox::Yes)->text();
            no = question->ui->buttons->button(QDialogButtonBox::No)->text();
        },
        1);
    // Blocks in the question until the answer above closes it with 1, the accepting result.
    view()->deleteSelectedLocations();

    ASSERT_TRUE(answer.shown());
    ASSERT_EQ(warnings.count(), 1);
    EXPECT_EQ(warnings.at(0).at(0).value<StatusMessage>().text, QStringLiteral("The Local Location may not be deleted."));
    EXPECT_TRUE(text.contains("The following locations will be deleted:")) << text.toStdString();
    // Both orders are accepted, so the test does not depend on the order in which the view lists
    // its selected rows.
    EXPECT_TRUE(text.contains("alpha, beta") || text.contains("beta, alpha")) << text.toStdString();
    EXPECT_FALSE(text.contains("gamma"));
    EXPECT_EQ(yes, QStringLiteral("Delete Locations"));
    EXPECT_EQ(no, QStringLiteral("Keep Locations"));
    // Four rows less alpha and beta leaves Local and gamma.
    ASSERT_EQ(mModel->rowCount(), 2);
    EXPECT_TRUE(Location::isLocalId(mModel->index(0, 0).data(LocationModel::IdRole).value<Location::ID>()));
    EXPECT_NE(mModel->findById(kept), nullptr);
}

// Closing the question with 0 counts as keeping, so Local and the one added location both remain.
TEST_F(ManagerPage, DeleteQuestionIsSingularAndKeepingRemovesNothing)
{
    const Location::ID id = add(remote("a<b>", "host"));
    select({id});
    QString text, yes;
    ModalAnswer answer(
        [&](QDialog* dialog) {
            auto* question = qobject_cast<MessageDialog*>(dialog);
            text = question->ui->message->text();
            yes = question->ui->buttons->button(QDialogButtonBox::Yes)->text();
        },
        0);
    view()->deleteSelectedLocations();
    ASSERT_TRUE(answer.shown());
    EXPECT_TRUE(text.contains("The following location will be deleted:"));
    // The name is escaped before it goes into the message, so its angle brackets show as text and
    // are not read as markup.
    EXPECT_TRUE(text.contains("a&lt;b&gt;"));
    EXPECT_EQ(yes, QStringLiteral("Delete Location"));
    EXPECT_EQ(mModel->rowCount(), 2);
}

TEST_F(ManagerPage, DeletingOnlyTheLocalLocationWarnsAndAsksNothing)
{
    add(remote("alpha", "alpha.example"));
    select({Location::sLocalId});
    QSignalSpy warnings(view(), &LocationEditorListView::statusWarning);
    ModalAnswer answer([](QDialog*) {}, 1);
    // Emits the shortcut's signal directly, so no key event, focus or visible window is needed.
    view()->backspaceShortcut()->activated();
    // Lets the answer's timer run now. Without this, shown() would be false simply because the
    // timer had not fired yet.
    QCoreApplication::processEvents();
    EXPECT_FALSE(answer.shown());
    EXPECT_EQ(warnings.count(), 1);
    EXPECT_EQ(mModel->rowCount(), 2);
}

// Local is in the selection but gets no copy, so three rows become five. A copy takes the next
// free number: alpha_1 exists, so alpha becomes alpha_2, and copying alpha_1 itself then gives
// alpha_3.
TEST_F(ManagerPage, DuplicatingWritesTheStoreOnceAfterEachCopy)
{
    Location alpha = remote("alpha", "alpha.example", 9000, "alice", "secret");
    alpha.mCreateUser = QStringLiteral("someone-else");
    // Three days back, so that the copy's fresh creation time is later without depending on clock
    // resolution.
    alpha.mCreateTime = QDateTime::currentDateTime().addDays(-3);
    add(alpha);
    const Location::ID numbered = add(remote("alpha_1", "other.example"));
    select({Location::sLocalId, alpha.mId, numbered});

    // At each append the store holds the list as it was after the previous copy.
    QList<int> storedAtAppend;
    // Connected after the two originals were added, so only the copies are recorded.
    QObject::connect(mModel.get(), &LocationModel::locationAdded, [&] { storedAtAppend.append(storedLocations()); });
    mPage->duplicateSelectedLocations();

    ASSERT_EQ(mModel->rowCount(), 5);
    // Appending straight to the model wrote nothing, hence 0 at the first copy. The second sees 3:
    // alpha, alpha_1 and alpha_2.
    EXPECT_EQ(storedAtAppend, (QList<int>{0, 3}));
    EXPECT_EQ(storedLocations(), 4);

    const Location copy = *mModel->findById(mModel->index(3, 0).data(LocationModel::IdRole).value<Location::ID>());
    EXPECT_EQ(copy.mName, QStringLiteral("alpha_2"));
    EXPECT_NE(copy.mId, alpha.mId);
    EXPECT_EQ(copy.mAddress, alpha.mAddress);
    EXPECT_EQ(copy.mApiControlPort, 9000);
    EXPECT_EQ(copy.mLogin, alpha.mLogin);
    EXPECT_NE(copy.mCreateUser, QStringLiteral("someone-else"));
    EXPECT_GT(copy.mCreateTime, alpha.mCreateTime);
    EXPECT_EQ(mModel->index(4, 0).data().toString(), QStringLiteral("alpha_3"));
    EXPECT_EQ(mModel->findById(alpha.mId)->mName, QStringLiteral("alpha"));
}

// The third case has an acceptable address but is never added to the model, so its id leads
// nowhere. The spies are new in each round, so the counts are per case.
TEST_F(ManagerPage, SharingRefusesLoopbackAndUnknownLocations)
{
    struct Case {
        QString address;
        bool known;
        QString error;
    };
    const Case cases[] = {
        {"localhost", true, "Unable to create location link: location uses loopback address."},
        {"127.0.0.1", true, "Unable to create location link: location uses loopback address."},
        {"host", false, "Unable to create location link: location could not be found."},
    };
    for (const Case& c : cases) {
        Location location = remote("r", c.address);
        if (c.known)
            add(location);
        QSignalSpy errors(mPage.get(), &LocationEditorWidget::statusError);
        QSignalSpy messages(mPage.get(), &LocationEditorWidget::statusMessage);
        ModalAnswer answer([](QDialog*) {}, 0);
        mPage->shareLocation(location.mId);
        QCoreApplication::processEvents();
        EXPECT_FALSE(answer.shown()) << c.address.toStdString();
        ASSERT_EQ(errors.count(), 1) << c.address.toStdString();
        EXPECT_EQ(errors.at(0).at(0).value<StatusMessage>().text, c.error);
        EXPECT_EQ(messages.count(), 0);
    }
}

// The port is written only when it differs from 8886: 9000 appears in the first link, while the
// second has none. With token login the user part is left out, so the link does not carry the
// token.
TEST_F(ManagerPage, SharingARemoteLocationShowsItsConnectLink)
{
    struct Case {
        Location location;
        QString link;
    };
    Location token = remote("t", "token.example", 8886, "abcdef.ghij.klmnop", "");
    token.mLogin.mTokenAuth = true;
    const Case cases[] = {
        {remote("r", "host", 9000, "alice"), "velmorant://alice@host:9000/connect"},
        {remote("d", "host.example", 8886, "bob"), "velmorant://bob@host.example/connect"},
        {token, "velmorant://token.example/connect"},
    };
    for (const Case& c : cases) {
        add(c.location);
        QSignalSpy messages(mPage.get(), &LocationEditorWidget::statusMessage);
        ModalAnswer answer([](QDialog* dialog) { EXPECT_NE(qobject_cast<ConnectLinkDialog*>(dialog), nullptr); }, 0);
        mPage->shareLocation(c.location.mId);
        ASSERT_TRUE(answer.shown());
        ASSERT_EQ(messages.count(), 1);
        EXPECT_EQ(messages.at(0).at(0).value<StatusMessage>().text, "Connect link created: " + c.link);
    }
}

TEST_F(ManagerPage, ContextMenuAndShortcutsFollowTheSelection)
{
    const Location::ID a = add(remote("alpha", "alpha.example"));
    const Location::ID b = add(remote("beta", "beta.example"));
    // Builds a new menu on each call, because the entries' states belong to the selection at that
    // moment. The caller owns the menu, so the unique_ptr deletes it.
    auto states = [&] {
        std::unique_ptr<QMenu> menu(view()->createContextMenu());
        QMap<QString, bool> enabled;
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator())
                enabled[action->text()] = action->isEnabled();
        }
        return enabled;
    };

    select({});
    EXPECT_FALSE(view()->deleteShortcut()->isEnabled());
    QMap<QString, bool> none = states();
    EXPECT_EQ(none.keys().size(), 9);
    // Looking up a text that is not in the map also gives false. The checks further down that
    // expect the same texts to be enabled show that these entries exist.
    EXPECT_FALSE(none["Delete"]);
    EXPECT_FALSE(none["Export..."]);
    EXPECT_FALSE(none["Share as link..."]);
    EXPECT_TRUE(none["Test connectivity..."]);

    select({a});
    EXPECT_TRUE(view()->deleteShortcut()->isEnabled());
    EXPECT_TRUE(view()->duplicateShortcut()->isEnabled());
    EXPECT_TRUE(states()["Share as link..."]);
    EXPECT_TRUE(states()["Config..."]);

    // Sharing works on exactly one location, while export accepts several.
    select({a, b});
    EXPECT_FALSE(states()["Share as link..."]);
    EXPECT_TRUE(states()["Export..."]);

    select({Location::sLocalId});
    EXPECT_FALSE(states()["Share as link..."]);
    EXPECT_FALSE(states()["Config..."]);
    // A disabled entry says why.
    std::unique_ptr<QMenu> menu(view()->createContextMenu());
    EXPECT_TRUE(menu->toolTipsVisible());
    for (QAction* action : menu->actions()) {
        if (action->text() == QStringLiteral("Config...")) {
            EXPECT_TRUE(action->toolTip().contains(QStringLiteral("this machine's own server")));
        }
    }
    // Delete stays enabled for Local; the refusal comes as a warning when deletion is tried.
    EXPECT_TRUE(states()["Delete"]);
}

TEST_F(ManagerPage, HeaderOpensSortedByNameAndKeepsItsState)
{
    QHeaderView* header = view()->header();
    // Nothing is stored yet, so this applies the defaults: sorted by name, a first column of 160,
    // and eight of the sixteen columns hidden.
    mPage->restoreHeaderState();
    EXPECT_EQ(header->sortIndicatorSection(), 0);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_EQ(header->sectionSize(0), 160);
    for (int column : {4, 7, 8, 9, 11, 12, 13, 14})
        EXPECT_TRUE(header->isSectionHidden(column)) << column;
    for (int column : {0, 1, 2, 3, 5, 6, 10, 15})
        EXPECT_FALSE(header->isSectionHidden(column)) << column;

    header->resizeSection(0, 240);
    header->setSortIndicator(1, Qt::DescendingOrder);
    mPage->saveHeaderState();
    {
        QSettings settings;
        EXPECT_EQ(settings.value("locationEditor/sections/size").toInt(), 1);
        // QSettings arrays count from 1, so entry 1 holds the width of section 0. The order value
        // 1 below is Qt::DescendingOrder.
        EXPECT_EQ(settings.value("locationEditor/sections/1/width").toInt(), 240);
        EXPECT_EQ(settings.value("locationEditor/sortIndicatorSection").toInt(), 1);
        EXPECT_EQ(settings.value("locationEditor/sortIndicatorOrder").toInt(), 1);
    }
    // A second page has its own header, so the values it shows can only have come from the store.
    LocationEditorWidget other;
    other.restoreHeaderState();
    EXPECT_EQ(other.listView()->header()->sectionSize(0), 240);
    EXPECT_EQ(other.listView()->header()->sortIndicatorSection(), 1);
    EXPECT_EQ(other.listView()->header()->sortIndicatorOrder(), Qt::DescendingOrder);
}

} // namespace
