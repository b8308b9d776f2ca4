#include "Pixaroon.Utils.FastPng.h"

#include "Utils.SysUtils.h"

#include <QFile>
#include <QIODevice>
#include <QSaveFile>

#include <png.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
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

// The picture as 32-bit rows the writers read: its own data when it already is, else a copy.
QImage PngRows(const QImage& AImage)
{
    if (AImage.isNull())
        throw EInOutError(QStringLiteral("PNG: empty image"));
    if (AImage.format() == QImage::Format_RGB32 || AImage.format() == QImage::Format_ARGB32)
        return AImage;
    return AImage.convertToFormat(AImage.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

void FlushData(png_structp) {}

} // namespace

void SavePngFast(const QImage& AImage, QIODevice* ADevice)
{
    const bool alpha = AImage.hasAlphaChannel();
    const QImage img = PngRows(AImage);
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
    // A picture of the same size held by no one else is decoded into: fresh pages cost more
    // than the decoding.
    QImage reuse = std::move(AImage);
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
    const QImage::Format format = color == 2 ? QImage::Format_RGB32 : QImage::Format_ARGB32;
    QImage image;
    if (reuse.width() == int(width) && reuse.height() == int(height) && reuse.depth() == 32 && reuse.isDetached() &&
        reuse.reinterpretAsFormat(format))
        image = std::move(reuse);
    else
        image = QImage(int(width), int(height), format);
    if (image.isNull())
        return false;
    const std::vector<uchar> zeros(size_t(rowLength), 0);
    const uchar* prior = zeros.data();
    for (int y = 0; y < int(height); ++y) {
        uchar* row = rows.data() + size_t(y) * size_t(rowLength + 1);
        auto* __restrict out = reinterpret_cast<QRgb*>(image.scanLine(y));
        if (row[0] == 1 && bpp == 3) {
            // Sub, the screen recorder's filter: undone while the pixels are packed, the sums in
            // registers; undone in place, each byte would wait on the store before it.
            const uchar* __restrict in = row + 1;
            unsigned r = 0, g = 0, b = 0;
            const int w = int(width);
            for (int x = 0; x < w; ++x, in += 3) {
                r += in[0];
                g += in[1];
                b += in[2];
                out[x] = 0xFF000000u | (r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF);
            }
            // A later row that reads this one finds it unfiltered.
            if (y + 1 < int(height) && rows[size_t(y + 1) * size_t(rowLength + 1)] >= 2) {
                uchar* back = row + 1;
                for (quint32 x = 0; x < width; ++x, back += 3) {
                    back[0] = uchar(qRed(out[x]));
                    back[1] = uchar(qGreen(out[x]));
                    back[2] = uchar(qBlue(out[x]));
                }
            }
            prior = row + 1;
            continue;
        }
        if (!Unfilter(row[0], row + 1, prior, rowLength, bpp))
            return false;
        const uchar* in = row + 1;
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

// ---------------------------------------------------------------- pictures for people

namespace {

void PutBigEndian32(uchar* AAt, quint32 AValue)
{
    AAt[0] = uchar(AValue >> 24);
    AAt[1] = uchar(AValue >> 16);
    AAt[2] = uchar(AValue >> 8);
    AAt[3] = uchar(AValue);
}

void WriteChunk(QIODevice* ADevice, const char* AType, const uchar* AData, size_t ALength, bool& AFailed)
{
    uchar head[8];
    PutBigEndian32(head, quint32(ALength));
    std::memcpy(head + 4, AType, 4);
    quint32 crc = libdeflate_crc32(0, head + 4, 4);
    if (ALength)
        crc = libdeflate_crc32(crc, AData, ALength);
    uchar tail[4];
    PutBigEndian32(tail, crc);
    AFailed = AFailed || ADevice->write(reinterpret_cast<const char*>(head), 8) != 8 ||
              (ALength && ADevice->write(reinterpret_cast<const char*>(AData), qint64(ALength)) != qint64(ALength)) ||
              ADevice->write(reinterpret_cast<const char*>(tail), 4) != 4;
}

// One row in PNG order (R, G, B[, A]) from QImage's 32-bit pixels (B, G, R, A in memory).
void PackRow(const uchar* AIn, uchar* AOut, int AWidth, int ABpp)
{
    if (ABpp == 3) {
        for (int x = 0; x < AWidth; ++x, AIn += 4, AOut += 3) {
            AOut[0] = AIn[2];
            AOut[1] = AIn[1];
            AOut[2] = AIn[0];
        }
    } else {
        for (int x = 0; x < AWidth; ++x, AIn += 4, AOut += 4) {
            AOut[0] = AIn[2];
            AOut[1] = AIn[1];
            AOut[2] = AIn[0];
            AOut[3] = AIn[3];
        }
    }
}

// Filters ARow (APrior is the row above, zeros for the first) into AOut, a filter byte and the
// row, with whichever of None, Sub, Up and Paeth gives the smallest sum of magnitudes: the
// usual choice of PNG writers and the one that suits flat screen areas and photos alike.
void FilterRow(const uchar* ARow, const uchar* APrior, uchar* AOut, uchar* AScratch, qsizetype ALength, int ABpp)
{
    auto cost = [ALength](const uchar* AData) {
        quint64 sum = 0;
        for (qsizetype i = 0; i < ALength; ++i)
            sum += quint64(AData[i] < 128 ? AData[i] : 256 - AData[i]);
        return sum;
    };
    uchar* best = AOut + 1;
    uchar* other = AScratch;
    std::memcpy(best, ARow, size_t(ALength));
    quint64 bestCost = cost(best);
    int bestFilter = 0;
    auto consider = [&](int AFilter) {
        const quint64 c = cost(other);
        if (c < bestCost) {
            bestCost = c;
            bestFilter = AFilter;
            std::swap(best, other);
        }
    };
    for (qsizetype i = 0; i < ABpp; ++i)
        other[i] = ARow[i];
    for (qsizetype i = ABpp; i < ALength; ++i)
        other[i] = uchar(ARow[i] - ARow[i - ABpp]);
    consider(1);
    for (qsizetype i = 0; i < ALength; ++i)
        other[i] = uchar(ARow[i] - APrior[i]);
    consider(2);
    for (qsizetype i = 0; i < ABpp; ++i)
        other[i] = uchar(ARow[i] - APrior[i]);
    for (qsizetype i = ABpp; i < ALength; ++i)
        other[i] = uchar(ARow[i] - Paeth(ARow[i - ABpp], APrior[i], APrior[i - ABpp]));
    consider(4);
    if (best != AOut + 1)
        std::memcpy(AOut + 1, best, size_t(ALength));
    AOut[0] = uchar(bestFilter);
}

unsigned WorkerCount() { return unsigned(std::clamp(UsableProcessorCount(), 1, 8)); }

// Runs AWork(0) .. AWork(ACount - 1) on ACount threads (the calling one among them).
template <class F>
void RunBands(unsigned ACount, F&& AWork)
{
    std::vector<std::thread> threads;
    threads.reserve(ACount);
    for (unsigned i = 1; i < ACount; ++i)
        threads.emplace_back([&AWork, i] { AWork(i); });
    AWork(0);
    for (std::thread& t : threads)
        t.join();
}

} // namespace

void SavePngPicture(const QImage& AImage, QIODevice* ADevice)
{
    const bool alpha = AImage.hasAlphaChannel();
    const QImage img = PngRows(AImage);
    if (img.isNull())
        throw EInOutError(QStringLiteral("PNG: out of memory"));
    const int width = img.width(), height = img.height(), bpp = alpha ? 4 : 3;
    const qsizetype rowLength = qsizetype(width) * bpp, stride = rowLength + 1;
    // Bands of at least 64 rows: each starts its own compression, which costs a little size.
    const unsigned bands = std::max(1u, std::min(WorkerCount(), unsigned(height / 64)));
    auto bandRows = [&](unsigned ABand) {
        return std::pair<int, int>(int(qint64(height) * ABand / bands), int(qint64(height) * (ABand + 1) / bands));
    };
    // Each band filters its rows a few at a time straight into its compression: no buffer the
    // size of the picture is made, as fresh pages cost more than the work on them. Each band
    // becomes a run of deflate blocks that ends on a byte boundary (a sync flush), so that the
    // runs joined make one stream; each band primes its window with the filtered bytes before it.
    // The first band keeps room for the zlib header, the last for the sum.
    struct TBand {
        std::unique_ptr<uchar[]> Data; // not zeroed: only the pages written are touched
        size_t Size = 0;
        uLong Sum = 1;
        int Error = Z_OK;
    };
    std::vector<TBand> packed(bands);
    RunBands(bands, [&](unsigned ABand) {
        const auto [first, last] = bandRows(ABand);
        TBand& out = packed[ABand];
        const int chunkRows = 16;
        std::vector<uchar> rows(2 * static_cast<size_t>(rowLength)), scratch(static_cast<size_t>(rowLength));
        std::vector<uchar> chunk(size_t(chunkRows) * size_t(stride));
        uchar* prior = rows.data();
        uchar* row = rows.data() + rowLength;
        // Filters rows [AFrom, ATo) into AOut; prior holds the row above AFrom.
        auto filterRows = [&](int AFrom, int ATo, uchar* AOut) {
            for (int y = AFrom; y < ATo; ++y, AOut += stride) {
                PackRow(img.constScanLine(y), row, width, bpp);
                FilterRow(row, prior, AOut, scratch.data(), rowLength, bpp);
                std::swap(row, prior);
            }
        };
        auto startAt = [&](int ARow) {
            if (ARow > 0)
                PackRow(img.constScanLine(ARow - 1), prior, width, bpp);
            else
                std::memset(prior, 0, size_t(rowLength));
        };
        z_stream z{};
        // Level 4 is the fastest with lazy matching, which flat screen areas need: the levels
        // below it leave a plain white picture four times larger.
        if (deflateInit2(&z, 4, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
            out.Error = Z_MEM_ERROR;
            return;
        }
        if (ABand > 0) {
            const int before = int(std::min<qsizetype>(first, (32768 + stride - 1) / stride));
            std::vector<uchar> window(size_t(before) * size_t(stride));
            startAt(first - before);
            filterRows(first - before, first, window.data());
            const size_t length = std::min<size_t>(32768, window.size());
            deflateSetDictionary(&z, window.data() + window.size() - length, uInt(length));
        } else {
            startAt(first);
        }
        const size_t length = size_t(last - first) * size_t(stride);
        const size_t head = ABand == 0 ? 2 : 0;
        const size_t capacity = head + deflateBound(&z, uLong(length)) + 16;
        out.Data.reset(new (std::nothrow) uchar[capacity]);
        if (!out.Data) {
            deflateEnd(&z);
            out.Error = Z_MEM_ERROR;
            return;
        }
        z.next_out = out.Data.get() + head;
        z.avail_out = uInt(capacity - head - (ABand + 1 == bands ? 4 : 0));
        int r = Z_OK;
        for (int y = first; y < last && r == Z_OK; y += chunkRows) {
            const int rowsNow = std::min(chunkRows, last - y);
            filterRows(y, y + rowsNow, chunk.data());
            const size_t bytes = size_t(rowsNow) * size_t(stride);
            out.Sum = libdeflate_adler32(out.Sum, chunk.data(), bytes);
            z.next_in = chunk.data();
            z.avail_in = uInt(bytes);
            r = deflate(&z, Z_NO_FLUSH);
            if (r == Z_OK && (z.avail_in != 0 || z.avail_out == 0))
                r = Z_BUF_ERROR;
        }
        const bool final = ABand + 1 == bands;
        if (r == Z_OK) {
            r = deflate(&z, final ? Z_FINISH : Z_SYNC_FLUSH);
            // A flush that filled the buffer to the end may have more to give: treated as a failure.
            if (r != (final ? Z_STREAM_END : Z_OK) || (!final && z.avail_out == 0))
                r = r == Z_OK || r == Z_STREAM_END ? Z_BUF_ERROR : r;
            else
                r = Z_OK;
        }
        out.Error = r;
        out.Size = size_t(z.next_out - out.Data.get());
        deflateEnd(&z);
    });
    for (const TBand& b : packed)
        if (b.Error != Z_OK)
            throw EInOutError(QStringLiteral("PNG: the picture could not be encoded (%1)").arg(b.Error));

    bool failed = false;
    static const uchar signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    failed = ADevice->write(reinterpret_cast<const char*>(signature), 8) != 8;
    uchar header[13];
    PutBigEndian32(header, quint32(width));
    PutBigEndian32(header + 4, quint32(height));
    header[8] = 8;
    header[9] = alpha ? 6 : 2;
    header[10] = header[11] = header[12] = 0;
    WriteChunk(ADevice, "IHDR", header, 13, failed);
    // The zlib header (deflate, 32 KiB window, fast) goes before the first band, the sum
    // of all bands after the last.
    uLong sum = packed[0].Sum;
    for (unsigned i = 1; i < bands; ++i) {
        const auto [first, last] = bandRows(i);
        sum = adler32_combine(sum, packed[i].Sum, z_off_t(size_t(last - first) * size_t(stride)));
    }
    packed.front().Data[0] = 0x78;
    packed.front().Data[1] = 0x5E;
    PutBigEndian32(packed.back().Data.get() + packed.back().Size, quint32(sum));
    packed.back().Size += 4;
    for (const TBand& band : packed)
        for (size_t at = 0; at < band.Size; at += size_t(1) << 30)
            WriteChunk(ADevice, "IDAT", band.Data.get() + at, std::min(band.Size - at, size_t(1) << 30), failed);
    WriteChunk(ADevice, "IEND", nullptr, 0, failed);
    if (failed)
        throw EInOutError(QStringLiteral("PNG: writing failed: %1").arg(ADevice->errorString()));
}

// ---------------------------------------------------------------- recorded frames

unsigned char* TPngFrameEncoder::TBuffer::Reserve(size_t ABytes)
{
    if (ABytes > Size) {
        Data.reset(new (std::nothrow) unsigned char[ABytes]);
        Size = Data ? ABytes : 0;
        if (!Data)
            throw EInOutError(QStringLiteral("PNG: out of memory"));
    }
    return Data.get();
}

TPngFrameEncoder::TPngFrameEncoder() = default;

TPngFrameEncoder::~TPngFrameEncoder()
{
    for (libdeflate_compressor* c : FCompressors)
        if (c)
            libdeflate_free_compressor(c);
}

QByteArrayView TPngFrameEncoder::Encode(const QImage& AImage)
{
    const bool alpha = AImage.hasAlphaChannel();
    const QImage img = PngRows(AImage);
    const int width = img.width(), height = img.height();
    const size_t bpp = alpha ? 4 : 3;
    const size_t rowBytes = size_t(width) * bpp + 1;
    const size_t rowsBytes = rowBytes * size_t(height);
    // Each row with the Sub filter, packed to R, G, B[, A] from QImage's B, G, R, A in the
    // same pass; the differences are taken in registers.
    uchar* rows = FRows.Reserve(rowsBytes);
    // Pixels equal to the one on their left: flat areas and the insides of letters.
    size_t repeats = 0;
    for (int y = 0; y < height; ++y) {
        uchar* __restrict out = rows + size_t(y) * rowBytes;
        const QRgb* __restrict in = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        *out++ = 1;
        QRgb prior = 0;
        if (alpha) {
            for (int x = 0; x < width; ++x, out += 4) {
                const QRgb p = in[x];
                repeats += p == prior;
                out[0] = uchar(qRed(p) - qRed(prior));
                out[1] = uchar(qGreen(p) - qGreen(prior));
                out[2] = uchar(qBlue(p) - qBlue(prior));
                out[3] = uchar(qAlpha(p) - qAlpha(prior));
                prior = p;
            }
        } else {
            for (int x = 0; x < width; ++x, out += 3) {
                const QRgb p = in[x];
                repeats += ((p ^ prior) & 0xFFFFFFu) == 0;
                out[0] = uchar(qRed(p) - qRed(prior));
                out[1] = uchar(qGreen(p) - qGreen(prior));
                out[2] = uchar(qBlue(p) - qBlue(prior));
                prior = p;
            }
        }
    }
    // Level 1 hashes every byte its matches cover, and a screen's rows are mostly long matches:
    // there level 2 is about twice as fast and a little smaller. On photographs, where matches
    // are few, level 1 is the faster.
    const int level = repeats * 2 >= size_t(width) * size_t(height) ? 2 : 1;
    libdeflate_compressor*& compressor = FCompressors[level - 1];
    if (!compressor && !(compressor = libdeflate_alloc_compressor(level)))
        throw EInOutError(QStringLiteral("PNG: out of memory"));
    FLastLevel = level;
    // Signature, header, one data chunk compressed in place, end.
    const size_t bound = libdeflate_zlib_compress_bound(compressor, rowsBytes);
    uchar* file = FFile.Reserve(8 + 25 + 8 + bound + 4 + 12);
    static const uchar signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::memcpy(file, signature, 8);
    auto chunk = [](uchar* AAt, const char* AType, size_t ALength) {
        PutBigEndian32(AAt, quint32(ALength));
        std::memcpy(AAt + 4, AType, 4);
        PutBigEndian32(AAt + 8 + ALength, quint32(libdeflate_crc32(0, AAt + 4, 4 + ALength)));
        return AAt + 12 + ALength;
    };
    uchar* header = file + 8;
    PutBigEndian32(header + 8, quint32(width));
    PutBigEndian32(header + 12, quint32(height));
    header[16] = 8;
    header[17] = alpha ? 6 : 2;
    header[18] = header[19] = header[20] = 0;
    uchar* data = chunk(header, "IHDR", 13);
    const size_t packed = libdeflate_zlib_compress(compressor, rows, rowsBytes, data + 8, bound);
    // A chunk holds at most 2^31 - 1 bytes; a frame that packs to more is not a screen's.
    if (packed == 0 || packed > 0x7FFFFFFFu)
        throw EInOutError(QStringLiteral("PNG: the picture could not be encoded"));
    uchar* end = chunk(chunk(data, "IDAT", packed), "IEND", 0);
    return QByteArrayView(file, end - file);
}
