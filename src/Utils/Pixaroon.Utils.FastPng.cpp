#include "Pixaroon.Utils.FastPng.h"

#include "Utils.SysUtils.h"

#include <QFile>
#include <QIODevice>
#include <QSaveFile>

#include <png.h>
#include <libdeflate.h>
#include <zlib.h>

#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct TSink {
    QIODevice* Device;
    bool Failed = false;
};

void WriteData(png_structp APng, png_bytep AData, png_size_t ALength)
{
    auto* sink = static_cast<TSink*>(png_get_io_ptr(APng));
    if (!sink->Failed && sink->Device->write(reinterpret_cast<const char*>(AData), qint64(ALength)) != qint64(ALength))
        sink->Failed = true;
}

void FlushData(png_structp) {}

} // namespace

void SavePngFast(const QImage& AImage, QIODevice* ADevice)
{
    if (AImage.isNull())
        throw EInOutError(QStringLiteral("PNG: empty image"));
    const bool alpha = AImage.hasAlphaChannel();
    const QImage img = AImage.format() == QImage::Format_RGB32 || AImage.format() == QImage::Format_ARGB32
                           ? AImage
                           : AImage.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        throw EInOutError(QStringLiteral("PNG: out of memory"));
    }
    TSink sink{ADevice};
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw EInOutError(QStringLiteral("PNG: the picture could not be encoded"));
    }
    png_set_write_fn(png, &sink, WriteData, FlushData);
    png_set_IHDR(png, info, png_uint_32(img.width()), png_uint_32(img.height()), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Level 1 with the Sub filter: most of the size of the default settings at a fraction of
    // their time on screen content.
    png_set_compression_level(png, 1);
    png_set_compression_strategy(png, Z_DEFAULT_STRATEGY);
    png_set_filter(png, 0, PNG_FILTER_SUB);
    png_write_info(png, info);
    // QImage's 32-bit pixels are B, G, R, A in memory on this platform.
    png_set_bgr(png);
    if (!alpha)
        png_set_filler(png, 0, PNG_FILLER_AFTER);
    for (int y = 0; y < img.height(); ++y)
        png_write_row(png, const_cast<png_bytep>(img.constScanLine(y)));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    if (sink.Failed)
        throw EInOutError(QStringLiteral("PNG: writing failed: %1").arg(ADevice->errorString()));
}

