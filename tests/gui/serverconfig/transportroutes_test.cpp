/*
 * Checks how server routes become table rows, how they are edited and how they are collected again
 * for sending. JSON text is parsed and loaded into the model, and the tests compare the returned
 * signature, the shown text and the raw transport kept under TransportRole. The delegate test
 * calls the combo box editor by hand in the order a view would: create, load, store. Location
 * names come from the ConfigLocations singleton, which the fixture fills before and empties after
 * each of its tests.
 */
#include "core/serverconfig/transportroutes.h"
#include "core/serverconfig/transportroutesmodel.h"
#include "ui/serverconfig/transportroutedelegate.h"

#include "arch/JsonReader.h"
#include "configlocations.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QStyleOptionViewItem>
#include <QWidget>

using zx::velmorant::TransportRoute;

namespace {

// Hands the reader itself to the caller, who keeps it alive for as long as root() is in use.
std::unique_ptr<JsonReader> parse(const char* text)
{
    auto reader = std::make_unique<JsonReader>();
    reader->parse(text);
    return reader;
}

// Joins label and stored value as "UDP=udp", so one list comparison checks both of them and the
// order of the items.
QStringList comboItems(const QComboBox& combo)
{
    QStringList items;
    for (int index = 0; index < combo.count(); ++index)
        items << combo.itemText(index) + QLatin1Char('=') + combo.itemData(index).toString();
    return items;
}

// The locations are process-wide state, so they are cleared on both sides of a test: entries left
// from elsewhere could match a prefix first.
class RouteLocations : public ::testing::Test {
protected:
    void SetUp() override
    {
        ConfigLocations& locations = ConfigLocations::instance();
        locations.clear();
        // One host name and two entries with the same address. "Peer" comes before "Second" and
        // has padding around its address, so finding it shows both that the first match wins and
        // that the stored address is trimmed.
        locations.add(QStringLiteral("Named"), QStringLiteral("peer.invalid"));
        locations.add(QStringLiteral("Peer"), QStringLiteral(" 10.1.2.3 "));
        locations.add(QStringLiteral("Second"), QStringLiteral("10.1.2.3"));
    }
    void TearDown() override { ConfigLocations::instance().clear(); }
};

} // namespace

TEST(TransportRoutes, TextRules)
{
    // The names shown as UDP match by exact case: "cubic" becomes "UDP", while "Cubic" is passed
    // through unchanged like the unknown "quic2".
    const std::pair<const char*, const char*> names[] = {
        {"udp", "UDP"}, {"auto", "UDP"}, {"bbr", "UDP"}, {"cubic", "UDP"}, {"", "UDP"},
        {"tcp", "TCP"}, {"TCP", "TCP"}, {"Cubic", "Cubic"}, {"quic2", "quic2"},
    };
    for (const auto& [transport, shown] : names)
        EXPECT_EQ(transportDisplayName(QString::fromUtf8(transport)), QString::fromUtf8(shown)) << transport;

    // A prefix without a slash gets "/32" after trimming, and one with a slash keeps its length.
    // Empty input still gives "/32", so a blank prefix can't be recognised from the result.
    EXPECT_EQ(normalizeRoutePrefix(QStringLiteral(" 10.1.2.3 ")), QStringLiteral("10.1.2.3/32"));
    EXPECT_EQ(normalizeRoutePrefix(QStringLiteral("10.0.0.0/8")), QStringLiteral("10.0.0.0/8"));
    EXPECT_EQ(normalizeRoutePrefix(QString()), QStringLiteral("/32"));

    const std::pair<const char*, bool> literals[] = {
        {"10.1.2.3", true}, {"999.1.2.3", true}, {"1.2.3", false}, {"1.2.3.4.5", false},
        {"1..2.3", false}, {"1.2.3.", false}, {"1.2.3.a", false}, {" 1.2.3.4", false}, {"peer.test", false},
    };
    for (const auto& [text, literal] : literals)
        EXPECT_EQ(isIPv4Literal(QString::fromUtf8(text)), literal) << text;
}

