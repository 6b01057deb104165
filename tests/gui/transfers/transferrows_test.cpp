/*
 * Checks how transfer rows are drawn and how the list view reacts to the mouse, with plain item
 * models instead of a monitor. The style tests ask the delegates for a style option or let them
 * paint into an image and read the result. The view tests send events to the viewport and compare
 * the click signal, the selection and the hover state that the view passes to its delegate. The
 * theme variant is global, so tests that switch it put it back.
 */
#include "core/monitor/transferlistroles.h"
#include "core/monitor/transferstatus.h"
#include "ui/transfers/allitemdelegate.h"
#include "ui/transfers/itemdelegate.h"
#include "ui/transfers/recvitemdelegate.h"
#include "ui/transfers/transferrowstyle.h"
#include "ui/transfers/transferstreeview.h"
#include "widgets/src/apptheme.h"
#include "widgets/src/contrast.h"
#include "widgets/theme/themecolors.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QStandardItemModel>

#include <utility>

namespace {

// Switches the theme variant for one scope and restores the old one even if an assertion leaves
// the scope early. It does not rebuild the palette, so a test that needs the new palette's colours
// must do that itself.
class VariantScope {
public:
    explicit VariantScope(AppTheme::Variant variant)
        : mSaved(AppTheme::currentVariant)
    {
        AppTheme::currentVariant = variant;
    }
    ~VariantScope() { AppTheme::currentVariant = mSaved; }

private:
    AppTheme::Variant mSaved;
};

// Opens up the protected initStyleOption of a delegate, so a test can read colours and eliding
// without painting anything.
template <typename Delegate>
struct StyleProbe : Delegate {
    QStyleOptionViewItem style(const QModelIndex& index) const
    {
        QStyleOptionViewItem option;
        // The base class depends on the template parameter, so the call needs this-> for the name
        // to be found.
        this->initStyleOption(&option, index);
        return option;
    }
};

// Each cell's text names its place, such as r1c2. The parent owns the model, so callers do not
// delete it.
QStandardItemModel* listModel(int columns, int rows, QObject* parent)
{
    auto* model = new QStandardItemModel(rows, columns, parent);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column)
            model->setData(model->index(row, column), QString("r%1c%2").arg(row).arg(column));
    }
    return model;
}

TEST(TransferRowStyle, StatusTenIsColouredInBothVariantsCompleteOnlyInLight)
{
    QStandardItemModel model(1, 19);
    StyleProbe<ItemDelegate> outgoing;
    StyleProbe<RecvItemDelegate> incoming;
    for (const auto variant : {AppTheme::Dark, AppTheme::Light}) {
        VariantScope scope(variant);
        // Each delegate is asked about its own status column, 3 for outgoing rows and 2 for
        // incoming ones, so both cells carry the status.
        model.setData(model.index(0, 3), int(monitor::DestinationUnreachable), TransferListRole::Status);
        model.setData(model.index(0, 2), int(monitor::DestinationUnreachable), TransferListRole::Status);
        const QColor unreachable = statusColour(monitor::DestinationUnreachable);
        EXPECT_EQ(outgoing.style(model.index(0, 3)).palette.color(QPalette::Text), unreachable) << variant;
        EXPECT_EQ(incoming.style(model.index(0, 2)).palette.color(QPalette::Text), unreachable) << variant;
        const QColor highlighted = outgoing.style(model.index(0, 3)).palette.color(QPalette::HighlightedText);
        // On a selected row the status colour is kept only in the dark variant. In the light one
        // the highlighted text has another colour.
        EXPECT_EQ(highlighted == unreachable, variant == AppTheme::Dark) << variant;

        model.setData(model.index(0, 3), int(monitor::Complete), TransferListRole::Status);
        const bool completeColoured =
            outgoing.style(model.index(0, 3)).palette.color(QPalette::Text) == statusColour(monitor::Complete);
        EXPECT_EQ(completeColoured, variant == AppTheme::Light) << variant;
    }
}

