// The links page against stand-in servers: one listing and one group per connection, stale
// types, expansion, deletion after one question, updates, and what failures tell the user.
#include "core/links/linkroles.h"
#include "core/links/linksfilter.h"
#include "core/links/linksmodel.h"
#include "core/locations/locationmodel.h"
#include "ui/common/dialogs/messagedialog.h"
#include "ui/links/downloadlinkstreeview.h"
#include "ui/links/sharedlinkswidget.h"
#include "ui/links/updatelinkdialog.h"
#include "ui/links/uploadlinkstreeview.h"
#include "ui_messagedialog.h"
#include "ui_sharedlinkswidget.h"
#include "ui_updatelinkdialog.h"

#include "linkspagefixture.h"
#include "support/modalscript.h"
#include "support/scriptedquestions.h"
#include "support/waitfor.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>

#include <algorithm>
#include <functional>

namespace {

using links_test::LinksPageFixture;
using test_support::StandInServer;

constexpr LinkType kFolders = LinkType::SharedFolder;
constexpr LinkType kDownloads = LinkType::DownloadLink;

// Lets group names be compared without depending on the order in which the groups appear.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

class LinksPage : public LinksPageFixture {
protected:
    // Finds a top-level row by its displayed text among the rows the filter lets through. Without
    // a match it returns an invalid index, which Qt models take as the root. The index is not
    // persistent, so callers look the group up again after a refresh or a filter change.
    QModelIndex group(LinkType type, const QString& name) const
    {
        const LinksFilter* proxy = mPage->filter(type);
        for (int row = 0; row < proxy->rowCount(); ++row) {
            if (proxy->index(row, 0).data().toString() == name)
                return proxy->index(row, 0);
        }
        return {};
    }

