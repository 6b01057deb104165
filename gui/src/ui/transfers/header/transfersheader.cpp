/*
 * Builds the header bar of the transfers page: a title, the server and direction choices, the
 * value filters, a reset button and a search box, all in a horizontally scrolling area. The
 * constructor creates the widgets first, then hands the combos and the search box to the two
 * filter objects. After that, two signals change the header itself: a new scroll range refits its
 * height, and a new direction shows or hides the urgencies combo.
 */
#include "ui/transfers/header/transfersheader.h"

#include "ui/transfers/selection/transferselection.h"
#include "ui/transfers/serversfilter.h"
#include "ui/transfers/transfervaluefilters.h"
#include "widgets/src/apptheme.h"
#include "widgets/src/flagcombobox.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Height of the bar alone; the inner frame is fixed to it, and fitHeight adds room for a scroll
// bar on top of it.
constexpr int kHeaderHeight = 45;
constexpr int kDirectionMinimumWidth = 90;
constexpr int kHeaderComboMinimumWidth = 100;

QFrame* verticalLine(const char* name, QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setObjectName(name);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

zx::FlagComboBox* headerCombo(const char* name, QWidget* parent)
{
    auto* combo = new zx::FlagComboBox(parent);
    combo->setObjectName(name);
    // A filter may shrink below its longest text (which it elides), so that the search box at the
    // end of the header stays whole on a page 1300 pixels wide.
    combo->setMinimumWidth(kHeaderComboMinimumWidth);
    combo->setProperty("headerStyle", true);
    return combo;
}

} // namespace

TransfersHeader::TransfersHeader(QWidget* page)
    : QScrollArea(page)
{
    setObjectName(QStringLiteral("headerScrollArea"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setMinimumHeight(kHeaderHeight);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The contents follow the viewport's width down to their layout's minimum width. Only when the
    // viewport is narrower than that does the horizontal scroll bar get a range.
    setWidgetResizable(true);
    auto* contents = new QWidget(this);
    contents->setObjectName(QStringLiteral("headerScrollContents"));
    contents->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    auto* contentsLayout = new QVBoxLayout(contents);
    contentsLayout->setObjectName(QStringLiteral("headerScrollLayout"));
    contentsLayout->setSpacing(0);
    contentsLayout->setContentsMargins(0, 0, 0, 0);

    auto* frame = new QFrame(contents);
    frame->setObjectName(QStringLiteral("headerFrame"));
    frame->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    frame->setFixedHeight(kHeaderHeight);
    // The rule is tied to the object name set above, so it styles this frame and not the labels
    // and combos inside it. Renaming the frame would drop the style.
    AppTheme::applyStyleSheet(frame,
                              QStringLiteral("#headerFrame { padding: 0px; border: none; background-color: $UI_6; }"));
    contentsLayout->addWidget(frame);
    // The contents must have their layout by the time they are given to the scroll area, or they
    // would not be sized properly.
    setWidget(contents);

    auto* row = new QHBoxLayout(frame);
    row->setObjectName(QStringLiteral("horizontalLayout"));
    row->setSpacing(10);
    row->setContentsMargins(10, 0, 20, 0);
    auto* headerLabel = new QLabel(tr("TRANSFERS    "), frame);
    headerLabel->setObjectName(QStringLiteral("headerLabel"));
    headerLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    headerLabel->setMinimumWidth(80);
    headerLabel->setProperty("headerStyle", false);
    row->addWidget(headerLabel);
    row->addWidget(verticalLine("line_5", frame));
    zx::FlagComboBox* servers = headerCombo("allServers", frame);
    servers->setMaximumWidth(640);
    row->addWidget(servers);
    mDirection = new QComboBox(frame);
    mDirection->setObjectName(QStringLiteral("direction"));
    // The order of the entries matters: onDirectionChanged compares the chosen index with
    // IncomingDirection, so moving an entry would hide the urgencies for the wrong list.
    mDirection->addItems({tr("Outgoing"), tr("Incoming"), tr("All")});
    mDirection->setMinimumWidth(kDirectionMinimumWidth);
    mDirection->setMaximumWidth(640);
    mDirection->setProperty("headerStyle", true);
    row->addWidget(mDirection);
    row->addWidget(verticalLine("line_4", frame));
    // Collects the combos that TransferValueFilters works on. The urgencies combo is also kept in
    // a member, because its visibility changes later with the direction.
    TransferValueFilters::Combos combos;
    combos.sources = headerCombo("allSources", frame);
    combos.destinations = headerCombo("allDestinations", frame);
    combos.statuses = headerCombo("allStatuses", frame);
    combos.urgencies = mUrgencies = headerCombo("allUrgencies", frame);
    combos.users = headerCombo("allUsers", frame);
    // This list sets the order of the filters on screen, left to right.
    for (zx::FlagComboBox* combo : {combos.sources, combos.destinations, combos.statuses, combos.urgencies, combos.users})
        row->addWidget(combo);
    row->addWidget(verticalLine("line_3", frame));
    auto* resetButton = new QToolButton(frame);
    resetButton->setObjectName(QStringLiteral("resetViewButton"));
    resetButton->setText(tr("Reset View"));
    resetButton->setMinimumHeight(30);
    row->addWidget(resetButton);
    auto* search = new QLineEdit(frame);
    search->setObjectName(QStringLiteral("filter"));
    search->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    search->setMinimumWidth(110);
    search->setMaximumWidth(300);
    search->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    search->setClearButtonEnabled(true);
    search->setProperty("headerStyle", true);
    row->addWidget(search);

    // The range changes when the row stops or starts fitting the width, for example on a resize or
    // when the urgencies combo is hidden. The direct call after it sets the height before any such
    // signal has come.
    connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, &TransfersHeader::fitHeight);
    fitHeight();
    // The urgencies are the outgoing list's only.
    connect(mDirection, &QComboBox::currentIndexChanged, this, &TransfersHeader::onDirectionChanged);

    // Created last because they take widgets made above; the reset button can be connected only
    // once the value filters exist.
    mServersFilter = new ServersFilter(servers, this);
    mValueFilters = new TransferValueFilters(combos, search, this);
    connect(resetButton, &QToolButton::clicked, mValueFilters, &TransferValueFilters::resetView);
}

void TransfersHeader::fitDirectionWidth()
{
    // The size hint depends on the style's font and padding, so the style has to be applied before
    // the hint is read.
    mDirection->ensurePolished();
    // The constant is a lower bound: a hint of 70 leaves the minimum at 90, while a hint of 120
    // raises it to 120.
    mDirection->setMinimumWidth(std::max(kDirectionMinimumWidth, mDirection->sizeHint().width()));
}

void TransfersHeader::fitHeight()
{
    const QScrollBar* bar = horizontalScrollBar();
    // An empty range means that nothing needs scrolling, so no space is reserved. With a scroll
    // bar 12 pixels high, the header grows from 45 to 57, and the bar sits below the row instead
    // of covering its lower edge.
    const int extra = bar->maximum() != bar->minimum() ? bar->sizeHint().height() : 0;
    setFixedHeight(kHeaderHeight + extra);
}

void TransfersHeader::onDirectionChanged(int index)
{
    // The combined list keeps the combo, since it holds outgoing rows too. A hidden combo takes no
    // space in the row, so the widgets after it move up.
    mUrgencies->setVisible(index != IncomingDirection);
}
