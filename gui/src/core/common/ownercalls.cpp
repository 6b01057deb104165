#include "core/common/ownercalls.h"

#include <QThread>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Every queue alive, so that the last step can reach the calls no wakeup will run any more.
std::mutex sLiveMutex;
std::vector<OwnerCalls*> sLive;

// A call run in the last step may post to another queue; the rounds end when none ran.
constexpr int kLastStepRounds = 16;

} // namespace

OwnerCalls::OwnerCalls(QObject* parent) : QObject(parent)
{
    connect(&mWake, &WakeupChannel::woken, this, &OwnerCalls::runPending);
    std::lock_guard<std::mutex> guard(sLiveMutex);
    sLive.push_back(this);
}

OwnerCalls::~OwnerCalls()
{
    std::lock_guard<std::mutex> guard(sLiveMutex);
    sLive.erase(std::find(sLive.begin(), sLive.end(), this));
}

void OwnerCalls::runAllPendingHere()
{
    for (int round = 0; round < kLastStepRounds; ++round) {
        std::vector<OwnerCalls*> here;
        {
            std::lock_guard<std::mutex> guard(sLiveMutex);
            for (OwnerCalls* calls : sLive)
                if (calls->thread() == QThread::currentThread())
                    here.push_back(calls);
        }
        bool ran = false;
        for (OwnerCalls* calls : here)
            ran = runAllHere(calls) || ran;
        if (!ran)
            return;
    }
}

// A queue of this thread is only deleted on this thread, so once found alive it stays alive until
// the next call; a call may delete it, hence the look before each.
bool OwnerCalls::runAllHere(OwnerCalls* calls)
{
    bool ran = false;
    while (true) {
        {
            std::lock_guard<std::mutex> guard(sLiveMutex);
            if (std::find(sLive.begin(), sLive.end(), calls) == sLive.end())
                return ran;
        }
        std::function<void()> call = calls->takeOne();
        if (!call)
            return ran;
        call();
        ran = true;
    }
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
