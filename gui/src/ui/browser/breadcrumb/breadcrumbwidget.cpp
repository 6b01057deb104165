/*
 * Draws a remote path as a row of links that fits the available width, with buttons for navigation
 * and for scrolling through the crumbs. User actions leave as signals; the displayed path changes
 * through setPath. Path, width, palette and scroll changes all end in updateCrumbs, which rebuilds
 * the label from the stored state. A start depth of -1 means that the row is aligned to its last
 * crumb, while 0 or more pins the first crumb shown.
 */
#include "ui/browser/breadcrumb/breadcrumbwidget.h"

#include "apiclient/RemotePath.h"
#include "core/browser/dragdrop/browserdragpayload.h"
#include "core/common/statushub.h"
#include "core/values/texts/tooltiptext.h"
#include "ui/browser/breadcrumb/breadcrumbbar.h"
#include "ui/browser/breadcrumb/breadcrumbedit.h"
#include "ui/browser/breadcrumb/breadcrumblabel.h"
#include "widgets/src/apptheme.h"
#include "widgets/src/contrast.h"

#include <QDropEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMimeData>
#include <QToolButton>

#include <vector>

namespace {

// One image path fills all four places: for :zx/svg/back, the hover state loads
// :zx/svg/back-hover. A new button therefore needs all four images.
constexpr char kImageButtonStyle[] =
    "QToolButton { border: none; background-color: palette(shadow); image: url(%1); } "
    "QToolButton:hover { image: url(%1-hover); } QToolButton:pressed { image: url(%1-pressed); } "
    "QToolButton:disabled { image: url(%1-disabled); }";

// One element of the path shown; the crumbs of a layout are a list, left to right.
struct Crumb {
    QString name;
    int depth = 0; // number of crumbs to its left
    // The link target, covering the path from its start up to and including this crumb.
    QString fullPath;
};

// Splits at each slash and gives every part the path that leads to it: a/./b yields a with target
// a and b with target a/b, before normalisation. An empty path still yields one crumb with an
// empty name.
std::vector<Crumb> makeCrumbs(const QString& genericPath)
{
    std::vector<Crumb> crumbs;
    QString joined;
    for (const QString& part : genericPath.split(QLatin1Char('/'))) {
        if (part == QLatin1String("."))
            continue;
        // A leading slash makes the first part empty. Testing for the empty list, not for empty
        // text, keeps that slash: /home gives an empty crumb, then /home.
        joined = crumbs.empty() ? part : joined + QLatin1Char('/') + part;
        const auto normal = zx::velmorant::normalizePath(zx::velmorant::RemotePath(joined.toStdString()), 2);
        // The size is read before the push, so depth equals the index in the list; updateCrumbs
        // relies on this when it uses a start depth as an index.
        crumbs.push_back({part, int(crumbs.size()), QString::fromStdString(normal.genericString())});
    }
    return crumbs;
}

} // namespace

BreadCrumbWidget::BreadCrumbWidget(QWidget* parent) : QWidget(parent)
{
    setContentsMargins(0, 0, 0, 0);
    setBackgroundRole(QPalette::Shadow);

    mBackButton = imageButton(QStringLiteral(":zx/svg/back"), QStringLiteral("backButton"),
                              toolTipText(2, QKeySequence(QKeySequence::Back)));
    mForwardButton = imageButton(QStringLiteral(":zx/svg/forward"), QStringLiteral("forwardButton"),
                                 toolTipText(5, QKeySequence(QKeySequence::Forward)));
    mRootsButton = imageButton(QStringLiteral(":zx/svg/harddrive"), QStringLiteral("rootsButton"),
                               toolTipText(4, QKeySequence(QStringLiteral("Ctrl+Shift+D"))));
    mScrollLeftButton = textButton(QStringLiteral("⇠"), QStringLiteral("scrollLeftButton"), toolTipText(9));
    mRightmostButton = textButton(QStringLiteral("⇥"), QStringLiteral("rightmostButton"), toolTipText(8));
    connect(mBackButton, &QToolButton::clicked, this, &BreadCrumbWidget::navigateBack);
    connect(mForwardButton, &QToolButton::clicked, this, &BreadCrumbWidget::navigateForward);
    connect(mRootsButton, &QToolButton::clicked, this, [this] { emit navigate(zx::velmorant::RemotePath()); });
    connect(mScrollLeftButton, &QToolButton::clicked, this, &BreadCrumbWidget::scrollLeft);
    connect(mRightmostButton, &QToolButton::clicked, this, &BreadCrumbWidget::showRightmost);

    mBar = new BreadCrumbBar;
    mLabel = mBar->label();
    mEdit = mBar->edit();
    AppTheme::applyStyleSheet(mLabel, QStringLiteral("QLabel { $FONT_SIZE_12; background-color: palette(shadow); border: none; }"));
    mLabel->setContentsMargins(4, 0, 0, 0);
    mLabel->setTextFormat(Qt::RichText);
    mLabel->setToolTip(toolTipText(3));
    AppTheme::applyStyleSheet(mEdit, QStringLiteral("QLineEdit { $FONT_SIZE_12; color: $CRUMB_TEXT; background-color: "
                                                    "palette(light); border: 1px solid palette(dark); }"));
    mEdit->setContentsMargins(4, 0, 0, 0);

    auto* spacer = new QFrame;
    spacer->setFixedWidth(8);
    spacer->setStyleSheet(QStringLiteral("QFrame { background-color: palette(shadow); border: none; }"));
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(0);
    row->addWidget(spacer);
    row->addWidget(mRootsButton);
    row->addWidget(mBackButton);
    row->addWidget(mForwardButton);
    row->addWidget(mScrollLeftButton);
    // The stretch gives the bar all the width that the buttons leave, which is the width the
    // crumbs are fitted to.
    row->addWidget(mBar, 1);
    row->addWidget(mRightmostButton);
    auto* inner = new QWidget;
    inner->setStyleSheet(QStringLiteral("QWidget { background-color: palette(shadow); }"));
    inner->setLayout(row);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(inner);

    connect(mBar, &BreadCrumbBar::navigate, this,
            [this](const QString& path) { emit navigate(zx::velmorant::RemotePath(path.toStdString())); });
    StatusHub::relay(this);
}

