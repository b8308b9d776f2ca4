#include "Pixaroon.Editors.Blur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Widths of three boxes whose succession matches a Gaussian of standard deviation ASigma.
std::array<int, 3> BoxWidths(double ASigma)
{
    constexpr int n = 3;
    const double ideal = std::sqrt(12.0 * ASigma * ASigma / n + 1);
    int wl = int(std::floor(ideal));
    if (wl % 2 == 0)
        --wl;
    const int wu = wl + 2;
    const double mIdeal = (12.0 * ASigma * ASigma - n * wl * wl - 4.0 * n * wl - 3.0 * n) / (-4.0 * wl - 4);
    const int m = int(std::lround(mIdeal));
    std::array<int, 3> w{};
    for (int i = 0; i < n; ++i)
        w[size_t(i)] = std::max(1, i < m ? wl : wu);
    return w;
}

// A picture as rows of bytes (four per pixel).
struct TPlane {
    std::uint8_t* Bits;
    int RowBytes;
    int Rows;
    qsizetype Pitch;
    std::uint8_t* Row(int y) const { return Bits + qsizetype(y) * Pitch; }
};

// One box pass down the columns: each byte becomes the mean of the 2r+1 bytes above and below
// it, rows clamped into the picture. A whole row of sums is kept, so memory is read in order and
// the loops run over plain byte arrays (the compiler vectorises them).
template <class TAcc>
void BoxColumns(const TPlane& src, const TPlane& dst, int r, std::vector<TAcc>& acc)
{
    const int n = src.RowBytes, h = src.Rows;
    const std::uint32_t win = std::uint32_t(2 * r + 1);
    const std::uint32_t inv = (std::uint32_t(1) << 16) / win;
    acc.assign(size_t(n), 0);
    TAcc* a = acc.data();
    for (int k = -r; k <= r; ++k) {
        const std::uint8_t* s = src.Row(std::clamp(k, 0, h - 1));
        for (int i = 0; i < n; ++i)
            a[i] = TAcc(a[i] + s[i]);
    }
    // Rounded mean: (sum + win/2) * floor(65536/win) / 65536 never exceeds 255 for sums of at
    // most 255 * win, and in 16 bits it is a single high-half multiply.
    const TAcc bias = TAcc(win / 2);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* d = dst.Row(y);
        if constexpr (sizeof(TAcc) == 2) {
            const std::uint16_t inv16 = std::uint16_t(inv);
            for (int i = 0; i < n; ++i)
                d[i] = std::uint8_t((std::uint32_t(std::uint16_t(a[i] + bias)) * inv16) >> 16);
        } else {
            const std::uint64_t inv32 = (std::uint64_t(1) << 32) / win;
            for (int i = 0; i < n; ++i)
                d[i] = std::uint8_t((std::uint64_t(a[i] + bias) * inv32) >> 32);
        }
        const std::uint8_t* in = src.Row(std::min(y + r + 1, h - 1));
        const std::uint8_t* out = src.Row(std::max(y - r, 0));
        for (int i = 0; i < n; ++i)
            a[i] = TAcc(a[i] + in[i] - out[i]);
    }
}

void BoxColumnsAny(const TPlane& src, const TPlane& dst, int r, std::vector<std::uint16_t>& acc16,
                   std::vector<std::uint32_t>& acc32)
{
    // 16-bit sums (with the rounding bias) hold up to 256 bytes of 255.
    if (2 * r + 1 <= 255)
        BoxColumns(src, dst, r, acc16);
    else
        BoxColumns(src, dst, r, acc32);
}

// Pixel transpose in tiles, so both sides stay in cache.
void Transpose(const TPlane& src, const TPlane& dst)
{
    const int w = src.RowBytes / 4, h = src.Rows;
    constexpr int tile = 32;
    for (int y0 = 0; y0 < h; y0 += tile)
        for (int x0 = 0; x0 < w; x0 += tile) {
            const int ye = std::min(y0 + tile, h), xe = std::min(x0 + tile, w);
            for (int y = y0; y < ye; ++y) {
                const std::uint32_t* s = reinterpret_cast<const std::uint32_t*>(src.Row(y));
                for (int x = x0; x < xe; ++x)
                    reinterpret_cast<std::uint32_t*>(dst.Row(x))[y] = s[x];
            }
        }
}

