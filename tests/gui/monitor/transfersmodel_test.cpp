/*
 * Drives the outgoing and incoming transfer models through Qt's model interface and checks what a
 * view would get. Records made by the recordtest builders are appended or swapped in through
 * updateRow and updateRows; cells are then read back by column and role, and a QSignalSpy counts
 * the repaints. Columns are addressed by number, so adding or moving a column means changing the
 * numbers here too. The last test adds Locations through a fixture, because the source and
 * destination texts are looked up among them.
 */
#include "recordtestdata.h"

#include "gui/locations/locationfixture.h"

#include "core/monitor/overlayicon.h"
#include "core/monitor/recvtransfersmodel.h"
#include "core/monitor/transferlistroles.h"
#include "core/monitor/transfersmodel.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

namespace {

// A position outside the model gives an invalid index, whose data is an invalid QVariant, so
// callers may ask for cells that do not exist. The row comes last because most tests have a single
// row.
QVariant cell(const QAbstractItemModel& model, int column, int role = Qt::DisplayRole, int row = 0)
{
    return model.index(row, column).data(role);
}

} // namespace

TEST(TransfersModel, ShapeAndHeaders)
{
    TransfersModel out;
    RecvTransfersModel in;
    // The testers are attached before any row is added so that they also watch the insertions. In
    // Fatal mode a breach of Qt's model rules ends the test program at once.
    QAbstractItemModelTester outTester(&out, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester inTester(&in, QAbstractItemModelTester::FailureReportingMode::Fatal);
    out.appendRow(recordtest::transfer("t1"));
    in.appendRow(recordtest::recvTransfer("r1"));

    EXPECT_EQ(out.columnCount(), 19);
    EXPECT_EQ(in.columnCount(), 15);
    EXPECT_FALSE(out.index(0, 19).isValid());
    EXPECT_FALSE(in.index(0, 15).isValid());
    // These are tables and not trees: a cell has no children, so it must report no columns of its
    // own.
    EXPECT_EQ(out.columnCount(out.index(0, 0)), 0);

    // An unknown section gives an empty but valid text for display, where Qt's default header
    // would show a number. Other roles get an invalid value.
    const QVariant missing = out.headerData(99, Qt::Horizontal, Qt::DisplayRole);
    EXPECT_TRUE(missing.isValid());
    EXPECT_EQ(missing.toString(), QString());
    EXPECT_FALSE(out.headerData(99, Qt::Horizontal, Qt::ToolTipRole).isValid());
    // The orientation is not looked at: a vertical request gives the column title as well.
    EXPECT_EQ(out.headerData(12, Qt::Vertical).toString(), "Max. Rate");
    EXPECT_EQ(out.headerData(0, Qt::Horizontal).toString(), "");
    EXPECT_EQ(in.headerData(14, Qt::Horizontal).toString(), "End");
}

TEST(TransfersModel, RowsInsertedEmptyShowNothing)
{
    TransfersModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // insertRows adds rows that hold no record yet. Every role asked for here must cope with that
    // and return an invalid value until updateRow fills the row.
    ASSERT_TRUE(model.insertRows(0, 2));
    for (int column = 0; column < model.columnCount(); ++column) {
        for (int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole), TransferListRole::Sort, TransferListRole::TransferId})
            EXPECT_FALSE(cell(model, column, role).isValid());
    }
    EXPECT_TRUE(model.updateRow(0, recordtest::transfer("a", "A")));
    EXPECT_EQ(cell(model, 1).toString(), "A");

    model.appendRow(recordtest::transfer("b"));
    // Five rows are asked for but only one is left from that position, so the count is cut to one
    // and 3 rows become 2. A start just past the end removes nothing and returns false.
    EXPECT_TRUE(model.removeRows(model.rowCount() - 1, 5));
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_FALSE(model.removeRows(2, 1));
}

