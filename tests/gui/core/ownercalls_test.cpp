#include "core/common/ownercalls.h"

#include "support/waitfor.h"

#include <gtest/gtest.h>

#include <QThread>

#include <future>
#include <memory>
#include <thread>
#include <vector>

// Calls posted from another thread run on the owner's thread in the order posted, and what they
// carry is there when they run: the poster is joined only afterwards, so a thread sanitizer checks
// that the queue itself hands it over.
TEST(OwnerCalls, CallsFromAnotherThreadRunInOrderOnTheOwnersThread)
{
    OwnerCalls calls;
    std::vector<int> seen;
    std::vector<QThread*> ranOn;
    std::thread poster([&] {
        for (int i = 0; i < 3; ++i) {
            auto value = std::make_shared<int>(i);
            calls.post([&, value] {
                seen.push_back(*value);
                ranOn.push_back(QThread::currentThread());
            });
        }
    });
    const bool ran = waitFor([&] { return seen.size() == 3; }, 5000);
    poster.join();
    ASSERT_TRUE(ran);
    EXPECT_EQ(seen, (std::vector<int> {0, 1, 2}));
    for (QThread* thread : ranOn)
        EXPECT_EQ(thread, QThread::currentThread());
}

// A call that spins an event loop leaves the calls behind it waiting, and one posted meanwhile
// comes after them, as a queued signal would.
TEST(OwnerCalls, ACallThatSpinsTheLoopKeepsTheOrder)
{
    OwnerCalls calls;
    std::vector<int> seen;
    calls.post([&] {
        seen.push_back(1);
        calls.post([&] { seen.push_back(4); });
        waitFor([&] { return seen.size() == 3; }, 5000);
        seen.push_back(2);
    });
    calls.post([&] { seen.push_back(3); });
    calls.runPending();
    EXPECT_EQ(seen, (std::vector<int> {1, 3, 4, 2}));
}

// The last step, with no event loop to take the wakeups, runs what this thread's queues hold,
// calls they post to each other included, and leaves a queue another thread owns alone.
TEST(OwnerCalls, TheLastStepRunsWhatThisThreadsQueuesStillHold)
{
    OwnerCalls first;
    auto second = std::make_unique<OwnerCalls>();
    std::vector<int> seen;
    std::promise<void> posted;
    std::promise<void> ranHere;
    std::thread other([&] {
        OwnerCalls elsewhere;
        elsewhere.post([&] { seen.push_back(99); });
        posted.set_value();
        ranHere.get_future().wait();
    });
    posted.get_future().wait();
    first.post([&] {
        seen.push_back(1);
        second->post([&] { seen.push_back(3); });
    });
    second->post([&] {
        seen.push_back(2);
        second.reset();
    });
    OwnerCalls::runAllPendingHere();
    ranHere.set_value();
    other.join();
    EXPECT_EQ(seen, (std::vector<int> {1, 2}));
    EXPECT_EQ(second, nullptr);
}

namespace {

class Sender : public QObject {
    Q_OBJECT
signals:
    void told(QString text, int number);
};

} // namespace

// A signal emitted through the queue from another thread reaches a receiver on the owner's thread
// with copies of its arguments, taken before the emitting thread let go of its own.
TEST(OwnerCalls, ASignalEmittedThroughTheQueueArrivesOnTheOwnersThread)
{
    Sender sender;
    OwnerCalls calls;
    QString text;
    int number = 0;
    QThread* ranOn = nullptr;
    QObject::connect(&sender, &Sender::told, [&](const QString& t, int n) {
        text = t;
        number = n;
        ranOn = QThread::currentThread();
    });
    std::thread emitter([&] {
        QString own = QStringLiteral("from a worker");
        calls.emitSignal(&sender, &Sender::told, own, 7);
        own.clear();
    });
    const bool arrived = waitFor([&] { return ranOn != nullptr; }, 5000);
    emitter.join();
    ASSERT_TRUE(arrived);
    EXPECT_EQ(text, QStringLiteral("from a worker"));
    EXPECT_EQ(number, 7);
    EXPECT_EQ(ranOn, QThread::currentThread());
}

#include "ownercalls_test.moc"