void SavePngFast(const QImage& AImage, const QString& AFileName)
{
    QSaveFile file(AFileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EInOutError(QStringLiteral("Cannot create \"%1\": %2").arg(AFileName, file.errorString()));
    SavePngFast(AImage, &file);
    if (!file.commit())
        throw EInOutError(QStringLiteral("Cannot write \"%1\": %2").arg(AFileName, file.errorString()));
}

namespace {

quint32 BigEndian32(const uchar* AAt) { return quint32(AAt[0]) << 24 | quint32(AAt[1]) << 16 | quint32(AAt[2]) << 8 | AAt[3]; }

int Paeth(int A, int B, int C)
{
    const int p = A + B - C, pa = std::abs(p - A), pb = std::abs(p - B), pc = std::abs(p - C);
    return pa <= pb && pa <= pc ? A : (pb <= pc ? B : C);
}

// Undoes one row's filter in place; APrior is the row above, unfiltered (zeros for the first).
bool Unfilter(int AFilter, uchar* ARow, const uchar* APrior, qsizetype ALength, int ABpp)
{
    switch (AFilter) {
    case 0: return true;
    case 1:
        for (qsizetype i = ABpp; i < ALength; ++i)
            ARow[i] = uchar(ARow[i] + ARow[i - ABpp]);
        return true;
    case 2:
        for (qsizetype i = 0; i < ALength; ++i)
            ARow[i] = uchar(ARow[i] + APrior[i]);
        return true;
    case 3:
        for (qsizetype i = 0; i < ALength; ++i)
            ARow[i] = uchar(ARow[i] + ((i >= ABpp ? ARow[i - ABpp] : 0) + APrior[i]) / 2);
        return true;
    case 4:
        for (qsizetype i = 0; i < ALength; ++i)
            ARow[i] = uchar(ARow[i] + Paeth(i >= ABpp ? ARow[i - ABpp] : 0, APrior[i], i >= ABpp ? APrior[i - ABpp] : 0));
        return true;
    default: return false;
    }
}

} // namespace

bool LoadPngFast(const QByteArray& AData, QImage& AImage)
{
    AImage = QImage();
    const auto* data = reinterpret_cast<const uchar*>(AData.constData());
    const qsizetype size = AData.size();
    static const uchar signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size < 8 + 25 || std::memcmp(data, signature, 8) != 0 || std::memcmp(data + 12, "IHDR", 4) != 0 ||
        BigEndian32(data + 8) != 13)
        return false;
    const quint32 width = BigEndian32(data + 16), height = BigEndian32(data + 20);
    const int depth = data[24], color = data[25], interlace = data[28];
    // Only the kinds whose rows fit an image as they are; palette, grey, 16-bit and interlaced
    // pictures go the general way.
    if (depth != 8 || (color != 2 && color != 6) || data[26] != 0 || data[27] != 0 || interlace != 0 || width == 0 ||
        height == 0 || width > 65535 || height > 65535)
        return false;
    // The picture data may come in several chunks: gather it; a transparency chunk means more
    // than the rows tell. The work buffers stay with the thread: fresh pages cost more than the
    // decoding itself.
    thread_local std::vector<uchar> packed, rows;
    packed.clear();
    bool ended = false;
    for (qsizetype at = 8 + 25; at + 12 <= size && !ended;) {
        const quint32 length = BigEndian32(data + at);
        if (length > quint32(size - at - 12))
            return false;
        const uchar* type = data + at + 4;
        if (std::memcmp(type, "IDAT", 4) == 0)
            packed.insert(packed.end(), data + at + 8, data + at + 8 + length);
        else if (std::memcmp(type, "tRNS", 4) == 0)
            return false;
        else if (std::memcmp(type, "IEND", 4) == 0)
            ended = true;
        at += 12 + qsizetype(length);
    }
    if (!ended || packed.empty())
        return false;
    const int bpp = color == 2 ? 3 : 4;
    const qsizetype rowLength = qsizetype(width) * bpp;
    const size_t total = size_t(rowLength + 1) * height;
    // Deflate packs at most about 1032 bytes into one: a header that claims more is damaged, and
    // must not cost a huge allocation.
    if (total / 1032 > packed.size())
        return false;
    rows.resize(total);
    libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
    if (!inflater)
        return false;
    size_t produced = 0;
    const libdeflate_result r =
        libdeflate_zlib_decompress(inflater, packed.data(), packed.size(), rows.data(), total, &produced);
    libdeflate_free_decompressor(inflater);
    if (r != LIBDEFLATE_SUCCESS || produced != total)
        return false;
    // The 32-bit forms are what painting and the rest of the program expect.
    QImage image(int(width), int(height), color == 2 ? QImage::Format_RGB32 : QImage::Format_ARGB32);
    if (image.isNull())
        return false;
    const std::vector<uchar> zeros(size_t(rowLength), 0);
    const uchar* prior = zeros.data();
    for (int y = 0; y < int(height); ++y) {
        uchar* row = rows.data() + size_t(y) * size_t(rowLength + 1);
        if (!Unfilter(row[0], row + 1, prior, rowLength, bpp))
            return false;
        const uchar* in = row + 1;
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        if (bpp == 3)
            for (quint32 x = 0; x < width; ++x, in += 3)
                out[x] = qRgb(in[0], in[1], in[2]);
        else
            for (quint32 x = 0; x < width; ++x, in += 4)
                out[x] = qRgba(in[0], in[1], in[2], in[3]);
        prior = row + 1;
    }
    AImage = std::move(image);
    return true;
}
