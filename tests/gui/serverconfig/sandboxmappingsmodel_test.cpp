/*
 * Tests the two-level mappings model: user rows at the top, that user's roots as child rows below.
 * Each test loads a list of mappings through Fixture, changes the model through its public calls,
 * and then compares three things: the rows as shown, the stored mappings, and the update or delete
 * signals in the order they came. Users and roots are kept in name order, so the row numbers in
 * the tests follow from sorting and not from the order in which the mappings are written. An item
 * model tester stays attached to the model and aborts the run if its structure or signals break
 * the Qt rules.
 */
#include "core/serverconfig/sandboxmappingsmodel.h"

#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

using zx::velmorant::SandboxMapping;

namespace {

SandboxMapping::Path localPath(const std::string& path)
{
    return SandboxMapping::Path(path);
}

SandboxMapping::Path bucketPath(const std::string& bucket, const std::string& path)
{
    SandboxMapping::Path root;
    root.kind = SandboxMapping::S3;
    root.s3.bucketName = bucket;
    root.path = path;
    return root;
}

// The kind stays as the string constructor leaves it; share and user are extra fields on an
// ordinary path. An empty user is allowed and drops the "user@" prefix from the shown text.
SandboxMapping::Path sharePath(const std::string& share, const std::string& user, const std::string& path)
{
    SandboxMapping::Path root(path);
    root.shareName = share;
    root.userName = user;
    return root;
}

// The map key and the root name are the same string, so a duplicate name cannot occur within one
// mapping.
SandboxMapping mappingOf(const std::string& user, std::map<std::string, SandboxMapping::Path> roots)
{
    SandboxMapping mapping;
    mapping.userName = user;
    for (auto& [name, path] : roots)
        mapping.roots.emplace(name, path);
    return mapping;
}

// A model under the tester, filled as the configuration dialog fills it.
struct Fixture {
    explicit Fixture(const std::vector<SandboxMapping>& users)
    {
        SandboxMappingsModel::Mappings mappings;
        // Keyed by user name, so emplace would drop a second mapping of the same user; the tests
        // pass distinct users.
        for (const SandboxMapping& mapping : users)
            mappings.emplace(mapping.userName, mapping);
        model.setMappings(mappings);
        // Connected after setMappings, so the recorded list starts with the test's own edits. Both
        // signals append to one list, which lets a test check their relative order and not just
        // their number.
        QObject::connect(&model, &SandboxMappingsModel::updateUserMapping, &model,
                         [this](SandboxMapping& mapping) { emitted.push_back("update " + mapping.userName); });
        QObject::connect(&model, &SandboxMappingsModel::deleteUserMapping, &model,
                         [this](const QString& user) { emitted.push_back("delete " + user.toStdString()); });
    }

    // Look the index up again after every change to the users: "bob" is row 0 until "amy" is added
    // and row 1 afterwards.
    QModelIndex user(int row) const { return model.index(row, 0); }
    QString text(int row, int column, const QModelIndex& parent, int role = Qt::DisplayRole) const
    {
        return model.index(row, column, parent).data(role).toString();
    }
    // Each user's root names as the rows show them.
    std::vector<std::string> rows() const
    {
        // Gives entries such as "ann:a", built from the edit role, since the display role replaces
        // empty names with "All users" and "/".
        std::vector<std::string> list;
        for (int u = 0; u < model.rowCount(); ++u) {
            for (int r = 0; r < model.rowCount(user(u)); ++r)
                list.push_back(text(u, 0, {}, Qt::EditRole).toStdString() + ":"
                               + text(r, 1, user(u), Qt::EditRole).toStdString());
        }
        return list;
    }

