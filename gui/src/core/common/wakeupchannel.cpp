/*
 * Carries wakes between threads over an eventfd: wake() adds one to its counter, the notifier sees
 * the descriptor become readable on the owning thread's event loop, and drain() resets the counter
 * before it emits woken(), so a wake sent from a slot of woken() is announced anew.
 */
#include "core/common/wakeupchannel.h"

#include "arch/Logger.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sys/eventfd.h>
#include <unistd.h>

WakeupChannel::WakeupChannel(QObject* parent) : QObject(parent)
{
    mFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (mFd < 0) {
        LOG_ERROR("No wakeup descriptor: %s", std::strerror(errno));
        return;
    }
    mNotifier = new QSocketNotifier(qintptr(mFd), QSocketNotifier::Read, this);
    connect(mNotifier, &QSocketNotifier::activated, this, &WakeupChannel::drain);
}

WakeupChannel::~WakeupChannel()
{
    // The notifier must go before the descriptor it watches is closed.
    delete mNotifier;
    if (mFd >= 0)
        ::close(mFd);
}

void WakeupChannel::wake()
{
    const uint64_t one = 1;
    // Fails only when the counter is full, and then a wake is waiting anyway.
    while (mFd >= 0 && ::write(mFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void WakeupChannel::drain()
{
    uint64_t count = 0;
    while (::read(mFd, &count, sizeof count) < 0 && errno == EINTR) {
    }
    emit woken();
}