TEST(TransferRowStyle, ColumnColoursAndNameEliding)
{
    struct Case {
        TransferRowKind kind;
        int column;
        const char* colour;
    };
    // A null colour means that the function names none for that column. EXPECT_STREQ accepts null
    // on either side and treats it as different from any text.
    const Case cases[] = {
        {TransferRowKind::Outgoing, 1, nullptr},       {TransferRowKind::Outgoing, 2, "cell_muted"},
        {TransferRowKind::Outgoing, 10, "cell_muted"}, {TransferRowKind::Outgoing, 0, "cell_text"},
        {TransferRowKind::Outgoing, 18, "cell_text"},  {TransferRowKind::Combined, 16, "cell_text"},
        {TransferRowKind::Incoming, 0, nullptr},       {TransferRowKind::Incoming, 2, nullptr},
        {TransferRowKind::Incoming, 9, "cell_muted"},  {TransferRowKind::Incoming, 5, "cell_text"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(transferCellColourName(c.kind, c.column), c.colour) << int(c.kind) << " " << c.column;

    QStandardItemModel model(1, 19);
    StyleProbe<AllItemDelegate> combined;
    StyleProbe<RecvItemDelegate> incoming;
    // Eliding in the middle keeps both the start and the end of a long name in view.
    EXPECT_EQ(combined.style(model.index(0, 1)).textElideMode, Qt::ElideMiddle);
    EXPECT_EQ(incoming.style(model.index(0, 0)).textElideMode, Qt::ElideMiddle);
    // Muted, yet read on the row in both variants (the light variant's own shade is too faint).
    const AppTheme::Variant shown = AppTheme::currentVariant;
    for (const AppTheme::Variant variant : {AppTheme::Light, AppTheme::Dark}) {
        AppTheme::currentVariant = variant;
        // The flag is cleared first so that buildPalette builds again for the variant just set.
        AppTheme::paletteBuilt = false;
        AppTheme::buildPalette();
        const QStyleOptionViewItem muted = combined.style(model.index(0, 4));
        // 4.5 to 1 is the WCAG AA minimum for text of normal size.
        EXPECT_GE(contrast::ratio(muted.palette.color(QPalette::Text), muted.palette.color(QPalette::Base)), 4.5)
            << (variant == AppTheme::Dark ? "dark" : "light");
    }
    // The loop ends on the dark variant, so both the variant and the palette are put back for the
    // tests that run later.
    AppTheme::currentVariant = shown;
    AppTheme::paletteBuilt = false;
    AppTheme::buildPalette();
}

TEST(TransferRowStyle, ButtonColoursFollowSelectionHoverAndLeftButton)
{
    using Colours = std::pair<std::string, std::string>;
    // Turns both colour names into std::string, so the comparison is by text and a failure prints
    // it.
    auto colours = [](bool selected, bool on, bool held) {
        const auto [outline, dots] = ItemDelegate::buttonColours(selected, on, held);
        return Colours(outline, dots);
    };
    EXPECT_EQ(colours(true, true, false), Colours("interaction", "interaction"));
    // While the pointer is on the button, holding the left button changes the dots only: here they
    // go from interaction to highlight_text and the outline stays.
    EXPECT_EQ(colours(true, true, true), Colours("interaction", "highlight_text"));
    EXPECT_EQ(colours(true, false, true), Colours("highlight_text", "highlight_text"));
    EXPECT_EQ(colours(false, true, false), Colours("accent_1", "accent_1"));
    EXPECT_EQ(colours(false, true, true), Colours("accent_1", "accent_2"));
    EXPECT_EQ(colours(false, false, true), Colours("ui_4", "ui_2"));
}

// Progress fractions outside 0..1 must neither overflow the groove nor vanish.
TEST(TransferRowStyle, ProgressGrooveIsClamped)
{
    QStandardItemModel model(3, 19);
    const double fractions[] = {0.0, 1.0, 7.5};
    for (int row = 0; row < 3; ++row) {
        // The bar takes its fraction from the Sort role and its colour from the status, which is
        // why paintedWidth looks for transfer_complete.
        model.setData(model.index(row, 6), fractions[row], TransferListRole::Sort);
        model.setData(model.index(row, 6), int(monitor::Complete), TransferListRole::Status);
    }
    ItemDelegate delegate;
    // Paints one progress cell and returns the rightmost x on the middle line that has the fill
    // colour, or -1 if there is none. The image is 20 pixels wider than the cell, so a bar that
    // runs past the cell would be seen.
    auto paintedWidth = [&](int row) {
        QImage image(120, 40, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 100, 40);
        delegate.paint(&painter, option, model.index(row, 6));
        // The painter has to finish before the pixels are read.
        painter.end();
        const QRgb fill = AppTheme::color("transfer_complete").rgb();
        int right = -1;
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, 20) == fill)
                right = x;
        }
        return right;
    };
    EXPECT_EQ(paintedWidth(0), -1);
    EXPECT_GT(paintedWidth(1), 90);
    // 7.5 has to end at the same pixel as 1.0.
    EXPECT_EQ(paintedWidth(2), paintedWidth(1));
}

