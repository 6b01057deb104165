#include "core/common/ownercalls.h"

#include <QThread>

#include <utility>

OwnerCalls::OwnerCalls(QObject* parent) : QObject(parent)
{
    connect(&mWake, &WakeupChannel::woken, this, &OwnerCalls::runPending);
}

void OwnerCalls::post(std::function<void()> call)
{
    {
        std::lock_guard<std::mutex> guard(mMutex);
        mCalls.push_back(std::move(call));
    }
    mWake.wake();
}

void OwnerCalls::postAtEnd(QThread* thread, HandOver& end, std::function<void()> last)
{
    connect(
        thread, &QThread::finished, this,
        [this, &end, last = std::move(last)] {
            post(last);
            end.publish();
        },
        Qt::DirectConnection);
}

void OwnerCalls::runPending()
{
    while (std::function<void()> call = takeOne())
        call();
}

std::function<void()> OwnerCalls::takeOne()
{
    std::lock_guard<std::mutex> guard(mMutex);
    if (mCalls.empty())
        return {};
    std::function<void()> call = std::move(mCalls.front());
    mCalls.pop_front();
    return call;
}
