#include "Pixaroon.Utils.FastPng.h"
#include "Utils.SysUtils.h"

#include <gtest/gtest.h>
#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <vector>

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

// A screen of text: a flat page with lines of the same words in a few letter shapes, each line
// with a number of its own in front, as in a list, a log or a listing.
QImage TextScreen(int AWidth, int AHeight)
{
    QImage img(AWidth, AHeight, QImage::Format_RGB32);
    img.fill(qRgb(245, 245, 240));
    quint32 seed = 7;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
    quint16 letters[26][10];
    for (auto& l : letters)
        for (quint16& row : l)
            row = quint16(next() & 0x7F);
    std::vector<int> words(90); // letter numbers, -1 a space
    for (int& w : words)
        w = next() % 6 == 0 ? -1 : int(next() % 26);
    auto draw = [&](int AX, int AY, int ALetter) {
        for (int r = 0; r < 10; ++r)
            for (int c = 0; c < 7; ++c)
                if (letters[ALetter][r] >> c & 1)
                    img.setPixel(AX + c, AY + r, qRgb(30, 30, 60));
    };
    for (int y = 4, line = 0; y + 10 < AHeight; y += 18, ++line) {
        for (int d = 0; d < 3; ++d)
            draw(8 + d * 8, y, (line >> (d * 3)) % 10);
        for (size_t i = 0; i < words.size() && 40 + int(i) * 8 + 8 < AWidth; ++i)
            if (words[i] >= 0)
                draw(40 + int(i) * 8, y, words[i]);
    }
    return img;
}

// A photograph: smooth shading under fine grain.
QImage Photo(int AWidth, int AHeight)
{
    QImage img(AWidth, AHeight, QImage::Format_RGB32);
    quint32 seed = 99;
    for (int y = 0; y < AHeight; ++y)
        for (int x = 0; x < AWidth; ++x) {
            seed = seed * 1103515245u + 12345u;
            const int grain = int(seed >> 16 & 15);
            img.setPixel(x, y, qRgb((x / 8 + grain) & 255, (y / 5 + grain) & 255, ((x + y) / 11 + grain) & 255));
        }
    return img;
}

} // namespace

TEST(FastPng, TheFrameEncoderPicksItsLevelByWhatTheFrameHolds)
{
    // Level 1 hashes every byte of its long matches, so on a screen of text level 2 is the faster
    // (the recording benchmark measures by how much); on a photograph level 1 stays. Each frame
    // still reads back exactly.
    const struct {
        const char* Name;
        QImage Picture;
        int Level;
    } cases[] = {{"text screen", TextScreen(1280, 720), 2}, {"photograph", Photo(1280, 720), 1}};
    TPngFrameEncoder frames;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const QByteArrayView png = frames.Encode(c.Picture);
        EXPECT_EQ(frames.LastLevel(), c.Level);
        QImage back;
        ASSERT_TRUE(LoadPngFast(png.toByteArray(), back));
        EXPECT_EQ(back, c.Picture);
    }
}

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
