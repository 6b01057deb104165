/*
 * Exercises the proxies that turn two transfer models into one list, covering filters, column
 * mapping, merging and sorting. Chain wires them as a pipeline: outgoing and incoming rows each
 * pass a filter and a column proxy, a concatenation joins them, and a last proxy hides duplicates
 * and sorts. The tests change a model or a filter at one end and read ids, counts or signals at
 * the other. Several also attach a QAbstractItemModelTester in fatal mode, so a proxy that breaks
 * the model contract stops the run even if the final rows look right.
 */
#include "recordtestdata.h"

#include "core/monitor/alltransferscolumnproxy.h"
#include "core/monitor/alltransfersproxymodel.h"
#include "core/monitor/recvtransfersmodel.h"
#include "core/monitor/recvtransfersproxymodel.h"
#include "core/monitor/searchtext.h"
#include "core/monitor/transferlistroles.h"
#include "core/monitor/transfersmodel.h"
#include "core/monitor/transfersproxymodel.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QConcatenateTablesProxyModel>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QSortFilterProxyModel>

#include <memory>

namespace {

// The combined list as the transfers page builds it.
struct Chain {
    // Sources are declared before the proxies that read them. Members are destroyed in reverse
    // order, so each proxy goes away before its source does.
    TransfersModel out;
    RecvTransfersModel in;
    TransfersProxyModel outFilter;
    RecvTransfersProxyModel inFilter;
    AllTransfersColumnProxy outColumns;
    AllTransfersColumnProxy inColumns;
    QConcatenateTablesProxyModel concatenation;
    AllTransfersProxyModel all;

    // Only outColumns is told its direction; inColumns keeps the default, which ColumnMapping
    // reads back as Incoming 1.
    Chain()
    {
        outFilter.setSourceModel(&out);
        inFilter.setSourceModel(&in);
        outColumns.setOutgoing(true);
        outColumns.setSourceModel(&outFilter);
        inColumns.setSourceModel(&inFilter);
        concatenation.addSourceModel(&outColumns);
        concatenation.addSourceModel(&inColumns);
        // The last proxy gets the unfiltered outgoing model, not outFilter. That is how it can
        // still hide the incoming twin of a transfer that the outgoing filter has removed from
        // view.
        all.setOutgoingModel(&out);
        all.setSourceModel(&concatenation);
        // Cells are compared by their Sort data, not by the text they display.
        all.setSortRole(TransferListRole::Sort);
        all.setDynamicSortFilter(true);
    }

    // Returns the transfer ids in the order the combined list shows them, so a test can check both
    // membership and order. Rows without an id give an empty string.
    QStringList ids() const
    {
        QStringList result;
        for (int row = 0; row < all.rowCount(); ++row)
            result << all.index(row, 0).data(TransferListRole::TransferId).toString();
        return result;
    }
};

// Counts filter passes, to see that a setter with an unchanged value re-filters nothing.
class CountingProxy : public TransfersProxyModel {
public:
    // Mutable because filterAcceptsRow is const and still has to count.
    mutable int passes = 0;

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override
    {
        ++passes;
        return TransfersProxyModel::filterAcceptsRow(row, parent);
    }
};

// Passes every row or none, switched without telling anyone: only a full invalidate shows it.
class SwitchableProxy : public QSortFilterProxyModel {
public:
    // Changing this emits no signal and re-filters nothing by itself; the test calls invalidate()
    // afterwards.
    bool hideAll = false;

protected:
    bool filterAcceptsRow(int, const QModelIndex&) const override { return !hideAll; }
};

// Builds the selection sets that the filter setters take. Note that all({""}) is a set holding one
// empty string, which matches rows whose value is empty, while {} is an empty set and matches no
// row.
std::set<QString> all(const std::initializer_list<const char*> texts)
{
    std::set<QString> result;
    for (const char* text : texts)
        result.insert(text);
    return result;
}

// Fills all five selections with the values carried by the rows that recordtest::transfer creates,
// so that an enabled filter passes them. The user selection holds the empty string because those
// rows have no user; leaving the set empty would hide them all.
void selectEverything(TransfersProxyModel& proxy)
{
    proxy.setDestinations(all({"10.0.0.2"}));
    proxy.setSources(all({"10.0.0.1"}));
    proxy.setStatuses(all({"in progress", "waiting"}));
    proxy.setUrgencies(all({"medium"}));
    proxy.setUsers(all({""}));
}

} // namespace

