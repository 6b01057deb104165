/*
 * Checks the models and text helpers behind the transfer details panes without a monitor or a
 * server. The tests fill a model with made-up records, read its cells back by index and role as a
 * view would, and compare them with exact texts. Model testers in fatal mode stop the run when a
 * model breaks Qt's model rules, and signal spies tell a reset from an insertion or a changed
 * cell. The last test goes through a real view and the clipboard, so it needs a running
 * QApplication.
 */
#include "core/monitor/recvtransfer.h"
#include "core/transfers/bottleneckname.h"
#include "core/transfers/eventdetailstext.h"
#include "core/transfers/eventlogmodel.h"
#include "core/transfers/fileslistfilter.h"
#include "core/transfers/fileslistmodel.h"
#include "core/transfers/recvfilelist.h"
#include "core/transfers/recvtransferstatsmodel.h"
#include "core/transfers/selectiontext.h"
#include "core/transfers/transferstatsmodel.h"
#include "core/transfers/userdatamodel.h"
#include "ui/transfers/userdataview.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QStandardItemModel>
#include <QTest>
#include <QSignalSpy>

namespace {

monitor::ManifestItem file(uint64_t size, const QString& src, const QString& dest, uint32_t flags = 0)
{
    monitor::ManifestItem item;
    item.fileSize = size;
    item.srcPath = src;
    item.destPath = dest;
    item.transferFileFlags = flags;
    return item;
}

monitor::ManifestFilesRef files(std::vector<monitor::ManifestItem> items)
{
    return std::make_shared<std::vector<monitor::ManifestItem>>(std::move(items));
}

// Reads one column from top to bottom in the model's current row order, so on a sorted filter it
// shows the sorting. An invalid cell comes out as an empty string and can't be told from an empty
// text here.
QStringList column(const QAbstractItemModel& model, int column, int role = Qt::DisplayRole)
{
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out << model.index(row, column).data(role).toString();
    return out;
}

} // namespace

// Lower bits win when several are set: 0x18 holds 0x08 and 0x10 and reads "Skipped", and 0xC0
// holds 0x40 and 0x80 and reads "Write file error". The edit role gives the masked number, so
// 0x107 becomes 7, which has no text.
TEST(FilesList, ErrorTextsTakeTheFirstMatchingBit)
{
    const std::vector<std::pair<uint32_t, QString>> cases = {
        {0x18, "Skipped"},          {0x10, "Read file error"}, {0x20, "Source file size changed"},
        {0xC0, "Write file error"}, {0x80, "Destination file size changed"},
        {0x00, ""},                 {0x107, ""}, // only the low 8 bits count
    };
    std::vector<monitor::ManifestItem> items;
    for (const auto& [flags, text] : cases)
        items.push_back(file(1, "s", "d", flags));
    FilesListModel model;
    model.setFiles(files(items));
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(model.index(int(i), FilesListModel::ErrorColumn).data().toString(), cases[i].second)
            << "flags " << cases[i].first;
        EXPECT_EQ(model.index(int(i), FilesListModel::ErrorColumn).data(Qt::EditRole).toUInt(), cases[i].first & 0xFF);
    }
}

// UINT64_MAX stands for an unknown size. Its cell must be invalid in both roles, since a number
// there would be shown and sorted as a huge file.
TEST(FilesList, UnknownSizeIsAnEmptyCellAndSortsAsInvalid)
{
    FilesListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    FilesListFilter filter;
    filter.setSourceModel(&model);
    QAbstractItemModelTester filterTester(&filter, QAbstractItemModelTester::FailureReportingMode::Fatal);

    model.setFiles(files({file(2048, "a", "A"), file(UINT64_MAX, "b", "B"), file(10, "c", "C")}));
    EXPECT_EQ(model.index(0, 0).data().toString(), "2.00 K");
    EXPECT_FALSE(model.index(1, 0).data().isValid());
    EXPECT_FALSE(model.index(1, 0).data(Qt::EditRole).isValid());
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "Destination Path");

    // As text, "2.00 K" would be compared by its characters; as numbers, 10 comes before 2048, and
    // the unknown size goes last.
    filter.sort(0, Qt::AscendingOrder);
    EXPECT_EQ(column(filter, 1), QStringList({"c", "a", "b"})) << "sizes sort as numbers, the unknown one as invalid";
    filter.sort(2, Qt::DescendingOrder);
    EXPECT_EQ(column(filter, 1), QStringList({"c", "b", "a"}));

    model.setFiles({});
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(FilesList, FilterMatchesEitherPathIgnoringCase)
{
    FilesListModel model;
    FilesListFilter filter;
    filter.setSourceModel(&model);
    model.setFiles(files({file(1, "/src/report.txt", "/dst/x"), file(1, "", "/dst/Old/REPORT.md"),
                          file(1, "/src/other", "/dst/other")}));
    EXPECT_EQ(filter.rowCount(), 3) << "an empty text passes everything";
    filter.setFilterText("REPORT");
    EXPECT_EQ(column(filter, 2), QStringList({"/dst/x", "/dst/Old/REPORT.md"}));
    // This text spans a folder separator, so it matches only if the whole path is searched and not
    // just the file name.
    filter.setFilterText("old/rep");
    EXPECT_EQ(filter.rowCount(), 1);
    filter.setFilterText("nothing");
    EXPECT_EQ(filter.rowCount(), 0);

    // A list long enough to be matched on several threads.
    std::vector<monitor::ManifestItem> many;
    int expected = 0;
    // The expected count is worked out without the filter. The source matches when i starts with
    // 1, the destination when i % 7 is 1. For i = 8 only "/dst/F1" matches; for i = 15 both do,
    // and the || counts the row once.
    for (int i = 0; i < 60000; ++i) {
        many.push_back(file(1, QStringLiteral("/src/f%1").arg(i), QStringLiteral("/dst/F%1").arg(i % 7)));
        expected += QString::number(i).startsWith(u'1') || i % 7 == 1;
    }
    model.setFiles(files(std::move(many)));
    filter.setFilterText("f1");
    EXPECT_EQ(filter.rowCount(), expected);
    filter.setFilterText("");
    EXPECT_EQ(filter.rowCount(), 60000);
}

