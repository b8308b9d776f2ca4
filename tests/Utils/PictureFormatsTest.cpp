/*
 * Checks that pictures survive being written and read again, and that unsuitable files are refused
 * with a useful reason. Two generated pictures feed the saving tests: one that fits a 256-colour
 * palette exactly and one that can't. The last test builds its own files, some only a header, and
 * passes them to ReadPictureFile. Files go to a temporary folder that disappears with its test.
 */
#include "Pixaroon.Utils.Graphics.h"
#include "Pixaroon.Utils.Quantize.h"
#include "Pixaroon.Utils.FastPng.h"
#include "Pixaroon.Utils.Localizer.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTemporaryDir>

namespace {

// 256 distinct colours in flat 4 x 4 blocks, as a screenshot with many UI colours.
QImage FlatPicture()
{
    QImage img(64, 64, QImage::Format_RGB32);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // Number of the 4 x 4 block, from 0 to 255. Pixel (5, 9) lies in block 2 * 16 + 1 = 33
            // and gets red 33, green 1221 & 255 = 197 and blue 222. Red alone is the block number,
            // so no two blocks share a colour.
            const int k = (y / 4) * 16 + x / 4;
            img.setPixel(x, y, qRgb(k, (k * 37) & 255, 255 - k));
        }
    return img;
}

// Gives 200 different reds across and 120 different greens down, so all 24000 pixels differ in
// colour and a palette of 256 has to approximate.
QImage Gradient()
{
    QImage img(200, 120, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, qRgb(x * 255 / 199, y * 255 / 119, (x + y) & 255));
    return img;
}

} // namespace

TEST(PictureFormats, GifOfAtMost256ColoursComesBackIdentical)
{
    QTemporaryDir dir;
    const QString name = dir.filePath("flat.gif");
    const QImage src = FlatPicture();
    TBitmapFHelper::SaveToFile(src, name);
    // QImage equality also compares the pixel format, and a GIF may load as a palette picture, so
    // it is brought to the format of the source first.
    const QImage back = QImage(name).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(back.size(), src.size());
    EXPECT_EQ(back, src);
}

TEST(PictureFormats, GifOfManyColoursStaysClose)
{
    const QImage src = Gradient();
    // The quantizer is called directly, so its error is measured on the palette itself and not
    // through a file.
    const TQuantized q = QuantizeImage(src);
    EXPECT_LE(q.Palette.size(), 256u);
    int worst = 0;
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x) {
            const QRgb a = src.pixel(x, y);
            // Indices run row by row without padding: pixel (3, 2) is entry 2 * 200 + 3 = 403.
            const QRgb b = q.Palette[q.Indices[size_t(y * src.width() + x)]];
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))});
        }
    // The bound is on the worst single channel of the worst pixel, not on an average.
    EXPECT_LE(worst, 40);
    QTemporaryDir dir;
    TBitmapFHelper::SaveToFile(src, dir.filePath("many.gif"));
    EXPECT_EQ(QImage(dir.filePath("many.gif")).size(), src.size());
}

TEST(PictureFormats, TheExtensionChoosesTheWriter)
{
    QTemporaryDir dir;
    const QImage src = FlatPicture();
    // Mixed-case extensions are included because the choice must not depend on case.
    const struct {
        const char* name;
        const char* format;
    } cases[] = {{"a.png", "png"}, {"a.JPG", "jpeg"}, {"a.jpeg", "jpeg"}, {"a.gif", "gif"},
                 {"a.bmp", "bmp"}, {"a.tif", "tiff"}, {"a.TIFF", "tiff"}};
    for (const auto& c : cases) {
        const QString file = dir.filePath(QString::fromLatin1(c.name));
        TBitmapFHelper::SaveToFile(src, file);
        QImageReader reader(file);
        // Makes the reader ignore the extension. Otherwise the name could influence the very
        // answer that is being checked.
        reader.setDecideFormatFromContent(true);
        EXPECT_EQ(reader.format(), QByteArray(c.format)) << c.name;
        EXPECT_EQ(reader.read().size(), src.size()) << c.name;
    }
    // An unknown extension must fail before a file is created, not leave an empty one behind.
    const QString bad = dir.filePath("a.xyz");
    EXPECT_THROW(TBitmapFHelper::SaveToFile(src, bad), EInOutError);
    EXPECT_FALSE(QFileInfo::exists(bad));
}

