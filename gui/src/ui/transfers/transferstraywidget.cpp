/*
 * Shows transfers in a frameless popup that stays on top, fades in and out and sizes itself to its
 * rows. setModel puts the proxy between the shared model and the list and ties the height to the
 * monitor's updates. Shortcuts and context menu entries lead to the same methods, which collect
 * the ids of the selected rows and pass them to the common transfer functions. One animation
 * serves both fades, and its direction decides whether the popup hides at the end.
 */
#include "ui/transfers/transferstraywidget.h"

#include "core/monitor/transferlistroles.h"
#include "core/monitor/transfersmonitor.h"
#include "core/monitor/transfersproxymodel.h"
#include "ui/common/dialogs/dialogbanner.h"
#include "ui/common/dialogs/dialoggeometry.h"
#include "ui/transfers/transferactiondialogs.h"
#include "ui/transfers/transferstreeview.h"
#include "ui/transfers/transferswidget.h"
#include "ui/transfers/transfertraytreeview.h"
#include "widgets/src/apptheme.h"

#include <QAction>
#include <QGraphicsOpacityEffect>
#include <QHeaderView>
#include <QMenu>
#include <QPropertyAnimation>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kWidth = 400;
constexpr int kFadeInMs = 480;
constexpr int kFadeOutMs = 256;

const char* const kStyleSheet =
    "QTreeView { border-left: 1px solid $UI_5; border-right: 1px solid $UI_5; border-bottom: 1px solid $UI_5; }\n"
    "QHeaderView[summaryTrayStyle=\"true\"]::section { background-color: $UI_7; "
    "border-bottom: 1px solid palette(midlight); }\n"
    "QTreeView[summaryTrayStyle=\"true\"]::item { background-color: $UI_8; border-bottom: 1px solid $UI_7; }\n"
    "QTreeView[summaryTrayStyle=\"true\"]::item::selected { background-color: $SELECTED; }";

} // namespace

TransfersTrayWidget::TransfersTrayWidget()
    : QDialog(nullptr, Qt::CustomizeWindowHint)
{
    // Changing window flags hides a visible window, so this belongs in the constructor, before the
    // first show.
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowTitle(tr("Brellow"));
    setFocusPolicy(Qt::StrongFocus);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setSizeGripEnabled(false);
    setProperty("summaryTrayStyle", true);
    AppTheme::applyStyleSheet(this, QLatin1String(kStyleSheet));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    setFixedWidth(kWidth);

    mProxyModel = new TransfersProxyModel(this);
    mProxyModel->setSortRole(TransferListRole::Sort);
    mView = new TransferTrayTreeView(this);
    // The popup sets its own height from the rows (adjustHeight); the list's minimum must not.
    mView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    mLayout = new QVBoxLayout(this);
    mLayout->setContentsMargins(0, 0, 0, 0);
    mLayout->setSpacing(0);

    mBanner = new DialogBanner(this, tr(""), DialogBanner::Lettermark | DialogBanner::CloseButton);
    mBanner->mHoverHighlight = false;
    mBanner->updateStyle(true);
    connect(mBanner, &DialogBanner::close, this, &TransfersTrayWidget::fadeOut);
    // The banner reports a distance, not a position; without a frame, this is how the window is
    // dragged.
    connect(mBanner, &DialogBanner::dragged, this, [this](QPoint delta) { move(pos() + delta); });

    auto* strip = new QWidget(this);
    strip->setObjectName(QStringLiteral("bottomStrip"));
    strip->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    strip->setFixedHeight(16);
    AppTheme::applyStyleSheet(strip, QStringLiteral("QWidget { background-color: $UI_5; }"));

    mLayout->addWidget(mBanner);
    mLayout->addWidget(mView, 1);
    mLayout->addWidget(strip);
    relayoutWidgetTree(this);

    // The shortcuts take mView as their parent, so the list has to exist by now.
    createShortcuts();
    connect(this, &QWidget::customContextMenuRequested, this, &TransfersTrayWidget::showContextMenu);
    createFade();
}