    // Replaces the selection with the given groups and their child rows, as far as the filter
    // shows them. An empty list just clears the selection.
    void selectLinks(LinkType type, const std::vector<QModelIndex>& groups)
    {
        QItemSelectionModel* selection = mPage->view(type)->selectionModel();
        selection->clearSelection();
        for (const QModelIndex& g : groups) {
            selection->select(g, QItemSelectionModel::Select | QItemSelectionModel::Rows);
            for (int row = 0; row < mPage->filter(type)->rowCount(g); ++row)
                selection->select(mPage->filter(type)->index(row, 0, g),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    }

    // Needs makePage() to have run. The ASSERT leaves just this helper when it fails, so the
    // calling test goes on to its own checks.
    void showPage()
    {
        mHost->show();
        ASSERT_TRUE(waitUntilIdle());
    }
};

// Alpha and Alpha again reach the same server, so they must share one listing and one group, which
// carries the id of the Location added first. The three Locations on the third server lack a
// usable user and password login and must cause no request there.
TEST_F(LinksPage, OneListingAndOneGroupPerConnection)
{
    StandInServer& a = startServer();
    StandInServer& b = startServer({"--api-version", "33"});
    StandInServer& never = startServer();
    createSharedFolder(a, "one");
    createSharedFolder(a, "two");
    createSharedFolder(b, "three");
    createSharedFolder(never, "hidden");
    const Location::ID alpha = addLocation("Alpha", a);
    addLocation("Alpha again", a);
    const Location::ID beta = addLocation("Beta", b);
    location(addLocation("Token", never)).mLogin.mTokenAuth = true;
    location(addLocation("No password", never)).mLogin.mPassword.clear();
    location(addLocation("No user", never)).mLogin.mUser.clear();
    // Taken before the page exists, so the later check compares with this baseline instead of
    // assuming that the setup sent no such command.
    const int neverCommands = commandCount(never, "getAPITokens");

    SharedLinksWidget& page = makePage();
    EXPECT_EQ(page.ui->typeComboBox->currentIndex(), 1);
    showPage();
    EXPECT_EQ(sorted(groupNames(kFolders)), (QStringList{"Alpha", "Beta"}));
    // Two links come from Alpha and one from Beta. The folder on the third server must not be
    // counted.
    EXPECT_EQ(linkCount(kFolders), 3);
    EXPECT_EQ(page.stack()->currentIndex(), SharedLinksWidget::SharedFolderList);
    EXPECT_EQ(commandCount(a, "getAPITokens"), 1);
    EXPECT_EQ(commandCount(b, "getAPITokens"), 1);
    EXPECT_EQ(commandCount(never, "getAPITokens"), neverCommands);
    EXPECT_EQ(group(kFolders, "Alpha").data(LocationIdRole).value<Location::ID>(), alpha);
    EXPECT_EQ(group(kFolders, "Beta").data(LocationIdRole).value<Location::ID>(), beta);
    EXPECT_EQ(group(kFolders, "Beta").data(ApiVersionRole).toInt(), 33);
    EXPECT_TRUE(warnings().isEmpty()) << warnings().join("; ").toStdString();

    // A server of API version 33 cannot update its shared folders.
    for (const auto& [name, updatable] : {std::pair{"Beta", false}, std::pair{"Alpha", true}}) {
        selectLinks(kFolders, {});
        const QModelIndex g = group(kFolders, name);
        page.view(kFolders)->selectionModel()->select(page.filter(kFolders)->index(0, 0, g),
                                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // Starts false, so a missing shortcut would look the same as a disabled one. The Alpha
        // pass, which expects true, proves that the shortcut exists and that the Beta result means
        // something.
        bool enabled = false;
        for (QShortcut* shortcut : page.view(kFolders)->findChildren<QShortcut*>())
            if (shortcut->key() == QKeySequence(QStringLiteral("Ctrl+U")))
                enabled = shortcut->isEnabled();
        EXPECT_EQ(enabled, updatable) << name;
    }

    // Download links are asked for only once their list is shown; there are none.
    EXPECT_EQ(commandCount(a, "send.getSharedTokens"), 0);
    page.ui->typeComboBox->setCurrentIndex(0);
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(commandCount(a, "send.getSharedTokens"), 1);
    EXPECT_EQ(page.stack()->currentIndex(), SharedLinksWidget::NoDownloads);
}

// Follows the stale flag of each type. A fetch needs both a stale list and that list being on
// show, so every count below tells which of the two conditions was met.
TEST_F(LinksPage, StaleTypesAreFetchedWhenShownAndRefreshWaitsForTheListing)
{
    StandInServer& a = startServer();
    createDownloadLink(a);
    addLocation("Alpha", a);
    SharedLinksWidget& page = makePage();
    // The page is still hidden here, so the switch changes the stacked page but lists nothing yet.
    page.ui->typeComboBox->setCurrentIndex(0);
    EXPECT_EQ(page.stack()->currentIndex(), SharedLinksWidget::NoDownloads);
    mHost->show();
    // Guards the premise of the next two calls: the first listing must still be running, or they
    // would start fetches of their own.
    ASSERT_TRUE(page.isListing(kDownloads));
    // Asked for during the listing: the refresh is dropped, the stale flag fetches once more.
    page.refreshLinks(kDownloads);
    page.invalidateLinks();
    // The server can have counted the second request while its reply is still outstanding, so the
    // wait also needs the listing to have ended.
    ASSERT_TRUE(waitFor([&] { return commandCount(a, "send.getSharedTokens") == 2 && !page.isListing(kDownloads); }));
    ASSERT_TRUE(waitUntilIdle());
    // Two requests in all: the one from showing the page and the one from the stale flag. A third
    // would mean that the refresh was queued instead of dropped.
    EXPECT_EQ(commandCount(a, "send.getSharedTokens"), 2);
    EXPECT_EQ(linkCount(kDownloads), 1);
    EXPECT_EQ(page.stack()->currentIndex(), SharedLinksWidget::DownloadList);
    EXPECT_EQ(commandCount(a, "getAPITokens"), 0);

    // A new Location makes both lists stale without fetching; the next showing fetches.
    addLocation("Alpha again", a);
    EXPECT_TRUE(page.isStale(kDownloads));
    EXPECT_FALSE(page.isListing(kDownloads));
    // Hiding and showing again is what triggers the fetch, since a stale list that is already
    // visible stays as it is after a Location is added.
    mHost->hide();
    mHost->show();
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(commandCount(a, "send.getSharedTokens"), 3);
    EXPECT_EQ(groupNames(kDownloads), QStringList{"Alpha"});
    EXPECT_EQ(commandCount(a, "getAPITokens"), 0);
    // Shared folders have been stale all along but never shown, so this switch makes their first
    // request.
    page.ui->typeComboBox->setCurrentIndex(1);
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(commandCount(a, "getAPITokens"), 1);
    EXPECT_EQ(page.stack()->currentIndex(), SharedLinksWidget::NoSharedFolders);
}

// Switching the list from outside (after a link was made) moves the type combo along with it.
TEST_F(LinksPage, TheTypeComboNamesTheListShownByShowLinkType)
{
    SharedLinksWidget& page = makePage();
    ASSERT_EQ(page.ui->typeComboBox->currentIndex(), 1);
    const struct {
        LinkType type;
        int comboIndex;
        int page;
    } cases[] = {
        {kDownloads, 0, SharedLinksWidget::NoDownloads},
        {kFolders, 1, SharedLinksWidget::NoSharedFolders},
        {kDownloads, 0, SharedLinksWidget::NoDownloads},
    };
    // The page starts on index 1, so each step is a real change, and the third repeats the first
    // to show that going back works too. There are no Locations, which is why each step ends on an
    // empty page.
    for (const auto& c : cases) {
        page.showLinkType(c.type);
        EXPECT_EQ(page.ui->typeComboBox->currentIndex(), c.comboIndex);
        EXPECT_EQ(page.stack()->currentIndex(), c.page);
    }
    // The other direction: the combo moves the stacked page as well.
    page.ui->typeComboBox->setCurrentIndex(1);
    EXPECT_EQ(page.stack()->currentIndex(), SharedLinksWidget::NoSharedFolders);
}

// Covers three ways a listing can fail, plus a server that works but has no links. The empty
// server must add no warning, so exactly three are expected even though the page shows its empty
// state.
TEST_F(LinksPage, ServersThatCannotListSayWhyInsteadOfLookingEmpty)
{
    // The argument pairs a command with the error text that the server answers it with, and the
    // text must reach the user unchanged after the Location's name.
    StandInServer& refusing = startServer({"--test-fail", "getAPITokens=Listing refused by a test."});
    StandInServer& gone = startServer();
    StandInServer& empty = startServer();
    addLocation("Refusing", refusing);
    addLocation("Gone", gone);
    addLocation("Empty", empty);
    // Swaps in another user's name but keeps the password that addLocation() set, so the login
    // itself is refused by a server that is running.
    location(addLocation("Wrong password", empty)).mLogin.mUser = test_support::adminUser().name;
    // Stopped before the page is made, so the Location points to a port where nothing answers.
    gone.stop();
    makePage();
    showPage();
    EXPECT_EQ(mPage->stack()->currentIndex(), SharedLinksWidget::NoSharedFolders);
    const QStringList said = warnings();
    ASSERT_EQ(said.size(), 3) << said.join("; ").toStdString();
    EXPECT_TRUE(said.contains("'Refusing': Listing refused by a test.")) << said.join("; ").toStdString();
    EXPECT_TRUE(said.contains("'Wrong password': Authorization failed.")) << said.join("; ").toStdString();
    // The wording of a connection failure is not fixed here, so the check asks just for the prefix
    // and for some text after it.
    const auto goneWarning =
        std::find_if(said.begin(), said.end(), [](const QString& t) { return t.startsWith("'Gone': "); });
    ASSERT_NE(goneWarning, said.end());
    EXPECT_GT(goneWarning->size(), QString("'Gone': ").size());
}

TEST_F(LinksPage, ExpandedGroupsStayExpandedAfterRefreshAndFiltering)
{
    StandInServer& a = startServer();
    StandInServer& b = startServer();
    createSharedFolder(a);
    createSharedFolder(a);
    createSharedFolder(b);
    addLocation("Alpha", a);
    addLocation("Beta", b);
    SharedLinksWidget& page = makePage();
    showPage();
    QTreeView* view = page.view(kFolders);
    // Sets both states explicitly, so the test does not rely on how groups appear by default and
    // can tell a restored state from a default one.
    view->expand(group(kFolders, "Alpha"));
    view->collapse(group(kFolders, "Beta"));

    page.refreshLinks(kFolders);
    ASSERT_TRUE(waitUntilIdle());
    ASSERT_EQ(linkCount(kFolders), 3);
    EXPECT_TRUE(view->isExpanded(group(kFolders, "Alpha")));
    EXPECT_FALSE(view->isExpanded(group(kFolders, "Beta")));

    // Filtering out a group removes its row from the proxy, and a QTreeView forgets the expansion
    // of removed rows. The page has to put it back once the filter is cleared.
    page.ui->filter->setText("nothing matches this");
    EXPECT_TRUE(groupNames(kFolders).isEmpty());
    // Matches regardless of case and on the group's name, not just on its links.
    page.ui->filter->setText("ALPH");
    EXPECT_EQ(groupNames(kFolders), QStringList{"Alpha"});
    page.ui->filter->clear();
    EXPECT_TRUE(view->isExpanded(group(kFolders, "Alpha")));
    EXPECT_FALSE(view->isExpanded(group(kFolders, "Beta")));
}

// Walks through the three outcomes of a delete: no link selected and no question, a question
// answered with 0 that changes nothing, and one answered with 1 that deletes on both servers.
TEST_F(LinksPage, DeletingAsksOnceAndDeletesOnEveryServer)
{
    StandInServer& a = startServer();
    StandInServer& b = startServer();
    for (int i = 0; i < 3; ++i)
        createSharedFolder(a);
    createSharedFolder(b);
    const Location::ID alpha = addLocation("Alpha", a);
    const Location::ID beta = addLocation("Beta", b);
    SharedLinksWidget& page = makePage();
    showPage();
    ASSERT_EQ(linkCount(kFolders), 4);

    ScriptedQuestions questions;
    QStringList asked;
    int answer = 0;
    // Captures answer by reference, so changing the variable later changes the reply to the next
    // question without installing a new callback.
    questions.setAsk([&](MessageDialog& question) {
        QStringList buttons;
        for (QPushButton* button : question.findChildren<QPushButton*>())
            buttons.append(button->text());
        asked.append(question.ui->message->text());
        EXPECT_TRUE(buttons.contains("Delete") && buttons.contains("Cancel")) << buttons.join(",").toStdString();
        return answer;
    });
    // Group rows alone: nothing to ask.
    selectLinks(kFolders, {});
    page.view(kFolders)->selectionModel()->select(group(kFolders, "Alpha"),
                                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    page.deleteSelectedLinks(kFolders);
    EXPECT_TRUE(asked.isEmpty());

    // Selects six rows, two groups and four links. The question must count the links alone.
    selectLinks(kFolders, {group(kFolders, "Alpha"), group(kFolders, "Beta")});
    page.deleteSelectedLinks(kFolders);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].contains("<p>4 links will be discarded.</p><p>Continue?</p>")) << asked[0].toStdString();
    EXPECT_FALSE(page.isDeleting(kFolders));

    answer = 1;
    page.deleteSelectedLinks(kFolders);
    ASSERT_EQ(asked.size(), 2);
    // Deleting goes on after the call returns, so the flag is checked before waiting and the
    // results after it.
    EXPECT_TRUE(page.isDeleting(kFolders));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(commandCount(a, "deleteAPIToken"), 3);
    EXPECT_EQ(commandCount(b, "deleteAPIToken"), 1);
    EXPECT_EQ(linkCount(kFolders), 0);
    // The groups stay, emptied.
    EXPECT_EQ(sorted(groupNames(kFolders)), (QStringList{"Alpha", "Beta"}));
    // The host is told once for each deleted link, not once per Location: three times for Alpha
    // and once for Beta.
    EXPECT_EQ(std::count(mHost->refreshed.begin(), mHost->refreshed.end(), alpha), 3);
    EXPECT_EQ(std::count(mHost->refreshed.begin(), mHost->refreshed.end(), beta), 1);
    EXPECT_TRUE(warnings().isEmpty()) << warnings().join("; ").toStdString();
}

TEST_F(LinksPage, AFailedDeleteWarnsForEachLink)
{
    StandInServer& a = startServer({"--test-fail", "deleteAPIToken=Deleting refused by a test."});
    createSharedFolder(a);
    createSharedFolder(a);
    addLocation("Alpha", a);
    SharedLinksWidget& page = makePage();
    showPage();
    ScriptedQuestions questions;
    questions.setAsk([](MessageDialog&) { return 1; });
    selectLinks(kFolders, {group(kFolders, "Alpha")});
    page.deleteSelectedLinks(kFolders);
    ASSERT_TRUE(waitUntilIdle());
    // Two links fail with the same text, and both warnings must appear instead of being merged
    // into one. The rows stay because the server still has the links.
    EXPECT_EQ(warnings(), (QStringList{"'Alpha': Failed to delete link: Deleting refused by a test.",
                                       "'Alpha': Failed to delete link: Deleting refused by a test."}));
    EXPECT_EQ(linkCount(kFolders), 2);
}

// Each edit builds on the state left by the one before, so the getAPITokens count runs on: 1 after
// showing the page, 2 after the description, 3 after the expiry, and still 3 after the failed
// update.
TEST_F(LinksPage, UpdatesSendOnlyWhatChanged)
{
    StandInServer& a = startServer();
    const std::string token = createSharedFolder(a, "old");
    addLocation("Alpha", a);
    SharedLinksWidget& page = makePage();
    showPage();
    // Looks the row up afresh each time, because a successful update fetches the list again and
    // older indexes may no longer be valid.
    auto selectTheLink = [&] {
        selectLinks(kFolders, {});
        page.view(kFolders)->selectionModel()->select(page.filter(kFolders)->index(0, 0, group(kFolders, "Alpha")),
                                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    };
    // Runs one pass through the update dialog: select the link, apply the change, press OK. The
    // script must exist before updateSelectedLink() because the dialog is handled while that call
    // is running. done() being 1 proves that the dialog did open.
    auto edit = [&](const std::function<void(UpdateLinkDialog&)>& change) {
        selectTheLink();
        ModalScript script({[&change](QWidget* dialog) {
            auto* update = qobject_cast<UpdateLinkDialog*>(dialog);
            ASSERT_NE(update, nullptr);
            change(*update);
            update->ui->buttons->button(QDialogButtonBox::Ok)->click();
        }});
        page.updateSelectedLink(kFolders);
        EXPECT_EQ(script.done(), 1);
        ASSERT_TRUE(waitUntilIdle());
    };

    // Pressing OK without a change sends no update and does not list again.
    edit([](UpdateLinkDialog&) {});
    EXPECT_EQ(commandCount(a, "updateAPIToken"), 0);
    EXPECT_EQ(commandCount(a, "getAPITokens"), 1);

    edit([](UpdateLinkDialog& dialog) { dialog.ui->description->lineEdit()->setText("new"); });
    EXPECT_EQ(commandCount(a, "updateAPIToken"), 1);
    ASSERT_TRUE(waitFor([&] { return commandCount(a, "getAPITokens") == 2 && !page.isListing(kFolders); }));
    // Read after the new listing has arrived. This column gives back the text just typed as the
    // description.
    const QModelIndex link = page.filter(kFolders)->index(0, 13, group(kFolders, "Alpha"));
    EXPECT_EQ(link.data(LinkValueRole).toString(), "new");

    // Link times are in microseconds while QDateTime takes milliseconds, so the value is divided
    // by 1000 before one day, 86400000 ms, is added.
    const uint64_t created = link.siblingAtColumn(CreatedColumn).data(LinkValueRole).toULongLong();
    edit([created](UpdateLinkDialog& dialog) {
        dialog.ui->expiryDateTime->setDateTime(QDateTime::fromMSecsSinceEpoch(qint64(created / 1000) + 86400000));
    });
    ASSERT_TRUE(waitFor([&] { return commandCount(a, "getAPITokens") == 3 && !page.isListing(kFolders); }));
    const uint64_t expiry =
        page.filter(kFolders)->index(0, ExpiryColumn, group(kFolders, "Alpha")).data(LinkValueRole).toULongLong();
    // One day is 86400 * 1000000 microseconds. The tolerance of 2e6 is two seconds, which leaves
    // room for a fraction of a second lost in the date editor.
    EXPECT_NEAR(double(expiry), double(created + 86400ull * 1000000), 2e6);

    // A link gone from the server: the failure is reported and the list is not fetched again.
    zx::velmorant::SharedApi api = a.connect();
    ASSERT_TRUE(api->login(test_support::plainUser().name, test_support::plainUser().password));
    ASSERT_TRUE(api->deleteAPIToken(token));
    edit([](UpdateLinkDialog& dialog) { dialog.ui->description->lineEdit()->setText("newer"); });
    ASSERT_TRUE(waitFor([&] { return !warnings().isEmpty(); }));
    EXPECT_EQ(warnings(), QStringList{"Failed to update shared folder: Token not found."});
    EXPECT_EQ(commandCount(a, "getAPITokens"), 3);
}

} // namespace