// A picture file opened for the editor: one within the editor's limits opens whatever Qt's own
// decoding cap says; one past them, or no picture at all, is refused with the reason.
TEST(PictureFormatsTest, PictureFilesOpenWithinTheEditorsLimitsAndOthersSayWhy)
{
    // The reasons are compared by their words, so the texts have to be loaded before the first
    // file is read.
    GLocalizer.set(TRef<ILocalizer>(CreateObject<TLocalizer>(QStringLiteral(PIXAROON_SOURCE_DIR "/resources/Lngs"))));
    QTemporaryDir dir;
    const auto png = [&](int AWidth, int AHeight) {
        const QString name = dir.filePath(QStringLiteral("%1x%2.png").arg(AWidth).arg(AHeight));
        QImage picture(AWidth, AHeight, QImage::Format_RGB32);
        picture.fill(0xFF336699);
        SavePngFast(picture, name);
        return name;
    };
    // A picture header alone: its size is refused before anything is decoded.
    const auto bmpHeader = [&](qint32 AWidth, qint32 AHeight) {
        const QString name = dir.filePath(QStringLiteral("%1x%2.bmp").arg(AWidth).arg(AHeight));
        QByteArray b("BM");
        // Appends the lowest n bytes of v, low byte first, as BMP requires: put(54, 4) writes 36
        // 00 00 00 in hexadecimal.
        const auto put = [&](quint32 v, int n) {
            for (int i = 0; i < n; ++i)
                b.append(char((v >> (8 * i)) & 0xFF));
        };
        // The 14-byte file header: total size, a reserved field, and the pixel offset 54, which is
        // 14 plus the 40 bytes of the next header.
        put(54 + 64, 4), put(0, 4), put(54, 4);
        // The size, one plane and 24 bits per pixel. Only 64 bytes of pixels follow, far fewer
        // than the stated size needs.
        put(40, 4), put(quint32(AWidth), 4), put(quint32(AHeight), 4), put(1, 2), put(24, 2);
        put(0, 4), put(0, 4), put(2835, 4), put(2835, 4), put(0, 4), put(0, 4);
        b.append(64, '\0');
        QFile f(name);
        f.open(QIODevice::WriteOnly);
        f.write(b);
        return name;
    };
    const QString junk = dir.filePath(QStringLiteral("junk.png"));
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    struct TCase {
        QString File;
        bool Opens;
        QStringList Said; // in the reason
    };
    // Each oversized case breaks one limit only. 20001 x 2 is too long but has just 40002 pixels;
    // 10001 x 10000 has 100010000 pixels while both sides stay below 20000. The 6000 x 6000
    // picture takes 144 million bytes once decoded.
    const TCase cases[] = {
        {png(6000, 6000), true, {}}, // past Qt's default decoding cap
        {png(20001, 2), false, {QStringLiteral("20001 × 2"), QStringLiteral("20000")}},
        {bmpHeader(10001, 10000), false, {QStringLiteral("10001 × 10000"), QStringLiteral("100 million")}},
        {junk, false, {QStringLiteral("junk.png"), QStringLiteral("cannot be opened")}},
        {dir.filePath(QStringLiteral("missing.png")), false, {QStringLiteral("missing.png")}},
        {dir.path(), false, {QStringLiteral("cannot be opened")}},
    };
    for (const TCase& c : cases) {
        QImage picture;
        QString reason;
        EXPECT_EQ(ReadPictureFile(c.File, picture, reason), c.Opens) << c.File.toStdString();
        // A refusal must also leave the picture null, so callers never see a partly read one.
        EXPECT_EQ(picture.isNull(), !c.Opens) << c.File.toStdString();
        for (const QString& s : c.Said)
            EXPECT_TRUE(reason.contains(s)) << reason.toStdString();
    }
    GLocalizer.clear();
}
