/*
 * Steps through a frame set on a repeating timer and emits each pixmap for the connected labels.
 * The constructor looks the set up in the application object; if either is missing, the frame list
 * stays empty and play() does nothing.
 */
#include "widgets/src/throbber.h"

#include "widgets/src/application.h"

#include <QLabel>

namespace zx {

Throbber::Throbber(int frameSetId, QObject* parent)
    : QObject(parent)
{
    auto* app = qobject_cast<Application*>(QCoreApplication::instance());
    if (!app)
        return;
    const ThrobberFrameSet* set = app->throbberFrameSet(frameSetId);
    if (!set)
        return;
    mFrames = set->frames;
    mIdle = set->idle;
    mInterval = set->interval;
    mTimer.setInterval(mInterval);
    mTimer.setSingleShot(false);
    connect(&mTimer, SIGNAL(timeout()), this, SLOT(privSlotOnTimeout()));
}

void Throbber::attachLabel(QLabel* label)
{
    connect(this, SIGNAL(signalImageChanged(const QPixmap&)), label, SLOT(setPixmap(const QPixmap&)));
    // The signal reports only later changes, so the current image is set here directly.
    label->setPixmap(mPlaying ? mFrames.value(mFrameIndex) : mIdle);
}

void Throbber::play()
{
    // Without frames there is nothing to step through (and no frame count to wrap at).
    if (mPlaying || mFrames.isEmpty())
        return;
    mPlaying = true;
    advance();
    mTimer.start();
}

void Throbber::stop()
{
    if (!mPlaying)
        return;
    mPlaying = false;
    mTimer.stop();
    emit signalImageChanged(mIdle);
}

void Throbber::privSlotOnTimeout()
{
    if (mPlaying)
        advance();
}

void Throbber::advance()
{
    // The index moves before the emit: with 4 frames a first play() shows frame 1, and 3 wraps to
    // 0. stop() keeps the index.
    mFrameIndex = (mFrameIndex + 1) % int(mFrames.size());
    emit signalImageChanged(mFrames[mFrameIndex]);
}

} // namespace zx