// Work buffers kept between calls: fresh pages are costly to fault in, and the editor blurs the
// same areas on every repaint. Large ones are given back after use.
struct TBuffers {
    static constexpr size_t KeepBytes = size_t(16) << 20;
    std::vector<std::uint8_t> A, B, C;
    std::vector<std::uint16_t> Acc16;
    std::vector<std::uint32_t> Acc32;
    void Reserve(size_t ABytes)
    {
        for (auto* v : {&A, &B, &C})
            if (v->size() < ABytes)
                v->resize(ABytes);
    }
    void Trim()
    {
        for (auto* v : {&A, &B, &C})
            if (v->size() > KeepBytes)
                std::vector<std::uint8_t>().swap(*v);
    }
};

} // namespace

void GaussianBlurSigma(QImage& AImage, const QRect& AArea, double ASigma)
{
    if (AImage.isNull() || !(ASigma > 0) || !std::isfinite(ASigma))
        return;
    const QRect area = AArea.intersected(AImage.rect());
    if (area.isEmpty())
        return;
    if (AImage.format() != QImage::Format_ARGB32_Premultiplied)
        AImage.convertTo(QImage::Format_ARGB32_Premultiplied);
    const int w = area.width(), h = area.height();
    // A box wider than the area adds nothing once every sample is clamped to its edge.
    ASigma = std::min(ASigma, double(std::max(w, h)));
    const std::array<int, 3> boxes = BoxWidths(ASigma);

    thread_local TBuffers buf;
    const size_t bytes = size_t(w) * size_t(h) * 4;
    buf.Reserve(bytes);
    const qsizetype pitch = AImage.bytesPerLine();
    const TPlane img{AImage.bits() + area.top() * pitch + area.left() * 4, w * 4, h, pitch};
    const TPlane pa{buf.A.data(), w * 4, h, qsizetype(w) * 4};
    const TPlane pb{buf.B.data(), w * 4, h, qsizetype(w) * 4};
    // Columns: area -> a -> b -> a.
    BoxColumnsAny(img, pa, (boxes[0] - 1) / 2, buf.Acc16, buf.Acc32);
    BoxColumnsAny(pa, pb, (boxes[1] - 1) / 2, buf.Acc16, buf.Acc32);
    BoxColumnsAny(pb, pa, (boxes[2] - 1) / 2, buf.Acc16, buf.Acc32);
    // Rows, as columns of the transposed area: a -> c (h x w) -> b -> c -> b -> area.
    const TPlane tc{buf.C.data(), h * 4, w, qsizetype(h) * 4};
    const TPlane tb{buf.B.data(), h * 4, w, qsizetype(h) * 4};
    Transpose(pa, tc);
    BoxColumnsAny(tc, tb, (boxes[0] - 1) / 2, buf.Acc16, buf.Acc32);
    BoxColumnsAny(tb, tc, (boxes[1] - 1) / 2, buf.Acc16, buf.Acc32);
    BoxColumnsAny(tc, tb, (boxes[2] - 1) / 2, buf.Acc16, buf.Acc32);
    Transpose(tb, img);
    buf.Trim();
}

void GaussianBlurSigma(QImage& AImage, double ASigma)
{
    GaussianBlurSigma(AImage, AImage.rect(), ASigma);
}

void GaussianBlur(QImage& AImage, double ABlurAmount)
{
    GaussianBlurSigma(AImage, ABlurAmount * BlurSigmaPerAmount);
}

void GaussianBlur(QImage& AImage, const QRect& AArea, double ABlurAmount)
{
    GaussianBlurSigma(AImage, AArea, ABlurAmount * BlurSigmaPerAmount);
}
