/*
 * Drives several small widgets through signals, model changes and sent events, and compares what
 * they announce or display with fixed values. The throbber tests look up their expected images on
 * the running application object, so they need a zx::Application to exist. They step the animation
 * by hand and compare pixmaps by cache key, which leaves a single test waiting for a real timer.
 * The combo box and item delegate fixtures build fresh objects for each test, whereas the tooltip
 * is global to the process and has to be hidden again by the test that shows it.
 */
#include "widgets/src/application.h"
#include "widgets/src/clickablelabel.h"
#include "widgets/src/contrast.h"
#include "widgets/src/elidedlabel.h"
#include "widgets/src/flagcombobox.h"
#include "widgets/src/hideandshowmodaldialog.h"
#include "widgets/src/itemdelegate.h"
#include "widgets/src/nowheelcombobox.h"
#include "widgets/src/throbber.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QListView>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QToolTip>

namespace {

// The leading star applies to the pointer that throbberFrameSet returns, so the id must belong to
// an existing set.
const ThrobberFrameSet& frameSet(int id)
{
    return *qobject_cast<zx::Application*>(QCoreApplication::instance())->throbberFrameSet(id);
}

// Copies of a QPixmap share one cache key, so equal keys show that the signal carried the very
// image held in the frame set, without comparing pixels. The index must be below spy.size().
qint64 announcedKey(const QSignalSpy& spy, int i)
{
    return spy[i][0].value<QPixmap>().cacheKey();
}

// The slot is looked up by name at run time, so renaming it breaks the tests and not the build.
// The throbber lives in the calling thread, so the slot has finished when this returns.
void tick(zx::Throbber& throbber)
{
    QMetaObject::invokeMethod(&throbber, "privSlotOnTimeout");
}

// Set 0 has eight frames. play() announces frame 1 at once, and seven ticks then run through 2 to
// 7 and wrap to 0, so the eighth signal carries frames[0].
TEST(Throbber, FramesAndTicks)
{
    const ThrobberFrameSet& set = frameSet(0);
    zx::Throbber throbber(0, nullptr);
    QSignalSpy images(&throbber, &zx::Throbber::signalImageChanged);

    // A timeout that arrives while nothing plays must stay silent.
    tick(throbber);
    EXPECT_EQ(images.size(), 0);
    throbber.play();
    ASSERT_EQ(images.size(), 1);
    EXPECT_EQ(announcedKey(images, 0), set.frames[1].cacheKey());
    for (int i = 0; i < 7; ++i)
        tick(throbber);
    ASSERT_EQ(images.size(), 8);
    EXPECT_EQ(announcedKey(images, 7), set.frames[0].cacheKey());
    // play() on a running throbber neither announces an image nor restarts: the next tick goes on
    // from frame 0 to frame 1.
    throbber.play();
    EXPECT_EQ(images.size(), 8);
    tick(throbber);
    EXPECT_EQ(announcedKey(images, 8), set.frames[1].cacheKey());

    // Stopping announces the idle image once, as the tenth signal; a second stop() adds none.
    throbber.stop();
    ASSERT_EQ(images.size(), 10);
    EXPECT_EQ(announcedKey(images, 9), set.idle.cacheKey());
    throbber.stop();
    EXPECT_EQ(images.size(), 10);
    // The position survives stop(): frame 1 was the last one shown, so playing again opens with
    // frame 2.
    throbber.play();
    EXPECT_EQ(announcedKey(images, 10), set.frames[2].cacheKey());
}

TEST(Throbber, TimerStepsEveryInterval)
{
    zx::Throbber throbber(2, nullptr);
    QSignalSpy images(&throbber, &zx::Throbber::signalImageChanged);
    throbber.play();
    // play() supplies the first image, and the second can come only from the timer. wait() returns
    // false after 10 seconds without a signal, which ends the loop and leaves the failure to the
    // assertion below.
    while (images.size() < 2 && images.wait(10000)) {
    }
    ASSERT_GE(images.size(), 2);
    throbber.stop();
}

TEST(Throbber, WithoutFramesPlayDoesNothing)
{
    // No frame set belongs to id 99. play() must then leave the throbber stopped, and even stop()
    // has no idle image to announce.
    zx::Throbber throbber(99, nullptr);
    QSignalSpy images(&throbber, &zx::Throbber::signalImageChanged);
    throbber.play();
    tick(throbber);
    throbber.stop();
    EXPECT_EQ(images.size(), 0);
    EXPECT_FALSE(throbber.isPlaying());
}

TEST(Throbber, AttachedLabelShowsEveryImage)
{
    const ThrobberFrameSet& set = frameSet(0);
    zx::Throbber throbber(0, nullptr);
    QLabel idle;
    // Attaching sets the current image at once and does not wait for the next tick: the idle image
    // here, frame 1 for the label attached during play.
    throbber.attachLabel(&idle);
    EXPECT_EQ(idle.pixmap().cacheKey(), set.idle.cacheKey());

    throbber.play();
    QLabel playing;
    throbber.attachLabel(&playing);
    EXPECT_EQ(playing.pixmap().cacheKey(), set.frames[1].cacheKey());
    tick(throbber);
    EXPECT_EQ(playing.pixmap().cacheKey(), set.frames[2].cacheKey());
    EXPECT_EQ(idle.pixmap().cacheKey(), set.frames[2].cacheKey());
}

// Row 0 of the box is its own "(All)" entry, so A, B and C sit in rows 1 to 3.
class FlagComboBoxTest : public testing::Test {
protected:
    void SetUp() override { box.setItems({"A", "B", "C"}); }