TEST(TransfersModel, UpdateRowRepaintsOnlyRealChanges)
{
    TransfersModel model;
    model.appendRow(recordtest::transfer("t1", "A"));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // The record is a separate object with equal content, so this shows that contents are compared
    // and not pointers. The result is true although nothing is repainted: it tells that the row
    // exists, not that it changed.
    EXPECT_TRUE(model.updateRow(0, std::make_shared<monitor::Transfer>(*recordtest::transfer("t1", "A"))));
    EXPECT_EQ(changed.count(), 0) << "an equal record repaints nothing";

    auto moved = recordtest::transfer("t1", "A");
    moved->metrics.elapsedMs = 5;
    EXPECT_TRUE(model.updateRow(0, moved));
    ASSERT_EQ(changed.count(), 1);
    // The outgoing repaint starts at column 1 and leaves out column 0, while the incoming one
    // below covers columns 0 to 14. An empty role list means every role to Qt.
    EXPECT_EQ(changed[0][0].toModelIndex(), model.index(0, 1));
    EXPECT_EQ(changed[0][1].toModelIndex(), model.index(0, 18));
    EXPECT_TRUE(changed[0][2].value<QList<int>>().isEmpty());

    EXPECT_FALSE(model.updateRow(1, moved));
    EXPECT_FALSE(model.updateRow(-1, moved));

    RecvTransfersModel in;
    in.appendRow(recordtest::recvTransfer("r1"));
    QSignalSpy inChanged(&in, &QAbstractItemModel::dataChanged);
    EXPECT_TRUE(in.updateRow(0, recordtest::recvTransfer("r1")));
    EXPECT_EQ(inChanged.count(), 0);
    auto progressed = recordtest::recvTransfer("r1");
    progressed->progress = 0.5;
    in.updateRow(0, progressed);
    ASSERT_EQ(inChanged.count(), 1);
    EXPECT_EQ(inChanged[0][0].toModelIndex(), in.index(0, 0));
    EXPECT_EQ(inChanged[0][1].toModelIndex(), in.index(0, 14));
}

TEST(TransfersModel, UpdateRowsRepaintsEachRunOfChangedRowsOnce)
{
    TransfersModel model;
    for (const char* id : {"t0", "t1", "t2", "t3", "t4", "t5"})
        model.appendRow(recordtest::transfer(id));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    const auto renamed = [](const char* id) { return recordtest::transfer(id, "renamed"); };
    // Given out of order, with an equal record between two changed runs and rows out of range.
    model.updateRows({{5, renamed("t5")},
                      {2, renamed("t2")},
                      {3, std::make_shared<monitor::Transfer>(*recordtest::transfer("t3"))},
                      {1, renamed("t1")},
                      {4, renamed("t4")},
                      {6, renamed("t6")},
                      {-1, renamed("t0")}});
    // Rows 1, 2, 4 and 5 really change. The equal record for row 3 splits them into the runs 1-2
    // and 4-5, which are signalled in row order whatever order they were given in. Rows 6 and -1
    // are dropped.
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed[0][0].toModelIndex(), model.index(1, 1));
    EXPECT_EQ(changed[0][1].toModelIndex(), model.index(2, 18));
    EXPECT_EQ(changed[1][0].toModelIndex(), model.index(4, 1));
    EXPECT_EQ(changed[1][1].toModelIndex(), model.index(5, 18));
    EXPECT_TRUE(changed[1][2].value<QList<int>>().isEmpty()) << "every role, as updateRow";
    EXPECT_EQ(model.displayString(5, 1), "renamed");
    // The record given for row -1 carried a name, so an empty text here shows that it did not land
    // in row 0. The row count likewise shows that row 6 was not added.
    EXPECT_EQ(model.displayString(0, 1), "");
    EXPECT_EQ(model.rowCount(), 6);

    model.updateRows({});
    EXPECT_EQ(changed.count(), 2);
}

