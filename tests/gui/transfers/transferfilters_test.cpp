/*
 * Tests the filter combos of the transfers page at three levels: the functions that collect values
 * and rebuild a combo, the value filters over real models and proxies, and the server filter that
 * decides which Locations are monitored. Row 0 of each combo is its "All" row and the values
 * follow it. In the middle group, model rows supply values when refreshFilterCombos() runs, and
 * the check states then decide which rows the proxies let through. The server tests work both
 * ways: checked rows start and stop monitoring, and monitoring started elsewhere checks rows.
 */
#include "gui/locations/locationfixture.h"
#include "gui/monitor/recordtestdata.h"

#include "core/monitor/recvtransfersmodel.h"
#include "core/monitor/recvtransfersproxymodel.h"
#include "core/monitor/transfersmodel.h"
#include "core/monitor/transfersmonitor.h"
#include "core/monitor/transfersproxymodel.h"
#include "core/transfers/filtervalues.h"
#include "core/transfers/monitoredlocations.h"
#include "ui/transfers/filtercombo.h"
#include "ui/transfers/serversfilter.h"
#include "ui/transfers/transfervaluefilters.h"
#include "widgets/src/flagcombobox.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSignalSpy>
#include <QStandardItemModel>

namespace {

// Returns -1 for a missing row, which cannot be mistaken for a state because Qt::CheckState runs
// from 0 to 2.
int stateOf(const zx::FlagComboBox& combo, const QString& text)
{
    const int row = combo.findText(text);
    return row < 0 ? -1 : combo.itemData(row, Qt::CheckStateRole).toInt();
}

// The text must be in the combo, since findText() gives -1 for one that is not.
void setRowState(zx::FlagComboBox& combo, const QString& text, Qt::CheckState state)
{
    combo.setItemData(combo.findText(text), state, Qt::CheckStateRole);
}

TEST(FilterValues, KnownValueKeepsItsRowStateNewValueTakesTheAllRow)
{
    zx::FlagComboBox combo;
    setUpValueFilter(&combo, "(None)", "All");
    combo.insertItem(1, "error", {}, Qt::Unchecked);
    combo.insertItem(2, "complete", {}, Qt::Checked);
    for (const auto allState : {Qt::Checked, Qt::PartiallyChecked, Qt::Unchecked}) {
        // With the model's signals blocked, only row 0 changes. Nothing listening to the model can
        // carry the new "All" state over to "error" and "complete", which must stay unchecked and
        // checked through all three passes.
        combo.model()->blockSignals(true);
        combo.setItemData(0, allState, Qt::CheckStateRole);
        combo.model()->blockSignals(false);
        // A new map for each pass, so that a state recorded under the previous "All" state cannot
        // be found again.
        FilterValueMap map;
        recordFilterValue(*combo.model(), map, "error");
        recordFilterValue(*combo.model(), map, "complete");
        recordFilterValue(*combo.model(), map, "suspended");
        recordFilterValue(*combo.model(), map, "Error");
        EXPECT_EQ(map.value("error"), Qt::Unchecked);
        EXPECT_EQ(map.value("complete"), Qt::Checked);
        EXPECT_EQ(map.value("suspended"), allState);
        EXPECT_EQ(map.value("Error"), allState) << "texts match case-sensitively";
    }
}

TEST(FilterValues, RebuildOnlyWhenValuesChangedAndForgetVanishedValues)
{
    zx::FlagComboBox combo;
    setUpValueFilter(&combo, "(None)", "All");
    FilterValueMap current;
    // Written with "b" first to show that the rows come out sorted: "All" in row 0, "a" in row 1
    // and "b" in row 2.
    FilterValueMap next{{"b", Qt::Checked}, {"a", Qt::Unchecked}};
    EXPECT_TRUE(rebuildFilterCombo(&combo, current, next));
    ASSERT_EQ(combo.count(), 3);
    EXPECT_EQ(combo.itemText(1), "a");
    EXPECT_EQ(stateOf(combo, "b"), Qt::Checked);
    // The rebuild also updates current, so the next call compares against what the combo now
    // shows.
    EXPECT_EQ(current.size(), 2);

    FilterValueMap same = current;
    EXPECT_FALSE(rebuildFilterCombo(&combo, current, same));
    // Without "a" its row and its remembered state both go, leaving "All" and "b".
    FilterValueMap fewer{{"b", Qt::Checked}};
    EXPECT_TRUE(rebuildFilterCombo(&combo, current, fewer));
    EXPECT_EQ(combo.count(), 2);
    EXPECT_EQ(combo.findText("a"), -1);
}

// The page's value filters over real list models and proxies.
class ValueFilters : public LocationModelFixture {
protected:
    void SetUp() override
    {
        LocationModelFixture::SetUp();
        makeModel();
        mProxy.setSourceModel(&mModel);
        mRecvProxy.setSourceModel(&mRecvModel);
        // Filtering is switched on for both proxies, so the row counts in the tests are those left
        // after the check states and the search text have been applied.
        mProxy.setFilterEnabled(true);
        mRecvProxy.setFilterEnabled(true);
        mFilters = std::make_unique<TransferValueFilters>(
            TransferValueFilters::Combos{&mSources, &mDestinations, &mStatuses, &mUrgencies, &mUsers}, &mSearch, nullptr);
        mFilters->setProxies(&mProxy, &mRecvProxy);
        mFilters->setModels(&mModel, &mRecvModel);
    }

