/*
 * Runs a single-shot timer while a drag rests on a collapsed folder and emits expandRequested when
 * it runs out.
 */
#include "core/browser/tree/browserhoverexpander.h"

#include <QTimer>

BrowserHoverExpander::BrowserHoverExpander(QObject* parent) : QObject(parent), mTimer(new QTimer(this))
{
    mTimer->setSingleShot(true);
    connect(mTimer, &QTimer::timeout, this, &BrowserHoverExpander::expire);
}

void BrowserHoverExpander::hoverFolder(const QModelIndex& row, bool collapsed, const QPoint& position)
{
    // Moving on restarts the wait, on this row or the next.
    if (mTimer->isActive() && (position - mHoverPosition).manhattanLength() > kTolerancePx) {
        mHoverIndex = QPersistentModelIndex();
        mTimer->stop();
        mHoverPosition = position;
    }
    if (!mTimer->isActive() && collapsed) {
        mTimer->start(kDelayMs);
        mHoverIndex = row;
        mHoverPosition = position;
    }
}

void BrowserHoverExpander::stop()
{
    mTimer->stop();
}

bool BrowserHoverExpander::isWaiting() const
{
    return mTimer->isActive();
}

void BrowserHoverExpander::expire()
{
    mTimer->stop();
    // The row may have left its model during the wait.
    if (!mHoverIndex.isValid())
        return;
    // Copied so the member is already cleared when slots run.
    const QPersistentModelIndex row = mHoverIndex;
    mHoverIndex = QPersistentModelIndex();
    emit expandRequested(row);
}
