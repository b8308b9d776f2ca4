#include "Pixaroon.Utils.Memory.h"

#include <QObject>
#include <QThreadPool>
#include <QTimer>

#include <malloc.h>
#include <sys/mman.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace {
int gPassingWindows = 0;
}

void MarkPassingWindow(QObject* AWindow)
{
    ++gPassingWindows;
    QObject::connect(AWindow, &QObject::destroyed, [] {
        if (--gPassingWindows == 0)
            // Queued: the windows' own deferred deletions and the caller's copies go first.
            QTimer::singleShot(0, [] {
                if (gPassingWindows == 0)
                    ReturnFreeMemory();
            });
    });
}

int PassingWindowCount() { return gPassingWindows; }

void ReturnFreeMemory() { malloc_trim(0); }

void SetAllocatorThresholds()
{
    // A picture of 512x512 and up gets a mapping of its own, gone when it is freed; smaller
    // blocks reuse the heap. A heap's free top above the trim size goes back at once.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 20);
}

namespace {

constexpr size_t HugePage = size_t(2) << 20;

uintptr_t HugeDown(uintptr_t AAt) { return AAt & ~uintptr_t(HugePage - 1); }
uintptr_t HugeUp(uintptr_t AAt) { return HugeDown(AAt + HugePage - 1); }

// Advises AAdvice for the whole huge pages between AStart and AEnd.
void AdviseHugePages(uintptr_t AStart, uintptr_t AEnd, int AAdvice)
{
    const uintptr_t from = HugeUp(AStart), to = HugeDown(AEnd);
    if (to > from)
        ::madvise(reinterpret_cast<void*>(from), to - from, AAdvice);
}

} // namespace

void PreferHugePages(const void* AStart, size_t ABytes)
{
    if (AStart)
        AdviseHugePages(reinterpret_cast<uintptr_t>(AStart), reinterpret_cast<uintptr_t>(AStart) + ABytes, MADV_HUGEPAGE);
}

QImage FreshPicture(const QSize& ASize, QImage::Format AFormat)
{
    const int depth = QImage::toPixelFormat(AFormat).bitsPerPixel();
    const qsizetype line = ((qsizetype(ASize.width()) * depth + 31) / 32) * 4;
    const size_t bytes = size_t(line) * size_t(std::max(0, ASize.height()));
    // Smaller pictures, and odd sizes, are as well off with the allocator.
    if (ASize.isEmpty() || bytes < HugePage / 2)
        return QImage(ASize, AFormat);
    // Room to start on a huge page's boundary, and whole huge pages from there.
    const size_t length = (bytes + HugePage - 1) / HugePage * HugePage + HugePage;
    void* raw = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return QImage(ASize, AFormat);
    auto* aligned = reinterpret_cast<uchar*>(HugeUp(reinterpret_cast<uintptr_t>(raw)));
    PreferHugePages(raw, length);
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

struct TReadyPixels::TState {
    std::mutex Lock;
    std::condition_variable Done;
    bool Begun = false, Finished = false, GivenUp = false;
    QImage Pixels;
};

TReadyPixels::~TReadyPixels()
{
    if (FState) {
        const std::lock_guard<std::mutex> g(FState->Lock);
        FState->GivenUp = true;
    }
}

void TReadyPixels::Start(const QSize& ASize, QImage::Format AFormat)
{
    if (FState || ASize.isEmpty())
        return;
    FState = std::make_shared<TState>();
    QThreadPool::globalInstance()->start([state = FState, ASize, AFormat] {
        {
            const std::lock_guard<std::mutex> g(state->Lock);
            if (state->GivenUp)
                return;
            state->Begun = true;
        }
        QImage pixels = FreshPicture(ASize, AFormat);
        // One write a page brings every page in (a few when they are huge).
        uchar* bits = pixels.bits();
        for (qsizetype at = 0, n = pixels.sizeInBytes(); bits && at < n; at += 4096)
            bits[at] = 0;
        {
            const std::lock_guard<std::mutex> g(state->Lock);
            state->Pixels = std::move(pixels);
            state->Finished = true;
        }
        state->Done.notify_all();
    });
}

bool TReadyPixels::Ready() const
{
    if (!FState)
        return false;
    const std::lock_guard<std::mutex> g(FState->Lock);
    return FState->Finished;
}

QImage TReadyPixels::Take()
{
    const std::shared_ptr<TState> state = std::move(FState);
    if (!state)
        return QImage();
    std::unique_lock<std::mutex> g(state->Lock);
    if (!state->Begun) {
        // Still queued behind other work: fresh pixels of the caller's own cost no more.
        state->GivenUp = true;
        return QImage();
    }
    state->Done.wait(g, [&] { return state->Finished; });
    return std::move(state->Pixels);
}

QImage PictureWithin(const QImage& APixels, const QSize& ASize, QImage::Format AFormat)
{
    const int depth = QImage::toPixelFormat(AFormat).bitsPerPixel();
    if (APixels.isNull() || ASize.isEmpty() || APixels.depth() != depth)
        return QImage();
    const qsizetype line = ((qsizetype(ASize.width()) * depth + 31) / 32) * 4;
    const qsizetype bytes = line * ASize.height();
    if (bytes > APixels.sizeInBytes())
        return QImage();
    auto* holder = new QImage(APixels);
    // Read through constBits: the holder shares the pixels, and bits() would copy them.
    auto* start = const_cast<uchar*>(holder->constBits());
    QImage picture(start, ASize.width(), ASize.height(), line, AFormat, [](void* AHolder) {
        delete static_cast<QImage*>(AHolder);
    }, holder);
    if (picture.isNull()) {
        delete holder;
        return QImage();
    }
    const auto at = reinterpret_cast<uintptr_t>(start);
    AdviseHugePages(at + uintptr_t(bytes), at + uintptr_t(APixels.sizeInBytes()), MADV_DONTNEED);
    return picture;
}