TEST_F(RouteLocations, PrefixNamesTheFirstLocationWithThatLiteralAddress)
{
    EXPECT_EQ(locationNameForPrefix(QStringLiteral("10.1.2.3")), QStringLiteral("Peer"));
    EXPECT_EQ(locationNameForPrefix(QStringLiteral("10.1.2.3/32")), QStringLiteral("Peer"));
    EXPECT_EQ(locationNameForPrefix(QStringLiteral("10.1.2.0/24")), QString());
    EXPECT_EQ(locationNameForPrefix(QStringLiteral("peer.invalid")), QString()) << "host names never match";
    EXPECT_EQ(locationNameForPrefix(QStringLiteral("127.0.0.1")), QString()) << "Local is never offered";
}

TEST_F(RouteLocations, ReadAndCollect)
{
    TransportRoutesModel model;
    QAbstractItemModelTester tester(&model);
    // Three cases in one reply: a bare address, a route without a transport and a prefix padded
    // with blanks.
    auto reply = parse(R"({"routes":[{"prefix":"10.1.2.3","transport":"cubic"},{"prefix":"10.9.0.0/16"},)"
                       R"({"prefix":" 10.7.0.0/16 ","transport":"tcp"}]})");
    // The signature has one "prefix=transport" entry per route, joined by newlines, and holds the
    // text exactly as received, including the blanks around the third prefix.
    const QString signature = model.readRoutes(*reply->root());
    EXPECT_EQ(signature, QStringLiteral("10.1.2.3=cubic\n10.9.0.0/16=\n 10.7.0.0/16 =tcp"));
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.index(0, 1).data().toString(), QStringLiteral("UDP"));
    // Column 1 shows a friendly name, while the role keeps the server's own word. Reading the
    // shown text back would turn "cubic" into "UDP".
    EXPECT_EQ(model.index(0, 1).data(TransportRoutesModel::TransportRole).toString(), QStringLiteral("cubic"));
    EXPECT_EQ(model.index(0, 2).data().toString(), QStringLiteral("Peer"));
    EXPECT_EQ(model.index(1, 1).data().toString(), QStringLiteral("UDP"));
    EXPECT_EQ(model.index(1, 1).data(TransportRoutesModel::TransportRole).toString(), QString())
        << "an empty transport stays as read";

    // The padded prefix is sent trimmed, so the table differs from what the server sent.
    std::vector<TransportRoute> routes;
    EXPECT_EQ(model.collectRoutes(routes), QStringLiteral("10.1.2.3=cubic\n10.9.0.0/16=\n10.7.0.0/16=tcp"));
    ASSERT_EQ(routes.size(), 3u);
    EXPECT_EQ(routes[1].transport, "");
    EXPECT_EQ(routes[2].prefix, "10.7.0.0/16");

    // A blank prefix is neither sent nor counted.
    model.appendRouteRow(QStringLiteral("  "), QStringLiteral("udp"), QString());
    // The vector still holds the three routes from the first call. Four rows are read now and the
    // size is again three, so the call refills the vector instead of appending to it.
    model.collectRoutes(routes);
    EXPECT_EQ(routes.size(), 3u);

    // Typing a prefix names (or un-names) the Location.
    model.item(1, 0)->setText(QStringLiteral("10.1.2.3/32"));
    // Column 2 follows the edit of column 0 by itself; the test makes no further call to update
    // it.
    EXPECT_EQ(model.index(1, 2).data().toString(), QStringLiteral("Peer"));
    model.item(1, 0)->setText(QStringLiteral("peer.invalid"));
    EXPECT_EQ(model.index(1, 2).data().toString(), QString());

    EXPECT_EQ(model.findRoute(QStringLiteral("10.1.2.3/32")), 0);
    EXPECT_EQ(model.findRoute(QStringLiteral("10.7.0.0/16")), 2);
    EXPECT_EQ(model.findRoute(QStringLiteral("0.0.0.0/0")), -1);
}

