#include "Pixaroon.Editors.Blur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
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
        w[size_t(i)] = i < m ? wl : wu;
    return w;
}

// One box pass along rows: each output is the mean of the 2r+1 inputs around it, indexes
// clamped into the row. Channels are the four bytes of each pixel.
void BoxRows(const quint32* src, quint32* dst, int width, int height, qsizetype stride, int r)
{
    if (r <= 0) {
        for (int y = 0; y < height; ++y)
            std::copy_n(src + y * stride, width, dst + y * stride);
        return;
    }
    const int win = 2 * r + 1;
    const std::uint64_t inv = (std::uint64_t(1) << 32) / std::uint64_t(win) + 1;
    constexpr std::uint64_t half = std::uint64_t(1) << 31;
    for (int y = 0; y < height; ++y) {
        const quint32* s = src + y * stride;
        quint32* d = dst + y * stride;
        std::uint32_t acc[4] = {0, 0, 0, 0};
        const auto add = [&](quint32 p, int sign) {
            acc[0] += std::uint32_t(sign) * (p & 0xFF);
            acc[1] += std::uint32_t(sign) * ((p >> 8) & 0xFF);
            acc[2] += std::uint32_t(sign) * ((p >> 16) & 0xFF);
            acc[3] += std::uint32_t(sign) * (p >> 24);
        };
        for (int i = -r; i <= r; ++i)
            add(s[std::clamp(i, 0, width - 1)], 1);
        for (int x = 0; x < width; ++x) {
            d[x] = quint32((acc[0] * inv + half) >> 32) | quint32((acc[1] * inv + half) >> 32) << 8 |
                   quint32((acc[2] * inv + half) >> 32) << 16 | quint32((acc[3] * inv + half) >> 32) << 24;
            add(s[std::min(x + r + 1, width - 1)], 1);
            add(s[std::max(x - r, 0)], -1);
        }
    }
}

// One box pass along columns, a whole row of sums at a time so memory is read in order.
void BoxCols(const quint32* src, quint32* dst, int width, int height, qsizetype stride, int r,
             std::vector<std::uint32_t>& acc)
{
    if (r <= 0) {
        for (int y = 0; y < height; ++y)
            std::copy_n(src + y * stride, width, dst + y * stride);
        return;
    }
    const int win = 2 * r + 1;
    const std::uint64_t inv = (std::uint64_t(1) << 32) / std::uint64_t(win) + 1;
    constexpr std::uint64_t half = std::uint64_t(1) << 31;
    acc.assign(size_t(width) * 4, 0);
    const auto addRow = [&](int y, int sign) {
        const quint32* s = src + std::clamp(y, 0, height - 1) * stride;
        std::uint32_t* a = acc.data();
        const std::uint32_t sg = std::uint32_t(sign);
        for (int x = 0; x < width; ++x) {
            const quint32 p = s[x];
            a[4 * x] += sg * (p & 0xFF);
            a[4 * x + 1] += sg * ((p >> 8) & 0xFF);
            a[4 * x + 2] += sg * ((p >> 16) & 0xFF);
            a[4 * x + 3] += sg * (p >> 24);
        }
    };
    for (int i = -r; i <= r; ++i)
        addRow(i, 1);
    for (int y = 0; y < height; ++y) {
        quint32* d = dst + y * stride;
        const std::uint32_t* a = acc.data();
        for (int x = 0; x < width; ++x)
            d[x] = quint32((a[4 * x] * inv + half) >> 32) | quint32((a[4 * x + 1] * inv + half) >> 32) << 8 |
                   quint32((a[4 * x + 2] * inv + half) >> 32) << 16 | quint32((a[4 * x + 3] * inv + half) >> 32) << 24;
        addRow(y + r + 1, 1);
        addRow(y - r, -1);
    }
}

} // namespace

void GaussianBlurSigma(QImage& AImage, double ASigma)
{
    if (AImage.isNull() || !(ASigma > 0) || !std::isfinite(ASigma))
        return;
    if (AImage.format() != QImage::Format_ARGB32_Premultiplied)
        AImage.convertTo(QImage::Format_ARGB32_Premultiplied);
    const int w = AImage.width(), h = AImage.height();
    // A box wider than the picture adds nothing once every sample is clamped to the edge.
    ASigma = std::min(ASigma, double(std::max(w, h)));
    const qsizetype stride = AImage.bytesPerLine() / 4;
    quint32* img = reinterpret_cast<quint32*>(AImage.bits());
    std::vector<quint32> tmp(size_t(stride) * size_t(h));
    std::vector<std::uint32_t> acc;
    for (int bw : BoxWidths(ASigma)) {
        const int r = (bw - 1) / 2;
        BoxRows(img, tmp.data(), w, h, stride, r);
        BoxCols(tmp.data(), img, w, h, stride, r, acc);
    }
}

void GaussianBlur(QImage& AImage, double ABlurAmount)
{
    GaussianBlurSigma(AImage, ABlurAmount * BlurSigmaPerAmount);
}
