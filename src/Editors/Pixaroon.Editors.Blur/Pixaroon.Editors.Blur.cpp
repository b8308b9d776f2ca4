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

// One output row of a box pass and the step of its running sums: the rounded mean
// (sum + win/2) * floor(65536/win) / 65536 never exceeds 255 for sums of at most 255 * win, and
// in 16 bits it is a single high-half multiply. Kept out of line with plain restrict arrays:
// inlined, the compiler widens the multiply to 32 bits and the loop runs at half the speed.
[[gnu::noinline]] void RowStep16(std::uint16_t* __restrict a, std::uint8_t* __restrict d,
                                 const std::uint8_t* __restrict in, const std::uint8_t* __restrict out, int n,
                                 std::uint16_t bias, std::uint16_t inv)
{
    for (int i = 0; i < n; ++i) {
        const std::uint16_t sum = std::uint16_t(a[i] + bias);
        d[i] = std::uint8_t(std::uint16_t((std::uint32_t(sum) * std::uint32_t(inv)) >> 16));
        a[i] = std::uint16_t(a[i] + in[i] - out[i]);
    }
}

void RowStep(std::uint16_t* __restrict a, std::uint8_t* __restrict d, const std::uint8_t* __restrict in,
             const std::uint8_t* __restrict out, int n, std::uint32_t win)
{
    RowStep16(a, d, in, out, n, std::uint16_t(win / 2), std::uint16_t((std::uint32_t(1) << 16) / win));
}

// Wide boxes need 32-bit sums.
void RowStep(std::uint32_t* __restrict a, std::uint8_t* __restrict d, const std::uint8_t* __restrict in,
             const std::uint8_t* __restrict out, int n, std::uint32_t win)
{
    const std::uint32_t bias = win / 2;
    const std::uint64_t inv = (std::uint64_t(1) << 32) / win;
    for (int i = 0; i < n; ++i) {
        d[i] = std::uint8_t((std::uint64_t(a[i] + bias) * inv) >> 32);
        a[i] = a[i] + in[i] - out[i];
    }
}

// One box pass down the columns: each byte becomes the mean of the 2r+1 bytes above and below
// it, rows clamped into the plane. A row of sums is kept, so memory is read in order.
template <class TAcc>
void BoxColumns(const TPlane& src, const TPlane& dst, int r, std::vector<TAcc>& acc)
{
    const int n = src.RowBytes, h = src.Rows;
    acc.assign(size_t(n), 0);
    TAcc* a = acc.data();
    for (int k = -r; k <= r; ++k) {
        const std::uint8_t* s = src.Row(std::clamp(k, 0, h - 1));
        for (int i = 0; i < n; ++i)
            a[i] = TAcc(a[i] + s[i]);
    }
    for (int y = 0; y < h; ++y)
        RowStep(a, dst.Row(y), src.Row(std::min(y + r + 1, h - 1)), src.Row(std::max(y - r, 0)), n,
                std::uint32_t(2 * r + 1));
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
                const std::uint8_t* s = src.Row(y) + qsizetype(x0) * 4;
                for (int x = x0; x < xe; ++x, s += 4)
                    std::memcpy(dst.Row(x) + qsizetype(y) * 4, s, 4);
            }
        }
}

// The passes work on pieces small enough to stay in the processor's cache: the columns in
// strips of StripBytes, the rows in bands of BandRows (transposed, so they are columns too).
constexpr int StripBytes = 512;
constexpr int BandRows = 32;

// Work buffers kept between calls: fresh pages are costly to fault in, and the editor blurs the
// same areas on every repaint. Large ones are given back after use.
struct TBuffers {
    static constexpr size_t KeepBytes = size_t(4) << 20;
    std::vector<std::uint8_t> A, B;
    std::vector<std::uint16_t> Acc16;
    std::vector<std::uint32_t> Acc32;
    void Reserve(size_t ABytes)
    {
        for (auto* v : {&A, &B})
            if (v->size() < ABytes)
                v->resize(ABytes);
    }
    void Trim()
    {
        for (auto* v : {&A, &B})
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
    buf.Reserve(std::max(size_t(StripBytes) * size_t(h), size_t(BandRows) * 4 * size_t(w)));
    const qsizetype pitch = AImage.bytesPerLine();
    std::uint8_t* const origin = AImage.bits() + area.top() * pitch + area.left() * 4;
    // Columns, strip by strip: area -> a -> b -> area.
    for (int x0 = 0; x0 < w * 4; x0 += StripBytes) {
        const int n = std::min(StripBytes, w * 4 - x0);
        const TPlane img{origin + x0, n, h, pitch};
        const TPlane pa{buf.A.data(), n, h, n}, pb{buf.B.data(), n, h, n};
        BoxColumnsAny(img, pa, (boxes[0] - 1) / 2, buf.Acc16, buf.Acc32);
        BoxColumnsAny(pa, pb, (boxes[1] - 1) / 2, buf.Acc16, buf.Acc32);
        BoxColumnsAny(pb, img, (boxes[2] - 1) / 2, buf.Acc16, buf.Acc32);
    }
    // Rows, band by band: transposed into a, then a -> b -> a -> b, and back into the area.
    for (int y0 = 0; y0 < h; y0 += BandRows) {
        const int rows = std::min(BandRows, h - y0);
        const TPlane band{origin + y0 * pitch, w * 4, rows, pitch};
        const TPlane ta{buf.A.data(), rows * 4, w, rows * 4}, tb{buf.B.data(), rows * 4, w, rows * 4};
        Transpose(band, ta);
        BoxColumnsAny(ta, tb, (boxes[0] - 1) / 2, buf.Acc16, buf.Acc32);
        BoxColumnsAny(tb, ta, (boxes[1] - 1) / 2, buf.Acc16, buf.Acc32);
        BoxColumnsAny(ta, tb, (boxes[2] - 1) / 2, buf.Acc16, buf.Acc32);
        Transpose(tb, band);
    }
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
