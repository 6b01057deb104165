#pragma once

#include <QApplication>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

// Runs each step on the next modal dialog that is shown, one after another, while the caller's
// own exec() loops run. A dialog shown again after a step counts as the next one.
class ModalScript : public QObject {
public:
    using Step = std::function<void(QWidget* dialog)>;

    explicit ModalScript(QList<Step> steps) : mSteps(std::move(steps))
    {
        connect(&mTimer, &QTimer::timeout, this, &ModalScript::poll);
        mTimer.start(20);
    }
    int done() const { return mDone; }

private:
    void poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        // A notice that a request is under way is no question: the script waits until it goes.
        if (modal && modal->property("waitNotice").toBool())
            return;
        if (!modal || !modal->isVisible() || mDone >= mSteps.size()) {
            if (!modal || !modal->isVisible())
                mLast = nullptr;
            return;
        }
        if (modal == mLast)
            return;
        mLast = modal;
        mSteps[mDone++](modal);
    }

    QList<Step> mSteps;
    QTimer mTimer;
    QPointer<QWidget> mLast;
    int mDone = 0;
};