void TransfersTrayWidget::createShortcuts()
{
    auto make = [this](QKeySequence key, QWidget* parent, void (TransfersTrayWidget::*action)()) {
        auto* shortcut = new QShortcut(key, parent);
        // The key works only while its own parent has the focus: the list for the five transfer
        // keys, the dialog itself for Ctrl+M, which its StrongFocus policy makes possible.
        shortcut->setContext(Qt::WidgetShortcut);
        connect(shortcut, &QShortcut::activated, this, action);
        return shortcut;
    };
    mSuspendShortcut = make(QKeySequence(Qt::CTRL | Qt::Key_P), mView, &TransfersTrayWidget::suspendSelected);
    mResumeShortcut = make(QKeySequence(Qt::CTRL | Qt::Key_R), mView, &TransfersTrayWidget::resumeSelected);
    mCancelShortcut = make(QKeySequence(Qt::CTRL | Qt::Key_K), mView, &TransfersTrayWidget::cancelSelected);
    mDeleteShortcut = make(QKeySequence(Qt::Key_Delete), mView, &TransfersTrayWidget::deleteSelected);
    mBackspaceShortcut = make(QKeySequence(Qt::Key_Backspace), mView, &TransfersTrayWidget::deleteSelected);
    mShowTransfersShortcut =
        make(QKeySequence(Qt::CTRL | Qt::Key_M), this, &TransfersTrayWidget::showTransfersPage);
}

void TransfersTrayWidget::createFade()
{
    mOpacityEffect = new QGraphicsOpacityEffect(this);
    mOpacityEffect->setOpacity(1.0);
    // The widget takes ownership of the effect, which covers the dialog together with its
    // children.
    setGraphicsEffect(mOpacityEffect);
    mFadeAnimation = new QPropertyAnimation(mOpacityEffect, "opacity", this);
    // The values run from hidden to shown; the fade-out plays the same range backward, from 1 to
    // 0.
    mFadeAnimation->setStartValue(0.0);
    mFadeAnimation->setEndValue(1.0);
    mFadeAnimation->setEasingCurve(QEasingCurve::InOutCubic);
    mFadeAnimation->setDuration(kFadeInMs);
    connect(mFadeAnimation, &QPropertyAnimation::finished, this, [this] {
        // Both fades end here, and only the backward one hides. A fade stopped halfway does not
        // emit finished, so a popup shown again during its fade-out is not hidden by the old one.
        if (mFadeAnimation->direction() == QAbstractAnimation::Backward)
            hide();
    });
}

void TransfersTrayWidget::setModel(QAbstractItemModel* model)
{
    // Drops the old model's connections to this dialog; the proxy looks after its own in
    // setSourceModel.
    if (mProxyModel->sourceModel())
        mProxyModel->sourceModel()->disconnect(this);
    mSourceModel = model;
    mProxyModel->setSourceModel(model);
    mProxyModel->invalidate();
    mView->setModel(mProxyModel);

    // The header has no sections until the view has a model, so the column setup has to follow
    // setModel.
    QHeaderView* header = mView->header();
    for (const auto& entry : TransferTrayTreeView::kColumnLayout)
        header->setSectionResizeMode(entry.column, entry.mode);
    // A second pass, because changing a section's resize mode can lay the header out again and
    // disturb widths already set.
    for (const auto& entry : TransferTrayTreeView::kColumnLayout)
        header->resizeSection(entry.column, entry.width);
    for (int column : TransferTrayTreeView::kHiddenColumns)
        mView->setColumnHidden(column, true);

    // UniqueConnection keeps a repeated setModel from adding a second adjustHeight call per
    // update. Without a monitor no connection is made.
    if (TransfersMonitor* monitor = TransfersMonitor::sSingleton.get())
        connect(monitor, &TransfersMonitor::transfersUpdate, this, &TransfersTrayWidget::adjustHeight,
                Qt::UniqueConnection);
}

void TransfersTrayWidget::setTransfersPage(TransfersWidget* page)
{
    // Only the pointer is kept. Cancel and delete pass it on, so it should be set before either is
    // used.
    mTransfersPage = page;
}

void TransfersTrayWidget::adjustHeight()
{
    // Before setModel the view has no model and counts as empty.
    const int rows = mView->model() ? mView->model()->rowCount() : 0;
    const int chrome = mBanner->height() + mView->header()->height();
    QSize size = mView->sizeHint();
    // Height grows with the rows up to kMaxRows, after which the list scrolls. With a banner and
    // header of 60 together, an empty list gives 126, and two rows give twice kRowHeight plus 86.
    // The width from the size hint has no effect, as the dialog's is fixed.
    size.setHeight(rows > 0 ? kRowHeight * std::min(rows, kMaxRows) + chrome + 26 : chrome + 66);
    resize(size);
}

