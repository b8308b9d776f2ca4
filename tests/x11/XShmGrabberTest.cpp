// Root-window grabs through shared memory and without it, inside and across the screen edge.
#include "X11TestEnv.h"
#include "XShmGrabber.h"
#include "XTestWindows.h"
#include "Utils.SysUtils.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QThread>

#include <atomic>

namespace {

const QColor Base(0x20, 0x40, 0x60);
const QColor Red(0xFF, 0x00, 0x00);
const QColor Green(0x00, 0xC0, 0x10);

// A window at the top-left corner so that rectangles can reach past the left and top edges,
// with blocks of known colours.
std::unique_ptr<TColourWindow> Blocks()
{
    auto w = std::make_unique<TColourWindow>(QRect(0, 0, 200, 100), Base,
                                             std::vector<std::pair<QRect, QColor>>{{QRect(10, 10, 20, 20), Red},
                                                                                   {QRect(100, 50, 30, 30), Green}});
    w->Map();
    return w;
}

QRgb At(const QImage& AImage, int X, int Y) { return AImage.pixel(X, Y) & 0xFFFFFFu; }

// Whether AAddress lies in one of the process's shared-memory mappings ("SYSV" files).
bool InSharedMemory(const void* AAddress)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    const auto at = quintptr(AAddress);
    for (const QByteArray& line : maps.readAll().split('\n')) {
        if (!line.contains("SYSV"))
            continue;
        const QList<QByteArray> range = line.split(' ').value(0).split('-');
        if (range.size() == 2 && at >= range[0].toULongLong(nullptr, 16) && at < range[1].toULongLong(nullptr, 16))
            return true;
    }
    return false;
}

} // namespace

TEST(XShmGrabber, GrabsRectanglesWithBlackOutsideTheScreen)
{
    auto w = Blocks();
    TXShmGrabber shm;
    ASSERT_TRUE(shm.UsesShm());
    TXShmGrabber plain;
    plain.DisableShm();
    const QRect root = shm.RootGeometry();

    struct Case {
        const char* Name;
        QRect Rect;
        QPoint RedAt;   // in the image, or (-1,-1)
        QPoint BlackAt; // in the image, or (-1,-1)
    };
    const Case cases[] = {
        {"inside", QRect(5, 5, 150, 90), QPoint(15, 15), QPoint(-1, -1)},
        {"past the top-left corner", QRect(-40, -30, 100, 80), QPoint(60, 50), QPoint(20, 10)},
        {"past the bottom-right corner", QRect(root.right() - 9, root.bottom() - 9, 30, 30), QPoint(-1, -1),
         QPoint(25, 25)},
        {"wholly outside", QRect(root.right() + 100, 0, 64, 48), QPoint(-1, -1), QPoint(10, 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QImage a = shm.Grab(c.Rect);
        const QImage b = plain.Grab(c.Rect);
        ASSERT_EQ(a.size(), c.Rect.size());
        EXPECT_EQ(a.format(), QImage::Format_RGB32);
        EXPECT_EQ(a, b);
        if (c.RedAt.x() >= 0) {
            EXPECT_EQ(At(a, c.RedAt.x(), c.RedAt.y()), Red.rgb() & 0xFFFFFFu);
        }
        if (c.BlackAt.x() >= 0) {
            EXPECT_EQ(a.pixel(c.BlackAt), 0xFF000000u);
        }
        // Opaque everywhere, whatever the server leaves in the fourth byte.
        for (int y = 0; y < a.height(); y += 7)
            for (int x = 0; x < a.width(); x += 7)
                ASSERT_EQ(qAlpha(a.pixel(x, y)), 255);
    }
    // The whole screen at native size, a block centre exact.
    const QImage full = shm.Grab(root);
    EXPECT_EQ(full.size(), root.size());
    EXPECT_EQ(At(full, 115, 65), Green.rgb() & 0xFFFFFFu);
    EXPECT_THROW(shm.Grab(QRect(0, 0, 0, 10)), EOSError);
}

TEST(XShmGrabber, ReusesTheImageAndWorksOnAThreadWithItsOwnConnection)
{
    auto w = Blocks();
    TXShmGrabber g;
    QImage image;
    g.Grab(QRect(0, 0, 64, 64), image);
    const uchar* bits = image.constBits();
    g.Grab(QRect(8, 8, 64, 64), image);
    EXPECT_EQ(image.constBits(), bits);
    EXPECT_EQ(At(image, 10, 10), Red.rgb() & 0xFFFFFFu);

    std::atomic<QRgb> seen{0};
    QString error;
    QThread* t = QThread::create([&] {
        try {
            TXShmGrabber own;
            seen = own.Grab(QRect(100, 50, 30, 30)).pixel(15, 15) & 0xFFFFFFu;
        } catch (const std::exception& E) {
            error = QString::fromUtf8(E.what());
        }
    });
    t->start();
    ASSERT_TRUE(t->wait(5000));
    delete t;
    EXPECT_EQ(error, QString());
    EXPECT_EQ(seen.load(), Green.rgb() & 0xFFFFFFu);
}

TEST(XShmGrabber, GivesItsSharedMemoryBackAndGrabsAgain)
{
    // Shared memory segments show in the process's mappings as "SYSV" files.
    auto segments = [] {
        QFile maps(QStringLiteral("/proc/self/maps"));
        maps.open(QIODevice::ReadOnly);
        return maps.readAll().count("SYSV");
    };
    auto w = Blocks();
    const qsizetype before = segments();
    TXShmGrabber g;
    const QRect root = g.RootGeometry();
    g.Grab(root);
    EXPECT_EQ(segments(), before + 1);
    g.ReleaseSegment();
    EXPECT_EQ(segments(), before);
    const QImage again = g.Grab(root);
    EXPECT_TRUE(g.UsesShm());
    EXPECT_EQ(At(again, 110, 60), Green.rgb() & 0xFFFFFFu);
}

// The capture's grab writes into the segment kept from the grab before and hands the picture over
// in it, so a hot key meets no fresh pages; a picture still held is never written over.
TEST(XShmGrabber, TheDisplayGrabKeepsItsSegmentAndLendsItToThePicture)
{
    auto w = Blocks();
    const QRect rect(0, 0, 200, 100);
    QImage first = GrabDisplay(rect);
    EXPECT_TRUE(InSharedMemory(first.constBits()));
    EXPECT_EQ(At(first, 110, 60), Green.rgb() & 0xFFFFFFu);
    const uchar* segment = first.constBits();
    first = QImage();

    QImage held = GrabDisplay(rect);
    EXPECT_EQ(held.constBits(), segment);
    EXPECT_EQ(held.pixel(5, 5) >> 24, 0xFFu);
    TColourWindow cover(QRect(100, 50, 30, 30), Red);
    cover.Map();
    cover.Sync();
    const QImage other = GrabDisplay(rect);
    EXPECT_NE(other.constBits(), held.constBits());
    EXPECT_EQ(At(other, 110, 60), Red.rgb() & 0xFFFFFFu);
    EXPECT_EQ(At(held, 110, 60), Green.rgb() & 0xFFFFFFu);

    // Once every picture is gone the segment is free again, still attached.
    held = QImage();
    const QImage again = GrabDisplay(rect);
    EXPECT_EQ(again.constBits(), segment);
    EXPECT_EQ(At(again, 110, 60), Red.rgb() & 0xFFFFFFu);
}

TEST(XShmGrabber, BadDisplayIsAnError)
{
    EXPECT_THROW(TXShmGrabber(":987"), EOSError);
}
