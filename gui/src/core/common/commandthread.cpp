#include "core/common/commandthread.h"

#include <QEventLoop>

struct CommandThread::Pending {
    CommandOutcome outcome;
    bool finished = false;
    bool abandoned = false;
    QEventLoop* loop = nullptr;
};

CommandThread::CommandThread(QObject* parent) : QObject(parent), mWorker(new QObject)
{
    mThread.setObjectName(QStringLiteral("commands"));
    mWorker->moveToThread(&mThread);
    connect(&mThread, &QThread::finished, mWorker, &QObject::deleteLater);
    connect(&mThread, &QThread::finished, &mThread, [this] { mHandOver.publish(); }, Qt::DirectConnection);
    mThread.start();
}

CommandThread::~CommandThread()
{
    // The owner is going away: nobody is left to hear that its waits ended.
    blockSignals(true);
    abandon();
    {
        std::lock_guard<std::mutex> guard(mRunningLock);
        mClosing = true;
        if (mRunning)
            mRunning->interrupt();
    }
    mThread.quit();
    mThread.wait();
    mHandOver.receive();
}

CommandOutcome CommandThread::run(const zx::velmorant::SharedApi& api, Job job)
{
    auto pending = std::make_shared<Pending>();
    QEventLoop loop;
    pending->loop = &loop;
    mPending.push_back(pending);
    if (mWaiting++ == 0)
        emit waitingChanged(true);

    // The job holds its own copies: a wait given up returns while the command still runs.
    mHandOver.publish();
    QMetaObject::invokeMethod(
        mWorker,
        [this, api, job = std::move(job), pending] {
            mHandOver.receive();
            CommandOutcome outcome;
            outcome.status = CommandOutcome::Abandoned;
            if (setRunning(api))
                outcome = job(*api);
            setRunning(nullptr);
            mHandOver.publish();
            QMetaObject::invokeMethod(
                this,
                [this, pending, outcome = std::move(outcome)]() mutable {
                    mHandOver.receive();
                    finish(pending, std::move(outcome));
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    if (!pending->finished && !pending->abandoned)
        loop.exec();

    pending->loop = nullptr;
    mPending.remove(pending);
    endWait(!pending->abandoned);
    if (mPending.empty())
        emit unwound();
    if (!pending->finished || pending->abandoned) {
        CommandOutcome given;
        given.status = CommandOutcome::Abandoned;
        return given;
    }
    return std::move(pending->outcome);
}

void CommandThread::finish(const std::shared_ptr<Pending>& pending, CommandOutcome outcome)
{
    pending->outcome = std::move(outcome);
    pending->finished = true;
    if (pending->loop)
        pending->loop->quit();
}

void CommandThread::abandon()
{
    for (const std::shared_ptr<Pending>& pending : mPending) {
        if (pending->abandoned)
            continue;
        pending->abandoned = true;
        if (pending->loop)
            pending->loop->quit();
        endWait(true);
    }
}

void CommandThread::endWait(bool wasWaiting)
{
    if (wasWaiting && --mWaiting == 0)
        emit waitingChanged(false);
}

bool CommandThread::setRunning(const zx::velmorant::SharedApi& api)
{
    std::lock_guard<std::mutex> guard(mRunningLock);
    mRunning = mClosing ? nullptr : api;
    return !mClosing;
}
