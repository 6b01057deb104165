/*
 * Carries signals out of handler context through a pipe. The handler writes the signal number as
 * one byte, and a socket notifier has readSignals turn it into quitRequested. install() must have
 * made the pipe before an object is constructed, or that object never emits.
 */
#include "core/common/quitsignals.h"

#include "arch/Logger.h"

#include <QSocketNotifier>

#include <csignal>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace {

int gSignalPipe[2] = {-1, -1};

void onQuitSignal(int signalNumber)
{
    // write() may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    ssize_t ignored = ::write(gSignalPipe[1], &byte, 1);
    (void)ignored;
    errno = saved;
}

} // namespace

bool QuitSignals::install()
{
    if (gSignalPipe[0] >= 0)
        return true;
    // Non-blocking at both ends: the handler cannot hang on a full pipe, and the read loop ends
    // once the pipe is empty.
    if (::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &action, nullptr) == 0 && ::sigaction(SIGINT, &action, nullptr) == 0;
}

QuitSignals::QuitSignals(QObject* parent) : QObject(parent)
{
    if (gSignalPipe[0] < 0)
        return;
    mNotifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, this);
    connect(mNotifier, &QSocketNotifier::activated, this, &QuitSignals::readSignals);
}

void QuitSignals::readSignals()
{
    unsigned char byte = 0;
    int last = 0;
    // Drains the pipe, so SIGINT (2) followed by SIGTERM (15) gives a single request with 15.
    while (::read(gSignalPipe[0], &byte, 1) == 1)
        last = byte;
    if (last == 0)
        return;
    LOG_INFO("Quitting on signal %d", last);
    emit quitRequested(last);
}