    // Changes the check state in the model, as a click on an item's check box does, so the box has
    // to notice the change through its model.
    void setChecked(int row, bool checked)
    {
        auto* model = qobject_cast<QStandardItemModel*>(box.model());
        model->item(row)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    }

    Qt::CheckState allState() const
    {
        return qobject_cast<QStandardItemModel*>(box.model())->item(0)->checkState();
    }

    zx::FlagComboBox box;
};

TEST_F(FlagComboBoxTest, SummaryFollowsTheChecks)
{
    // The summary has four forms: the none text, the name of a single checked item, a count, and
    // "(All)" once each item is checked. Row 0 mirrors this as unchecked, partially checked or
    // checked.
    EXPECT_EQ(box.displayText(), "(None)");
    setChecked(1, true);
    EXPECT_EQ(box.displayText(), "A");
    EXPECT_EQ(box.toolTip(), "A");
    EXPECT_EQ(allState(), Qt::PartiallyChecked);
    setChecked(2, true);
    EXPECT_EQ(box.displayText(), "(2 checked)");
    setChecked(3, true);
    EXPECT_EQ(box.displayText(), "(All)");
    EXPECT_EQ(allState(), Qt::Checked);
    setChecked(2, false);
    EXPECT_EQ(box.displayText(), "(2 checked)");
    setChecked(1, false);
    EXPECT_EQ(box.displayText(), "C");
    // Row 0 also works in the other direction: checking it checks A, B and C, and clearing it
    // clears them.
    setChecked(0, true);
    EXPECT_EQ(box.checkedItems(), (std::set<QString>{"A", "B", "C"}));
    setChecked(0, false);
    EXPECT_EQ(box.displayText(), "(None)");
    EXPECT_TRUE(box.checkedItems().empty());
}

TEST_F(FlagComboBoxTest, ClosingThePopupReportsTheCheckedItems)
{
    QSignalSpy checked(&box, &zx::FlagComboBox::itemsChecked);
    box.setItemChecked(2);
    box.show();
    box.showPopup();
    box.hidePopup();
    // The spy was in place before the item was checked, so a total of one shows that checking
    // alone reports nothing.
    ASSERT_EQ(checked.size(), 1);
    EXPECT_EQ(checked[0][0].value<std::set<QString>>(), std::set<QString>{"B"});
}

TEST_F(FlagComboBoxTest, RemovingACheckedItemUpdatesTheSummaryFirst)
{
    box.setItemChecked(1);
    box.setItemChecked(2);
    // Two items are checked before this call and only A after it, so the summary must change from
    // a count to a name. The rows left are "(All)", A and C.
    box.removeItem("B");
    EXPECT_EQ(box.displayText(), "A");
    EXPECT_EQ(box.count(), 3);
    // Neither the box's own "(All)" row nor an unknown text removes anything.
    box.removeItem("(All)");
    box.removeItem("nothing");
    EXPECT_EQ(box.count(), 3);
}

// Counts how often the box's summary is set: each time also sets its tooltip.
class SummaryCounter : public QObject {
public:
    explicit SummaryCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    // Returning false passes each event on to the widget, so the counter only watches.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::ToolTipChange)
            ++count;
        return false;
    }
};