void TransfersTrayWidget::showEvent(QShowEvent* event)
{
    // Stopping first makes start begin at the proper end: opacity 0 for this fade and 1 for
    // fadeOut, even if the other fade was still running.
    mFadeAnimation->stop();
    mFadeAnimation->setDirection(QAbstractAnimation::Forward);
    mFadeAnimation->setDuration(kFadeInMs);
    mFadeAnimation->start();
    QDialog::showEvent(event);
}

// Only starts the fade; the popup stays visible until the animation finishes and hides it.
void TransfersTrayWidget::fadeOut()
{
    mFadeAnimation->stop();
    mFadeAnimation->setDirection(QAbstractAnimation::Backward);
    mFadeAnimation->setDuration(kFadeOutMs);
    mFadeAnimation->start();
}

TransferIds TransfersTrayWidget::selectedTransferIds() const
{
    TransferIds ids;
    if (!mView->selectionModel())
        return ids;
    // selectedRows lists a row only if all of it is selected, and gives one index per row, so no
    // id is repeated for its other columns.
    for (const QModelIndex& index : mView->selectionModel()->selectedRows(0)) {
        // The view's indexes belong to the proxy and have to be mapped before the source model is
        // asked for the id.
        const std::string id =
            mProxyModel->mapToSource(index).data(TransferListRole::TransferId).toString().toStdString();
        ids.push_back(id);
    }
    return ids;
}

void TransfersTrayWidget::suspendSelected()
{
    suspendTransfers(selectedTransferIds());
}

void TransfersTrayWidget::resumeSelected()
{
    resumeTransfers(selectedTransferIds());
}

void TransfersTrayWidget::cancelSelected()
{
    confirmAndCancelTransfers(mTransfersPage, selectedTransferIds());
}

void TransfersTrayWidget::deleteSelected()
{
    confirmAndDeleteTransfers(mTransfersPage, selectedTransferIds());
}

void TransfersTrayWidget::fillContextMenu(QMenu& menu)
{
    const TransferActionFlags flags = transferActionAvailability(selectedTransferIds(), OutgoingKind);
    // Updated before the entries are made, since each entry copies its shortcut's key and enabled
    // state at that moment.
    mSuspendShortcut->setEnabled(flags.canSuspend);
    mResumeShortcut->setEnabled(flags.canResume);
    mCancelShortcut->setEnabled(flags.canCancel);
    mDeleteShortcut->setEnabled(flags.hasSelection);
    mBackspaceShortcut->setEnabled(flags.hasSelection);

    menu.setProperty("contextStyle", true);
    auto entry = [this, &menu](const QString& text, QShortcut* shortcut, void (TransfersTrayWidget::*action)()) {
        QAction* item = menu.addAction(text, this, action);
        item->setShortcut(shortcut->key());
        item->setShortcutVisibleInContextMenu(true);
        item->setEnabled(shortcut->isEnabled());
    };
    entry(tr("Suspend"), mSuspendShortcut, &TransfersTrayWidget::suspendSelected);
    entry(tr("Resume"), mResumeShortcut, &TransfersTrayWidget::resumeSelected);
    menu.addSeparator();
    // The entry shows Backspace, though the Delete key runs the same method.
    entry(tr("Delete"), mBackspaceShortcut, &TransfersTrayWidget::deleteSelected);
    entry(tr("Cancel"), mCancelShortcut, &TransfersTrayWidget::cancelSelected);
    menu.addSeparator();
    menu.addAction(tr("Show Transfers"), this, &TransfersTrayWidget::showTransfersPage);
    menu.addAction(tr("Quit Velmorant"), this, &TransfersTrayWidget::quitRequested);
}

void TransfersTrayWidget::showContextMenu(const QPoint& position)
{
    QMenu menu(this);
    fillContextMenu(menu);
    // exec returns only when the menu has closed, so a menu on the stack lives long enough. The
    // position is relative to the dialog and the menu needs a screen position.
    menu.exec(mapToGlobal(position));
}

void TransfersTrayWidget::showTransfersPage()
{
    // The fade runs on after the signal is sent, so the transfers page can open while the popup is
    // still disappearing.
    fadeOut();
    emit transfersPageRequested();
}

void TransfersTrayWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    emit mainWindowRequested();
    QDialog::mouseDoubleClickEvent(event);
}
