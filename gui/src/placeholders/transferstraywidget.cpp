/*
 * Shows a frameless popup that takes the focus when shown and hides itself on Escape or when its
 * window is deactivated. Both ways of closing go through fadeOut, which hides at once.
 */
#include "placeholders/transferstraywidget.h"

#include <QKeyEvent>
#include <QSortFilterProxyModel>

TransfersTrayWidget::TransfersTrayWidget()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint)
{
    setFocusPolicy(Qt::StrongFocus);
    resize(320, 120);
}

void TransfersTrayWidget::setModel(QAbstractItemModel* model)
{
    // The proxy is created on the first call, so proxyModel() is null before that. Later calls
    // swap the source and keep the same proxy.
    if (!mProxyModel)
        mProxyModel = new QSortFilterProxyModel(this);
    mProxyModel->setSourceModel(model);
}

void TransfersTrayWidget::adjustHeight()
{
    resize(width(), 120);
}

void TransfersTrayWidget::fadeOut()
{
    hide();
}

void TransfersTrayWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // It takes the focus, so that Escape reaches it and a click elsewhere is a focus loss.
    activateWindow();
    setFocus(Qt::PopupFocusReason);
}

void TransfersTrayWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        fadeOut();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TransfersTrayWidget::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // This event comes on gaining activation as well as on losing it, hence the isActiveWindow
    // test.
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow())
        fadeOut();
}
