#include "gui/locations/locationfixture.h"

#include "core/monitor/recvtransfersmodel.h"
#include "core/monitor/transferlistroles.h"
#include "core/monitor/transfersmodel.h"
#include "core/monitor/transfersmonitor.h"
#include "ui/transfers/transferswidget.h"
#include "ui/transfers/transferstreeview.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStyleOptionComboBox>

namespace {

using Rows = std::vector<std::shared_ptr<monitor::Transfer>>;
using RecvRows = std::vector<std::shared_ptr<monitor::RecvTransfer>>;
constexpr monitor::MonitorId kKey = 4;

std::shared_ptr<monitor::Transfer> outgoing(const std::string& id, monitor::Status status = monitor::Sending)
{
    auto t = std::make_shared<monitor::Transfer>();
    t->transferId = id;
    t->status = status;
    t->reportingServer.monitorId = kKey;
    t->userData = {{"name", "out " + id}};
    return t;
}

std::shared_ptr<monitor::RecvTransfer> incoming(const std::string& id)
{
    auto t = std::make_shared<monitor::RecvTransfer>();
    t->transferId = id;
    t->status = monitor::Receiving;
    t->reportingServer.monitorId = kKey;
    return t;
}

// The page over a monitor without servers, fed poll results as its requests would.
class TransfersPage : public LocationModelFixture {
protected:
    void SetUp() override
    {
        LocationModelFixture::SetUp();
        makeModel();
        TransfersMonitor::sSingleton = TransfersMonitor::make();
        mPage = std::make_unique<TransfersWidget>();
        mPage->setModels(&mModel, &mRecvModel);
        mPage->resize(1200, 700);
    }
    void TearDown() override
    {
        mPage.reset();
        TransfersMonitor::sSingleton.reset();
        LocationModelFixture::TearDown();
    }

    void poll(Rows out, RecvRows in = {})
    {
        TransfersMonitor::sSingleton->onTransfersUpdate(kKey, std::make_shared<Rows>(std::move(out)),
                                                        std::make_shared<RecvRows>(std::move(in)));
    }
    QStackedWidget* listStack() { return mPage->findChild<QStackedWidget*>("listStack"); }
    QString shownText()
    {
        QLabel* label = listStack()->currentWidget()->findChild<QLabel*>();
        return label ? label->text() : QString();
    }
    TransfersTreeView* view(const char* name) { return mPage->findChild<TransfersTreeView*>(name); }
    QStringList selectedIds(const char* name)
    {
        QStringList ids;
        for (const QModelIndex& row : view(name)->selectionModel()->selectedRows())
            ids << row.data(TransferListRole::TransferId).toString();
        return ids;
    }
    QComboBox* direction() { return mPage->findChild<QComboBox*>("direction"); }
    QStackedWidget* detailsStack() { return mPage->findChild<QStackedWidget*>("detailsStack"); }

    TransfersModel mModel;
    RecvTransfersModel mRecvModel;
    std::unique_ptr<TransfersWidget> mPage;
};

TEST_F(TransfersPage, EmptyUntilTheFirstUpdateThenTheCombinedListListsATransferOnce)
{
    EXPECT_EQ(mPage->findChild<QComboBox*>("direction")->currentIndex(), 2);
    EXPECT_EQ(shownText(), "There are no outgoing transfers.");

    QSignalSpy counts(mPage.get(), &TransfersWidget::transferCounts);
    poll({outgoing("t1")}, {incoming("t1"), incoming("r2")});
    EXPECT_EQ(listStack()->currentIndex(), 4);
    EXPECT_EQ(view("outgoingTransfersTree")->model()->rowCount(), 1);
    EXPECT_EQ(mRecvModel.rowCount(), 2);
    EXPECT_EQ(view("incomingTransfersTree")->model()->rowCount(), 2);
    EXPECT_EQ(view("allTransfersTree")->model()->rowCount(), 2);
    ASSERT_FALSE(counts.isEmpty());
    EXPECT_EQ(counts.last().at(1).toInt(), 1);

    poll({}, {});
    EXPECT_EQ(mModel.rowCount(), 0);
    EXPECT_EQ(shownText(), "There are no transfers.");
}

TEST_F(TransfersPage, ButtonColumnNeverSortsAndSelectTransferShowsItsDetails)
{
    poll({outgoing("t1"), outgoing("t2")});
    QHeaderView* header = view("outgoingTransfersTree")->header();
    header->setSortIndicator(0, Qt::AscendingOrder);
    EXPECT_EQ(header->sortIndicatorSection(), -1);

    mPage->show();
    mPage->selectTransfer("t2");
    const QModelIndexList rows = view("outgoingTransfersTree")->selectionModel()->selectedRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().data(TransferListRole::TransferId).toString(), "t2");
    EXPECT_TRUE(mPage->findChild<QStackedWidget*>("detailsStack")->isVisible());
    mPage->selectTransfer("unknown");
    EXPECT_EQ(view("outgoingTransfersTree")->selectionModel()->selectedRows().size(), 1);
}

