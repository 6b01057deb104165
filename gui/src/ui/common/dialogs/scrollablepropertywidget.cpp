/*
 * Stacks a banner and a scroll area in mMainLayout and passes the banner's signals on. Until
 * finishScroll() creates the scroll area, size and policies are only stored; afterwards the same
 * setters act on it directly.
 */
#include "ui/common/dialogs/scrollablepropertywidget.h"

#include "arch/Logger.h"
#include "ui/common/dialogs/dialogbanner.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int kEnsureVisibleMargin = 50;

// With a null owner the layout belongs to nobody; with a widget it becomes that widget's layout at
// once.
QVBoxLayout* tightLayout(QWidget* owner)
{
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

} // namespace

ScrollablePropertyWidget::ScrollablePropertyWidget(const QString& title, QWidget* parent)
    : QWidget(parent)
    , mBanner(new DialogBanner(this, title, DialogBanner::CloseButton))
    , mContentLayout(tightLayout(nullptr))
    , mMainLayout(tightLayout(this))
{
    setProperty("scrollablePropertyWidgetStyle", true);
    mMainLayout->addWidget(mBanner);
    connect(mBanner, &DialogBanner::close, this, &ScrollablePropertyWidget::close);
    connect(mBanner, &DialogBanner::dragged, this, &ScrollablePropertyWidget::onBannerDragged);
}

// The content layout has no owner until finishScroll() gives it to the scroll area's widget.
ScrollablePropertyWidget::~ScrollablePropertyWidget()
{
    if (mContentLayout->parent() == nullptr)
        delete mContentLayout;
}

void ScrollablePropertyWidget::onBannerDragged(QPoint delta)
{
    // The parent is the dialog holding the frame, so dragging the banner moves the dialog. The
    // signal goes out either way.
    if (mMoveParentOnDrag && parentWidget() != nullptr)
        parentWidget()->move(parentWidget()->pos() + delta);
    emit bannerDragged(delta);
}

void ScrollablePropertyWidget::finishScroll()
{
    Q_ASSERT(!mScrollArea);
    auto* content = new QWidget(this);
    // Gives the layout an owner, so the destructor no longer deletes it. It must come before
    // setWidget(), or the scroll area would not show the content.
    content->setLayout(mContentLayout);
    mScrollArea = new QScrollArea(this);
    mScrollArea->setWidgetResizable(true);
    mScrollArea->setWidget(content);
    mScrollArea->setHorizontalScrollBarPolicy(mHorizontalPolicy);
    mScrollArea->setVerticalScrollBarPolicy(mVerticalPolicy);
    // The default of -1 by -1 means no size was asked for; a size with a zero or negative side is
    // ignored too.
    if (mPendingScrollAreaSize.width() > 0 && mPendingScrollAreaSize.height() > 0)
        setScrollAreaMinimumSize(mPendingScrollAreaSize);
    mMainLayout->addWidget(mScrollArea);
}

void ScrollablePropertyWidget::setScrollAreaMinimumSize(const QSize& size)
{
    if (mScrollArea == nullptr) {
        mPendingScrollAreaSize = size;
        return;
    }
    // The content now keeps its own size instead of following the viewport, and scrolls where it
    // is larger.
    mScrollArea->setWidgetResizable(false);
    mScrollArea->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    mScrollArea->setBaseSize(size);
    mScrollArea->setMinimumSize(size);
}

void ScrollablePropertyWidget::setScrollBarPolicies(Qt::ScrollBarPolicy horizontal, Qt::ScrollBarPolicy vertical)
{
    mHorizontalPolicy = horizontal;
    mVerticalPolicy = vertical;
    if (mScrollArea == nullptr)
        return;
    mScrollArea->setHorizontalScrollBarPolicy(horizontal);
    mScrollArea->setVerticalScrollBarPolicy(vertical);
}

void ScrollablePropertyWidget::ensureScrollWidgetVisible(QWidget* widget)
{
    if (mScrollArea == nullptr) {
        LOG_WARNING("ScalablePropertyWidget::ensureScrollWidgetVisible() called before finishScroll(). "
                    "Method will have no effect.");
        return;
    }
    // Scrolls just far enough to show the widget with 50 pixels around it where the content
    // allows.
    mScrollArea->ensureWidgetVisible(widget, kEnsureVisibleMargin, kEnsureVisibleMargin);
}

void ScrollablePropertyWidget::setTitle(const QString& title)
{
    mBanner->setTitle(title);
}

void ScrollablePropertyWidget::setBannerVisible(bool visible)
{
    mBanner->setVisible(visible);
}
