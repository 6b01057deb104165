#include "core/common/wakeupchannel.h"

#include "support/waitfor.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QThread>

#include <thread>
#include <vector>

// A wake from another thread comes on the channel's own thread, and what the waker wrote before
// it is there when the owner looks: the thread is joined only afterwards, so a thread sanitizer
// checks that the channel itself hands it over.
TEST(WakeupChannel, AWakeFromAnotherThreadComesOnTheOwnersThread)
{
    WakeupChannel channel;
    std::vector<int> written;
    std::vector<int> seen;
    QThread* wokenOn = nullptr;
    QObject::connect(&channel, &WakeupChannel::woken, [&] {
        wokenOn = QThread::currentThread();
        seen = written;
    });

    std::thread waker([&] {
        written = {1, 2, 3};
        channel.wake();
    });
    const bool woken = waitFor([&] { return wokenOn != nullptr; }, 5000);
    waker.join();
    ASSERT_TRUE(woken);
    EXPECT_EQ(wokenOn, QThread::currentThread());
    EXPECT_EQ(seen, (std::vector<int> {1, 2, 3}));
}

// Wakes made before the owner looked come as one; a later wake comes again.
TEST(WakeupChannel, WakesBeforeTheOwnerLooksComeAsOne)
{
    WakeupChannel channel;
    QSignalSpy woken(&channel, &WakeupChannel::woken);
    channel.wake();
    channel.wake();
    channel.wake();
    ASSERT_TRUE(woken.wait(5000));
    EXPECT_FALSE(woken.wait(100));
    EXPECT_EQ(woken.count(), 1);
    channel.wake();
    EXPECT_TRUE(woken.wait(5000));
    EXPECT_EQ(woken.count(), 2);
}
