/*
 * Checks how BrowserDropHandler picks a target and carries out a drop on a FileBrowserModel, and
 * also covers the drag pixmap and the hover expander. A drop takes two steps: updateTarget() fixes
 * the folder, then drop() acts on it. Rows of the same view go through the overwrite question and
 * the move callback, both replaced by recording lambdas here; rows of another panel and local
 * files leave as FilesData through pathsDropped. The move callback leaves the model untouched, so
 * one drag can be dropped several times in a test.
 */
#include "core/browser/dragdrop/browserdragpayload.h"
#include "core/browser/dragdrop/browserdragpixmap.h"
#include "core/browser/tree/browserhoverexpander.h"
#include "core/browser/tree/filebrowsermodel.h"
#include "ui/browser/dragdrop/browserdrophandler.h"

#include "support/waitfor.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include <QApplication>
#include <QFontMetrics>
#include <QUrl>
#include <QMimeData>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QTemporaryDir>

#include <fstream>
#include <memory>

using zx::velmorant::FileEntry;
using zx::velmorant::RemotePath;
using Origin = BrowserDropHandler::Origin;
namespace fs = boost::filesystem;

namespace {

// Builds a listing entry from its full path; the other values are fixed, as the tests do not
// compare them.
FileEntry entry(const std::string& path, uint16_t type)
{
    FileEntry e;
    e.path = RemotePath(path);
    e.type = type;
    e.access = 7;
    e.size = 3;
    e.mtime = 1700000000;
    e.mtimeus = 1;
    return e;
}

// A connected browser showing "/" with a folder /dst (listed: A.txt and sub/ with deep.txt), a
// folder /other (never listed) and the files /a.txt and /b.txt.
class BrowserDropTest : public ::testing::Test {
protected:
    // Parents go in before their children, because row("dst") has to find its row first.
    void SetUp() override
    {
        model.insertEntries(QModelIndex(), {entry("/dst", FileEntry::Folder), entry("/other", FileEntry::Folder),
                                            entry("/a.txt", FileEntry::File), entry("/b.txt", FileEntry::File)});
        model.insertEntries(row("dst"), {entry("/dst/A.txt", FileEntry::File), entry("/dst/sub", FileEntry::Folder)});
        // Inserted entries of a listed subfolder start at row 1, not 0: A.txt is row 1 and sub row
        // 2. At the top level they start at row 0.
        model.insertEntries(model.index(2, 0, row("dst")), {entry("/dst/sub/deep.txt", FileEntry::File)});
        model.setConnectionState(FileBrowserModel::Connected);
        handler.setAskOverwrite([this](const QString& name) {
            asked << name;
            // Runs before the answer is given, so a test can change the model while the question
            // is open.
            if (onAsk)
                onAsk();
            // Answers are used up in order; once the list is empty, every question gets Yes.
            return answers.isEmpty() ? int(BrowserDropHandler::Yes) : answers.takeFirst();
        });
        handler.setMoveEntry([this](const QPersistentModelIndex& entry, const QPersistentModelIndex& target) {
            // Recorded before the result is decided, so moves also holds the attempts that fail.
            moves << entry.data().toString() + " -> " + model.data(target, FileBrowserModel::FilePathRole).toString();
            return !failing.contains(entry.data().toString());
        });
    }

    // Finds the first row with this display name directly under the parent. An unknown name gives
    // an invalid index, which updateTarget() takes as the current folder, so a misspelled name
    // would quietly test something else.
    QModelIndex row(const QString& name, const QModelIndex& parent = QModelIndex()) const
    {
        for (int r = 0; r < model.rowCount(parent); ++r) {
            if (model.index(r, 0, parent).data().toString() == name)
                return model.index(r, 0, parent);
        }
        return {};
    }

    // Looks the names up at the top level only.
    void dragOwnRows(const QStringList& names)
    {
        QModelIndexList rows;
        for (const QString& name : names)
            rows << row(name);
        handler.setDraggedRows(rows);
    }

