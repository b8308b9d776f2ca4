/*
 * Checks the picture helpers, mostly on images made in memory, by comparing sizes, single pixels
 * or saved files with values worked out by hand. Saved files go into a temporary folder that
 * vanishes with its test, so counting files there shows what a call left behind. Selection drawing
 * inverts pixels, and its tests rely on two drawings cancelling out. The clipboard test needs a
 * QGuiApplication to exist before it runs.
 */
#include "Pixaroon.Utils.Graphics.h"

#include "Pixaroon.Utils.OwnedFiles.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <unistd.h>

namespace {

// ARGB32 stores the colour without multiplying it by its alpha, so a half-transparent value such
// as 0x80112233 reads back bit for bit.
QImage Filled(int W, int H, QRgb AColor)
{
    QImage img(W, H, QImage::Format_ARGB32);
    img.fill(AColor);
    return img;
}

// The fixed seed gives the same picture on every run. Random pixels hardly compress without loss,
// which makes JPEG the smaller file in the automatic choice.
QImage Noise(int W, int H)
{
    QImage img(W, H, QImage::Format_ARGB32);
    QRandomGenerator rng(42);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            img.setPixel(x, y, 0xFF000000u | (rng.generate() & 0xFFFFFFu));
    return img;
}

QString DirWithSlash(const QTemporaryDir& ADir)
{
    return ADir.path() + QLatin1Char('/');
}

} // namespace

TEST(GraphicsResourceTest, LoadsByNameIgnoringCaseAndRaisesWhenMissing)
{
    const QImage mark = TBitmapFHelper::CreateFromResourceName(QStringLiteral("wATERmARK"));
    EXPECT_EQ(mark.size(), QSize(125, 23));
    EXPECT_TRUE(mark.hasAlphaChannel());
    EXPECT_THROW(TBitmapFHelper::CreateFromResourceName(QStringLiteral("NoSuchPicture")), EResNotFound);

    QImage kept = Filled(3, 3, 0xFF010203);
    EXPECT_THROW(TBitmapFHelper::LoadFromResourceName(kept, QStringLiteral("NoSuchPicture")), EResNotFound);
    EXPECT_EQ(kept.size(), QSize(3, 3));
}

