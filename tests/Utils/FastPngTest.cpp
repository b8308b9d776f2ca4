#include "Pixaroon.Utils.FastPng.h"
#include "Utils.SysUtils.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

QImage Pattern(QImage::Format AFormat, int AWidth, int AHeight)
{
    QImage img(AWidth, AHeight, QImage::Format_ARGB32);
    for (int y = 0; y < AHeight; ++y)
        for (int x = 0; x < AWidth; ++x)
            img.setPixel(x, y, qRgba(x * 7, y * 20, (x * y) & 255, (x * 13 + 40) & 255));
    return AFormat == QImage::Format_ARGB32 ? img : img.convertToFormat(QImage::Format_RGB32).convertToFormat(AFormat);
}

QByteArray PngBytes(const QImage& AImage, bool AFast)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    if (AFast)
        SavePngFast(AImage, &buf);
    else
        AImage.save(&buf, "PNG", 0); // the general writer tries every row filter
    return bytes;
}

enum class TWriter { Fast, General, Frames };

} // namespace

TEST(FastPng, WritesAndReadsPixelForPixel)
{
    // Opaque and translucent pictures, from every writer, come back exact through both readers.
    // One frame encoder writes them all, its memory kept as the size grows and shrinks.
    TPngFrameEncoder frames;
    const struct {
        QImage::Format Format;
        QSize Size;
    } cases[] = {{QImage::Format_RGB32, {37, 11}}, {QImage::Format_ARGB32, {64, 40}}, {QImage::Format_RGB888, {5, 3}}};
    for (const auto& c : cases)
        for (const TWriter writer : {TWriter::Fast, TWriter::General, TWriter::Frames}) {
            SCOPED_TRACE(testing::Message() << "format " << c.Format << " writer " << int(writer));
            const QImage img = Pattern(c.Format, c.Size.width(), c.Size.height());
            const QByteArray png =
                writer == TWriter::Frames ? frames.Encode(img).toByteArray() : PngBytes(img, writer == TWriter::Fast);
            QImage general, back;
            ASSERT_TRUE(general.loadFromData(png, "PNG"));
            ASSERT_TRUE(LoadPngFast(png, back));
            EXPECT_EQ(back.format(), img.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
            EXPECT_EQ(back.convertToFormat(QImage::Format_ARGB32), img.convertToFormat(QImage::Format_ARGB32));
            EXPECT_EQ(general.convertToFormat(QImage::Format_ARGB32), img.convertToFormat(QImage::Format_ARGB32));
        }
    QTemporaryDir dir;
    EXPECT_THROW(SavePngFast(Pattern(QImage::Format_RGB32, 4, 4), dir.filePath(QStringLiteral("no/such/a.png"))),
                 EInOutError);
}

TEST(FastPng, DecodesIntoAPictureOfItsSizeThatNoOneElseHolds)
{
    const QImage first = Pattern(QImage::Format_RGB32, 37, 11);
    const QImage second = first.mirrored(true, true);
    const QByteArray png = PngBytes(second, true);
    QImage target = first.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const uchar* memory = target.constBits();
    ASSERT_TRUE(LoadPngFast(png, target));
    EXPECT_EQ(target.constBits(), memory);
    EXPECT_EQ(target.format(), QImage::Format_RGB32);
    EXPECT_EQ(target, second);
}

TEST(FastPng, LeavesOtherKindsAndDamageToTheGeneralReader)
{
    QImage grey(9, 9, QImage::Format_Grayscale8);
    grey.fill(100);
    QImage indexed = Pattern(QImage::Format_RGB32, 9, 9).convertToFormat(QImage::Format_Indexed8);
    const QByteArray good = PngBytes(Pattern(QImage::Format_RGB32, 64, 40), true);
    QByteArray bitFlipped = good;
    bitFlipped[bitFlipped.size() / 2] = char(bitFlipped[bitFlipped.size() / 2] ^ 0x55);
    // A header claiming 60000 x 60000 pixels over the same few bytes of data.
    QByteArray huge = good;
    huge[16] = huge[17] = huge[20] = huge[21] = 0;
    huge[18] = huge[22] = char(0xEA);
    huge[19] = huge[23] = char(0x60);
    const struct {
        const char* Name;
        QByteArray Data;
    } cases[] = {
        {"huge size claimed", huge},
        {"grey", PngBytes(grey, false)},
        {"palette", PngBytes(indexed, false)},
        {"empty", QByteArray()},
        {"not a PNG", QByteArray("GIF89a........................................")},
        {"cut short", good.left(good.size() / 2)},
        {"no end", good.left(good.size() - 12)},
        {"damaged data", bitFlipped},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QImage img(3, 3, QImage::Format_RGB32);
        EXPECT_FALSE(LoadPngFast(c.Data, img));
        EXPECT_TRUE(img.isNull());
    }
}

TEST(FastPng, PictureWriterKeepsEveryPixelAcrossItsBands)
{
    // A screen-like picture: flat areas, text-like marks, a noisy photo, so that rows pick
    // different filters; tall enough to be split into bands on several threads.
    auto screen = [](int AWidth, int AHeight) {
        QImage img(AWidth, AHeight, QImage::Format_RGB32);
        quint32 seed = 12345;
        for (int y = 0; y < AHeight; ++y)
            for (int x = 0; x < AWidth; ++x) {
                seed = seed * 1664525u + 1013904223u;
                const QRgb flat = y < AHeight / 3 ? 0xFFF0F0F0 : 0xFF2050A0;
                const bool mark = (x / 3 + y / 5) % 7 == 0 && y % 16 < 10;
                img.setPixel(x, y, x > AWidth / 2 ? qRgb(int(seed >> 24), x & 255, y & 255) : mark ? 0xFF101010 : flat);
            }
        return img;
    };
    QImage translucent = screen(300, 200).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < translucent.height(); ++y)
        for (int x = 0; x < translucent.width(); ++x)
            translucent.setPixel(x, y, (translucent.pixel(x, y) & 0xFFFFFF) | quint32((x + y) & 255) << 24);
    const struct {
        const char* Name;
        QImage Image;
    } cases[] = {
        {"one pixel", Pattern(QImage::Format_RGB32, 1, 1)},
        {"one row wider than the reader's limit", screen(70000, 1)},
        {"small translucent", Pattern(QImage::Format_ARGB32, 37, 11)},
        {"full screen", screen(1920, 1080)},
        {"translucent in bands", translucent},
        {"premultiplied", translucent.convertToFormat(QImage::Format_ARGB32_Premultiplied)},
        {"24-bit", screen(129, 257).convertToFormat(QImage::Format_RGB888)},
        {"bands of rows not a multiple of the writer's step", screen(50, 131)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QByteArray png;
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        SavePngPicture(c.Image, &buf);
        QImage back;
        ASSERT_TRUE(back.loadFromData(png, "PNG"));
        EXPECT_EQ(back.hasAlphaChannel(), c.Image.hasAlphaChannel());
        EXPECT_EQ(back.convertToFormat(QImage::Format_ARGB32), c.Image.convertToFormat(QImage::Format_ARGB32));
        // Rows of every filter one after another: the fast reader undoes each from the row above.
        QImage fast;
        if (c.Image.width() <= 65535) {
            ASSERT_TRUE(LoadPngFast(png, fast));
            EXPECT_EQ(fast.convertToFormat(QImage::Format_ARGB32), c.Image.convertToFormat(QImage::Format_ARGB32));
        }
    }
}

TEST(FastPng, TheTrayPicturesAreReadWithoutTheGeneralReader)
{
    // The tray icon is shown at start-up before anything else: its frames must not need Qt's
    // reader, which loads every image plugin first.
    const QDir folder(QStringLiteral(PIXAROON_SOURCE_DIR "/resources/images/tray"));
    const QStringList frames = folder.entryList({QStringLiteral("*.png")});
    ASSERT_EQ(frames.size(), 12);
    for (const QString& name : frames) {
        SCOPED_TRACE(qPrintable(name));
        QFile f(folder.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray data = f.readAll();
        QImage fast, general;
        ASSERT_TRUE(LoadPngFast(data, fast));
        ASSERT_TRUE(general.loadFromData(data, "PNG"));
        general.setColorSpace(QColorSpace()); // the pixels are compared, not a profile
        EXPECT_EQ(fast.convertToFormat(QImage::Format_ARGB32), general.convertToFormat(QImage::Format_ARGB32));
    }
}