    // The spy must hold at least one signal, so callers assert its count first.
    QString lastText(QSignalSpy& spy) const { return spy.last().at(0).value<StatusMessage>().text; }

    // Declared before the handler, which keeps a pointer to it: members are built in this order
    // and destroyed in reverse.
    FileBrowserModel model;
    BrowserDropHandler handler{&model};
    QStringList asked;
    QList<int> answers;
    QStringList moves;
    QStringList failing;
    std::function<void()> onAsk;
};

// Dragged a.txt collides with the listed A.txt, so names are compared without regard to case, and
// the question shows the dragged spelling. b.txt has no counterpart and moves unasked. A file
// answered No counts neither as moved nor as failed.
TEST_F(BrowserDropTest, OverwriteAnsweredNoMovesOnlyTheOtherFile)
{
    QSignalSpy messages(&handler, &BrowserDropHandler::statusMessage);
    QSignalSpy moved(&handler, &BrowserDropHandler::entriesMoved);
    dragOwnRows({"a.txt", "b.txt"});
    ASSERT_TRUE(handler.updateTarget(row("dst"), Origin::ThisView));
    answers = {BrowserDropHandler::No};
    ASSERT_TRUE(handler.drop(nullptr, Qt::NoModifier, Origin::ThisView));
    EXPECT_EQ(asked, QStringList{"a.txt"});
    EXPECT_EQ(moves, QStringList{"b.txt -> /dst"});
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(lastText(messages), QString("File move: 1 item moved."));
    EXPECT_EQ(moved.count(), 1);
}

TEST_F(BrowserDropTest, YesToAllAsksOnceCancelStopsAndFailuresAreCounted)
{
    // Gives b.txt a counterpart too, so that both dragged files would raise a question.
    model.insertEntries(row("dst"), {entry("/dst/b.txt", FileEntry::File)});
    dragOwnRows({"a.txt", "b.txt"});
    ASSERT_TRUE(handler.updateTarget(row("dst"), Origin::ThisView));
    answers = {BrowserDropHandler::YesToAll};
    handler.drop(nullptr, Qt::NoModifier, Origin::ThisView);
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(moves.size(), 2);

    asked.clear();
    moves.clear();
    // Cancel at the first question also drops the second file, which is neither asked about nor
    // moved.
    answers = {BrowserDropHandler::Cancel};
    handler.drop(nullptr, Qt::NoModifier, Origin::ThisView);
    EXPECT_EQ(asked.size(), 1);
    EXPECT_TRUE(moves.isEmpty());

    QSignalSpy warnings(&handler, &BrowserDropHandler::statusWarning);
    // Both overwrites are confirmed, but the callback refuses b.txt. One failure is enough to send
    // the summary as a warning, with both counts in it.
    failing = {"b.txt"};
    answers = {BrowserDropHandler::Yes, BrowserDropHandler::Yes};
    handler.drop(nullptr, Qt::NoModifier, Origin::ThisView);
    ASSERT_EQ(warnings.count(), 1);
    EXPECT_EQ(lastText(warnings), QString("File move: 1 item moved. 1 item failed to move."));
}

TEST_F(BrowserDropTest, RowsThatChangedDuringTheQuestionAreNotMoved)
{
    QSignalSpy warnings(&handler, &BrowserDropHandler::statusWarning);
    dragOwnRows({"a.txt", "b.txt"});
    ASSERT_TRUE(handler.updateTarget(row("dst"), Origin::ThisView));
    // A refresh lands while the question is open: the rows it held are gone.
    onAsk = [this] {
        model.clear();
        model.insertEntries(QModelIndex(), {entry("/zzz", FileEntry::Folder), entry("/a.txt", FileEntry::File)});
    };
    // No answers are queued, so the question gets Yes; it is the lost rows that stop the move. The
    // new a.txt has the same name but is another row and is not moved in place of the old one, and
    // b.txt counts as failed as well.
    handler.drop(nullptr, Qt::NoModifier, Origin::ThisView);
    EXPECT_TRUE(moves.isEmpty());
    ASSERT_EQ(warnings.count(), 1);
    EXPECT_EQ(lastText(warnings), QString("File move: 0 item moved. 2 items failed to move."));
}

TEST_F(BrowserDropTest, WhereAMoveMayLand)
{
    // The folder and the file are judged together: one dragged row that may not go to a target
    // rules it out for the whole drag.
    dragOwnRows({"dst", "a.txt"});
    const QModelIndex sub = model.index(2, 0, row("dst"));
    EXPECT_FALSE(handler.updateTarget(row("dst"), Origin::ThisView));  // into itself
    EXPECT_FALSE(handler.updateTarget(sub, Origin::ThisView));         // into its own subfolder
    EXPECT_FALSE(handler.updateTarget(row("b.txt"), Origin::ThisView)); // onto a file
    EXPECT_TRUE(handler.updateTarget(row("other"), Origin::ThisView));
    EXPECT_EQ(handler.dropPath(), QString("/other"));
    EXPECT_EQ(handler.markedFolder(), QPersistentModelIndex(row("other")));

    // Over empty space the current folder is the target: top-level rows stay where they are.
    EXPECT_TRUE(handler.updateTarget(QModelIndex(), Origin::ThisView));
    QSignalSpy messages(&handler, &BrowserDropHandler::statusMessage);
    handler.drop(nullptr, Qt::NoModifier, Origin::ThisView);
    EXPECT_TRUE(moves.isEmpty());
    EXPECT_EQ(messages.count(), 0);
    EXPECT_TRUE(asked.isEmpty()); // a folder never listed asks nothing either
}

// A file row stands for the folder that holds it. deep.txt leads to /dst/sub, and a.txt at the top
// level to "/".
TEST_F(BrowserDropTest, OtherPanelRowsOnAFileRowGoToThatRowsFolder)
{
    QSignalSpy dropped(&handler, &BrowserDropHandler::pathsDropped);
    const QList<QStringList> rows = {{"/far/x.bin", "x.bin", "4", "0", "9", "1", "1", "7"}};
    std::unique_ptr<QMimeData> mime(BrowserDragPayload::toMimeData(rows));
    ASSERT_TRUE(handler.acceptsEnter(mime.get(), Qt::CopyAction, Origin::OtherOwnView));

    const QModelIndex deep = model.index(1, 0, model.index(2, 0, row("dst")));
    ASSERT_EQ(deep.data().toString(), QString("deep.txt"));
    ASSERT_TRUE(handler.updateTarget(deep, Origin::OtherOwnView));
    // The file under the pointer is marked, although the drop goes to its folder.
    EXPECT_EQ(handler.markedFile(), QPersistentModelIndex(deep));
    handler.drop(mime.get(), Qt::ShiftModifier, Origin::OtherOwnView);
    ASSERT_EQ(dropped.count(), 1);
    auto items = dropped.at(0).at(0).value<QList<FilesData>>();
    EXPECT_EQ(items[0].logicalPath, fs::path("/dst/sub/x.bin"));
    EXPECT_EQ(dropped.at(0).at(1).value<Qt::KeyboardModifiers>(), Qt::ShiftModifier);

    ASSERT_TRUE(handler.updateTarget(row("a.txt"), Origin::OtherOwnView));
    handler.drop(mime.get(), Qt::NoModifier, Origin::OtherOwnView);
    // The second signal has index 1, since the spy still holds the first drop.
    items = dropped.at(1).at(0).value<QList<FilesData>>();
    EXPECT_EQ(items[0].logicalPath, fs::path("/x.bin"));
}

TEST_F(BrowserDropTest, AnotherProgramsTextIsIgnoredSilently)
{
    QSignalSpy dropped(&handler, &BrowserDropHandler::pathsDropped);
    QSignalSpy messages(&handler, &BrowserDropHandler::statusMessage);
    const QList<QStringList> rows = {{"/etc/passwd", "passwd", "4", "0", "9", "1", "1", "7"}};
    std::unique_ptr<QMimeData> payload(BrowserDragPayload::toMimeData(rows));
    QMimeData text;
    // The same encoded rows, but offered as plain text; matching content alone does not make it a
    // payload.
    text.setText(BrowserDragPayload::encode(rows));
    EXPECT_FALSE(handler.acceptsEnter(payload.get(), Qt::CopyAction, Origin::OtherProgram));
    EXPECT_FALSE(handler.acceptsEnter(&text, Qt::CopyAction, Origin::OtherOwnView));

    ASSERT_TRUE(handler.updateTarget(QModelIndex(), Origin::OtherProgram));
    // The drop reports true although nothing is sent or shown, unlike the disconnected case, where
    // it returns false.
    EXPECT_TRUE(handler.drop(payload.get(), Qt::NoModifier, Origin::OtherProgram));
    EXPECT_TRUE(handler.drop(&text, Qt::NoModifier, Origin::OtherOwnView));
    EXPECT_EQ(dropped.count(), 0);
    EXPECT_EQ(messages.count(), 0);
}

// SetUp() has already connected the model, so the state is changed back here. Entering, targeting
// and dropping are each refused on their own, without relying on the step before.
TEST_F(BrowserDropTest, NothingIsTakenWhileDisconnected)
{
    model.setConnectionState(FileBrowserModel::Disconnected);
    std::unique_ptr<QMimeData> mime(BrowserDragPayload::toMimeData({{"/p", "p", "4", "0", "1", "1", "1", "7"}}));
    EXPECT_FALSE(handler.acceptsEnter(mime.get(), Qt::CopyAction, Origin::OtherOwnView));
    EXPECT_FALSE(handler.updateTarget(row("dst"), Origin::OtherOwnView));
    EXPECT_FALSE(handler.drop(mime.get(), Qt::NoModifier, Origin::OtherOwnView));
}

TEST_F(BrowserDropTest, LocalFilesUploadOrReportTheFileError)
{
    QTemporaryDir dir;
    const fs::path root(dir.path().toStdString());
    std::ofstream(root / "up.bin") << "x";
    // Makes "broken" a link to "gone", which does not exist, so that looking at the dropped file
    // fails.
    fs::create_symlink(root / "gone", root / "broken");
    QSignalSpy dropped(&handler, &BrowserDropHandler::pathsDropped);
    QSignalSpy messages(&handler, &BrowserDropHandler::statusMessage);
    QMimeData urls;
    urls.setUrls({QUrl::fromLocalFile(QString::fromStdString((root / "up.bin").string()))});
    // URL drops are off until setAcceptsUrlDrops(true), so the same data is refused here and
    // accepted below.
    EXPECT_FALSE(handler.acceptsEnter(&urls, Qt::CopyAction, Origin::OtherProgram));
    handler.setAcceptsUrlDrops(true);
    EXPECT_TRUE(handler.acceptsEnter(&urls, Qt::CopyAction, Origin::OtherProgram));

    ASSERT_TRUE(handler.updateTarget(row("other"), Origin::OtherProgram));
    handler.drop(&urls, Qt::ControlModifier, Origin::OtherProgram);
    ASSERT_EQ(dropped.count(), 1);
    EXPECT_EQ(dropped.at(0).at(0).value<QList<FilesData>>()[0].logicalPath, fs::path("/other/up.bin"));
    // Control was held during the drop, but an upload is announced without modifiers, whereas rows
    // from another panel keep theirs.
    EXPECT_EQ(dropped.at(0).at(1).value<Qt::KeyboardModifiers>(), Qt::NoModifier);

    urls.setUrls({QUrl::fromLocalFile(QString::fromStdString((root / "broken").string()))});
    // Reuses the target set above. The count of dropped signals stays at one, and the error
    // arrives as a status message.
    handler.drop(&urls, Qt::NoModifier, Origin::OtherProgram);
    EXPECT_EQ(dropped.count(), 1);
    ASSERT_EQ(messages.count(), 1);
    EXPECT_TRUE(lastText(messages).startsWith("Error processing dropped paths: "));
}

TEST(BrowserDragPixmap, TwentyNamesAndTheRest)
{
    FileBrowserModel model;
    std::vector<FileEntry> entries;
    // Rows 0 to 24 become f100 to f124, followed by the folder at row 25 and the link at row 26.
    for (int i = 0; i < 25; ++i)
        entries.push_back(entry("/f" + std::to_string(100 + i), FileEntry::File));
    entries.push_back(entry("/d", FileEntry::Folder));
    entries.push_back(entry("/l", FileEntry::SymbolicLink));
    model.insertEntries(QModelIndex(), entries);

    QModelIndexList all;
    for (int r = 0; r < 25; ++r)
        all << model.index(r, 0);
    const QStringList lines = dragPixmapLines(all);
    // Twenty names and one closing line: 25 rows less the 20 shown leaves "(5 more...)".
    ASSERT_EQ(lines.size(), 21);
    EXPECT_EQ(lines[0], QString("f100"));
    EXPECT_EQ(lines[19], QString("f119"));
    EXPECT_EQ(lines[20], QString("(5 more...)"));

    // The folder gets a trailing slash, and the symbolic link is left out of the list.
    EXPECT_EQ(dragPixmapLines({model.index(25, 0), model.index(26, 0), model.index(0, 0)}),
              (QStringList{"d/", "f100"}));

    const QPixmap pixmap = paintDragPixmap(lines, QApplication::font(), Qt::white, 2.0);
    const QRect text = QFontMetrics(QApplication::font()).boundingRect(QRect(), Qt::AlignLeft, lines.join('\n'));
    // The size is in device pixels: the padding of 40 by 24 is added first, then all is scaled by
    // 2. A text of 100 by 50 would give 280 by 148.
    EXPECT_EQ(pixmap.size(), QSize(text.width() + 40, text.height() + 24) * 2);
}

} // namespace