TEST(UserData, AnEqualMapLeavesTheModelAlone)
{
    UserDataModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.setUserData({{"name", "Reports"}, {"description", "Q3"}});
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(column(model, 0), QStringList({"description", "name"})) << "ordered by key";
    model.setUserData({{"description", "Q3"}, {"name", "Reports"}});
    EXPECT_EQ(resets.count(), 1) << "same entries: no reset, so selection and widths survive";
    model.setUserData({{"description", "Q4"}, {"name", "Reports"}});
    EXPECT_EQ(resets.count(), 2);

    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    // Keys can't be changed, values can. A changed value is reported through dataChanged, without
    // a reset. The cell's flags still don't offer editing, so a view starts no editor on it.
    EXPECT_FALSE(model.setData(model.index(0, 0), "key"));
    EXPECT_TRUE(model.setData(model.index(0, 1), "Q5"));
    EXPECT_EQ(model.index(0, 1).data().toString(), "Q5");
    EXPECT_EQ(changes.count(), 1);
    EXPECT_FALSE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);
}

TEST(EventLogList, TimeNameAndDetails)
{
    EventLogModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    auto log = std::make_shared<monitor::EventLog>();
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7));
    // Event times are microseconds since the epoch, hence the factor of 1000. The date is built in
    // local time, so the expected text holds in whatever time zone the test runs.
    log->events.push_back({uint64_t(when.toMSecsSinceEpoch()) * 1000, "transferStarted", "<b>a</b>=1"});
    model.setEventLog(log);
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.index(0, 0).data().toString(), "04-Mar-2026 05:06:07");
    EXPECT_EQ(model.index(0, 1).data().toString(), "transferStarted");
    EXPECT_EQ(model.index(0, 2).data().toString(), "<b>a</b>=1");
    EXPECT_FALSE(model.index(0, 1).data(Qt::EditRole).isValid());
    QStringList titles;
    for (int section = 0; section < model.columnCount(); ++section)
        titles << model.headerData(section, Qt::Horizontal).toString();
    EXPECT_EQ(titles, QStringList({"Time", "Event", "Details"})) << "not the view's section numbers";

    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
    auto grown = std::make_shared<monitor::EventLog>(*log);
    grown->events.push_back({grown->events[0].timestamp + 1000000, "transferUpdated", ""});
    model.setEventLog(grown);
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(inserts.count(), 1) << "the next copy of the same log only adds its new events";
    EXPECT_EQ(resets.count(), 0);
    // This log has two events, just like the grown one, so comparing lengths would not notice the
    // change. Its events differ, and the model has to start over.
    auto other = std::make_shared<monitor::EventLog>();
    other->events.push_back({1, "transferCreated", ""});
    other->events.push_back({2, "transferUpdated", ""});
    model.setEventLog(other);
    EXPECT_EQ(resets.count(), 1) << "another log replaces the rows";
    model.setEventLog({});
    EXPECT_EQ(model.rowCount(), 0);
}

