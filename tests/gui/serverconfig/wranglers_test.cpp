/*
 * Checks the list of users and groups, first as a model filled from JSON and then in the dialog
 * that edits it against a running test server. The fixture starts the server, gives the dialog a
 * request connected to it and answers its questions by callback, recording each text. The dialog
 * tests trigger an action, let the event loop run until the commands have arrived and the wanted
 * page or message shows, then compare recorded commands and tree rows. Widgets are found by object
 * name, so these names must match the form.
 */
#include "core/serverconfig/wranglersmodel.h"
#include "ui/serverconfig/editwranglersdialog.h"

#include "arch/JsonReader.h"
#include "configdialogserver.h"
#include "core/serverconfig/serverconfigrequest.h"
#include "support/logcapture.h"
#include "support/scriptedquestions.h"
#include "ui/common/dialogs/messagedialog.h"
#include "ui_messagedialog.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTreeView>

namespace {

// An upper limit only: qWaitFor returns as soon as its condition holds, so a generous value costs
// time only when a test fails.
constexpr int kWaitMs = 30000;

// Category 0 is Users and 1 is Groups. The entries hang below column 0 of the category row, and
// the four cells of each are joined with "|", so a group with id "g" and no names reads "|g||".
QStringList categoryRows(const QStandardItemModel& model, int category)
{
    QStringList rows;
    const QModelIndex parent = model.index(category, 0);
    for (int row = 0; row < model.rowCount(parent); ++row) {
        QStringList cells;
        for (int column = 0; column < 4; ++column)
            cells << model.index(row, column, parent).data().toString();
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

} // namespace

TEST(Wranglers, ReplyAsTheTreeShowsIt)
{
    // The entries differ in what they carry: u2 has an empty name that must be left out of the
    // joined names, u10 has no superuser flag and g has no fields at all.
    JsonReader reader;
    reader.parse(R"({"users":{"u2":{"names":["","Ann","B"],"superuser":true},"u10":{"names":["Cy"]}},)"
                 R"("groups":{"g":{}}})");
    WranglersModel model;
    QAbstractItemModelTester tester(&model);
    model.setWranglers(readWranglerMap(*reader.root(), "users"), readWranglerMap(*reader.root(), "groups"));
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.index(0, 0).data().toString(), QStringLiteral("Users"));
    EXPECT_EQ(model.index(1, 0).data().toString(), QStringLiteral("Groups"));
    // "u10" comes before "u2" because the ids are compared as text, where "1" sorts before "2".
    EXPECT_EQ(categoryRows(model, 0), QStringList({"|u10||Cy", QStringLiteral("|u2|\u2713|Ann, B")}))
        << "rows in byte order of the ids";
    EXPECT_EQ(categoryRows(model, 1), QStringList({"|g||"}));
    EXPECT_EQ(model.headerData(3, Qt::Horizontal).toString(), QStringLiteral("Name(s)"));

    LogCapture log;
    JsonReader malformed;
    // Here "users" is a number and "groups" is absent. Both read as empty maps, and setting them
    // also removes the rows of the first reply.
    malformed.parse(R"({"users":5})");
    model.setWranglers(readWranglerMap(*malformed.root(), "users"), readWranglerMap(*malformed.root(), "groups"));
    EXPECT_TRUE(categoryRows(model, 0).isEmpty());
    EXPECT_TRUE(categoryRows(model, 1).isEmpty());
    EXPECT_TRUE(log.hasLineStartingWith("Cannot store non-mapping value into a mapping type."))
        << (log.lines().empty() ? std::string() : log.lines()[0]);
}

namespace {

// Each test calls open() first, since the helpers reach through mDialog. It is not done in SetUp
// because a test may pass its own server arguments.
class WranglersEditor : public ::testing::Test {
protected:
    void open(std::vector<std::string> arguments = {})
    {
        mFixture = std::make_unique<ConfigDialogServer>(std::move(arguments));
        ASSERT_TRUE(mFixture->started()) << mFixture->error();
        const Location location = mFixture->location();
        // No owner is kept here, only a QPointer, which turns null when the request is destroyed.
        // TearDown relies on that.
        mRequest = new ServerConfigRequest(location.address().toStdString(), location.mApiControlPort,
                                           location.credentials(), "");
        mRequest->start();
        mDialog = std::make_unique<EditWranglersDialog>(&mParent, mRequest);
        mDialog->show();
        // The callback reads the answer member when a question comes up, so a test can change it
        // between two questions.
        mQuestions.setAsk([this](MessageDialog& question) {
            asked << question.ui->message->text();
            return answer;
        });
    }
    // The dialog goes first because it was given the request. Then the request is stopped, and the
    // wait keeps events running until it is gone, while the server still exists. The request is
    // null if the server never started.
    void TearDown() override
    {
        mDialog.reset();
        if (mRequest) {
            mRequest->stop();
            EXPECT_TRUE(QTest::qWaitFor([&] { return mRequest.isNull(); }, kWaitMs));
        }
    }

