// Races on purpose, to show that a ThreadSanitizer build with the project's suppressions still
// reports races in our code: run by hand, not by ctest.
//
//   TSAN_OPTIONS=suppressions=<source>/cmake/tsan-suppressions.txt build-tsan/tests/tsan_handover_probe <case>
//
// Cases (each ends with 66, the sanitizer's exit code, when it was reported):
//   late-write    a worker writes a record after handing it to the main thread by a queued call:
//                 reported in HandOverProbe::take against the worker's write.
//   image-copy    a worker writes an image's pixels while the main thread copies the image
//                 (QImage::copy): reported, although one side runs inside Qt Gui.
//   byte-array    the main thread reads a buffer a worker's QByteArray allocated, its address handed
//                 over without ordering: reported, although the allocation is inside Qt Core.
//   handed-over   the record crosses through HandOver only: no report (exits 0).
#include "core/common/handover.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QImage>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

struct Record {
    int value = 0;
};

Record gRecord;
HandOver gHandOver;

// Waits for a flag the other thread sets with a relaxed store: no ordering, so the wait itself
// hides nothing from the sanitizer.
void waitFor(const std::atomic<bool>& flag)
{
    while (!flag.load(std::memory_order_relaxed))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

class HandOverProbe : public QObject {
    Q_OBJECT
public:
    std::atomic<bool> taken{false};
    int seen = 0;

public slots:
    void take()
    {
        gHandOver.receive();
        seen = gRecord.value;
        taken.store(true, std::memory_order_relaxed);
        QCoreApplication::quit();
    }
};

int queuedHandOver(int argc, char** argv, bool lateWrite)
{
    QCoreApplication app(argc, argv);
    HandOverProbe probe;
    std::thread worker([&] {
        gRecord.value = 1;
        gHandOver.publish();
        QMetaObject::invokeMethod(&probe, "take", Qt::QueuedConnection);
        if (lateWrite) {
            // The fault: the record changes after it was handed over.
            waitFor(probe.taken);
            gRecord.value = 2;
        }
    });
    app.exec();
    worker.join();
    std::printf("seen %d\n", probe.seen);
    return 0;
}

int imageCopy()
{
    QImage image(256, 256, QImage::Format_ARGB32);
    image.fill(Qt::white);
    std::atomic<bool> started{false};
    uchar* pixels = image.bits();
    std::thread painter([&] {
        started.store(true, std::memory_order_relaxed);
        // A loop, not memset: GCC expands a memset of known size inline, unseen by the sanitizer.
        for (int i = 0; i < 200; ++i) {
            for (int k = 0; k < 256 * 4; ++k)
                pixels[k] = uchar(i + k);
        }
    });
    waitFor(started);
    QImage copy;
    for (int i = 0; i < 200; ++i)
        copy = image.copy();
    painter.join();
    std::printf("copied %dx%d\n", copy.width(), copy.height());
    return 0;
}

int byteArray()
{
    // Only the buffer's address crosses, with no ordering: the bytes Qt allocated on the worker
    // are read here unsynchronised.
    std::atomic<const char*> buffer{nullptr};
    std::atomic<bool> read{false};
    std::thread writer([&] {
        const QByteArray made(4096, Qt::Uninitialized);
        buffer.store(made.constData(), std::memory_order_relaxed);
        waitFor(read);
    });
    while (!buffer.load(std::memory_order_relaxed))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    volatile char byte = buffer.load(std::memory_order_relaxed)[100];
    (void)byte;
    read.store(true, std::memory_order_relaxed);
    writer.join();
    std::printf("read\n");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const char* which = argc > 1 ? argv[1] : "";
    if (std::strcmp(which, "late-write") == 0)
        return queuedHandOver(argc, argv, true);
    if (std::strcmp(which, "handed-over") == 0)
        return queuedHandOver(argc, argv, false);
    if (std::strcmp(which, "image-copy") == 0)
        return imageCopy();
    if (std::strcmp(which, "byte-array") == 0)
        return byteArray();
    std::fprintf(stderr, "usage: %s late-write|image-copy|byte-array|handed-over\n", argv[0]);
    return 2;
}

#include "tsan_handover_probe.moc"