TEST(TransportRoutes, ReplyWithoutRoutesHasAnEmptySignature)
{
    TransportRoutesModel model;
    // This row is there to be removed: the count of zero below shows that reading a reply drops
    // old rows even when it brings no routes.
    model.appendRouteRow(QStringLiteral("10.0.0.0/8"), QStringLiteral("udp"), QString());
    EXPECT_EQ(model.readRoutes(*parse("{}")->root()), QString());
    EXPECT_EQ(model.rowCount(), 0);
}

TEST(TransportRouteDelegate, OffersTheCellsOwnTransportAndStoresTheChoice)
{
    TransportRoutesModel model;
    model.appendRouteRow(QStringLiteral("10.0.0.0/8"), QStringLiteral("cubic"), QString());
    model.appendRouteRow(QStringLiteral("10.1.0.0/16"), QString(), QString());
    model.appendRouteRow(QStringLiteral("10.2.0.0/16"), QStringLiteral("tcp"), QString());
    TransportRouteDelegate delegate;
    QWidget parent;

    const QModelIndex cubic = model.index(0, 1);
    // The parent widget would also delete its child. The pointer is declared after the parent, so
    // it goes first and the editor is deleted only once.
    std::unique_ptr<QWidget> editor(delegate.createEditor(&parent, QStyleOptionViewItem(), cubic));
    auto* combo = qobject_cast<QComboBox*>(editor.get());
    ASSERT_NE(combo, nullptr);
    delegate.setEditorData(combo, cubic);
    // A transport outside the two standard choices gets an entry of its own, labelled with the raw
    // word. Without it the editor would have nothing to select for "cubic".
    EXPECT_EQ(comboItems(*combo), QStringList({"UDP=udp", "TCP=tcp", "cubic=cubic"}));
    EXPECT_EQ(combo->currentData().toString(), QStringLiteral("cubic"));
    combo->setCurrentIndex(0);
    delegate.setModelData(combo, &model, cubic);
    // Storing updates both the role and the shown text of the cell.
    EXPECT_EQ(cubic.data(TransportRoutesModel::TransportRole).toString(), QStringLiteral("udp"));
    EXPECT_EQ(cubic.data().toString(), QStringLiteral("UDP"));

    // A cell read without a transport opens on UDP; leaving it there keeps it as read.
    const QModelIndex empty = model.index(1, 1);
    // The reset deletes the previous combo box, so the plain pointer must be fetched again before
    // it is used.
    editor.reset(delegate.createEditor(&parent, QStyleOptionViewItem(), empty));
    combo = qobject_cast<QComboBox*>(editor.get());
    delegate.setEditorData(combo, empty);
    EXPECT_EQ(comboItems(*combo), QStringList({"UDP=udp", "TCP=tcp"}));
    EXPECT_EQ(combo->currentIndex(), 0);
    delegate.setModelData(combo, &model, empty);
    EXPECT_EQ(empty.data(TransportRoutesModel::TransportRole).toString(), QString());
    // Moving to TCP is a real choice, so this time the empty value is replaced.
    combo->setCurrentIndex(1);
    delegate.setModelData(combo, &model, empty);
    EXPECT_EQ(empty.data(TransportRoutesModel::TransportRole).toString(), QStringLiteral("tcp"));
    EXPECT_EQ(empty.data().toString(), QStringLiteral("TCP"));

    const QModelIndex tcp = model.index(2, 1);
    editor.reset(delegate.createEditor(&parent, QStyleOptionViewItem(), tcp));
    combo = qobject_cast<QComboBox*>(editor.get());
    delegate.setEditorData(combo, tcp);
    // "tcp" is already a standard choice, so no third entry is added.
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->currentData().toString(), QStringLiteral("tcp"));
}
