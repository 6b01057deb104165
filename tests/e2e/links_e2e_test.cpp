// The links page of the running client: links made on two remote stand-ins appear in their
// Locations' groups, one is updated and one deleted, and the servers agree.
#include "core/links/linkroles.h"
#include "core/links/linksfilter.h"
#include "inprocessclient.h"
#include "linksservers.h"
#include "ui/links/linkstreeview.h"
#include "ui/links/sharedlinkswidget.h"
#include "ui/links/updatelinkdialog.h"
#include "ui/mainwindow/mainwindow.h"
#include "ui/mainwindow/navbarwidget.h"
#include "ui_updatelinkdialog.h"

#include "support/modalscript.h"
#include "support/scriptedquestions.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>

namespace {

constexpr LinkType kFolders = LinkType::SharedFolder;

// Walks the two levels of the filtered model, groups and then their links, and compares the
// description in column 13. It returns column 0 of the first match, or an invalid index if there
// is none. A QModelIndex doesn't survive changes to the model, so callers look the row up again
// instead of keeping it.
QModelIndex linkWithDescription(SharedLinksWidget& page, const QString& description)
{
    LinksFilter* proxy = page.filter(kFolders);
    for (int g = 0; g < proxy->rowCount(); ++g) {
        const QModelIndex group = proxy->index(g, 0);
        for (int row = 0; row < proxy->rowCount(group); ++row)
            if (proxy->index(row, 13, group).data(LinkValueRole).toString() == description)
                return proxy->index(row, 0, group);
    }
    return {};
}

// Asks the server over a connection of its own, so the answer doesn't depend on what the client
// shows. A failed login or listing gives -1, which can't be mistaken for a server without links.
int serverLinks(e2e::LinksServer& server)
{
    zx::velmorant::SharedApi api = server.server().connect();
    zx::velmorant::APIResponse response;
    if (!api->login(e2e::LinksServer::user().name, e2e::LinksServer::user().password) || !api->getAPITokens(&response))
        return -1;
    return int(response.returnValue.size());
}

void select(SharedLinksWidget& page, const QModelIndex& row)
{
    QItemSelectionModel* selection = page.view(kFolders)->selectionModel();
    // Cleared first, so that a row left from an earlier step isn't updated or deleted along with
    // this one.
    selection->clearSelection();
    selection->select(row, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

TEST(LinksEndToEnd, LinksOfTwoServersAreListedUpdatedAndDeleted)
{
    e2e::LinksServer studio;
    e2e::LinksServer archive;
    std::string error;
    ASSERT_TRUE(studio.start(&error)) << error;
    ASSERT_TRUE(archive.start(&error)) << error;
    // The descriptions differ across both servers because the rows are found by description alone.
    // Studio starts with two links and Archive with one, which the counts at the end build on.
    ASSERT_FALSE(studio.shareFolder("inbox", 0x20000006).empty());
    ASSERT_FALSE(studio.shareFolder("drafts", 0x20000006).empty());
    ASSERT_FALSE(archive.shareFolder("old", 0x20000006).empty());

    e2e::InProcessClient client;
    ASSERT_TRUE(client.ready()) << client.error();
    client.addRemote(QStringLiteral("Studio"), studio.server(), e2e::LinksServer::user());
    client.addRemote(QStringLiteral("Archive"), archive.server(), e2e::LinksServer::user());
    client.window().navBar()->showSharedLinksPanel();
    SharedLinksWidget& page = *client.window().navBar()->sharedLinksWidget();
    // The two servers answer independently, so the test waits for all three rows before it looks
    // at their groups.
    ASSERT_TRUE(waitFor([&] {
        return linkWithDescription(page, "inbox").isValid() && linkWithDescription(page, "drafts").isValid()
            && linkWithDescription(page, "old").isValid();
    }));
    EXPECT_EQ(linkWithDescription(page, "old").parent().data().toString(), "Archive");
    EXPECT_EQ(linkWithDescription(page, "inbox").parent().data().toString(), "Studio");

    select(page, linkWithDescription(page, "old"));
    // Prepared before the signal that opens the dialog. A failed ASSERT in here leaves the lambda,
    // not the test, which then goes on to the wait below.
    ModalScript script({[](QWidget* dialog) {
        auto* update = qobject_cast<UpdateLinkDialog*>(dialog);
        ASSERT_NE(update, nullptr);
        update->ui->description->lineEdit()->setText("kept for a year");
        update->ui->buttons->button(QDialogButtonBox::Ok)->click();
    }});
    emit page.view(kFolders)->requestUpdateSelectedLink();
    ASSERT_TRUE(waitFor([&] { return linkWithDescription(page, "kept for a year").isValid(); }));
    // With the old description gone as well, the link was changed in place and not joined by a
    // second one.
    EXPECT_FALSE(linkWithDescription(page, "old").isValid());

    // The update lists both servers again; a listing that lands later would clear the selection.
    ASSERT_TRUE(waitFor([&] { return !page.isUpdating() && !page.isListing(kFolders); }));
    ScriptedQuestions questions;
    // Set before the delete is requested, so the answer is ready when the question comes.
    questions.setAsk([](MessageDialog&) { return 1; });
    select(page, linkWithDescription(page, "drafts"));
    emit page.view(kFolders)->requestDeleteSelected();
    ASSERT_TRUE(waitFor([&] { return !linkWithDescription(page, "drafts").isValid(); }));
    // A row missing from the page doesn't prove that the server dropped the link, so the server is
    // asked too: of Studio's two links one must be left.
    EXPECT_TRUE(waitFor([&] { return serverLinks(studio) == 1; }));
    // Archive still has its one link, so the update neither added nor removed any there.
    EXPECT_EQ(serverLinks(archive), 1);
    EXPECT_TRUE(linkWithDescription(page, "inbox").isValid());
}

} // namespace