namespace {

// Follows a single expander through successive hovers: small movements keep the wait running, a
// larger one restarts it, and its end requests one expansion.
TEST(BrowserHoverExpander, RestingOnACollapsedFolderOpensItMovingOnRestarts)
{
    QStandardItemModel model(2, 1);
    BrowserHoverExpander expander;
    QSignalSpy expand(&expander, &BrowserHoverExpander::expandRequested);
    const QModelIndex folder = model.index(0, 0);

    expander.hoverFolder(folder, false, {10, 10}); // already open: nothing to wait for
    EXPECT_FALSE(expander.isWaiting());

    expander.hoverFolder(folder, true, {10, 10});
    ASSERT_TRUE(expander.isWaiting());
    // The distance is the sum of both axes, taken from where the rest began: (12, 11) is 2 + 1 = 3
    // away from (10, 10). The next point is 2 + 2 = 4 away, though just 1 from this one.
    expander.hoverFolder(folder, true, {12, 11}); // 3 px: the same rest
    EXPECT_EQ(expander.hoverPosition(), QPoint(10, 10));
    expander.hoverFolder(folder, true, {12, 12}); // 4 px: the wait starts again from here
    EXPECT_EQ(expander.hoverPosition(), QPoint(12, 12));
    EXPECT_TRUE(expander.isWaiting());

    ASSERT_TRUE(waitFor([&] { return (expand.count()) == (1); }, 10000));
    EXPECT_EQ(expand.at(0).at(0).value<QPersistentModelIndex>(), QPersistentModelIndex(folder));
    // The row is forgotten once the request is out.
    EXPECT_FALSE(expander.hoveredRow().isValid());

    // A row that went away while the drag rested is not opened.
    expander.hoverFolder(model.index(1, 0), true, {0, 0});
    // Removing the row invalidates the persistent index held for it, so the wait ends without a
    // request and the count stays at one.
    model.removeRow(1);
    ASSERT_TRUE(waitFor([&] { return !expander.isWaiting(); }, 10000));
    EXPECT_EQ(expand.count(), 1);
}

} // namespace