// A list view with a hundred-pixel button column over a plain model.
class TransfersTreeViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The view is the delegate's parent and deletes it, so mDelegate is only a pointer for
        // looking at the hover state.
        mView.setItemDelegate(mDelegate = new AllItemDelegate(&mView));
        mView.setModel(listModel(17, 3, &mView));
        mView.setButtonColumn(0);
        // Sections exist only once the model is set, so the column is resized after that.
        mView.header()->resizeSection(0, 100);
        mView.resize(900, 300);
        mView.show();
    }

    QPoint buttonCentre(int row) { return mView.visualRect(mView.model()->index(row, 0)).center(); }
    // The same row but column 2, so only leaving the button column can make a difference.
    QPoint outsideButton(int row) { return mView.visualRect(mView.model()->index(row, 2)).center(); }

    // The viewport receives the mouse events of an item view, and positions are in its
    // coordinates. sendEvent returns after the event is handled, so the tests can check the result
    // on the next line.
    void send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held)
    {
        QMouseEvent event(type, at, mView.viewport()->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(mView.viewport(), &event);
    }
    void press(QPoint at) { send(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton); }
    void move(QPoint at, Qt::MouseButtons held) { send(QEvent::MouseMove, at, Qt::NoButton, held); }
    // Qt no longer counts the released button among those held, hence NoButton as the last
    // argument.
    void release(QPoint at) { send(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton); }

    TransfersTreeView mView;
    AllItemDelegate* mDelegate = nullptr;
};

TEST_F(TransfersTreeViewTest, PressAndReleaseOnOneButtonClicksWithoutSelecting)
{
    QSignalSpy clicked(&mView, &TransfersTreeView::buttonClicked);
    press(buttonCentre(1));
    // The delegate already shows the button as pressed at this point. The signal comes with the
    // release.
    EXPECT_EQ(mDelegate->hoverIndex(), mView.model()->index(1, 0));
    EXPECT_TRUE(mDelegate->mouseButtons() & Qt::LeftButton);
    release(buttonCentre(1));
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.at(0).at(0).value<QModelIndex>(), mView.model()->index(1, 0));
    // The view keeps the press on a button to itself, so the row is not selected.
    EXPECT_FALSE(mView.selectionModel()->hasSelection());
}

