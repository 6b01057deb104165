#include "core/common/sleepinhibitor.h"

#include "arch/Logger.h"

#ifdef VELMORANT_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#endif

#include <fcntl.h>
#include <unistd.h>

namespace {
// A start-up call must not hang on a bus that does not answer.
constexpr int kBusTimeoutMs = 2000;

#ifdef VELMORANT_HAVE_DBUS
// Qt starts a thread for its bus connections at the first bus asked for, also when none exists:
// a machine without a system bus (a container, a build machine) is not asked.
bool systemBusMayExist()
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SYSTEM_BUS_ADDRESS"))
        return true;
    for (const char* socket : {"/run/dbus/system_bus_socket", "/var/run/dbus/system_bus_socket"}) {
        if (::access(socket, F_OK) == 0)
            return true;
    }
    return false;
}
#endif
} // namespace

SleepInhibitor::~SleepInhibitor()
{
    release();
}

bool SleepInhibitor::acquire()
{
    if (held())
        return true;
#ifdef VELMORANT_HAVE_DBUS
    if (!systemBusMayExist())
        return false;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.login1"),
                                                       QStringLiteral("/org/freedesktop/login1"),
                                                       QStringLiteral("org.freedesktop.login1.Manager"),
                                                       QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep:idle") << QStringLiteral("Velmorant")
         << QStringLiteral("Transfers may be running") << QStringLiteral("block");
    const QDBusMessage reply = bus.call(call, QDBus::Block, kBusTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        LOG_DEBUG("No sleep inhibitor: %s", reply.errorMessage().toUtf8().constData());
        return false;
    }
    const auto descriptor = qvariant_cast<QDBusUnixFileDescriptor>(reply.arguments().first());
    if (!descriptor.isValid())
        return false;
    // The reply's holder closes its copy; ours keeps the lock.
    mLockFd = ::fcntl(descriptor.fileDescriptor(), F_DUPFD_CLOEXEC, 3);
    return held();
#else
    return false;
#endif
}

void SleepInhibitor::release()
{
    if (mLockFd >= 0)
        ::close(mLockFd);
    mLockFd = -1;
}
