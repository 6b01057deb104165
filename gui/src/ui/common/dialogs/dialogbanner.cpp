/*
 * Lays out a strip from its flags and turns mouse input into signals: a click on the close button
 * emits close(), a drag emits the distance moved. The banner moves and closes nothing itself; the
 * listener does that. Its background is set in updateStyle(), which hover, focus loss and theme
 * changes all go through, with mHighlighted remembering the last state.
 */
#include "ui/common/dialogs/dialogbanner.h"

#include "widgets/src/application.h"
#include "widgets/src/apptheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QSpacerItem>
#include <QToolButton>

namespace {

const QString kTransparentSheet = QStringLiteral("border: none; background-color: transparent;");

// A single arg() call replaces all three %1 with the same path, so the hover and pressed images
// must exist under that path plus "-hover" and "-pressed".
const QString kCloseButtonSheet = QStringLiteral(
    "QToolButton { border: none; background: transparent; image: url(%1); } "
    "QToolButton:hover { image: url(%1-hover); } "
    "QToolButton:pressed { image: url(%1-pressed); }");

// Runs the function whenever the theme variant changes, while the receiver exists.
template <typename Function>
void onThemeChanged(QObject* receiver, Function function)
{
    // Without a zx::Application instance the cast gives null and nothing is connected; the banner
    // then keeps the colours it has.
    if (auto* app = qobject_cast<zx::Application*>(QCoreApplication::instance()))
        QObject::connect(app, &zx::Application::themeChanged, receiver, function);
}

} // namespace

DialogBanner::DialogBanner(QWidget* parent, const QString& title, int flags)
    : QFrame(parent)
    , mFlags(flags)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(mSize == Size::Normal ? 56 : 32);
    // Move events now arrive with no button held too, so mDragging has to tell a drag from mere
    // hovering.
    setMouseTracking(true);
    setProperty("bannerStyle", true);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(0);

    // The order of the add calls is the order on screen: logo, title, close button.
    if (mFlags & (Logo | Lettermark))
        addLogoLabel();
    // Passes the remembered state, so a theme change under the cursor keeps the hover colour.
    onThemeChanged(this, [this] { updateStyle(mHighlighted); });
    addTitleLabel(title);
    if (mFlags & CloseButton)
        addCloseButton();
    updateStyle(false);
}

void DialogBanner::addLogoLabel()
{
    mLogoLabel = new QLabel(this);
    mLogoLabel->setStyleSheet(kTransparentSheet);
    mLogoLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    mLogoLabel->setFixedSize(logoSize());
    updateLogo();
    onThemeChanged(this, [this] { updateLogo(); });
    layout()->addWidget(mLogoLabel);
    // The cast relies on the constructor having installed a QHBoxLayout before any part is added.
    static_cast<QHBoxLayout*>(layout())->addSpacing(8);
}

void DialogBanner::addTitleLabel(const QString& title)
{
    mTitleLabel = new QLabel(title, this);
    mTitleLabel->setStyleSheet(kTransparentSheet);
    mTitleLabel->setProperty(mSize == Size::Normal ? "bannerStyle" : "compactBannerStyle", true);
    mTitleLabel->setTextInteractionFlags(Qt::NoTextInteraction);
    layout()->addWidget(mTitleLabel);
    layout()->addItem(new QSpacerItem(0, 0, QSizePolicy::Preferred, QSizePolicy::Fixed));
}

void DialogBanner::addCloseButton()
{
    auto* button = new QToolButton(this);
    const int side = mSize == Size::Normal ? 24 : 18;
    button->setIconSize(QSize(side, side));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setAutoRaise(true);
    AppTheme::applyStyleSheet(button, kCloseButtonSheet.arg(QStringLiteral(":zx/svg/close")));
    // This close is the banner's own signal, which hides QWidget::close(): a click only reports,
    // and the strip itself stays open.
    connect(button, &QToolButton::clicked, this, &DialogBanner::close);
    layout()->addWidget(button);
}