TEST_F(TransfersTreeViewTest, DragOffOrOntoAnotherButtonDoesNotClick)
{
    QSignalSpy clicked(&mView, &TransfersTreeView::buttonClicked);
    press(buttonCentre(0));
    move(outsideButton(0), Qt::LeftButton);
    // Away from the pressed button it keeps the hover look without the pressed look.
    EXPECT_EQ(mDelegate->hoverIndex(), mView.model()->index(0, 0));
    EXPECT_FALSE(mDelegate->mouseButtons() & Qt::LeftButton);
    // Coming back to the pressed button with the mouse still held restores the pressed look.
    move(buttonCentre(0), Qt::LeftButton);
    EXPECT_TRUE(mDelegate->mouseButtons() & Qt::LeftButton);
    move(outsideButton(0), Qt::LeftButton);
    release(outsideButton(0));
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_FALSE(mDelegate->hoverIndex().isValid());

    // Press and release hit two different buttons, so neither is clicked. The full click on row 2
    // afterwards shows that the failed one left nothing behind.
    press(buttonCentre(0));
    release(buttonCentre(2));
    EXPECT_EQ(clicked.count(), 0);
    press(buttonCentre(2));
    release(buttonCentre(2));
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(TransfersTreeViewTest, IncomingRowsAndListsWithoutButtonColumnSelectAsUsual)
{
    QSignalSpy clicked(&mView, &TransfersTreeView::buttonClicked);
    // The role alone turns the button off: the column and the position are the same as in the
    // click test above.
    mView.model()->setData(mView.model()->index(1, 0), 1, TransferListRole::Incoming);
    press(buttonCentre(1));
    release(buttonCentre(1));
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_TRUE(mView.selectionModel()->isRowSelected(1, {}));

    // Row 0 is not an incoming row, so here it is the missing button column that lets the press
    // select.
    mView.setButtonColumn(-1);
    press(buttonCentre(0));
    release(buttonCentre(0));
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_TRUE(mView.selectionModel()->isRowSelected(0, {}));
}

// Collects the regions the viewport paints.
class PaintRecorder : public QObject {
public:
    // Adds up the regions of all paint events until the test resets them. Returning false lets the
    // view paint as usual.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
    QRegion painted;
};

TEST(TransfersTreeViewRepaint, ChangedRangeRepaintsItsRowsOnScreenOnly)
{
    TransfersTreeView view;
    QStandardItemModel* model = listModel(5, 200, &view);
    view.setModel(model);
    view.resize(600, 300);
    view.show();
    // Row 100 goes to the top, which leaves rows outside the viewport both above and below.
    view.scrollTo(model->index(100, 0), QAbstractItemView::PositionAtTop);
    // Lets the first paints happen before the recorder is installed, so that they are not counted.
    QApplication::processEvents();
    PaintRecorder recorder;
    view.viewport()->installEventFilter(&recorder);
    const QRect shownRow = view.visualRect(model->index(101, 2));
    ASSERT_TRUE(view.viewport()->rect().contains(shownRow.center()));

    // A range from above the viewport into it, and one from inside it to far below.
    for (const auto& [first, last] : {std::pair{0, 101}, std::pair{101, 199}}) {
        recorder.painted = QRegion();
        // In each range one corner lies off screen, so the rectangles of the two corner cells
        // alone are not enough to find the rows to repaint.
        emit model->dataChanged(model->index(first, 0), model->index(last, 4));
        QApplication::processEvents();
        EXPECT_TRUE(recorder.painted.contains(shownRow.center())) << first << ".." << last;
    }
    // These ranges end at row 50 and begin at row 150, well clear of the rows around 100 that are
    // on screen.
    recorder.painted = QRegion();
    emit model->dataChanged(model->index(0, 0), model->index(50, 4));
    emit model->dataChanged(model->index(150, 0), model->index(199, 4));
    QApplication::processEvents();
    EXPECT_TRUE(recorder.painted.isEmpty()) << "rows off screen paint nothing";
}

TEST_F(TransfersTreeViewTest, HoverRowFollowsTheCursorAndLeavingClearsIt)
{
    move(outsideButton(2), Qt::NoButton);
    // The hover row follows the cursor over any column, while the hover index is set only over a
    // button.
    EXPECT_EQ(mDelegate->hoverRow().row(), 2);
    EXPECT_FALSE(mDelegate->hoverIndex().isValid());
    move(buttonCentre(2), Qt::NoButton);
    EXPECT_EQ(mDelegate->hoverIndex(), mView.model()->index(2, 0));
    QEvent leave(QEvent::Leave);
    // The event goes to the view itself and not to its viewport, unlike the mouse events above.
    QApplication::sendEvent(&mView, &leave);
    EXPECT_FALSE(mDelegate->hoverRow().isValid());
    EXPECT_FALSE(mDelegate->hoverIndex().isValid());
    EXPECT_EQ(mDelegate->mouseButtons(), 0);
}

} // namespace