TEST(TransfersModel, OutgoingTexts)
{
    TransfersModel model;
    auto t = recordtest::transfer("t1", "A", monitor::Waiting);
    t->metrics.etaMs = -1;
    t->requestedTransport = "udp";
    model.appendRow(t);
    // The record keeps its default cap of -1, which is shown as "auto" but sorted as the number.
    // The unknown eta of -1 is shown as a dash.
    EXPECT_EQ(cell(model, 12).toString(), "auto");
    EXPECT_EQ(cell(model, 12, TransferListRole::Sort).toDouble(), -1.0);
    EXPECT_EQ(cell(model, 16).toString(), "-");
    // Display and sort texts differ on purpose: the transport is shown in capitals but sorted by
    // its raw text.
    EXPECT_EQ(cell(model, 14).toString(), "UDP");
    EXPECT_EQ(cell(model, 14, TransferListRole::Sort).toString(), "udp");
    EXPECT_EQ(cell(model, 3).toString(), "waiting");
    EXPECT_EQ(cell(model, 3, Qt::ToolTipRole).toString(),
              "Queued on the sending server: there is no bandwidth free for it yet. It starts on its own.");
    EXPECT_EQ(cell(model, 4).toString(), "10.0.0.1");
    EXPECT_EQ(cell(model, 5).toString(), "10.0.0.2");
    // The Status role gives a plain number and is answered in the status column; the column beside
    // it returns nothing for that role.
    EXPECT_EQ(cell(model, 3, TransferListRole::Status).toInt(), 4);
    EXPECT_FALSE(cell(model, 4, TransferListRole::Status).isValid());
    EXPECT_EQ(cell(model, 0, TransferListRole::TransferId).toString(), "t1");

    auto web = recordtest::transfer("w1");
    web->kind = "web";
    model.appendRow(web);
    EXPECT_EQ(cell(model, 5, Qt::DisplayRole, 1).toString(), "Browser");
    // A copy is changed and not the record already handed to the model, so that updateRow has an
    // old and a new record to compare.
    auto webFrom = std::make_shared<monitor::Transfer>(*web);
    webFrom->clientAddress = "1.2.3.4";
    model.updateRow(1, webFrom);
    EXPECT_EQ(cell(model, 5, Qt::DisplayRole, 1).toString(), "Browser (1.2.3.4)");

    auto cut = recordtest::transfer("t2", "", monitor::Suspended);
    // The limitedBy reason replaces the plain status text: this suspended transfer is shown as
    // unreachable, in the cell and in its tooltip.
    cut->limitedBy = "disconnected";
    model.appendRow(cut);
    EXPECT_EQ(cell(model, 3, Qt::DisplayRole, 2).toString(), "destination unreachable");
    EXPECT_EQ(cell(model, 3, TransferListRole::Status, 2).toInt(), 10);
    EXPECT_TRUE(cell(model, 3, Qt::ToolTipRole, 2).toString().startsWith("Cannot reach the destination."));
}

// The filters read cells through displayString: it must give every cell's shown text, and
// nothing where a cell shows none.
TEST(TransfersModel, DisplayStringIsTheShownText)
{
    TransfersModel out;
    RecvTransfersModel in;
    auto t = recordtest::transfer("t1", "A", monitor::Waiting);
    t->userData["description"] = "about A";
    t->urgency = "high";
    t->transferOwner = "owner";
    t->requestTime = 1700000000000000;
    out.appendRow(t);
    ASSERT_TRUE(out.insertRows(1, 1));
    auto r = recordtest::recvTransfer("r1", "B");
    r->startTime = 1700000000000000;
    in.appendRow(r);
    ASSERT_TRUE(in.insertRows(1, 1));

    const auto expectSame = [](const auto& model, int row) {
        // The loop starts one column before the first and ends one past the last, so displayString
        // must also return an empty text for columns that do not exist.
        for (int column = -1; column <= model.columnCount(); ++column) {
            const QVariant shown = model.index(row, column).data();
            EXPECT_EQ(model.displayString(row, column), shown.toString()) << row << "," << column;
            if (!shown.isValid()) {
                EXPECT_TRUE(model.displayString(row, column).isEmpty()) << row << "," << column;
            }
        }
    };
    // Row 0 holds a record, row 1 was inserted empty and row 2 does not exist.
    for (int row : {0, 1, 2}) {
        expectSame(out, row);
        expectSame(in, row);
    }
    EXPECT_EQ(out.displayString(0, 1), "A");
    EXPECT_EQ(in.displayString(0, 0), "B");
}

TEST(TransfersModel, TokensAreShortenedInEveryText)
{
    // Only the last four characters may be shown. The recognisable word sits at the front, so any
    // text that holds the full token is caught by the search at the end.
    const std::string token = "SECRET-TOKEN-0123456789-wxyz";
    TransfersModel out;
    auto t = recordtest::transfer("t1");
    t->ownerToken = token;
    out.appendRow(t);
    EXPECT_EQ(cell(out, 9).toString(), "token ...wxyz");
    // The sort value is shortened too, since a filter, an export or a copy could otherwise bring
    // out the full token.
    EXPECT_EQ(cell(out, 9, TransferListRole::Sort).toString(), "token ...wxyz");

    RecvTransfersModel in;
    auto r = recordtest::recvTransfer("r1");
    r->tokenUser = true;
    r->senderToken = token;
    in.appendRow(r);
    for (int role : {int(Qt::DisplayRole), TransferListRole::Sort})
        EXPECT_EQ(cell(in, 8, role).toString(), "token ...wxyz");
    const QString tip = cell(in, 5, Qt::ToolTipRole).toString();
    EXPECT_TRUE(tip.contains("owner:token ...wxyz")) << tip.toStdString();
    // The sweep covers all columns and not just the two that are known to show the token, so a
    // column added later is checked as well.
    for (int column = 0; column < in.columnCount(); ++column) {
        for (int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole), TransferListRole::Sort})
            EXPECT_FALSE(cell(in, column, role).toString().contains("SECRET")) << column;
    }
}

