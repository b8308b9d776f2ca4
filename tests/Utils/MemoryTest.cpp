#include "Pixaroon.Utils.Memory.h"

#include <QElapsedTimer>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <future>
#include <sys/mman.h>
#include <unistd.h>

namespace {

constexpr size_t Page = 4096;

// How many of the pages under [AData, AData + ABytes) are in memory now.
size_t ResidentPages(const uchar* AData, size_t ABytes)
{
    const auto from = reinterpret_cast<uintptr_t>(AData) & ~uintptr_t(Page - 1);
    const auto to = (reinterpret_cast<uintptr_t>(AData) + ABytes + Page - 1) & ~uintptr_t(Page - 1);
    std::vector<unsigned char> in((to - from) / Page);
    if (::mincore(reinterpret_cast<void*>(from), to - from, in.data()) != 0)
        return 0;
    return size_t(std::count_if(in.begin(), in.end(), [](unsigned char c) { return c & 1; }));
}

bool WaitReady(const TReadyPixels& AReady)
{
    QElapsedTimer t;
    t.start();
    while (!AReady.Ready() && t.elapsed() < 10000)
        QThread::msleep(1);
    return AReady.Ready();
}

} // namespace

// The release of a capture copies its area into these pixels on the window's thread: every
// page must already be in memory then, brought in by the worker rather than by that copy.
TEST(ReadyPixels, ComeWithEveryPageInMemory)
{
    TReadyPixels ready;
    EXPECT_TRUE(ready.Take().isNull()); // nothing started
    ready.Start(QSize(1920, 1080), QImage::Format_RGB32);
    ASSERT_TRUE(WaitReady(ready));
    const QImage pixels = ready.Take();
    ASSERT_EQ(pixels.size(), QSize(1920, 1080));
    const size_t bytes = size_t(pixels.sizeInBytes());
    EXPECT_EQ(ResidentPages(pixels.constBits(), bytes), (bytes + Page - 1) / Page);
    EXPECT_FALSE(ready.Started());
}

// A worker still queued behind other work when the pixels are asked for gives up its turn: the
// caller does not wait for the others.
TEST(ReadyPixels, AreNotWaitedForWhileStillQueued)
{
    QThreadPool* pool = QThreadPool::globalInstance();
    std::atomic<int> holding{0};
    {
        // Every thread of the pool held until the end of this block, whatever happens in it.
        struct TGate {
            std::promise<void> Go;
            std::shared_future<void> Wait = Go.get_future().share();
            ~TGate() { Go.set_value(); }
        } gate;
        for (int i = 0; i < pool->maxThreadCount(); ++i)
            pool->start([wait = gate.Wait, &holding] {
                ++holding;
                wait.wait();
            });
        QElapsedTimer t;
        t.start();
        while (holding < pool->maxThreadCount() && t.elapsed() < 10000)
            QThread::msleep(1);
        ASSERT_EQ(holding, pool->maxThreadCount());
        TReadyPixels ready;
        ready.Start(QSize(640, 480), QImage::Format_RGB32);
        EXPECT_TRUE(ready.Take().isNull());
    }
    pool->waitForDone(10000);
}

TEST(PictureWithin, PacksRowsIntoThePixelsAndGivesBackTheRest)
{
    TReadyPixels ready;
    ready.Start(QSize(1920, 1080), QImage::Format_RGB32);
    ASSERT_TRUE(WaitReady(ready));
    QImage pixels = ready.Take();
    const uchar* start = pixels.constBits();
    const size_t whole = size_t(pixels.sizeInBytes());
    const struct {
        const char* Name;
        QSize Size;
        QImage::Format Format;
        bool Fits;
    } cases[] = {
        {"larger than the pixels", QSize(1921, 1080), QImage::Format_RGB32, false},
        {"another depth", QSize(100, 100), QImage::Format_RGB16, false},
        {"empty", QSize(0, 10), QImage::Format_RGB32, false},
        {"the whole", QSize(1920, 1080), QImage::Format_ARGB32_Premultiplied, true},
    };
    for (const auto& c : cases) {
        const QImage p = PictureWithin(pixels, c.Size, c.Format);
        EXPECT_EQ(!p.isNull(), c.Fits) << c.Name;
        if (p.isNull())
            continue;
        EXPECT_EQ(p.constBits(), start) << c.Name;
        EXPECT_EQ(p.format(), c.Format) << c.Name;
    }
    // An area of 801 x 601: its rows packed from the start; the pixels live on with it alone.
    QImage area = PictureWithin(pixels, QSize(801, 601), QImage::Format_RGB32);
    pixels = QImage();
    ASSERT_FALSE(area.isNull());
    EXPECT_EQ(area.constBits(), start);
    EXPECT_EQ(area.bytesPerLine(), 801 * 4);
    area.fill(qRgb(1, 2, 3));
    EXPECT_EQ(area.pixel(800, 600), qRgb(1, 2, 3));
    // Past the huge page the area ends in, nothing stays in memory.
    const uintptr_t Huge = uintptr_t(2) << 20;
    const uintptr_t end = reinterpret_cast<uintptr_t>(start) + uintptr_t(area.sizeInBytes());
    const uintptr_t from = (end + Huge - 1) & ~(Huge - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(start) + whole) & ~(Huge - 1);
    ASSERT_GT(to, from);
    EXPECT_EQ(ResidentPages(reinterpret_cast<const uchar*>(from), to - from), 0u);
}
