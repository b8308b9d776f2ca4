#include "Pixaroon.Utils.Memory.h"

#include <QObject>
#include <QTimer>

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>

namespace {
int gPictureWindows = 0;
}

void MarkPictureWindow(QObject* AWindow)
{
    ++gPictureWindows;
    QObject::connect(AWindow, &QObject::destroyed, [] {
        if (--gPictureWindows == 0)
            // Queued: the windows' own deferred deletions and the caller's copies go first.
            QTimer::singleShot(0, [] {
                if (gPictureWindows == 0)
                    ReturnFreeMemory();
            });
    });
}

int PictureWindowCount() { return gPictureWindows; }

void ReturnFreeMemory() { malloc_trim(0); }

void SetAllocatorThresholds()
{
    // A picture of 512x512 and up gets a mapping of its own, gone when it is freed; smaller
    // blocks reuse the heap. A heap's free top above the trim size goes back at once.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 20);
}

QImage FreshPicture(const QSize& ASize, QImage::Format AFormat)
{
    const int depth = QImage::toPixelFormat(AFormat).bitsPerPixel();
    const qsizetype line = ((qsizetype(ASize.width()) * depth + 31) / 32) * 4;
    const size_t bytes = size_t(line) * size_t(std::max(0, ASize.height()));
    constexpr size_t Huge = size_t(2) << 20;
    // Smaller pictures, and odd sizes, are as well off with the allocator.
    if (ASize.isEmpty() || bytes < Huge / 2)
        return QImage(ASize, AFormat);
    // Room to start on a huge page's boundary, and whole huge pages from there.
    const size_t length = (bytes + Huge - 1) / Huge * Huge + Huge;
    void* raw = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return QImage(ASize, AFormat);
    auto* aligned = reinterpret_cast<uchar*>((reinterpret_cast<uintptr_t>(raw) + Huge - 1) & ~uintptr_t(Huge - 1));
    ::madvise(aligned, length - size_t(aligned - static_cast<uchar*>(raw)), MADV_HUGEPAGE);
    struct TMapping {
        void* Start;
        size_t Length;
    };
    auto* mapping = new TMapping{raw, length};
    QImage image(aligned, ASize.width(), ASize.height(), line, AFormat, [](void* AInfo) {
        auto* m = static_cast<TMapping*>(AInfo);
        ::munmap(m->Start, m->Length);
        delete m;
    }, mapping);
    if (image.isNull()) {
        ::munmap(raw, length);
        delete mapping;
        return QImage(ASize, AFormat);
    }
    return image;
}