TEST(TransfersModel, IntegrityIconAndTooltip)
{
    struct Case {
        const char* check; // nullptr: no check was run
        const char* integrity;
        const char* icon;  // "pass", "fail" or ""
        const char* tipStart;
    };
    // A check run by the user overrides the integrity reported for the transfer: "Fail" wins over
    // "verified", and an unknown result such as "Maybe" shows nothing instead of falling back to
    // it. Without a check the integrity decides; "unverified" and "disabled" have a tooltip but no
    // icon, and unknown values have neither.
    const Case cases[] = {
        {"Pass", "", "pass", "You ran an integrity check on this transfer and every file"},
        {"Fail", "verified", "fail", "You ran an integrity check on this transfer and at least one"},
        {"Maybe", "verified", "", ""},
        {nullptr, "verified", "pass", "Checked: the receiving server"},
        {nullptr, "verifiedOnDisk", "pass", "Checked twice"},
        {nullptr, "failed", "fail", "The data did not match"},
        {nullptr, "unverified", "", "Delivered, but NOT checked"},
        {nullptr, "disabled", "", "Checking was turned off"},
        {nullptr, "other", "", ""},
    };
    for (const Case& c : cases) {
        TransfersModel model;
        auto t = recordtest::transfer("t1");
        t->integrity = c.integrity;
        // The key is added only when a check was run. A null pointer could not be assigned to the
        // string, and a missing key is the very case that has to be tested.
        if (c.check)
            t->userData["integrityCheck"] = c.check;
        model.appendRow(t);
        const QVariant icon = cell(model, 18, Qt::DecorationRole);
        const std::string what = std::string(c.check ? c.check : "-") + "/" + c.integrity;
        const std::string path = TransfersModel::integrityIconPath(*t).toStdString();
        EXPECT_EQ(path, std::string(c.icon).empty() ? "" : ":/application/integrity-" + std::string(c.icon)) << what;
        // The cell must offer an icon exactly when there is a path, so a view never gets an empty
        // icon to make room for.
        EXPECT_EQ(icon.isValid(), !path.empty()) << what;
        const QVariant tip = cell(model, 18, Qt::ToolTipRole);
        EXPECT_EQ(tip.isValid(), std::string(c.tipStart) != "") << what;
        if (tip.isValid()) {
            EXPECT_TRUE(tip.toString().startsWith(c.tipStart)) << what;
        }
    }
}

TEST(TransfersModel, ConnectionBadgesAreComposedOnce)
{
    TransfersModel model;
    // This transfer has two things to tell at once: it is relayed, and the elevated login "admin"
    // sees a transfer owned by someone else.
    auto t = recordtest::transfer("t1");
    t->connectionPath = "relay";
    t->owner = "ann";
    t->reportingServer.elevated = true;
    t->reportingServer.userName = "admin";
    model.appendRow(t);
    const QIcon first = cell(model, 5, Qt::DecorationRole).value<QIcon>();
    const QIcon second = cell(model, 5, Qt::DecorationRole).value<QIcon>();
    ASSERT_FALSE(first.isNull());
    // Equal cache keys mean that both calls returned the same icon. One composed anew for each
    // paint would have a key of its own.
    EXPECT_EQ(first.cacheKey(), second.cacheKey());
    const QString tip = cell(model, 5, Qt::ToolTipRole).toString();
    EXPECT_TRUE(tip.startsWith("Relayed:"));
    // Both explanations go into one tooltip with a blank line between them. The address at the end
    // is the one the builder gave the reporting server.
    EXPECT_TRUE(tip.contains("\n\nOwned by ann. You can control this transfer because your login is a wrangler on "
                             "10.0.0.1."));
    auto plain = recordtest::transfer("t2");
    model.appendRow(plain);
    EXPECT_FALSE(cell(model, 5, Qt::DecorationRole, 1).isValid());
    EXPECT_FALSE(cell(model, 5, Qt::ToolTipRole, 1).isValid());
}