    SandboxMappingsModel model;
    // Declared after the model so that it is built second and destroyed first. It already watches
    // when the constructor body calls setMappings, so the initial fill is checked too.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
    std::vector<std::string> emitted;
};

TEST(SandboxMappingsModel, RowsShowUsersRootsAndPaths)
{
    Fixture f({mappingOf("", {{"", localPath("/srv/all")}}),
               mappingOf("ops", {{"bucket", bucketPath("media", "/in")},
                                 {"joined", bucketPath("media", "in")},
                                 {"share", sharePath("data", "ops", "/data/in")},
                                 {"plain", sharePath("data", "", "/data/in")}})});
    ASSERT_EQ(f.model.rowCount(), 2);
    EXPECT_EQ(f.text(0, 0, {}), QStringLiteral("All users"));
    EXPECT_EQ(f.text(0, 0, {}, Qt::EditRole), QString());
    // The kind role tells the two levels apart: 2 on a user row, 1 on a mapping row.
    EXPECT_EQ(f.user(0).data(SandboxMappingsModel::KindRole).toInt(), 2);
    // An empty root name is displayed as "/" while the edit role still returns the real, empty
    // name.
    EXPECT_EQ(f.text(0, 1, f.user(0)), QStringLiteral("/"));
    EXPECT_EQ(f.text(0, 1, f.user(0), Qt::EditRole), QString());
    EXPECT_EQ(f.model.index(0, 0, f.user(0)).data(SandboxMappingsModel::KindRole).toInt(), 1);

    // Roots in name order: bucket, joined, plain, share.
    const QModelIndex ops = f.user(1);
    EXPECT_EQ(f.text(0, 2, ops), QStringLiteral("s3://media/in"));
    // Bucket and path are joined without adding a slash, so "media" and "in" give "mediain"; the
    // slash in the row above comes from the path "/in" itself.
    EXPECT_EQ(f.text(1, 2, ops), QStringLiteral("s3://mediain"));
    EXPECT_EQ(f.text(2, 2, ops), QStringLiteral("/data/in"));
    EXPECT_EQ(f.text(3, 2, ops), QStringLiteral("ops@/data/in"));
    EXPECT_EQ(f.model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Path"));
    EXPECT_FALSE(f.model.headerData(3, Qt::Horizontal).isValid());

    // A kind that has no text form yields an empty string and not the bare path.
    SandboxMapping::Path other = localPath("/x");
    other.kind = 7;
    EXPECT_EQ(sandboxPathText(other), QString());
}

TEST(SandboxMappingsModel, SetDataOnlyChangesMappingRows)
{
    Fixture f({mappingOf("ann", {{"a", localPath("/a")}})});
    QSignalSpy changed(&f.model, &QAbstractItemModel::dataChanged);
    // Three refusals: a user row, a mapping row given the value it already has, and a role other
    // than the edit role. None of them may emit dataChanged, or listeners would see a change that
    // did not happen.
    EXPECT_FALSE(f.model.setData(f.user(0), QStringLiteral("bob")));
    EXPECT_FALSE(f.model.setData(f.model.index(0, 2, f.user(0)), QStringLiteral("/a")));
    EXPECT_FALSE(f.model.setData(f.model.index(0, 2, f.user(0)), QStringLiteral("/b"), Qt::ToolTipRole));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(f.model.setData(f.model.index(0, 2, f.user(0)), QStringLiteral("/b")));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(f.text(0, 2, f.user(0)), QStringLiteral("/b"));
}

TEST(SandboxMappingsModel, RowRequestsBeyondTheDataAreRefused)
{
    Fixture f({mappingOf("ann", {{"a", localPath("/a")}}), mappingOf("bob", {{"b", localPath("/b")}})});
    LogCapture capture;
    // Two users exist, so 0 + 3 runs past the end. The refusal is logged with its own text for the
    // top level.
    EXPECT_FALSE(f.model.insertRows(0, 3));
    ASSERT_FALSE(capture.lines().empty());
    EXPECT_NE(capture.lines().back().find("row + count goes beyond map size"), std::string::npos);
    // Under "ann" the limit is her single root: 1 + 1 and 0 + 2 are both 2 and are refused with
    // the child-count message.
    EXPECT_FALSE(f.model.insertRows(1, 1, f.user(0)));
    EXPECT_FALSE(f.model.removeRows(0, 2, f.user(0)));
    EXPECT_NE(capture.lines().back().find("row + count goes beyond child count"), std::string::npos);
    // A negative row and a count of zero are refused as well, and the rows must come out of all
    // these calls unchanged.
    EXPECT_FALSE(f.model.insertRows(-1, 1));
    EXPECT_FALSE(f.model.removeRows(0, 0));
    EXPECT_EQ(f.rows(), (std::vector<std::string>{"ann:a", "bob:b"}));
}

TEST(SandboxMappingsModel, RemovingMappingsAndUsers)
{
    Fixture f({mappingOf("ann", {{"a", localPath("/a")}, {"b", localPath("/b")}}),
               mappingOf("bob", {{"c", localPath("/c")}})});
    // "ann" still has root b afterwards, so the change is reported as an update of the user.
    f.model.removeMapping(QStringLiteral("ann"), QStringLiteral("a"), 0, f.user(0));
    EXPECT_EQ(f.emitted, (std::vector<std::string>{"update ann"}));
    EXPECT_EQ(f.model.mappings().at("ann").roots.size(), 1u);
    // This takes bob's last root. A user without roots is not kept, so the signal is a delete and
    // the user row goes too.
    f.model.removeMapping(QStringLiteral("bob"), QStringLiteral("c"), 0, f.user(1));
    EXPECT_EQ(f.emitted, (std::vector<std::string>{"update ann", "delete bob"}));
    EXPECT_EQ(f.model.mappings().count("bob"), 0u);
    EXPECT_EQ(f.rows(), (std::vector<std::string>{"ann:b"}));
    // Asking for a mapping that is gone is allowed and returns a path whose text is empty.
    EXPECT_EQ(f.model.mappingPath(QStringLiteral("bob"), QStringLiteral("c")).path, "");
    EXPECT_EQ(f.model.mappingPath(QStringLiteral("ann"), QStringLiteral("b")).path, "/b");
}

TEST(SandboxMappingsModel, EditsAddRenameAndMove)
{
    Fixture f({mappingOf("bob", {{"b", localPath("/b")}})});
    // A new root of a known user, then a new user sorting first.
    EXPECT_TRUE(f.model.updateMapping(QStringLiteral("bob"), QStringLiteral("c"), localPath("/c"), -1, {}));
    // Row -1 with an invalid parent means "new", with nothing to replace. "amy" sorts before
    // "bob", so bob moves from row 0 to row 1.
    EXPECT_TRUE(f.model.updateMapping(QStringLiteral("amy"), QStringLiteral("x"), localPath("/x"), -1, {}));
    EXPECT_EQ(f.rows(), (std::vector<std::string>{"amy:x", "bob:b", "bob:c"}));
    f.emitted.clear();

    // Renaming bob's c to a (sorting before b) leaves one root a.
    EXPECT_TRUE(f.model.updateMapping(QStringLiteral("bob"), QStringLiteral("a"), localPath("/c"), 1, f.user(1)));
    EXPECT_EQ(f.rows(), (std::vector<std::string>{"amy:x", "bob:a", "bob:b"}));
    EXPECT_EQ(f.model.mappings().at("bob").roots.count("c"), 0u);
    EXPECT_EQ(f.emitted.back(), "update bob");

    // Moving amy's only root to a new user that sorts first removes amy; the new user comes last.
    f.emitted.clear();
    // "aa" sorts before "amy", so the insertion and the removal both happen at the top of the
    // list. The old user's delete is reported before the new user's update.
    EXPECT_TRUE(f.model.updateMapping(QStringLiteral("aa"), QStringLiteral("x"), localPath("/x2"), 0, f.user(0)));
    EXPECT_EQ(f.rows(), (std::vector<std::string>{"aa:x", "bob:a", "bob:b"}));
    EXPECT_EQ(f.emitted, (std::vector<std::string>{"delete amy", "update aa"}));

    // Editing a root's path in place.
    f.emitted.clear();
    // Same user and same name at the given row, so the path is replaced, the rows stay put and a
    // single update is reported.
    EXPECT_TRUE(f.model.updateMapping(QStringLiteral("bob"), QStringLiteral("b"), bucketPath("k", "/p"), 1, f.user(1)));
    EXPECT_EQ(f.text(1, 2, f.user(1)), QStringLiteral("s3://k/p"));
    EXPECT_EQ(f.emitted, (std::vector<std::string>{"update bob"}));
}

TEST(SandboxMappingsModel, RenameOrMoveNeverReplacesAnExistingRoot)
{
    // The three paths differ, so an overwritten root would show up in the path even if the row
    // names still looked right.
    Fixture f({mappingOf("ann", {{"a", localPath("/keep")}, {"b", localPath("/b")}}),
               mappingOf("bob", {{"a", localPath("/bob-a")}})});
    LogCapture capture;
    // ann's b renamed to a, and bob's a moved to ann: both would overwrite ann's a.
    EXPECT_FALSE(f.model.updateMapping(QStringLiteral("ann"), QStringLiteral("a"), localPath("/b"), 1, f.user(0)));
    // The source is bob's row 0 and the target user is ann. A refused move must leave bob's root
    // in place too, which the row list below confirms.
    EXPECT_FALSE(f.model.updateMapping(QStringLiteral("ann"), QStringLiteral("a"), localPath("/bob-a"), 0, f.user(1)));
    EXPECT_TRUE(f.emitted.empty());
    EXPECT_EQ(f.rows(), (std::vector<std::string>{"ann:a", "ann:b", "bob:a"}));
    EXPECT_EQ(f.model.mappings().at("ann").roots.at("a").path, "/keep");
    EXPECT_EQ(f.text(0, 2, f.user(0)), QStringLiteral("/keep"));
    EXPECT_FALSE(capture.lines().empty()) << "the refusal is logged";
}

} // namespace