// The row order is a contract: the pane tests read values by row number, for example 8 for
// Retransmit and 12 for the outgoing transfer's id. Without a transfer the labels are there and
// the incoming values are empty.
TEST(StatsModels, LabelsAndValueItems)
{
    TransferStatsModel outgoing;
    QAbstractItemModelTester tester(&outgoing, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(column(outgoing, 0),
              QStringList({"Name", "Status", "Size", "Urgency", "Start time", "End time", "Duration", "Rate",
                           "Retransmit", "Transport", "Connection", "Description", "Transfer id"}));
    EXPECT_EQ(outgoing.index(0, 0).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    RecvTransferStatsModel incoming;
    EXPECT_EQ(column(incoming, 0), QStringList({"Name", "Transfer id", "Status", "Size", "Start time", "End time",
                                                "Duration", "Rate", "Description"}));
    EXPECT_EQ(column(incoming, 1), QStringList(9, QString()));
}

// Codes 0 to 9 have names; a code on either side of that range gives an empty text instead of an
// error.
TEST(Bottlenecks, NamesOfTheTenCodes)
{
    EXPECT_EQ(bottleneckName(0), "measuring");
    EXPECT_EQ(bottleneckName(2), "full speed");
    EXPECT_EQ(bottleneckName(9), "this computer");
    EXPECT_EQ(bottleneckName(10), "");
    EXPECT_EQ(bottleneckName(-1), "");
}

// Copied cells keep their column (an empty cell still has its separator) and are taken literally.
TEST(SelectionCopy, KeepsColumnsAndTakesCellsLiterally)
{
    // Each cell comes with its column number, and the last argument is the number of columns. The
    // empty last cell still leaves its separator, so the second row ends in "e, " before the line
    // break.
    EXPECT_EQ(selectionText({{0, "a"}, {1, ""}, {2, "c"}, {0, "d"}, {1, "e"}, {2, ""}}, 3), "a, , c\nd, e, \n");
    EXPECT_EQ(selectionText({{0, "<b>R&amp;D</b>"}, {1, "x < y & z"}}, 2), "<b>R&amp;D</b>, x < y & z\n");
}

TEST(EventDetails, OnlyTheClientsOwnMarkupStaysLive)
{
    // The b and br tags pass through, other tags are escaped. Entities already present, such as
    // &quot; and &#60;, are not escaped a second time, while a bare & is. An unfinished "<b"
    // counts as text.
    const std::vector<std::pair<QString, QString>> cases = {
        {"<b>key</b>=&quot;v&quot;, <b>n</b>=1", "<b>key</b>=&quot;v&quot;, <b>n</b>=1"},
        {"<a href='http://x'>y</a>", "&lt;a href='http://x'&gt;y&lt;/a&gt;"},
        {"<img src=x><br/>", "&lt;img src=x&gt;<br/>"},
        {"R & D > 2 &#60;", "R &amp; D &gt; 2 &#60;"},
        {"<b", "&lt;b"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(safeEventDetails(in), out) << in.toStdString();
}

// The receiving server's vectors may differ in length: nothing is read beyond any of them.
TEST(RecvFiles, UnequalVectorsGiveUnknownSizesAndNoFlags)
{
    monitor::RecvTransfer t;
    t.filePaths = {"/in/a", "/in/b", "/in/c"};
    t.fileSizes = {5};
    t.fileErrors = {0x40, 0x08};
    const monitor::ManifestFilesRef list = recvFileList(t);
    ASSERT_EQ(list->size(), 3u);
    EXPECT_EQ((*list)[0].fileSize, 5u);
    EXPECT_EQ((*list)[1].fileSize, UINT64_MAX);
    EXPECT_EQ((*list)[2].fileSize, UINT64_MAX);
    EXPECT_EQ((*list)[1].flags(), 0x08u);
    EXPECT_EQ((*list)[2].flags(), 0u);
    EXPECT_EQ((*list)[2].destPath, "/in/c");
    EXPECT_TRUE((*list)[2].srcPath.isEmpty());

    // The number of paths alone sets the length of the list, so five sizes for three paths still
    // give three rows.
    t.fileSizes = {1, 2, 3, 4, 5};
    t.fileErrors = {};
    EXPECT_EQ(recvFileList(t)->size(), 3u) << "extra sizes are ignored";
}

TEST(SelectionCopy, TheCopyKeyPutsTheSelectedRowsOnTheClipboard)
{
    QStandardItemModel model(2, 3);
    const QStringList texts = {"name", "", "<i>x</i> & y", "a", "b", "c"};
    // Fills the model row by row: index 4, "b", lands in row 1, column 1. The model takes
    // ownership of the items.
    for (int i = 0; i < texts.size(); ++i)
        model.setItem(i / 3, i % 3, new QStandardItem(texts[i]));
    UserDataView view;
    view.setModel(&model);
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    // Only one cell is named, but the Rows flag extends the selection to the whole first row. The
    // second row must not appear in the copy.
    view.selectionModel()->select(model.index(0, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Emptied first, so that text left on the clipboard from elsewhere can't make the check pass.
    QApplication::clipboard()->clear();
    QTest::keySequence(&view, QKeySequence::Copy);
    EXPECT_EQ(QApplication::clipboard()->text(), "name, , <i>x</i> & y\n");
}