TEST(TransfersModel, RefreshAllRowsCoversEveryCell)
{
    RecvTransfersModel model;
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // An empty model has no first or last cell to name, so nothing may be signalled.
    refreshAllRows(model);
    EXPECT_EQ(changed.count(), 0);
    model.appendRow(recordtest::recvTransfer("a"));
    model.appendRow(recordtest::recvTransfer("b"));
    refreshAllRows(model);
    ASSERT_EQ(changed.count(), 1);
    // One signal spans both rows, from the first cell to the last of the 15 columns.
    EXPECT_EQ(changed[0][0].toModelIndex(), model.index(0, 0));
    EXPECT_EQ(changed[0][1].toModelIndex(), model.index(1, 14));
}

class TransfersModelLocations : public LocationModelFixture {};

TEST_F(TransfersModelLocations, SourceAndDestinationComeFromTheLocations)
{
    LocationModel& locations = makeModel();
    Location sender = remote("Sender", "sender.example");
    Location receiver = remote("Receiver", "receiver.example");
    locations.appendLocation(sender);
    locations.appendLocation(receiver);

    auto t = recordtest::transfer("t1");
    t->reportingServer.locationId = sender.mId;
    // The address matches a Location while the IP matches none, so the text can only have come
    // through the address.
    t->destination.destinationAddress = "receiver.example";
    t->destination.destinationIP = "10.9.9.9";
    EXPECT_EQ(TransfersModel::sourceText(*t), "sender.example");
    EXPECT_EQ(TransfersModel::destinationText(*t), "receiver.example") << "found by address";

    // With the address empty the lookup goes on to the reported IP. That IP is shown as it is when
    // no Location has it, and is itself matched against the Locations' addresses.
    t->destination.destinationAddress = "";
    EXPECT_EQ(TransfersModel::destinationText(*t), "10.9.9.9") << "no Location has that address";
    t->destination.destinationIP = "sender.example";
    EXPECT_EQ(TransfersModel::destinationText(*t), "sender.example") << "found by the reported IP";
    t->destination.destinationIP = "10.9.9.9";

    // Addresses outside ASCII match as the texts they convert to, bytes that are no UTF-8 included.
    t->destination.destinationAddress = "elsewhere.example";
    // The address set above belongs to no Location, so both texts have to be found through the IP.
    // The second holds a lone byte that is invalid in UTF-8 and that fromUtf8 turns into a
    // replacement character. Its literal is split because the "c" that follows is a hex digit and
    // would be read as part of the escape.
    for (const char* reported : {"b\u00fccher.example", "b\xfc" "cher.example"}) {
        locations.appendLocation(remote("International", QString::fromUtf8(reported)));
        t->destination.destinationIP = reported;
        EXPECT_EQ(TransfersModel::destinationText(*t), QString::fromUtf8(reported)) << reported;
    }
    t->destination.destinationAddress = "";
    t->destination.destinationIP = "10.9.9.9";

    // The id is kept in userData as QUuid's text form, braces included. It finds the Location
    // although the address is empty and the IP matches nothing; an id that no Location has falls
    // back to the IP.
    t->userData["recvLocationId"] = receiver.mId.toString().toStdString();
    EXPECT_EQ(TransfersModel::destinationText(*t), "receiver.example") << "found by id";
    t->userData["recvLocationId"] = QUuid::createUuid().toString().toStdString();
    EXPECT_EQ(TransfersModel::destinationText(*t), "10.9.9.9") << "unknown id";

    t->reportingServer.locationId = QUuid::createUuid();
    EXPECT_EQ(TransfersModel::sourceText(*t), "10.0.0.1") << "unknown Location: the reported address";

    // For incoming transfers the ends swap: the reporting server is the destination, and the
    // source is the sourceAddr set by the builder.
    auto r = recordtest::recvTransfer("r1");
    r->reportingServer.locationId = receiver.mId;
    EXPECT_EQ(RecvTransfersModel::destinationText(*r), "receiver.example");
    EXPECT_EQ(RecvTransfersModel::sourceText(*r), "10.0.0.1");
}