// A status change repaints the row in place: the selection and the details pane stay on it.
TEST_F(TransfersPage, SelectionAndDetailsSurviveStatusChanges)
{
    poll({outgoing("t1"), outgoing("t2")}, {incoming("r3")});
    mPage->show();
    for (const int shown : {0, 2}) {
        SCOPED_TRACE(shown);
        direction()->setCurrentIndex(shown);
        const char* list = shown == 2 ? "allTransfersTree" : "outgoingTransfersTree";
        QAbstractItemModel* model = view(list)->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row, 0).data(TransferListRole::TransferId).toString() == "t1")
                view(list)->selectionModel()->select(model->index(row, 0), QItemSelectionModel::ClearAndSelect
                                                                                 | QItemSelectionModel::Rows);
        }
        ASSERT_EQ(selectedIds(list), QStringList{"t1"});
        for (const monitor::Status status : {monitor::Suspended, monitor::Sending, monitor::Complete}) {
            poll({outgoing("t1", status), outgoing("t2")}, {incoming("r3")});
            EXPECT_EQ(selectedIds(list), QStringList{"t1"}) << status;
            EXPECT_TRUE(detailsStack()->isVisible()) << status;
            EXPECT_EQ(mPage->selection().selectedOutgoingIds(), std::vector<std::string>{"t1"}) << status;
        }
        poll({outgoing("t1"), outgoing("t2")}, {incoming("r3")});
    }
}

// With the combined list shown, the status line's link selects the transfer there too, so the
// row the user sees and the row the actions read is the one the details pane shows.
TEST_F(TransfersPage, SelectTransferSelectsTheShownCombinedRowAndActionsReadIt)
{
    poll({outgoing("t1"), outgoing("t2")}, {incoming("r3")});
    mPage->show();
    ASSERT_EQ(direction()->currentIndex(), 2);
    mPage->selectTransfer("t2");
    EXPECT_EQ(selectedIds("outgoingTransfersTree"), QStringList{"t2"});
    EXPECT_EQ(selectedIds("allTransfersTree"), QStringList{"t2"});
    EXPECT_TRUE(detailsStack()->isVisible());
    EXPECT_EQ(mPage->selection().selectedOutgoingIds(), std::vector<std::string>{"t2"});

    // In another list only the outgoing list's row is selected.
    direction()->setCurrentIndex(1);
    mPage->selectTransfer("t1");
    EXPECT_EQ(selectedIds("outgoingTransfersTree"), QStringList{"t1"});
    EXPECT_EQ(selectedIds("allTransfersTree"), QStringList{"t2"});
}

// "Click to monitor Transfer" on a page scrolled to an old selection, with the details pane
// opening under the list: the transfer ends up selected and in sight, and the list keeps room
// for several rows beside the pane.
TEST_F(TransfersPage, SelectTransferBringsTheRowIntoSightBesideTheDetails)
{
    Rows rows;
    for (int i = 0; i < 40; ++i) {
        auto t = outgoing("t" + std::to_string(i));
        t->startTime = 1700000000000000 + uint64_t(i) * 1000000;
        rows.push_back(t);
    }
    poll(rows);
    struct Case {
        const char* what;
        QSize size;
        int direction;
    };
    const Case cases[] = {
        {"combined list, first window size", {804, 560}, 2},
        {"outgoing list, first window size", {804, 560}, 0},
        {"combined list, large window", {1400, 900}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        direction()->setCurrentIndex(c.direction);
        mPage->resize(c.size);
        mPage->show();
        QCoreApplication::processEvents();
        TransfersTreeView* shown = view(c.direction == 2 ? "allTransfersTree" : "outgoingTransfersTree");
        const auto expectInSight = [&](const char* id) {
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            ASSERT_TRUE(detailsStack()->isVisible());
            ASSERT_EQ(selectedIds(c.direction == 2 ? "allTransfersTree" : "outgoingTransfersTree"), QStringList{id});
            const QRect row = shown->visualRect(shown->selectionModel()->selectedRows().value(0));
            EXPECT_TRUE(row.top() >= 0 && row.bottom() < shown->viewport()->height())
                << id << " at " << row.y() << ", viewport " << shown->viewport()->height();
            EXPECT_GE(shown->viewport()->height() / std::max(1, row.height()), 4) << "rows in sight beside the details";
        };
        // The pane closed and the list at its top: the oldest row is the last one, and the pane
        // that its selection opens takes room from the bottom of the list.
        shown->scrollToTop();
        mPage->selectTransfer("t0");
        expectInSight("t0");
        // The pane open and the list at the old selection: the newest row is the first one.
        mPage->selectTransfer("t39");
        expectInSight("t39");
        detailsStack()->hide();
        shown->clearSelection();
    }
}

// The header's search box stays whole from 1300 pixels on; narrower pages scroll the header.
TEST_F(TransfersPage, SearchBoxStaysWholeInTheHeader)
{
    poll({outgoing("t1")});
    auto* search = mPage->findChild<QLineEdit*>("filter");
    auto* area = mPage->findChild<QScrollArea*>("headerScrollArea");
    for (int width : {1300, 1600}) {
        mPage->resize(width, 600);
        mPage->show();
        QCoreApplication::processEvents();
        const QRect shown(search->mapTo(area->viewport(), QPoint(0, 0)), search->size());
        EXPECT_TRUE(area->viewport()->rect().contains(shown)) << width << ": search box at " << shown.x() << "+"
                                                               << shown.width() << " of " << area->viewport()->width();
        EXPECT_GE(search->width(), 110) << width;
        EXPECT_EQ(area->horizontalScrollBar()->maximum(), 0) << width;
    }
}

// The direction combo is never narrower than its longest item needs, even in a large styled
// font on a page too narrow for the whole header.
TEST_F(TransfersPage, DirectionComboFitsItsLongestItem)
{
    QComboBox* combo = direction();
    combo->setStyleSheet(QStringLiteral("QComboBox { font-size: 24px; border: 1px solid gray; }"));
    mPage->resize(600, 500);
    mPage->show();
    QCoreApplication::processEvents();
    int longest = 0;
    for (int i = 0; i < combo->count(); ++i)
        longest = std::max(longest, combo->fontMetrics().horizontalAdvance(combo->itemText(i)));
    QStyleOptionComboBox option;
    option.initFrom(combo);
    const QRect text = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    EXPECT_GE(text.width(), longest) << combo->width();
}

} // namespace