QToolButton* BreadCrumbWidget::imageButton(const QString& image, const QString& name, const QString& toolTip)
{
    auto* button = new QToolButton;
    button->setObjectName(name);
    AppTheme::applyStyleSheet(button, QString::fromLatin1(kImageButtonStyle).arg(image));
    button->setToolTip(toolTip);
    return button;
}

QToolButton* BreadCrumbWidget::textButton(const QString& text, const QString& name, const QString& toolTip)
{
    auto* button = new QToolButton;
    button->setObjectName(name);
    button->setText(text);
    button->setStyleSheet(QStringLiteral("QToolButton { background-color: palette(shadow); border: none; }"));
    button->setToolTip(toolTip);
    // Scroll buttons start disabled; updateCrumbs enables them once it knows what is hidden.
    button->setEnabled(false);
    return button;
}

// A new path drops any manual scrolling and updates the editor text along with the crumbs. It does
// not emit navigate.
void BreadCrumbWidget::setPath(const zx::velmorant::RemotePath& path)
{
    mPath = path;
    mStartDepth = -1;
    mBar->setPath(QString::fromStdString(path.genericString()));
    updateCrumbs();
}

void BreadCrumbWidget::setNavigationEnabled(bool back, bool forward)
{
    mBackButton->setEnabled(back);
    mForwardButton->setEnabled(forward);
}