    // Has to be called after a change to the models before the combos are read. Direction 0 is the
    // default, and 1 is the incoming direction.
    void refresh(int direction = 0) { mFilters->refreshFilterCombos(direction); }

    static QStringList valuesOf(const zx::FlagComboBox& combo)
    {
        QStringList values;
        // Starts at row 1 to leave out the "All" row.
        for (int row = 1; row < combo.count(); ++row)
            values << combo.itemText(row);
        return values;
    }

    zx::FlagComboBox mSources, mDestinations, mStatuses, mUrgencies, mUsers;
    QLineEdit mSearch;
    TransfersModel mModel;
    RecvTransfersModel mRecvModel;
    TransfersProxyModel mProxy;
    RecvTransfersProxyModel mRecvProxy;
    // Declared last and so destroyed first, while the combos, models and proxies it points to
    // still exist.
    std::unique_ptr<TransferValueFilters> mFilters;
};

TEST_F(ValueFilters, NewStatusIsShownUnderFullAllAndHiddenUnderPartialAll)
{
    EXPECT_EQ(mSearch.placeholderText(), "Search Name, Source, or Destination");
    mModel.appendRow(recordtest::transfer("t1", "one", monitor::Sending));
    refresh();
    // The new value takes the state of the "All" row, which is still fully checked, so its
    // transfer is visible at once.
    EXPECT_EQ(stateOf(mStatuses, "in progress"), Qt::Checked);
    EXPECT_EQ(mProxy.rowCount(), 1);

    mModel.appendRow(recordtest::transfer("t2", "two", monitor::Error));
    refresh();
    EXPECT_EQ(stateOf(mStatuses, "error"), Qt::Checked);
    EXPECT_EQ(mProxy.rowCount(), 2);

    // One unchecked value turns "All" into partially checked, and that is the state the next new
    // value will inherit.
    setRowState(mStatuses, "error", Qt::Unchecked);
    mFilters->applyFilters();
    EXPECT_EQ(mProxy.rowCount(), 1);
    mModel.appendRow(recordtest::transfer("t3", "three", monitor::Suspended));
    refresh();
    EXPECT_EQ(stateOf(mStatuses, "suspended"), Qt::PartiallyChecked);
    // Only t1 passes: "error" is unchecked, and the partially checked "suspended" hides t3 as
    // well.
    EXPECT_EQ(mProxy.rowCount(), 1);

    // Checks each value again, including the partially checked one, so t1, t2 and t3 all return.
    mFilters->resetView();
    EXPECT_EQ(stateOf(mStatuses, "error"), Qt::Checked);
    EXPECT_EQ(stateOf(mStatuses, "suspended"), Qt::Checked);
    EXPECT_EQ(mProxy.rowCount(), 3);
}

TEST_F(ValueFilters, SearchIgnoresCaseAndResetViewClearsIt)
{
    mModel.appendRow(recordtest::transfer("t1", "xAbCy"));
    mModel.appendRow(recordtest::transfer("t2", "other"));
    mRecvModel.appendRow(recordtest::recvTransfer("r1", "ABC incoming"));
    refresh();
    // Setting the text filters at once, without applyFilters(), and the one field drives both
    // lists: "abc" is found inside "xAbCy" and in "ABC incoming".
    mSearch.setText("abc");
    EXPECT_EQ(mProxy.rowCount(), 1);
    EXPECT_EQ(mRecvProxy.rowCount(), 1);
    mFilters->resetView();
    EXPECT_TRUE(mSearch.text().isEmpty());
    EXPECT_EQ(mProxy.rowCount(), 2);
}

TEST_F(ValueFilters, UrgenciesKeepTheirRowsWhileDirectionIsIncoming)
{
    auto urgent = recordtest::transfer("t1");
    urgent->urgency = "high";
    mModel.appendRow(urgent);
    refresh();
    const int rows = mUrgencies.count();
    EXPECT_GT(rows, 1);
    // The only transfer with an urgency is gone, yet a refresh for the incoming direction leaves
    // the urgency rows alone. Only the refresh with direction 0 drops them, down to the "All" row.
    mModel.removeRows(0, 1);
    refresh(1);
    EXPECT_EQ(mUrgencies.count(), rows);
    refresh(0);
    EXPECT_EQ(mUrgencies.count(), 1);
}

// The values follow the rows that were inserted, changed and removed, whichever list they are in.
TEST_F(ValueFilters, ValuesFollowTheRowsThatChanged)
{
    mModel.appendRow(recordtest::transfer("t1", "one", monitor::Sending));
    mModel.appendRow(recordtest::transfer("t2", "two", monitor::Sending));
    auto incoming = recordtest::recvTransfer("r1");
    incoming->status = monitor::Complete;
    incoming->sourceAddr = "10.0.0.9";
    mRecvModel.appendRow(incoming);
    refresh();
    EXPECT_EQ(valuesOf(mStatuses), QStringList({"complete", "in progress"}));
    EXPECT_EQ(valuesOf(mSources), QStringList({"10.0.0.1", "10.0.0.9"}));

    // The last row that showed a value shows another one: the old value goes, the new one comes.
    mModel.updateRows({{0, recordtest::transfer("t1", "one", monitor::Error)}});
    refresh();
    // t2 is still sending, so "in progress" stays beside the new "error". It goes when t2 is
    // suspended in the next step.
    EXPECT_EQ(valuesOf(mStatuses), QStringList({"complete", "error", "in progress"}));
    mModel.updateRow(1, recordtest::transfer("t2", "two", monitor::Suspended));
    refresh();
    EXPECT_EQ(valuesOf(mStatuses), QStringList({"complete", "error", "suspended"}));

    mRecvModel.removeRows(0, 1);
    refresh();
    EXPECT_EQ(valuesOf(mStatuses), QStringList({"error", "suspended"}));
    EXPECT_EQ(valuesOf(mSources), QStringList({"10.0.0.1"}));
    // Row 0 is t1, the only row in error. t2 then moves up to row 0.
    mModel.removeRows(0, 1);
    refresh();
    EXPECT_EQ(valuesOf(mStatuses), QStringList({"suspended"}));

    // A row inserted empty shows no status until its record comes.
    mModel.insertRows(0, 1);
    // Fills the row inserted above t2, which is now row 1 and keeps "suspended" in the list.
    mModel.updateRow(0, recordtest::transfer("t3", "three", monitor::Sending));
    refresh();
    EXPECT_EQ(valuesOf(mStatuses), QStringList({"in progress", "suspended"}));
    EXPECT_EQ(mProxy.rowCount(), 2);
}

// Source texts show the Location's address: a new address is offered without any row changing.
TEST_F(ValueFilters, LocationAddressChangeRefillsTheValues)
{
    Location sender = remote("Sender", "127.0.0.5");
    // The id is set before the append so that the record below can refer to the same Location.
    sender.mId = QUuid::createUuid();
    LocationModel::instance()->appendLocation(sender);
    auto t = recordtest::transfer("t1");
    // This link makes the source text follow the Location's address; without a matching Location
    // it is the address the record itself reports, 10.0.0.1.
    t->reportingServer.locationId = sender.mId;
    mModel.appendRow(t);
    refresh();
    EXPECT_EQ(valuesOf(mSources), QStringList({"127.0.0.5"}));

    LocationModel& locations = *LocationModel::instance();
    // Changes the Location only. The refresh still has to notice, although no transfer row was
    // touched.
    ASSERT_TRUE(locations.setData(locations.indexById(sender.mId, LocationModel::AddressColumn), "127.0.0.6"));
    refresh();
    EXPECT_EQ(valuesOf(mSources), QStringList({"127.0.0.6"}));
    EXPECT_EQ(mProxy.rowCount(), 1) << "the new value takes the checked All row";

    // With its Location gone, the record's id matches nothing.
    ASSERT_TRUE(locations.removeRows(locations.indexById(sender.mId, 0).row(), 1));
    refresh();
    EXPECT_EQ(valuesOf(mSources), QStringList({"10.0.0.1"})) << "the reported address again";
}

// Two remote Locations share a name; a third is on its own. All point at a closed loopback port.
class ServersFilterTest : public LocationModelFixture {
protected:
    void SetUp() override
    {
        LocationModelFixture::SetUp();
        // The monitor and the Locations are in place before ServersFilter is built, so the combo
        // is already filled when a test starts.
        TransfersMonitor::sSingleton = TransfersMonitor::make();
        LocationModel& model = makeModel();
        for (const char* name : {"Zeta", "Alpha", "Alpha"}) {
            Location location = remote(name, "127.0.0.1", 9);
            location.mId = QUuid::createUuid();
            model.appendLocation(location);
            // Kept in order of appending: 0 is "Zeta", 1 the first "Alpha" and 2 the second. The
            // tests pick Locations by these indexes.
            mIds.push_back(location.mId);
        }
        mFilter = std::make_unique<ServersFilter>(&mCombo, nullptr);
        mSettings = std::make_unique<QSettings>(mDir.filePath("view.ini"), QSettings::IniFormat);
    }
    // The filter goes first because it follows changes in both the monitor and the location model,
    // which are taken down after it.
    void TearDown() override
    {
        mFilter.reset();
        TransfersMonitor::sSingleton.reset();
        LocationModelFixture::TearDown();
    }

