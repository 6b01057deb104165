#include "ui/transfers/rows/transferlistrows.h"

#include "core/monitor/recvtransfersmodel.h"
#include "core/monitor/transferlistroles.h"

#include <gtest/gtest.h>

#include <QSet>

#include <set>

namespace {

std::shared_ptr<monitor::RecvTransfer> record(const char* id, const char* user = "alice")
{
    auto transfer = std::make_shared<monitor::RecvTransfer>();
    transfer->transferId = id;
    transfer->user = user;
    return transfer;
}

QSet<QString> ids(const RecvTransfersModel& model)
{
    QSet<QString> shown;
    for (int row = 0; row < model.rowCount(); ++row)
        shown << model.index(row, 0).data(TransferListRole::TransferId).toString();
    return shown;
}

} // namespace

// One publication: a known id is updated in its row, a new one appended, a gone one removed, and
// every kept index still finds its row.
TEST(TransferListRows, APublicationUpdatesAddsAndRemovesByTransferId)
{
    RecvTransfersModel model;
    TransferListRows<monitor::RecvTransfer> rows(0);
    rows.setModel(&model);
    rows.apply({record("a"), record("b"), record("c")}, {});
    ASSERT_EQ(model.rowCount(), 3);

    rows.apply({record("b", "bob"), record("d")}, {"a", "unknown"});
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(ids(model), (QSet<QString>{"b", "c", "d"}));
    EXPECT_FALSE(rows.rowIndex("a").isValid());
    for (const char* id : {"b", "c", "d"}) {
        const QPersistentModelIndex index = rows.rowIndex(id);
        ASSERT_TRUE(index.isValid()) << id;
        EXPECT_EQ(index.data(TransferListRole::TransferId).toString(), id);
    }
    EXPECT_EQ(model.displayString(rows.rowIndex("b").row(), 9), "bob");
}

// A full listing: rows whose ids the monitor no longer lists go; listed ones stay or come.
TEST(TransferListRows, AListingDropsTheRowsOfIdsNoLongerListed)
{
    RecvTransfersModel model;
    TransferListRows<monitor::RecvTransfer> rows(0);
    rows.setModel(&model);
    rows.apply({record("a"), record("b")}, {});

    const std::set<std::string> listed{"b", "c"};
    rows.sync({record("b"), record("c")}, [&listed](const std::string& id) { return listed.count(id) > 0; });
    EXPECT_EQ(ids(model), (QSet<QString>{"b", "c"}));
    EXPECT_FALSE(rows.rowIndex("a").isValid());

    rows.sync({}, [](const std::string&) { return false; });
    EXPECT_EQ(model.rowCount(), 0);
}
