#include "Pixaroon.Utils.Graphics.h"
#include "Pixaroon.Utils.Quantize.h"

#include <gtest/gtest.h>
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
            const int k = (y / 4) * 16 + x / 4;
            img.setPixel(x, y, qRgb(k, (k * 37) & 255, 255 - k));
        }
    return img;
}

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
    const QImage back = QImage(name).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(back.size(), src.size());
    EXPECT_EQ(back, src);
}

TEST(PictureFormats, GifOfManyColoursStaysClose)
{
    const QImage src = Gradient();
    const TQuantized q = QuantizeImage(src);
    EXPECT_LE(q.Palette.size(), 256u);
    int worst = 0;
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x) {
            const QRgb a = src.pixel(x, y);
            const QRgb b = q.Palette[q.Indices[size_t(y * src.width() + x)]];
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))});
        }
    EXPECT_LE(worst, 40);
    QTemporaryDir dir;
    TBitmapFHelper::SaveToFile(src, dir.filePath("many.gif"));
    EXPECT_EQ(QImage(dir.filePath("many.gif")).size(), src.size());
}

TEST(PictureFormats, TheExtensionChoosesTheWriter)
{
    QTemporaryDir dir;
    const QImage src = FlatPicture();
    const struct {
        const char* name;
        const char* format;
    } cases[] = {{"a.png", "png"}, {"a.JPG", "jpeg"}, {"a.jpeg", "jpeg"}, {"a.gif", "gif"},
                 {"a.bmp", "bmp"}, {"a.tif", "tiff"}, {"a.TIFF", "tiff"}};
    for (const auto& c : cases) {
        const QString file = dir.filePath(QString::fromLatin1(c.name));
        TBitmapFHelper::SaveToFile(src, file);
        QImageReader reader(file);
        reader.setDecideFormatFromContent(true);
        EXPECT_EQ(reader.format(), QByteArray(c.format)) << c.name;
        EXPECT_EQ(reader.read().size(), src.size()) << c.name;
    }
    const QString bad = dir.filePath("a.xyz");
    EXPECT_THROW(TBitmapFHelper::SaveToFile(src, bad), EInOutError);
    EXPECT_FALSE(QFileInfo::exists(bad));
}
