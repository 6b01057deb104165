// Linked into the client and the test programs of a ThreadSanitizer build only.
//
// On an X display Qt talks to the session bus on a thread of its own: the accessibility bridge
// asks for the bus as soon as a widget's text changes, and a menu bar asks it whether a global
// menu is offered. Debian's Qt is not built for the sanitizer, which cannot see the locks that
// hand the D-Bus thread's results to the GUI thread, and reports Qt against Qt with no frame a
// suppression could name. So, here only:
// - Qt D-Bus's meta-types are registered on the main thread before any other thread starts, so
//   that the D-Bus thread only reads them;
// - menu bars stay in their windows and never ask the bus.

#include <QCoreApplication>
#include <QDBusMetaType>
#include <QDBusVariant>

namespace {

bool keepQtDBusOnTheMainThread()
{
    // Any type of Qt D-Bus's own makes it register all of them.
    QDBusMetaType::typeToSignature(QMetaType::fromType<QDBusVariant>());
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    return true;
}

const bool sKeptOnTheMainThread = keepQtDBusOnTheMainThread();

} // namespace