TEST_F(FlagComboBoxTest, NoneTextAndRepeatedItems)
{
    box.setNoneText("(Any)");
    EXPECT_EQ(box.displayText(), "(Any)");
    // A second list must not connect the handler twice: one check updates the summary once.
    box.setItems({"D"});
    // D was appended behind A, B and C as row 4. The counter is installed only now, so summary
    // updates made by setItems() do not count.
    SummaryCounter summaries(&box);
    box.setItemChecked(4);
    EXPECT_EQ(box.displayText(), "D");
    EXPECT_EQ(summaries.count, 1);
    setChecked(4, false);
    EXPECT_EQ(box.displayText(), "(Any)");
    EXPECT_EQ(summaries.count, 2);
}

TEST(ClickableLabel, AnyButtonClicks)
{
    zx::ClickableLabel label;
    QSignalSpy clicked(&label, &zx::ClickableLabel::clicked);
    QTest::mouseClick(&label, Qt::LeftButton);
    QTest::mouseClick(&label, Qt::RightButton);
    EXPECT_EQ(clicked.size(), 2);
}

TEST(ElidedLabel, ElidesAndOffersTheFullText)
{
    zx::ElidedLabel label;
    EXPECT_FALSE(label.sizeHint().isValid());
    label.show();
    const QString text = "a rather long status line that cannot fit";
    label.setText(text);
    // Half the width of the full text forces elision. The tooltip then offers the whole text, and
    // text() keeps returning it uncut.
    label.resize(label.fontMetrics().horizontalAdvance(text) / 2, 20);
    label.updateElidedText();
    EXPECT_EQ(label.toolTip(), text);
    EXPECT_EQ(label.text(), text);
    EXPECT_TRUE(label.sizeHint().isValid());

    // Resizing alone must refresh the label here: with 20 pixels to spare nothing is cut, so the
    // tooltip goes away without a call to updateElidedText().
    label.resize(label.fontMetrics().horizontalAdvance(text) + 20, 20);
    EXPECT_TRUE(label.toolTip().isEmpty());
}

// The event is left unaccepted, so Qt hands a real wheel turn on to the page around the box.
TEST(NoWheelComboBox, WheelLeavesTheItemAlone)
{
    // Sends one notch of the wheel, an angle delta of -120. The plain QComboBox is the control: it
    // moves from item 0 to 1 and accepts the event, which proves that the same event would change
    // the other box if it were not ignored.
    const auto turn = [](QComboBox& box) {
        box.addItems({"one", "two", "three"});
        box.show();
        QWheelEvent wheel(QPointF(5, 5), box.mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&box, &wheel);
        return wheel.isAccepted();
    };
    QComboBox plain;
    EXPECT_TRUE(turn(plain));
    EXPECT_EQ(plain.currentIndex(), 1);
    qv::NoWheelComboBox box;
    EXPECT_FALSE(turn(box));
    EXPECT_EQ(box.currentIndex(), 0);
}

TEST(NoWheelComboBox, SignalsAroundThePopup)
{
    qv::NoWheelComboBox box;
    box.addItems({"one", "two"});
    box.show();
    QStringList order;
    // Each handler records whether the list is visible at that moment, so the final comparison
    // checks the order, the timing and that each signal came once.
    QObject::connect(&box, &qv::NoWheelComboBox::aboutToShowPopup, [&](qv::NoWheelComboBox& b) {
        order << (b.view()->isVisible() ? "before:open" : "before:closed");
    });
    QObject::connect(&box, &qv::NoWheelComboBox::afterShowPopup, [&](qv::NoWheelComboBox& b) {
        order << (b.view()->isVisible() ? "after:open" : "after:closed");
    });
    box.showPopup();
    box.hidePopup();
    EXPECT_EQ(order, QStringList({"before:closed", "after:open"}));
}

