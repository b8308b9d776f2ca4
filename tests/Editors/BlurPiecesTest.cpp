// The blur works on the picture piece by piece (column strips, row bands); no seam may show.

#include "Pixaroon.Editors.Blur.h"

#include <QRandomGenerator>
#include <QTransform>
#include <gtest/gtest.h>

namespace {

QImage Noise(int W, int H, quint32 ASeed)
{
    QImage img(W, H, QImage::Format_ARGB32_Premultiplied);
    QRandomGenerator rng(ASeed);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int a = rng.bounded(256);
            img.setPixel(x, y, qRgba(rng.bounded(a + 1), rng.bounded(a + 1), rng.bounded(a + 1), a));
        }
    return img;
}

QImage Transposed(const QImage& AImage)
{
    QImage t(AImage.height(), AImage.width(), AImage.format());
    for (int y = 0; y < AImage.height(); ++y)
        for (int x = 0; x < AImage.width(); ++x)
            t.setPixel(y, x, AImage.pixel(x, y));
    return t;
}

int MaxChannelDifference(const QImage& A, const QImage& B)
{
    int d = 0;
    for (int y = 0; y < A.height(); ++y)
        for (int x = 0; x < A.width(); ++x)
            for (int s = 0; s < 32; s += 8)
                d = std::max(d, std::abs(int((A.pixel(x, y) >> s) & 0xFF) - int((B.pixel(x, y) >> s) & 0xFF)));
    return d;
}

} // namespace

TEST(Blur, ColumnsAndRowsAgreeAcrossPieceBoundaries)
{
    // The two directions go through different pieces; blurring the transposed picture and
    // transposing back must agree up to the rounding of the passes. Sizes cross several strips
    // and leave part-filled strips and bands; sigma 150 takes the wide-sum path.
    for (const auto& [w, h, sigma] : {std::tuple{333, 275, 4.85}, std::tuple{150, 97, 150.0}}) {
        const QImage src = Noise(w, h, quint32(w));
        QImage direct = src;
        GaussianBlurSigma(direct, sigma);
        QImage other = Transposed(src);
        GaussianBlurSigma(other, sigma);
        EXPECT_LE(MaxChannelDifference(direct, Transposed(other)), 2) << w << "x" << h;
        // Premultiplied pixels stay valid.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const QRgb p = direct.pixel(x, y);
                ASSERT_LE(std::max({qRed(p), qGreen(p), qBlue(p)}), qAlpha(p)) << x << "," << y;
            }
    }
    // An area inside a larger picture gives what the same pixels give alone.
    QImage big = Noise(700, 120, 7);
    QImage alone = big.copy(QRect(131, 9, 520, 101));
    GaussianBlurSigma(big, QRect(131, 9, 520, 101), 4.85);
    GaussianBlurSigma(alone, 4.85);
    EXPECT_EQ(big.copy(QRect(131, 9, 520, 101)), alone);
}