    TransfersMonitor& monitor() { return *TransfersMonitor::sSingleton; }

    zx::FlagComboBox mCombo;
    std::vector<QUuid> mIds;
    std::unique_ptr<ServersFilter> mFilter;
    std::unique_ptr<QSettings> mSettings;
};

TEST_F(ServersFilterTest, RowsInNameOrderOnePerNameUnchecked)
{
    EXPECT_EQ(mCombo.itemText(0), "All Servers");
    ASSERT_EQ(mCombo.findText("Alpha"), 1);
    // The shared "Alpha" row carries the id of the Location that was appended first.
    EXPECT_EQ(mCombo.itemData(1, Qt::UserRole).toUuid(), mIds[1]);
    EXPECT_GT(mCombo.findText("Zeta"), 1);
    EXPECT_TRUE(mFilter->checkedIds().empty());
}

// Each call replaces the whole set of monitored Locations: those listed are started, the others
// stopped, and an empty set stops them all.
TEST_F(ServersFilterTest, SameNamedLocationsAreMonitoredByIdOnly)
{
    applyMonitoredLocationIds({mIds[1]}, false);
    EXPECT_TRUE(monitor().isMonitoring(mIds[1]));
    EXPECT_FALSE(monitor().isMonitoring(mIds[2]));
    // Starts the second "Alpha" by hand, so both are running when the next call must stop one and
    // keep the other, although their names are equal.
    monitor().monitorLocation(mIds[2]);
    applyMonitoredLocationIds({mIds[2]}, false);
    EXPECT_FALSE(monitor().isMonitoring(mIds[1]));
    EXPECT_TRUE(monitor().isMonitoring(mIds[2]));
    applyMonitoredLocationIds({}, false);
    EXPECT_FALSE(monitor().isMonitoring(mIds[2]));
}

TEST_F(ServersFilterTest, SettingsRoundTripWithDefaultsAndEmptyList)
{
    // Nothing is stored yet, so the given defaults are checked, and reading also starts monitoring
    // them.
    mFilter->readSettings(*mSettings, {mIds[0], mIds[1]});
    EXPECT_EQ(mFilter->checkedIds(), (std::set<QUuid>{mIds[0], mIds[1]}));
    EXPECT_TRUE(monitor().isMonitoring(mIds[0]));
    mFilter->writeSettings(*mSettings);
    const QStringList saved = mSettings->value("transfersView/monitoredLocations").toStringList();
    ASSERT_EQ(saved.size(), 2);
    EXPECT_TRUE(saved.contains(mIds[0].toString(QUuid::WithBraces)));

    // The text that is no id is skipped. The default mIds[1] is not added either, because defaults
    // count only when no list is stored.
    mSettings->setValue("transfersView/monitoredLocations", QStringList{"not an id", mIds[0].toString()});
    EXPECT_EQ(readMonitoredLocations(*mSettings, {mIds[1]}), std::vector<QUuid>{mIds[0]});
    // A stored empty list means that no server was chosen and must not bring the defaults back.
    mSettings->setValue("transfersView/monitoredLocations", QStringList());
    EXPECT_TRUE(readMonitoredLocations(*mSettings, {mIds[1]}).empty());
}

TEST_F(ServersFilterTest, RenameMovesTheRowAndKeepsItsCheck)
{
    mCombo.setItemChecked(mCombo.findText("Zeta"));
    LocationModel& model = *LocationModel::instance();
    ASSERT_TRUE(model.setData(model.indexById(mIds[0], 0), "Beta"));
    const int row = mCombo.findText("Beta");
    // "Beta" sorts after "All Servers" in row 0 and "Alpha" in row 1. The row is the old "Zeta"
    // row under a new name, with the same id and check.
    ASSERT_EQ(row, 2);
    EXPECT_EQ(mCombo.itemData(row, Qt::UserRole).toUuid(), mIds[0]);
    EXPECT_EQ(mCombo.itemData(row, Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(mCombo.findText("Zeta"), -1);
}

TEST_F(ServersFilterTest, AddedLocationGetsAnUncheckedSortedRowDeletionGoesById)
{
    QSignalSpy refreshed(mFilter.get(), &ServersFilter::locationNamesChanged);
    Location added = remote("Mid", "127.0.0.1", 9);
    added.mId = QUuid::createUuid();
    LocationModel& model = *LocationModel::instance();
    model.appendLocation(added);
    const int row = mCombo.findText("Mid");
    ASSERT_GT(row, mCombo.findText("Alpha"));
    EXPECT_LT(row, mCombo.findText("Zeta"));
    EXPECT_EQ(mCombo.itemData(row, Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_FALSE(monitor().isMonitoring(added.mId));
    // One appended Location gives exactly one signal.
    EXPECT_EQ(refreshed.count(), 1);

    // Deleting the second "Alpha", which has no row, keeps the first one's row.
    mCombo.setItemChecked(mCombo.findText("Alpha"));
    ASSERT_TRUE(model.removeRows(model.indexById(mIds[2], 0).row(), 1));
    ASSERT_NE(mCombo.findText("Alpha"), -1);
    // The row still stands for the first "Alpha" and is still checked, so the deletion went by id
    // and not by the shared name.
    EXPECT_EQ(mFilter->checkedIds(), std::set<QUuid>{mIds[1]});
    // Deleting the Location that owns the row removes the row and its check together.
    ASSERT_TRUE(model.removeRows(model.indexById(mIds[1], 0).row(), 1));
    EXPECT_EQ(mCombo.findText("Alpha"), -1);
    EXPECT_TRUE(mFilter->checkedIds().empty());
}

TEST_F(ServersFilterTest, MonitorAddingAServerChecksItsRowAndTheCheckedRowsWin)
{
    // Monitoring is started past the filter here, and the filter answers by checking the matching
    // row.
    monitor().monitorLocation(mIds[1]);
    EXPECT_EQ(mFilter->checkedIds(), std::set<QUuid>{mIds[1]});
    // The second "Alpha" has no row of its own, so it checks nothing and showing the page stops it.
    monitor().monitorLocation(mIds[2]);
    EXPECT_EQ(mFilter->checkedIds(), std::set<QUuid>{mIds[1]});
    // Works in the other direction, from the rows to the monitor: the checked set is {mIds[1]}, so
    // that Location keeps running.
    mFilter->applyMonitoredLocations(false);
    EXPECT_TRUE(monitor().isMonitoring(mIds[1]));
    EXPECT_FALSE(monitor().isMonitoring(mIds[2]));
}

} // namespace