QSize DialogBanner::logoSize() const
{
    const bool compact = mSize == Size::Compact;
    // Logo wins when both brand flags are set. updateLogo() decides the same way, and the two must
    // agree or the image would be drawn at the other one's size.
    if (mFlags & Logo)
        return compact ? QSize(24, 24) : QSize(32, 32);
    return compact ? QSize(131, 24) : QSize(159, 30);
}

void DialogBanner::setTitle(const QString& title)
{
    mTitleLabel->setText(title);
}

QString DialogBanner::title() const
{
    return mTitleLabel->text();
}

void DialogBanner::updateLogo()
{
    // updateLogo() is public, and a banner with neither brand flag has no logo label.
    if (mLogoLabel == nullptr)
        return;
    const QString file = (mFlags & Logo) ? QStringLiteral(":/application/logo.svg")
                                         : QStringLiteral(":/application/lettermark-banner.svg");
    QIcon icon = AppTheme::icon(QString());
    icon.addFile(file, logoSize(), QIcon::Normal, QIcon::Off);
    mLogoLabel->setPixmap(icon.pixmap(logoSize()));
}

void DialogBanner::updateStyle(bool highlighted)
{
    mHighlighted = highlighted;
    const bool compact = mSize == Size::Compact;
    QColor base;
    QColor highlight;
    switch (mKind) {
    case Kind::Normal:
        base = AppTheme::color(compact ? "ui_6" : "ui_7");
        highlight = AppTheme::color(compact ? "ui_4" : "ui_5");
        break;
    case Kind::Alert:
    case Kind::Fatal:
        base = AppTheme::color(mKind == Kind::Alert ? "alert" : "fatal");
        // These kinds have no highlight colour of their own in the theme, so hover uses the base
        // colour made 50% brighter.
        highlight = base.lighter(150);
        break;
    }
    // name() gives "#rrggbb", which leaves out any alpha value of the theme colour.
    setStyleSheet(QStringLiteral("background-color: %1;").arg((highlighted ? highlight : base).name()));
}

void DialogBanner::mousePressEvent(QMouseEvent* event)
{
    QFrame::mousePressEvent(event);
    if (event->buttons() & (Qt::LeftButton | Qt::MiddleButton)) {
        mDragging = true;
        // Global coordinates are needed because a listener may move the window during the drag,
        // which would shift positions relative to the banner.
        mLastCursorPos = event->globalPosition().toPoint();
    }
}

void DialogBanner::mouseMoveEvent(QMouseEvent* event)
{
    QFrame::mouseMoveEvent(event);
    if (!mDragging)
        return;
    const QPoint cursor = event->globalPosition().toPoint();
    // Moving the anchor after each report makes the reports add up to the whole path: a press at
    // (100, 50) followed by moves to (103, 50) and (110, 52) emits (3, 0) and then (7, 2).
    emit dragged(cursor - mLastCursorPos);
    mLastCursorPos = cursor;
}

void DialogBanner::mouseReleaseEvent(QMouseEvent* event)
{
    QFrame::mouseReleaseEvent(event);
    // The release of any button ends the drag, even while another one is still held.
    stopDragging();
}

// Ends a drag whose release might never reach the banner, and drops the highlight whatever
// mHoverHighlight says.
void DialogBanner::focusOutEvent(QFocusEvent* event)
{
    QFrame::focusOutEvent(event);
    stopDragging();
    updateStyle(false);
}

void DialogBanner::enterEvent(QEnterEvent* event)
{
    QFrame::enterEvent(event);
    // With mHoverHighlight off, the colour stays as the last updateStyle() call left it.
    if (mHoverHighlight)
        updateStyle(true);
}

void DialogBanner::leaveEvent(QEvent* event)
{
    QFrame::leaveEvent(event);
    if (mHoverHighlight)
        updateStyle(false);
}

void DialogBanner::stopDragging()
{
    mDragging = false;
    mLastCursorPos = QPoint(0, 0);
}
