// Linked into the client and the test programs of a ThreadSanitizer build only.
//
// Qt Gui splits large fills, image conversions and smooth scalings into parts that it runs on
// Qt's global thread pool, then waits for them on a semaphore. Debian's Qt is not built for the
// sanitizer, so it sees the parts' pixel writes and the pool's task hand-over but not that
// semaphore, and reports Qt against Qt, with no frame that a suppression could name. Our code
// never uses the global pool; here its tasks run at once on the calling thread, which is what
// Qt Gui does anyway when the pool is busy or absent. Any other pool keeps Qt's own start().

#include <QThreadPool>

#include <dlfcn.h>

#include <functional>

namespace {

// std::function is passed by value through a hidden pointer in the platform's calling convention.
using QtStart = void (*)(QThreadPool*, std::function<void()>*, int);

QtStart qtStart()
{
    static const QtStart start = reinterpret_cast<QtStart>(
        dlvsym(RTLD_NEXT, "_ZN11QThreadPool5startESt8functionIFvvEEi", "Qt_6"));
    return start;
}

} // namespace

void QThreadPool::start(std::function<void()> functionToRun, int priority)
{
    if (this == QThreadPool::globalInstance() || !qtStart()) {
        functionToRun();
        return;
    }
    qtStart()(this, &functionToRun, priority);
}