// Works in two steps: choose the first crumb, then append crumbs until the width is used up. With
// a width of 0 the label is left empty.
void BreadCrumbWidget::updateCrumbs()
{
    QFont font = mLabel->font();
    // Measured at the size the label's style sheet asks for; if the two differ, the fitting is
    // wrong.
    font.setPointSizeF(AppTheme::scaledFontPoints(12));
    const QFontMetrics metrics(font);
    const std::vector<Crumb> crumbs = makeCrumbs(QString::fromStdString(mPath.genericString()));
    const int separatorWidth = metrics.horizontalAdvance(QLatin1Char('/'));
    auto width = [&](const Crumb& crumb) {
        return metrics.horizontalAdvance(crumb.name) + (crumb.depth > 0 ? separatorWidth : 0);
    };

    // The crumbs sit on the shadow colour: links and the last crumb in shades that read on it.
    const QPalette& palette = QGuiApplication::palette();
    const QColor strip = palette.color(QPalette::Shadow);
    const QString link = contrast::readableOn(palette.color(QPalette::Link), strip).name();
    const QString plain = contrast::readableOn(palette.color(QPalette::WindowText), strip).name();

    QString text;
    if (!crumbs.empty() && mAvailableWidth != 0) {
        size_t first = crumbs.size() - 1;
        if (mStartDepth < 0) {
            // As many crumbs from the end as fit; the last one always shows.
            int total = width(crumbs[first]);
            // With 100 available and widths 40, 30 and 50, the last crumb takes 50, the middle one
            // brings it to 80, and the first would make 120. The row then starts at depth 1.
            while (first > 0 && total + width(crumbs[first - 1]) < mAvailableWidth) {
                total += width(crumbs[first - 1]);
                --first;
            }
        } else {
            // The cap keeps the index inside the list, so at least the last crumb is chosen.
            first = std::min(size_t(mStartDepth), crumbs.size() - 1);
        }
        // Remembered so that scrollLeft can step on from a start that was calculated here.
        mShownStartDepth = mStartDepth < 0 ? int(first) : mStartDepth;

        int remaining = mAvailableWidth;
        for (size_t i = first; i < crumbs.size() && remaining > 0; ++i) {
            const Crumb& crumb = crumbs[i];
            const int separator = crumb.depth > 0 ? separatorWidth : 0;
            // Room for a slash is held back before eliding. With 60 left and a slash of 5, a name
            // may take 55; a name of 30 fits whole and leaves 25 if it has a slash before it.
            const QString shown = metrics.elidedText(crumb.name, Qt::ElideRight, remaining - separatorWidth);
            remaining -= metrics.horizontalAdvance(shown);
            if (shown == crumb.name)
                remaining -= separator;
            if (crumb.depth > 0)
                text += QLatin1Char('/');
            // The last crumb is the current path and gets no link, so a click on it opens the
            // editor. Names and targets are escaped because they go into HTML, and the single arg
            // call keeps a %2 inside a name from being replaced.
            if (i + 1 < crumbs.size())
                text += QStringLiteral("<a href=\"%1\" style=\"color:%3\">%2</a>")
                            .arg(crumb.fullPath.toHtmlEscaped(), shown.toHtmlEscaped(), link);
            else
                text += shown.toHtmlEscaped();
        }
    }
    // Names are shown as they are: rich text would fold a run of blanks into one.
    mLabel->setText(
        QStringLiteral("<html><body><p style=\"color:%2; white-space:pre\">%1</p></body></html>").arg(text, plain));
    mScrollLeftButton->setEnabled(mAvailableWidth < 0 || mShownStartDepth > 0);
    // Once the row is aligned to the end there is nothing to return to.
    mRightmostButton->setEnabled(mStartDepth >= 0);
}

void BreadCrumbWidget::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The constructor's own palette changes come before the crumbs exist.
    const bool built = mLabel && mScrollLeftButton && mRightmostButton;
    if (built && (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange))
        updateCrumbs();
}

// The first step leaves the automatic alignment: if the row began at depth 3, the start becomes 2.
// Further steps give 1 and then 0, where the button is disabled.
void BreadCrumbWidget::scrollLeft()
{
    if (mStartDepth <= 0)
        mStartDepth = mShownStartDepth - 1;
    else
        mStartDepth = mStartDepth >= 2 ? mStartDepth - 1 : 0;
    updateCrumbs();
}

void BreadCrumbWidget::showRightmost()
{
    mStartDepth = -1;
    updateCrumbs();
}

void BreadCrumbWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The label's own width counts, not this widget's, which includes the buttons. A manual start
    // depth survives the resize.
    mAvailableWidth = mLabel->width();
    updateCrumbs();
}

void BreadCrumbWidget::showEvent(QShowEvent* event)
{
    // Showing the widget again returns to the end of the path, unlike a resize.
    mStartDepth = -1;
    mAvailableWidth = mLabel->width();
    updateCrumbs();
    QWidget::showEvent(event);
}

void BreadCrumbWidget::dragEnterEvent(QDragEnterEvent* event)
{
    BrowserDragPayload::acceptDragEnter(event);
}

// Nothing marks a target inside the bar: the enter decision stands for the whole drag.
void BreadCrumbWidget::dragMoveEvent(QDragMoveEvent*) {}

void BreadCrumbWidget::dragLeaveEvent(QDragLeaveEvent*) {}

void BreadCrumbWidget::dropEvent(QDropEvent* event)
{
    // The event is accepted even when handleDrop ignores the data.
    handleDrop(event->mimeData(), event->modifiers(), BrowserDragPayload::isOwnDrag(event));
    event->setDropAction(event->proposedAction());
    event->accept();
}

// Takes plain values instead of the event. The payload is converted together with the current
// path, and an empty result emits nothing. The modifiers are passed on for the receiver to
// interpret.
void BreadCrumbWidget::handleDrop(const QMimeData* mime, Qt::KeyboardModifiers modifiers, bool ownDrag)
{
    // Files from outside the program are not sent from here.
    if (mime->hasUrls() || !ownDrag)
        return;
    const QList<FilesData> items = BrowserDragPayload::toFilesData(BrowserDragPayload::fromMimeData(mime),
                                                                    boost::filesystem::path(mPath.genericString()));
    if (!items.isEmpty())
        emit pathsDropped(items, modifiers);
}
