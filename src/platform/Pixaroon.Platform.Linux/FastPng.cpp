/*
 * Encodes a picture as an 8-bit PNG, trading some file size for speed. The file overload opens a
 * QSaveFile and passes it to the device overload, which drives libpng row by row through
 * WriteData. Failures surface as EInOutError.
 */
#include "FastPng.h"

#include "Utils.SysUtils.h"

#include <QFile>
#include <QIODevice>
#include <QSaveFile>

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <vector>

namespace {

struct TSink {
    QIODevice* Device;
    bool Failed = false;
};

void WriteData(png_structp APng, png_bytep AData, png_size_t ALength)
{
    auto* sink = static_cast<TSink*>(png_get_io_ptr(APng));
    // A failed or short write is only remembered: libpng carries on, later chunks are dropped, and
    // SavePngFast throws once the encoder is freed.
    if (!sink->Failed && sink->Device->write(reinterpret_cast<const char*>(AData), qint64(ALength)) != qint64(ALength))
        sink->Failed = true;
}

// Passed because libpng would otherwise install its own flush, which treats the sink pointer as a
// FILE.
void FlushData(png_structp) {}

} // namespace

void SavePngFast(const QImage& AImage, QIODevice* ADevice)
{
    if (AImage.isNull())
        throw EInOutError(QStringLiteral("PNG: empty image"));
    const bool alpha = AImage.hasAlphaChannel();
    // Other formats become one of two 32-bit layouts, so one row path serves all; premultiplied
    // colours turn into the straight alpha PNG stores.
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
    // libpng errors jump back here, skipping destructors: create objects that own memory above
    // this line.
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
    // RGB32 still has four bytes per pixel; the fourth is dropped, so a 100-pixel row shrinks from
    // 400 bytes to 300.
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
    // If this throws, the uncommitted QSaveFile is discarded and an existing target stays as it
    // was.
    SavePngFast(AImage, &file);
    if (!file.commit())
        throw EInOutError(QStringLiteral("Cannot write \"%1\": %2").arg(AFileName, file.errorString()));
}