TEST(HideAndShowModalDialog, ChildHidesItsDialogAncestor)
{
    zx::HideAndShowModalDialog outer;
    EXPECT_TRUE(outer.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(outer.isModal());
    outer.show();
    EXPECT_FALSE(outer.hiddenForChild());

    // An ordinary widget sits between the dialogs, so the inner one must search its ancestors and
    // not just its direct parent. Declaring parents first means that each child is destroyed
    // before its parent, which therefore never tries to delete an object on the stack.
    QWidget between(&outer);
    zx::HideAndShowModalDialog inner(&between);
    inner.show();
    EXPECT_FALSE(outer.isVisible());
    EXPECT_TRUE(outer.hiddenForChild());
    EXPECT_FALSE(inner.hiddenForChild());

    inner.hide();
    outer.show();
    EXPECT_FALSE(outer.hiddenForChild());
}

// Row 0 is far too long for a view 120 pixels wide, while row 1 fits. The view takes ownership of
// neither model nor delegate, so both are plain members.
class ItemDelegateTest : public testing::Test {
protected:
    void SetUp() override
    {
        model.appendRow(new QStandardItem(QString(3000, 'w')));
        model.appendRow(new QStandardItem("short"));
        view.setModel(&model);
        view.setItemDelegate(&delegate);
        view.resize(120, 120);
        view.show();
    }

    // Hands the delegate a tooltip request for the middle of the cell, as the view would on
    // hovering; the result tells whether the delegate handled it.
    bool help(int row)
    {
        const QModelIndex index = model.index(row, 0);
        QHelpEvent event(QEvent::ToolTip, view.visualRect(index).center(),
                         view.viewport()->mapToGlobal(view.visualRect(index).center()));
        return delegate.helpEvent(&event, &view, QStyleOptionViewItem(), index);
    }

    QStandardItemModel model;
    QListView view;
    zx::ItemDelegate delegate;
};

TEST_F(ItemDelegateTest, ClippedCellShowsItsTextAsTooltip)
{
    EXPECT_TRUE(help(0));
    // The cell holds 3000 characters, and the tooltip is cut to the first 2048.
    EXPECT_EQ(QToolTip::text(), QString(2048, 'w'));
    EXPECT_FALSE(help(1));
    // A tooltip may linger briefly after it is told to close, so the test polls until it is gone.
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 10000));

    // The model's own tooltip wins.
    model.item(0)->setToolTip("own");
    EXPECT_TRUE(help(0));
    EXPECT_EQ(QToolTip::text(), "own");
    QToolTip::hideText();
}

TEST_F(ItemDelegateTest, ElideModeFromTheRole)
{
    // initStyleOption is protected, so a derived type is needed to call it. The mode is preset to
    // ElideRight to reveal whether the role changed it.
    struct Probe : zx::ItemDelegate {
        Qt::TextElideMode mode(const QModelIndex& index)
        {
            QStyleOptionViewItem option;
            option.textElideMode = Qt::ElideRight;
            initStyleOption(&option, index);
            return option.textElideMode;
        }
    } probe;
    // Values that name a mode replace the preset; 4 and -1 lie outside the enum and leave it
    // alone. An unset value must be told apart from 0, since converting it to a number would also
    // give 0, which is ElideLeft.
    const std::pair<QVariant, Qt::TextElideMode> cases[] = {
        {QVariant(), Qt::ElideRight}, {0, Qt::ElideLeft}, {2, Qt::ElideMiddle},
        {3, Qt::ElideNone}, {4, Qt::ElideRight}, {-1, Qt::ElideRight},
    };
    for (const auto& [value, expected] : cases) {
        model.item(1)->setData(value, Qt::UserRole);
        EXPECT_EQ(probe.mode(model.index(1, 0)), expected) << value.toString().toStdString();
    }
}

// A cell's own faint foreground is drawn in a shade that reads on its background; selected and
// disabled cells keep what they were given.
TEST_F(ItemDelegateTest, CellTextReadsOnItsBackground)
{
    struct Probe : zx::ItemDelegate {
        QColor text(const QModelIndex& index, QStyle::State state)
        {
            QStyleOptionViewItem option;
            option.state = state;
            option.palette.setColor(QPalette::Base, Qt::white);
            initStyleOption(&option, index);
            return option.palette.color(QPalette::Active, QPalette::Text);
        }
    } probe;
    model.item(1)->setForeground(QColor("#dfe6eb")); // a divider's grey, as a muted value
    const QModelIndex index = model.index(1, 0);
    // 4.5:1 is the WCAG AA minimum for normal text. The given grey reaches only about 1.3:1 on
    // white, so the delegate has to darken it.
    EXPECT_GE(contrast::ratio(probe.text(index, QStyle::State_Enabled), Qt::white), 4.5);
    EXPECT_EQ(probe.text(index, QStyle::State_Enabled | QStyle::State_Selected).name(), "#dfe6eb");
    // Without State_Enabled the cell counts as disabled.
    EXPECT_EQ(probe.text(index, QStyle::State_None).name(), "#dfe6eb");
    probe.readableText = false;
    EXPECT_EQ(probe.text(index, QStyle::State_Enabled).name(), "#dfe6eb");
}

} // namespace