// Reading the pictures the program ships and writing a JPEG load no image-format plugin but the
// JPEG one. Other tests load every plugin on purpose, so the check runs in a process of its own.
TEST(GraphicsResourceDeathTest, PicturesLoadOnlyTheImagePluginTheirFormatNeeds)
{
    // The threadsafe style starts the test program afresh for the child. The fast style only
    // forks, and the child would inherit plugins that earlier tests had already mapped.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Only the exit code comes back from the child, so all results are folded into one flag. A
    // mapped library can take several lines in /proc/self/maps, and the set keeps its file name
    // once. If the maps file can't be opened, the set stays empty and the check fails.
    EXPECT_EXIT(
        {
            const QImage mark = TBitmapFHelper::CreateFromResourceName(QStringLiteral("watermark"));
            const QImage shipped = ReadShippedPicture(FindResourcePath(QStringLiteral("watermark")));
            QByteArray jpeg;
            QBuffer out(&jpeg);
            out.open(QIODevice::WriteOnly);
            const bool written = EncodeImage(Noise(40, 30), &out, "JPG", nullptr);
            QBuffer in(&jpeg);
            in.open(QIODevice::ReadOnly);
            const QImage back = ReadShippedPicture(&in, QStringLiteral("back.jpg"));
            QFile maps(QStringLiteral("/proc/self/maps"));
            QSet<QByteArray> plugins;
            if (maps.open(QIODevice::ReadOnly))
                for (const QByteArray& line : maps.readAll().split('\n'))
                    if (line.contains("/imageformats/"))
                        plugins.insert(line.mid(line.lastIndexOf('/') + 1));
            const bool ok = mark.size() == QSize(125, 23) && shipped.size() == mark.size() && written &&
                            back.size() == QSize(40, 30) && plugins == QSet<QByteArray>{"libqjpeg.so"};
            ::_exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A picture that fits the box in both directions keeps its size. Otherwise the larger of the two
// ratios scales both sides: 1000 x 500 gives 0.1 and 0.2, so 200 x 100. For 150 x 50 only the
// width is over, the height ratio is 2, and the result grows to 300 x 100. No expected side is
// over 400, four times the box, or below 1.
TEST(GraphicsThumbTest, CoversTheBoxNeverEnlargesAndCapsExtremeShapes)
{
    struct Case {
        QSize source;
        QSize box;
        QSize expected;
    };
    const Case cases[] = {
        {{50, 50}, {100, 100}, {50, 50}},      // small pictures are copied
        {{1000, 500}, {100, 100}, {200, 100}}, // the larger ratio: the box is covered
        {{150, 50}, {100, 100}, {300, 100}},
        {{200, 101}, {100, 20}, {100, 50}},    // 50.5 rounds to the even 50
        {{200, 103}, {100, 20}, {100, 52}},    // 51.5 rounds to the even 52
        {{20000, 1}, {100, 100}, {400, 1}},    // would be 2000000 x 100 without the cap
        {{1, 20000}, {100, 100}, {1, 400}},
    };
    for (const Case& c : cases) {
        const QImage src = Filled(c.source.width(), c.source.height(), 0xFF336699);
        const QImage thumb = TBitmapFHelper::CreateThumb(src, c.box.width(), c.box.height());
        EXPECT_EQ(thumb.size(), c.expected) << c.source.width() << "x" << c.source.height();
    }
}

TEST(GraphicsTempFileTest, WritesEachFormatUnderAnUpperCaseGuidName)
{
    QTemporaryDir dir;
    const QImage img = Filled(24, 16, 0xFF20A040);
    const QRegularExpression name(
        QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}\\.(\\w+)$"));
    struct Case {
        int index;
        const char* ext;
        const char* format;
    };
    const Case cases[] = {{1, "png", "png"}, {2, "jpg", "jpeg"}, {3, "gif", "gif"}, {4, "bmp", "bmp"}, {5, "tif", "tiff"}};
    for (const Case& c : cases) {
        const QString file = TBitmapFHelper::SaveToTempFile(img, DirWithSlash(dir), c.index);
        ASSERT_TRUE(file.startsWith(DirWithSlash(dir)));
        const auto m = name.match(file.mid(DirWithSlash(dir).size()));
        ASSERT_TRUE(m.hasMatch()) << file.toStdString();
        EXPECT_EQ(m.captured(1), QLatin1String(c.ext));
        QImageReader reader(file);
        EXPECT_EQ(reader.format(), QByteArray(c.format)) << c.ext;
        const QImage back = reader.read();
        ASSERT_EQ(back.size(), img.size()) << c.ext;
        if (c.index != 2) { // lossless formats (a single colour survives GIF's palette)
            EXPECT_EQ(back.pixel(5, 5), img.pixel(5, 5)) << c.ext;
        }
    }
}

TEST(GraphicsTempFileTest, GifKeepsTransparentPixels)
{
    QTemporaryDir dir;
    QImage img = Filled(8, 8, 0xFFFF0000);
    img.setPixel(2, 3, 0x00000000);
    const QImage back(TBitmapFHelper::SaveToTempFile(img, DirWithSlash(dir), 3));
    EXPECT_EQ(qAlpha(back.pixel(2, 3)), 0);
    EXPECT_EQ(back.pixel(0, 0), 0xFFFF0000u);
}

// Index 0 and 7 both lie outside the five formats above and lead to the automatic choice. Flat
// white shrinks to almost nothing as PNG, while noise is smaller as JPEG.
TEST(GraphicsTempFileTest, AutomaticChoiceKeepsOnlyTheSmallerFile)
{
    QTemporaryDir dir;
    const QString flat = TBitmapFHelper::SaveToTempFile(Filled(300, 200, 0xFFFFFFFF), DirWithSlash(dir), 0);
    EXPECT_TRUE(flat.endsWith(QLatin1String(".png")));
    const QString photo = TBitmapFHelper::SaveToTempFile(Noise(200, 200), DirWithSlash(dir), 7);
    EXPECT_TRUE(photo.endsWith(QLatin1String(".jpg")));
    // Two saves leave two files, so the larger attempt of each pair was removed. Keeping them
    // would make four.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}

TEST(GraphicsTempFileTest, FailedSaveLeavesNoFileBehind)
{
    QTemporaryDir dir;
    // PNG takes 70000 x 1, JPEG cannot (65500 at most): the PNG already written must go too.
    EXPECT_THROW(TBitmapFHelper::SaveToTempFile(Filled(70000, 1, 0xFF000000), DirWithSlash(dir), 0), EInOutError);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_THROW(TBitmapFHelper::SaveToTempFile(Filled(4, 4, 0xFF000000), dir.path() + QStringLiteral("/missing/"), 1),
                 EInOutError);
}

TEST(GraphicsTempFileTest, FourKScreenshotIsThumbnailedAndSavedOffTheUiThread)
{
    QTemporaryDir dir;
    QImage shot = Filled(3840, 2160, 0xFFE0E0E0);
    for (int y = 0; y < 2160; y += 40)
        for (int x = 0; x < 3840; ++x)
            shot.setPixel(x, y, 0xFF204080);
    // The worker sets this last, after both results are stored. The results themselves are plain
    // variables, so the main thread must not read them before the join.
    std::atomic<bool> done{false};
    QString file;
    QSize thumbSize;
    std::thread worker([&] {
        const QImage thumb = TBitmapFHelper::CreateThumb(shot, 100, 100);
        thumbSize = thumb.size();
        file = TBitmapFHelper::SaveToTempFile(shot, DirWithSlash(dir), 1);
        done = true;
    });
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(1);
    const bool finished = WaitUntil([&] { return done.load(); }, 60000);
    // Join before the fatal check: an early return with a joinable std::thread would end the whole
    // program.
    worker.join();
    ASSERT_TRUE(finished);
    EXPECT_EQ(thumbSize, QSize(178, 100));
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_GT(ticks, 0); // the main thread kept serving its events meanwhile
}

TEST(GraphicsClipboardTest, RoundTripsAPictureAndIgnoresText)
{
    QClipboard* cb = QGuiApplication::clipboard();
    const QImage img = Filled(6, 4, 0xFF102030);
    ASSERT_TRUE(TBitmapFHelper::SaveToClipboard(img));
    QImage got;
    EXPECT_TRUE(TBitmapFHelper::LoadFromClipboard(got));
    ASSERT_EQ(got.size(), img.size());
    EXPECT_EQ(got.pixel(1, 1), img.pixel(1, 1));

    // Text replaces the picture on the clipboard. The load still returns true and leaves the
    // caller's image as it was, so true alone does not mean that a picture arrived.
    cb->setText(QStringLiteral("just text"));
    QImage kept = Filled(2, 2, 0xFFABCDEF);
    EXPECT_TRUE(TBitmapFHelper::LoadFromClipboard(kept));
    EXPECT_EQ(kept.size(), QSize(2, 2));
    EXPECT_EQ(kept.pixel(0, 0), 0xFFABCDEFu);
}

TEST(GraphicsPixelTest, ReadsArgbAndZeroOutside)
{
    QImage img = Filled(3, 2, 0x80112233);
    // The last valid pixel of a 3 x 2 image is (2, 1). The 0 returned outside equals a transparent
    // black pixel, so a caller can't tell the two apart.
    EXPECT_EQ(TBitmapFHelper::GetPixelColor(img, 2, 1), 0x80112233u);
    EXPECT_EQ(TBitmapFHelper::GetPixelColor(img, 3, 0), 0u);
    EXPECT_EQ(TBitmapFHelper::GetPixelColor(img, 0, -1), 0u);
}

TEST(GraphicsSelectionTest, DashedFrameOnTheBitmapGrid)
{
    const QRgb base = 0x80123456;
    const QRgb inv = InvertPixel(base);
    QImage img = Filled(16, 8, base);
    // Left 2.5 and right 10.5 round to the even 2 and 10; top 1, bottom 6.
    TBitmapFHelper::DrawSelection(img, QRectF(QPointF(2.5, 1), QPointF(10.5, 6)));
    // Dashes are four pixels on and four off, counted from coordinate 0 of the bitmap and not from
    // the rectangle. On the top edge x 2 and 3 are inverted, 4 to 7 are a gap, and 8 starts the
    // next dash. A corner belongs to two edges, so it can be inverted once, as at (10, 6), or
    // twice, as at (2, 1).
    struct Case {
        int x, y;
        QRgb expected;
    };
    const Case cases[] = {
        {2, 1, 0xFF000000u | base}, // corner on a dash of both edges: inverted twice
        {3, 1, inv},  {4, 1, base}, {7, 1, base}, {8, 1, inv}, {10, 1, 0xFF000000u | base}, {11, 1, base},
        {3, 6, inv},  {5, 6, base},                               // bottom edge
        {2, 2, inv},  {2, 4, base}, {2, 5, base}, {10, 3, inv}, // vertical edges, dashes by y
        {10, 6, inv}, // bottom-right corner: y 6 is a gap of the vertical dash
        {5, 3, base}, // inside untouched
    };
    for (const Case& c : cases)
        EXPECT_EQ(img.pixel(c.x, c.y), c.expected) << c.x << "," << c.y;

    // The same frame drawn again takes itself off the picture. The colours return, but inverting
    // makes a pixel opaque, so the touched ones keep alpha 0xFF and both values are accepted.
    TBitmapFHelper::DrawSelection(img, QRectF(QPointF(2.5, 1), QPointF(10.5, 6)));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            const QRgb p = img.pixel(x, y);
            EXPECT_TRUE(p == base || p == (0xFF000000u | base)) << x << "," << y;
        }
}

TEST(GraphicsSelectionTest, DegenerateAndOutsideRectangles)
{
    const QRgb base = 0xFF404040;
    QImage img = Filled(8, 8, base);
    // 3.4 and 2.6 both round to 3, so two edges share one row. Drawn twice, that row would cancel
    // itself and leave no visible frame.
    TBitmapFHelper::DrawSelection(img, QRectF(QPointF(0, 3.4), QPointF(7, 2.6))); // top = bottom = 3
    EXPECT_EQ(img.pixel(1, 3), InvertPixel(base)); // once, not twice
    EXPECT_EQ(img.pixel(5, 3), base);

    QImage untouched = Filled(8, 8, base);
    // The rectangle spans the image's height but lies wholly to its left. Its edges must not be
    // pulled onto column 0.
    TBitmapFHelper::DrawSelection(untouched, QRectF(QPointF(-20, -3), QPointF(-10, 20)));
    EXPECT_EQ(untouched, Filled(8, 8, base));
}

TEST(GraphicsSelectionTest, LinesClampTheirRowAndOrderTheirEnds)
{
    const QRgb base = 0xFF0A0B0C;
    QImage a = Filled(12, 6, base);
    TBitmapFHelper::DrawSelectionLineH(a, 10, -3, -5); // row 0, x from 0 to 10
    EXPECT_EQ(a.pixel(0, 0), InvertPixel(base));
    EXPECT_EQ(a.pixel(4, 0), base);
    EXPECT_EQ(a.pixel(10, 0), InvertPixel(base));
    EXPECT_EQ(a.pixel(11, 0), base);
    QImage b = Filled(12, 6, base);
    TBitmapFHelper::DrawSelectionLineH(b, -3, 10, -5);
    EXPECT_EQ(a, b);

    QImage v = Filled(6, 12, base);
    // The arguments are y, y, x here: rows 9 to 1 in reverse, with column 99 clamped to the last
    // one.
    TBitmapFHelper::DrawSelectionLineV(v, 9, 1, 99); // column 5
    EXPECT_EQ(v.pixel(5, 1), InvertPixel(base));
    EXPECT_EQ(v.pixel(5, 5), base);
    EXPECT_EQ(v.pixel(5, 9), InvertPixel(base));
    EXPECT_EQ(v.pixel(5, 10), base);

    QImage empty; // nothing to draw on: no pixel is touched
    TBitmapFHelper::DrawSelectionLineH(empty, 0, 5, 0);
    TBitmapFHelper::DrawSelectionLineV(empty, 0, 5, 0);
}

TEST(GraphicsWaterMarkTest, StampsTheBottomRightCorner)
{
    QImage img = Filled(300, 100, 0xFFFFFFFF);
    TBitmapFHelper::AddWaterMark(img);
    EXPECT_EQ(img.pixel(10, 10), 0xFFFFFFFFu);
    EXPECT_EQ(img.pixel(174, 76), 0xFFFFFFFFu); // just outside the 125 x 23 corner
    int changed = 0;
    for (int y = 77; y < 100; ++y)
        for (int x = 175; x < 300; ++x)
            changed += img.pixel(x, y) != 0xFFFFFFFFu;
    // More than half of the 2875 pixels must differ, not all of them, because parts of the mark
    // may leave white as it is.
    EXPECT_GT(changed, 125 * 23 / 2);

    QImage small = Filled(20, 5, 0xFFFFFFFF); // smaller than the mark: its bottom-right part shows
    TBitmapFHelper::AddWaterMark(small);
    // The mark's origin falls at (-105, -18), so clipping keeps it aligned to the bottom right
    // instead of moving it to (0, 0).
    EXPECT_NE(small.pixel(10, 2), 0xFFFFFFFFu);
}

TEST(GeometryTest, SegmentsIntersect)
{
    struct Case {
        QPointF a1, a2, b1, b2;
        bool expected;
        QPointF p;
    };
    const Case cases[] = {
        {{0, 0}, {10, 10}, {0, 10}, {10, 0}, true, {5, 5}},     // diagonals of a square
        {{0, 0}, {10, 0}, {0, 5}, {10, 5}, false, {}},          // parallel
        {{0, 0}, {4, 4}, {0, 10}, {10, 0}, false, {}},          // lines cross outside the first
        {{0, 5}, {10, 5}, {3, 0}, {3, 10}, true, {3, 5}},       // horizontal and vertical
        {{0, 0}, {10, 0}, {10, 0}, {10, 10}, true, {10, 0}},    // touching ends count
        {{0, 0}, {10, 0}, {11, -5}, {11, 5}, false, {}},        // just past the end
    };
    for (const Case& c : cases) {
        // No expected point is (-1, -1), so a true result that never writes p fails below. On
        // false, p is not checked.
        QPointF p(-1, -1);
        EXPECT_EQ(SegmentsIntersect(c.a1, c.a2, c.b1, c.b2, p), c.expected)
            << c.a1.x() << "," << c.a1.y() << " " << c.b1.x() << "," << c.b1.y();
        if (c.expected) {
            EXPECT_FLOAT_EQ(float(p.x()), float(c.p.x()));
            EXPECT_FLOAT_EQ(float(p.y()), float(c.p.y()));
        }
    }
}

TEST(GeometryTest, PointInPolygonEvenOdd)
{
    // A point is inside when a ray from it crosses the outline an odd number of times. The left
    // edge counts and the right one does not, so two squares side by side do not both claim a
    // point on their shared edge.
    const QPolygonF square({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    EXPECT_TRUE(PointInPolygon({5, 5}, square));
    EXPECT_TRUE(PointInPolygon({0, 5}, square));   // left edge: inside
    EXPECT_FALSE(PointInPolygon({10, 5}, square)); // right edge: outside
    EXPECT_FALSE(PointInPolygon({15, 5}, square));
    EXPECT_FALSE(PointInPolygon({1, 1}, QPolygonF({{0, 0}, {10, 10}})));
    // A bow tie: the crossing halves are both inside, the notches outside.
    const QPolygonF bow({{0, 0}, {10, 10}, {10, 0}, {0, 10}});
    EXPECT_TRUE(PointInPolygon({2, 5}, bow));
    // To the right of (5, 2) lie the falling diagonal at x 8 and the side at x 10: two crossings,
    // so outside.
    EXPECT_FALSE(PointInPolygon({5, 2}, bow));
}