TEST(TransfersProxies, OutgoingFilterRules)
{
    TransfersModel model;
    model.appendRow(recordtest::transfer("t1", "Alpha"));
    // The search word sits only in this row's description, so a search for it shows whether
    // descriptions are looked at.
    auto described = recordtest::transfer("t2", "Beta");
    described->userData["description"] = "alpha inside";
    model.appendRow(described);
    model.appendRow(recordtest::transfer("t3", "Gamma", monitor::Waiting));
    CountingProxy proxy;
    // Attached before the source is set, so the change of source is checked as well.
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
    proxy.setSourceModel(&model);
    EXPECT_EQ(proxy.rowCount(), 3) << "filter off: every row";

    proxy.setFilterEnabled(true);
    EXPECT_EQ(proxy.rowCount(), 0) << "every set empty";
    selectEverything(proxy);
    EXPECT_EQ(proxy.rowCount(), 3);
    proxy.setUrgencies({});
    EXPECT_EQ(proxy.rowCount(), 0) << "one empty set passes nothing";
    proxy.setUrgencies(all({"medium"}));

    // "Waiting" does not match the row's "waiting", so only the two rows in progress remain of the
    // three.
    proxy.setStatuses(all({"Waiting", "in progress"}));
    EXPECT_EQ(proxy.rowCount(), 2) << "membership is exact";
    proxy.setStatuses(all({"in progress", "waiting"}));

    proxy.setSearchText("ALPHA");
    EXPECT_EQ(proxy.rowCount(), 1) << "name matches in any case; description does not count";
    proxy.setSearchText("waiting");
    EXPECT_EQ(proxy.rowCount(), 0) << "status text does not count";
    proxy.setSearchText("10.0.0.2");
    EXPECT_EQ(proxy.rowCount(), 3) << "destination counts";
    proxy.setUrgencies(all({"high"}));
    EXPECT_EQ(proxy.rowCount(), 0) << "a row the search finds still needs every set";
    proxy.setUrgencies(all({"medium"}));

    // Each of the next three calls repeats the value already held. One that re-filtered anyway
    // would call filterAcceptsRow for the source rows and raise the count.
    const int before = proxy.passes;
    proxy.setSearchText("10.0.0.2");
    proxy.setStatuses(all({"in progress", "waiting"}));
    proxy.setFilterEnabled(true);
    EXPECT_EQ(proxy.passes, before) << "unchanged values re-filter nothing";

    proxy.setFilterEnabled(false);
    EXPECT_EQ(proxy.rowCount(), 3);
}

TEST(TransfersProxies, IncomingFilterRules)
{
    RecvTransfersModel model;
    auto a = recordtest::recvTransfer("r1", "Alpha");
    a->senderUser = "ann";
    model.appendRow(a);
    RecvTransfersProxyModel proxy;
    proxy.setSourceModel(&model);
    // No user is selected yet, so the row stays hidden until setUsers is called. No urgency is
    // selected in the whole test and the row still passes, so urgency has no say for incoming
    // rows.
    proxy.setFilterEnabled(true);
    proxy.setSources(all({"10.0.0.1"}));
    proxy.setDestinations(all({"10.0.0.2"}));
    proxy.setStatuses(all({"in progress"}));
    EXPECT_EQ(proxy.rowCount(), 0);
    proxy.setUsers(all({"ann"}));
    EXPECT_EQ(proxy.rowCount(), 1) << "the user selection matches Src. User on incoming rows";
    proxy.setSearchText("alp");
    EXPECT_EQ(proxy.rowCount(), 1);
    proxy.setStatuses(all({"waiting"}));
    EXPECT_EQ(proxy.rowCount(), 0) << "a row the search finds still needs every set";
    proxy.setStatuses(all({"in progress"}));
    // The row passes every selection at this point, so the empty result comes from the search
    // alone: the sender's name is not among the searched fields.
    proxy.setSearchText("ann");
    EXPECT_EQ(proxy.rowCount(), 0);
}