    // Gives null when no child has both this name and this widget type.
    template <typename Widget>
    Widget* child(const char* name)
    {
        return mDialog->findChild<Widget*>(QString::fromLatin1(name));
    }
    QString page() { return child<QStackedWidget>("stackedWidget")->currentWidget()->objectName(); }
    // The condition is tested before any waiting, so this returns at once when the list page is
    // already current.
    bool waitForList()
    {
        return QTest::qWaitFor([&] { return page() == QLatin1String("wranglerPage"); }, kWaitMs);
    }
    // Queues a change and waits for the list to come back.
    bool addAndReload(int type, const QString& name)
    {
        child<QComboBox>("typeComboBox")->setCurrentIndex(type);
        child<QLineEdit>("nameInput")->setText(name);
        // The count is taken before the click. Two more commands mean the change and the list
        // request after it; the page test is needed as well, since a command arriving does not
        // mean its reply is shown.
        const size_t before = mFixture->configCommandNames().size();
        QTest::mouseClick(child<QPushButton>("addButton"), Qt::LeftButton);
        return QTest::qWaitFor([&] {
            return mFixture->configCommandNames().size() >= before + 2 && page() == QLatin1String("wranglerPage");
        }, kWaitMs);
    }
    // The cast holds only while the view shows the QStandardItemModel directly, with no proxy
    // model in between.
    const QStandardItemModel& model() { return *static_cast<QStandardItemModel*>(view()->model()); }
    QTreeView* view() { return child<QTreeView>("wranglerView"); }
    // Old selections are cleared once, then each row is added in full width, so rows under
    // different categories can be selected together.
    void select(const QList<QModelIndex>& rows)
    {
        view()->selectionModel()->clearSelection();
        for (const QModelIndex& row : rows)
            view()->selectionModel()->select(row, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    std::unique_ptr<ConfigDialogServer> mFixture;
    QPointer<ServerConfigRequest> mRequest;
    QWidget mParent;
    std::unique_ptr<EditWranglersDialog> mDialog;
    ScriptedQuestions mQuestions;
    QStringList asked;
    // Given back as the reply to each question: in the delete test 0 declines and 1 goes ahead.
    int answer = 0;
};

} // namespace

TEST_F(WranglersEditor, AddReloadAndDelete)
{
    open();
    ASSERT_TRUE(waitForList());
    EXPECT_TRUE(categoryRows(model(), 0).isEmpty());
    EXPECT_EQ(child<QLineEdit>("nameInput")->placeholderText(), QStringLiteral("Enter user name"));

    // Empty input does nothing; names go out with their blanks simplified.
    child<QLineEdit>("nameInput")->clear();
    // Nothing is checked right here. The exact list of added names further down would show it if
    // this click had sent a command.
    QTest::mouseClick(child<QPushButton>("addButton"), Qt::LeftButton);
    // Type 1 adds a group and type 0 a user, the same numbers as the category rows.
    ASSERT_TRUE(addAndReload(1, QStringLiteral("  night   shift ")));
    EXPECT_EQ(child<QLineEdit>("nameInput")->placeholderText(), QStringLiteral("Enter group name"));
    EXPECT_EQ(child<QLineEdit>("nameInput")->text(), QStringLiteral("  night   shift ")) << "the input keeps its text";
    ASSERT_TRUE(addAndReload(0, QStringLiteral("ann")));
    ASSERT_TRUE(addAndReload(0, QStringLiteral("admin")));
    std::vector<std::string> added;
    // The server records other commands too, such as the list requests, so only the adds are
    // picked out, in order of arrival.
    for (const auto& command : mFixture->configCommands()) {
        std::string name;
        if (command.name == "addWranglerAsync" && command.parameters->get("name", name))
            added.push_back(name);
    }
    EXPECT_EQ(added, (std::vector<std::string>{"night shift", "ann", "admin"}));
    ASSERT_EQ(categoryRows(model(), 0).size(), 2);
    // Matches from the superuser mark onward, which leaves the id of the admin user open.
    EXPECT_TRUE(categoryRows(model(), 0).join(QLatin1Char(' ')).contains(QStringLiteral("\u2713|admin")));
    EXPECT_EQ(categoryRows(model(), 1), QStringList({"|night shift||night shift"}));

    // A reload keeps what the user expanded.
    view()->expand(model().index(1, 0));
    // One category is expanded and the other is not, so both states have to survive. The indexes
    // are fetched anew afterwards because a refill of the model can invalidate old ones.
    mDialog->loadWranglers();
    ASSERT_TRUE(waitForList());
    EXPECT_TRUE(view()->isExpanded(model().index(1, 0)));
    EXPECT_FALSE(view()->isExpanded(model().index(0, 0)));

    // Only category rows: the Delete key stays off and the menu offers only Refresh.
    select({model().index(0, 0)});
    std::unique_ptr<QMenu> menu(mDialog->createContextMenu());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Refresh"));

    // A plain index, used again for the second deletion. That works because declining the first
    // question leaves the model unchanged.
    const QModelIndex users = model().index(0, 0);
    select({model().index(0, 0, users)});
    answer = 0;
    mDialog->deleteSelected();
    ASSERT_EQ(asked.size(), 1);
    // The wording differs for a single item; the second question below has the plural.
    EXPECT_EQ(asked[0], QStringLiteral("<p>1 item will be deleted.</p><p>Continue?</p>"));
    menu.reset(mDialog->createContextMenu());
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Delete"));

    answer = 1;
    const size_t before = mFixture->configCommandNames().size();
    // The group is selected before the users, so the order of deletion checked below can't simply
    // be the order of selection.
    select({model().index(0, 0, model().index(1, 0)), model().index(0, 0, users), model().index(1, 0, users)});
    mDialog->deleteSelected();
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[1], QStringLiteral("<p>3 items will be deleted.</p><p>Continue?</p>"));
    // Three deletions and the list request that follows them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return mFixture->configCommandNames().size() >= before + 4; }, kWaitMs));
    std::vector<std::pair<std::string, bool>> deleted;
    for (const auto& command : mFixture->configCommands()) {
        std::string id;
        bool group = false;
        // Stays false when the command has no such parameter, so a missing flag counts as a user.
        command.parameters->get("isGroup", group);
        if (command.name == "deleteWrangler" && command.parameters->get("id", id))
            deleted.emplace_back(id, group);
    }
    ASSERT_EQ(deleted.size(), 3u);
    // Only the kind is compared for the first two, which leaves the order among the users open.
    EXPECT_FALSE(deleted[0].second);
    EXPECT_FALSE(deleted[1].second);
    EXPECT_EQ(deleted[2], std::make_pair(std::string("night shift"), true)) << "users first, then groups";
    ASSERT_TRUE(waitForList());
}

TEST_F(WranglersEditor, FailuresShowInRed)
{
    open();
    ASSERT_TRUE(waitForList());
    child<QLineEdit>("nameInput")->setText(QStringLiteral("<nobody>"));
    QTest::mouseClick(child<QPushButton>("addButton"), Qt::LeftButton);
    auto* prompt = child<QLabel>("promptDisplay");
    // The click returns before the server has replied, so wait until the label has text.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !prompt->text().isEmpty(); }, kWaitMs));
    EXPECT_TRUE(prompt->text().startsWith(QStringLiteral("<p style=\"white-space:pre-wrap;color:red\">")));
    // The label holds markup, so the name must be escaped. Unescaped, "<nobody>" would be taken
    // for a tag and not be shown.
    EXPECT_TRUE(prompt->text().contains(QStringLiteral("&lt;nobody&gt;"))) << prompt->text().toStdString();
}

TEST_F(WranglersEditor, OldServerSaysWranglersAreNotSupported)
{
    // The server is started with a lower API version, so the list request itself fails.
    open({"--api-version", "31"});
    auto* label = child<QLabel>("workingLabel");
    // Waits for the red text because the label may show something else while the request is under
    // way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return label->text().contains(QStringLiteral("color:red")); }, kWaitMs));
    EXPECT_TRUE(label->text().contains(QStringLiteral("Wranglers not supported by this server.")));
    // The dialog stays on the working page, so waitForList() would run into its time limit here.
    EXPECT_EQ(page(), QStringLiteral("workingPage"));
}