TEST(TransfersProxies, CombinedListShowsEachTransferOnce)
{
    Chain chain;
    QAbstractItemModelTester tester(&chain.all, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Four rows go in and three are shown. The incoming "shared" gives way to the outgoing row of
    // the same id, while the incoming row with an empty id counts as no one's duplicate and stays.
    chain.out.appendRow(recordtest::transfer("shared", "S"));
    chain.in.appendRow(recordtest::recvTransfer("shared", "S"));
    chain.in.appendRow(recordtest::recvTransfer("only-in", "I"));
    chain.in.appendRow(recordtest::recvTransfer("", "no id"));
    EXPECT_EQ(chain.ids().size(), 3);
    EXPECT_EQ(chain.ids().count("shared"), 1);

    // Filtered out of the outgoing list, the shared transfer still hides its incoming row.
    chain.outFilter.setFilterEnabled(true);
    // An enabled filter with nothing selected passes no row, so the outgoing side is empty here
    // and only incoming rows are left.
    EXPECT_EQ(chain.ids(), QStringList({"only-in", ""}));

    // Removes the transfer from the model itself, not just from view. Nothing changed in the
    // incoming model, so its row can reappear only if the combined proxy reacts to the outgoing
    // removal.
    chain.out.removeRows(0, 1);
    EXPECT_TRUE(chain.ids().contains("shared")) << "the incoming row comes back with the outgoing one gone";
}

TEST(TransfersProxies, ColumnMapping)
{
    Chain chain;
    chain.out.appendRow(recordtest::transfer("t1", "Out"));
    chain.in.appendRow(recordtest::recvTransfer("r1", "In"));
    QAbstractItemModelTester tester(&chain.inColumns, QAbstractItemModelTester::FailureReportingMode::Fatal);

    // Both column proxies present the same 17 columns whatever their sources have, as the
    // concatenation needs matching columns to line up.
    EXPECT_EQ(chain.outColumns.columnCount(), 17);
    const QModelIndex incoming = chain.inColumns.index(0, 0);
    // The first column, Urgency and Transport have no counterpart in the incoming model. Their
    // cells show nothing and give no sort value, but still answer for the row's id and take the
    // flags of the source row's first cell, so selection and commands work from any cell of the
    // row.
    for (int column : {0, 12, 13}) {
        const QModelIndex cell = chain.inColumns.index(0, column);
        EXPECT_FALSE(cell.data().isValid()) << column;
        EXPECT_FALSE(cell.data(TransferListRole::Sort).isValid()) << column;
        EXPECT_EQ(cell.data(TransferListRole::TransferId).toString(), "r1");
        EXPECT_EQ(cell.flags(), chain.inFilter.index(0, 0).flags());
    }
    EXPECT_EQ(incoming.data(TransferListRole::Incoming).toInt(), 1);
    EXPECT_EQ(chain.outColumns.index(0, 5).data(TransferListRole::Incoming).toInt(), 0);
    EXPECT_EQ(chain.inColumns.index(0, 1).data().toString(), "In");
    EXPECT_EQ(chain.outColumns.index(0, 12).data().toString(), "medium");

    // Outgoing column 12 is left out of the combined list, so the ones after it move down by one:
    // source column 13 appears as 12. Dropped columns must map to an invalid index, or their
    // changes would be reported for the wrong cell.
    EXPECT_FALSE(chain.outColumns.mapFromSource(chain.outFilter.index(0, 12)).isValid());
    EXPECT_FALSE(chain.outColumns.mapFromSource(chain.outFilter.index(0, 18)).isValid());
    EXPECT_FALSE(chain.inColumns.mapFromSource(chain.inFilter.index(0, 14)).isValid());
    EXPECT_EQ(chain.outColumns.mapFromSource(chain.outFilter.index(0, 13)).column(), 12);

    // Both sides must give identical titles, including for columns that one of them cannot fill.
    const QStringList expected = {"", "Name", "Description", "Status", "Source", "Destination", "Progress", "%",
                                  "Size", "Src. User", "Dst. User", "Rate", "Urgency", "Transport", "Elapsed",
                                  "ETA", "Start"};
    for (int section = 0; section < 17; ++section) {
        EXPECT_EQ(chain.inColumns.headerData(section, Qt::Horizontal).toString(), expected[section]) << section;
        EXPECT_EQ(chain.outColumns.headerData(section, Qt::Horizontal).toString(), expected[section]) << section;
    }
}

// The column proxy keeps the row count of its source; it must follow every way the source's rows
// come and go.
TEST(TransfersProxies, ColumnProxyRowCountFollowsItsSource)
{
    Chain chain;
    QAbstractItemModelTester tester(&chain.outColumns, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Compares three stages of the pipeline after each step. They can be equal only because the
    // incoming model stays empty in this test.
    const auto expectRows = [&](int rows, const char* step) {
        EXPECT_EQ(chain.outFilter.rowCount(), rows) << step;
        EXPECT_EQ(chain.outColumns.rowCount(), rows) << step;
        EXPECT_EQ(chain.all.rowCount(), rows) << step;
    };
    for (const char* name : {"Alpha", "Beta", "Gamma"})
        chain.out.appendRow(recordtest::transfer(name, name));
    expectRows(3, "appended");
    chain.outFilter.setFilterEnabled(true);
    expectRows(0, "filter on, nothing selected");
    selectEverything(chain.outFilter);
    expectRows(3, "everything selected");
    chain.outFilter.setSearchText("alpha");
    expectRows(1, "searched");
    // Clearing the search brings all three rows back before two are removed from the model, so one
    // is left.
    chain.outFilter.setSearchText("");
    chain.out.removeRows(0, 2);
    expectRows(1, "removed");
    TransfersModel other;
    other.appendRow(recordtest::transfer("x", "X"));
    other.appendRow(recordtest::transfer("y", "Y"));
    // The filter keeps its selections when its source is replaced, and both new rows satisfy them.
    chain.outFilter.setSourceModel(&other);
    expectRows(2, "source reset");

    // A full invalidate announces a layout change, and the rows shown may change with it.
    SwitchableProxy switchable;
    switchable.setSourceModel(&other);
    AllTransfersColumnProxy columns;
    columns.setOutgoing(true);
    columns.setSourceModel(&switchable);
    QAbstractItemModelTester switchableTester(&columns, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(columns.rowCount(), 2);
    switchable.hideAll = true;
    // The row count goes from 2 to 0 without any rowsRemoved signal, so a count kept up to date
    // only by insert and remove signals would still read 2.
    switchable.invalidate();
    EXPECT_EQ(columns.rowCount(), 0);
    switchable.hideAll = false;
    switchable.invalidate();
    EXPECT_EQ(columns.rowCount(), 2);

    // Held by pointer so that the source can be destroyed while the proxy reading it lives on.
    auto doomed = std::make_unique<SwitchableProxy>();
    doomed->setSourceModel(&other);
    AllTransfersColumnProxy orphan;
    orphan.setSourceModel(doomed.get());
    EXPECT_EQ(orphan.rowCount(), 2);
    // From here on the proxy must answer from its own state; touching the old source would read
    // freed memory.
    doomed.reset();
    EXPECT_EQ(orphan.rowCount(), 0) << "the source is gone";
    EXPECT_FALSE(orphan.index(0, 0).isValid());
}

TEST(TransfersProxies, OneChangedCellRepaintsTheWholeCombinedRow)
{
    Chain chain;
    chain.out.appendRow(recordtest::transfer("t1", "A"));
    QSignalSpy changed(&chain.outColumns, &QAbstractItemModel::dataChanged);
    // Emitted by hand for a single cell in column 7. The column proxy must widen it to columns 0
    // to 16 in one signal and pass the role list on unchanged.
    emit chain.out.dataChanged(chain.out.index(0, 7), chain.out.index(0, 7), {Qt::DisplayRole});
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex(), chain.outColumns.index(0, 0));
    EXPECT_EQ(changed[0][1].toModelIndex(), chain.outColumns.index(0, 16));
    EXPECT_EQ(changed[0][2].value<QList<int>>(), QList<int>({Qt::DisplayRole}));
}

// The combined view's selection must keep naming the same transfer when the filtered outgoing
// list re-sorts: commands act on the selection.
TEST(TransfersProxies, SelectionFollowsItsTransferAcrossAResort)
{
    Chain chain;
    chain.out.appendRow(recordtest::transfer("a", "Alpha"));
    chain.out.appendRow(recordtest::transfer("b", "Bravo"));
    chain.out.appendRow(recordtest::transfer("c", "Charlie"));
    chain.outFilter.setDynamicSortFilter(true);
    QItemSelectionModel selection(&chain.all);
    int row = chain.ids().indexOf("a");
    ASSERT_GE(row, 0);
    selection.select(chain.all.index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Taken in column 3, not 0, so the loop also shows that a re-sort keeps the column and moves
    // only the row.
    const QPersistentModelIndex remembered(chain.all.index(row, 3));

    // The direction flips on each pass so that rows really move. By name, Alpha goes from row 0 to
    // row 2, back to 0 and then to 2 again.
    for (Qt::SortOrder order : {Qt::DescendingOrder, Qt::AscendingOrder, Qt::DescendingOrder}) {
        // Sorts the filter below the combined list, not the list itself, so the new order has to
        // travel up as layout changes through the column proxy and the concatenation. Persistent
        // indexes survive only if every stage remaps them.
        chain.outFilter.sort(1, order);
        const QModelIndexList rows = selection.selectedRows();
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0].data(TransferListRole::TransferId).toString(), "a");
        EXPECT_EQ(remembered.data(TransferListRole::TransferId).toString(), "a");
        EXPECT_EQ(remembered.column(), 3);
        // The persistent index also still points at the row the view shows for that transfer.
        EXPECT_EQ(chain.all.index(remembered.row(), 1).data().toString(), "Alpha");
    }
}

TEST(TransfersProxies, SearchAnswersAsCaseInsensitiveContains)
{
    // No expected answers are listed: each pair is judged by QString::contains. The pairs cover a
    // search longer than the text, empty strings on either side and characters next to the ASCII
    // letters, such as @, [ and the backquote, which must not be folded as if they were letters.
    const struct {
        const char16_t* text;
        const char16_t* search;
    } cases[] = {
        {u"Transfer 12", u"transfer 1"}, {u"server3.example", u"SERVER"}, {u"abc", u"abcd"}, {u"abc", u"c"},
        {u"", u"a"}, {u"abc", u""}, {u"", u""}, {u"a[b]", u"[B"}, {u"A@Z`", u"a@z`"},
        // Outside ASCII case folding differs from ASCII's: the Kelvin sign folds to k, the long s to s.
        {u"\u212Aelvin", u"kel"}, {u"kelvin", u"\u212A"}, {u"\u017Fun", u"SUN"}, {u"Stra\u00DFe", u"STRASSE"},
        {u"\u00C4rger", u"\u00E4r"}, {u"\u0130stanbul", u"istanbul"}, {u"caf\u00E9", u"CAF\u00C9"},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        const QString search = QString::fromUtf16(c.search);
        EXPECT_EQ(SearchText(search).foundIn(text), text.contains(search, Qt::CaseInsensitive))
            << text.toStdString() << " / " << search.toStdString();
    }
}

// The combined list places the rows its source inserts with sort values it reads once per
// insertion; the order must be the one a plain sorting proxy over the same rows gives.
TEST(TransfersProxies, CombinedSortOrderAsAPlainSortingProxy)
{
    Chain chain;
    QSortFilterProxyModel plain;
    // Reads the same concatenation as chain.all. The two lists are comparable because outgoing and
    // incoming ids differ throughout, so chain.all has no duplicate to hide.
    plain.setSourceModel(&chain.concatenation);
    plain.setSortRole(TransferListRole::Sort);
    plain.setDynamicSortFilter(true);
    // Adds the Incoming value to each id, so a blank row, which has no id, still shows which side
    // it came from.
    const auto order = [](const QAbstractItemModel& model) {
        QStringList rows;
        for (int row = 0; row < model.rowCount(); ++row)
            rows << model.index(row, 0).data(TransferListRole::TransferId).toString() + "/" +
                    model.index(row, 0).data(TransferListRole::Incoming).toString();
        return rows;
    };

    const std::pair<int, Qt::CaseSensitivity> sorts[] = {
        {16, Qt::CaseSensitive}, {14, Qt::CaseSensitive}, {6, Qt::CaseSensitive}, {1, Qt::CaseSensitive},
        {1, Qt::CaseInsensitive}, {0, Qt::CaseSensitive}, {12, Qt::CaseSensitive},
    };
    for (const auto& [column, caseSensitivity] : sorts) {
        for (const Qt::SortOrder sortOrder : {Qt::DescendingOrder, Qt::AscendingOrder}) {
            // The first mismatch ends the test, so the trace has to name the combination that
            // failed.
            SCOPED_TRACE(testing::Message() << "column " << column << " case " << caseSensitivity << " order "
                                            << sortOrder);
            chain.all.setSortCaseSensitivity(caseSensitivity);
            plain.setSortCaseSensitivity(caseSensitivity);
            // Each round starts from empty models with the outgoing filter off, because the
            // previous round leaves its selections and search behind.
            chain.out.removeRows(0, chain.out.rowCount());
            chain.in.removeRows(0, chain.in.rowCount());
            chain.outFilter.setFilterEnabled(false);
            chain.outFilter.setSearchText({});
            // Sorting is switched on while the lists are empty. Every row added below is then
            // placed by the insertion path under test rather than by one full sort at the end.
            chain.all.sort(column, sortOrder);
            plain.sort(column, sortOrder);
            // Ties, unset times, empty rows and incoming rows without the outgoing columns.
            for (int i = 0; i < 40; ++i) {
                // Names differ in case between the two sides: "alpha" ties with the incoming
                // "ALPHA" when case is ignored but not otherwise.
                auto t = recordtest::transfer("out" + std::to_string(i), i % 3 ? "alpha" : "Beta");
                // Few distinct values, hence many ties: rows 0, 5, 10 and so on have no time, and
                // the others share 1000 to 1003.
                t->requestTime = i % 5 == 0 ? kUnsetTime : uint64_t(1000 + i % 4);
                t->metrics.elapsedMs = i % 7 - 3;
                // Odd rows get 0.5 and even rows 0 or 0.5: row 2 gives 0.25 * 2 and row 4 gives 0.
                t->metrics.progress = i % 2 ? 0.5 : 0.25 * (i % 4);
                t->urgency = i % 2 ? "high" : "medium";
                chain.out.appendRow(t);
                auto r = recordtest::recvTransfer("in" + std::to_string(i), i % 2 ? "ALPHA" : "gamma");
                r->startTime = i % 6 == 0 ? kUnsetTime : uint64_t(1000 + i % 3);
                r->metrics.elapsedMs = i % 5;
                r->metrics.progress = 0.25 * (i % 3);
                chain.in.appendRow(r);
            }
            // Inserts blank rows in the middle of the outgoing model, one block of two and one
            // single row, as the appends above only ever add at the end.
            chain.out.insertRows(3, 2);
            chain.out.insertRows(20, 1);
            ASSERT_EQ(order(chain.all), order(plain)) << "rows appended one by one";

            // Rows leaving and coming back in blocks, as a search does.
            chain.outFilter.setFilterEnabled(true);
            // The empty string is part of every selection here so that the blank rows pass the
            // filter too.
            chain.outFilter.setDestinations(all({"10.0.0.2", ""}));
            chain.outFilter.setSources(all({"10.0.0.1", ""}));
            chain.outFilter.setStatuses(all({"in progress", ""}));
            chain.outFilter.setUrgencies(all({"medium", "high", ""}));
            chain.outFilter.setUsers(all({""}));
            // Searches alternate between matching some rows, none ("zzz") and all that pass (""),
            // so blocks of outgoing rows leave and return. The incoming filter stays off, so those
            // rows remain throughout and the returning ones must be merged between them.
            for (const char* search : {"alpha", "", "beta", "10.0", "zzz", ""}) {
                chain.outFilter.setSearchText(search);
                ASSERT_EQ(order(chain.all), order(plain)) << "search " << search;
            }
        }
    }
}
