#include "Utils.GifUtils.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QPixmap>

#include <algorithm>
#include <cstring>

#include <atomic>
#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define PXN_GIF_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define PXN_GIF_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define PXN_GIF_POISON(p, n) ((void)(p), (void)(n))
#define PXN_GIF_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

constexpr TAlphaColor kPadColor = 0xFF000000u; // entries beyond a colour table: opaque black
constexpr int kTableSize = 4096;
constexpr int kReadSlack = 8;    // zero bytes after the LZW data for the decoder's 8-byte reads
constexpr int kRootRun = 256;    // the decoder's bytes before an image's indexes

bool IsGifHeader(const char* AData)
{
    return std::memcmp(AData, "GIF", 3) == 0 &&
           (std::memcmp(AData + 3, "87a", 3) == 0 || std::memcmp(AData + 3, "89a", 3) == 0);
}

// Reads the bytes of a file held in memory; every read says whether the data was there.
class TGifCursor {
public:
    explicit TGifCursor(const QByteArray& AData)
        : FPos(reinterpret_cast<const uchar*>(AData.constData())), FEnd(FPos + AData.size()) {}

    bool AtEnd() const { return FPos >= FEnd; }
    bool Byte(quint8& B)
    {
        if (FPos >= FEnd)
            return false;
        B = *FPos++;
        return true;
    }
    bool Word(quint16& W)
    {
        if (FEnd - FPos < 2)
            return false;
        W = quint16(FPos[0] | (FPos[1] << 8));
        FPos += 2;
        return true;
    }
    bool Bytes(void* ADest, qsizetype ACount)
    {
        if (FEnd - FPos < ACount)
            return false;
        std::memcpy(ADest, FPos, size_t(ACount));
        FPos += ACount;
        return true;
    }
    // Data sub-blocks: a size byte, that many bytes, until a size of 0. With AOut the data is
    // gathered there, followed by kReadSlack zero bytes that ASize does not count. False when
    // the data ends first.
    bool SubBlocks(std::vector<uchar>* AOut, qsizetype* ASize = nullptr)
    {
        const uchar* start = FPos;
        qsizetype total = 0;
        for (;;) { // first the extent, so that the gathering below copies each byte once
            if (FPos >= FEnd)
                return false;
            const quint8 size = *FPos++;
            if (size == 0)
                break;
            if (FEnd - FPos < size)
                return false;
            FPos += size;
            total += size;
        }
        if (!AOut)
            return true;
        AOut->resize(size_t(total + kReadSlack));
        uchar* dst = AOut->data();
        for (const uchar* p = start; *p != 0; p += 1 + *p) {
            std::memcpy(dst, p + 1, *p);
            dst += *p;
        }
        std::memset(dst, 0, kReadSlack);
        *ASize = total;
        return true;
    }

private:
    const uchar* FPos;
    const uchar* FEnd;
};

// The colour table of 2^(n+1) entries, padded to 256 so that any index has a colour.
bool ReadColorTable(TGifCursor& C, int AFlags, std::vector<TAlphaColor>& APalette)
{
    const int count = 1 << ((AFlags & 7) + 1);
    uchar rgb[256 * 3];
    if (!C.Bytes(rgb, count * 3))
        return false;
    APalette.assign(256, kPadColor);
    for (int i = 0; i < count; ++i)
        APalette[size_t(i)] = 0xFF000000u | (TAlphaColor(rgb[i * 3]) << 16) | (TAlphaColor(rgb[i * 3 + 1]) << 8) |
                              TAlphaColor(rgb[i * 3 + 2]);
    return true;
}

// LZW decoding of one image's data (ASize bytes, kReadSlack readable zero bytes after them).
// ABuffer holds kRootRun bytes that the decoder uses for itself, then room for ACount indexes;
// answers how many indexes were decoded after the kRootRun bytes. Every string of the code table
// is a run of bytes already in ABuffer (a single index: one of the kRootRun bytes 0..255), so the
// table keeps where that run starts and how long it is, and every code is decoded by one copy.
// The table stops growing when it is full (until the next clear code), a string is at most one
// longer than the one before it, and nothing is written past the ACount indexes.
qint64 DecodeLZW(int AMinCodeSize, const uchar* AData, qsizetype ASize, uchar* ABuffer, qint64 ACount)
{
    if (AMinCodeSize < 1 || AMinCodeSize > 8 || ACount <= 0)
        return 0; // indexes beyond a byte cannot address a colour table: the image stays index 0
    // Entry kTableSize takes the strings that a full table no longer keeps.
    quint32 start[kTableSize + 1];
    quint16 length[kTableSize + 1]; // 0: never defined in this image
    const int clearCode = 1 << AMinCodeSize;
    const int endCode = clearCode + 1;
    for (int i = 0; i < kRootRun; ++i)
        ABuffer[i] = uchar(i);
    for (int i = 0; i < clearCode; ++i) {
        start[i] = quint32(i);
        length[i] = 1;
    }
    std::memset(start + clearCode, 0, sizeof(start) - sizeof(start[0]) * size_t(clearCode));
    std::memset(length + clearCode, 0, sizeof(length) - sizeof(length[0]) * size_t(clearCode));

    int codeSize = AMinCodeSize + 1;
    quint32 codeMask = (1u << codeSize) - 1;
    int nextCode = clearCode + 2;
    qint64 oldStart = -1; // the string decoded last: none right after a clear code
    int oldLength = 0;

    uchar* out = ABuffer + kRootRun;
    uchar* const outEnd = out + ACount;
    // A byte-at-a-time reader takes codes while the data holds them, but an end code, or a code
    // beyond the table, makes it load the next byte before it goes on: decoding stops there when
    // no byte is left to load. skipLoaded counts the bits such loads brought in.
    const quint64 totalBits = quint64(ASize) * 8;
    quint64 bitPos = 0;
    quint64 skipLoaded = 0;
    for (;;) {
        const quint64 next = bitPos + quint64(codeSize);
        if (next > totalBits)
            break;
        quint64 word;
        std::memcpy(&word, AData + (bitPos >> 3), sizeof(word));
        const int code = int((word >> (bitPos & 7)) & codeMask);
        bitPos = next;

        if (code < nextCode && unsigned(code - clearCode) > 1 && oldStart >= 0) {
            // The usual case: the string of a defined code. The last string plus this string's
            // first index becomes the next entry.
            const uchar* src = ABuffer + start[code];
            const int n = length[code];
            start[nextCode] = quint32(oldStart);
            length[nextCode] = quint16(oldLength + 1);
            if (nextCode == int(codeMask) && codeSize < 12) {
                ++codeSize;
                codeMask = (1u << codeSize) - 1;
            }
            nextCode += nextCode < kTableSize;
            oldStart = out - ABuffer;
            oldLength = n;
            const qint64 room = outEnd - out;
            if (n <= 16 && room >= 16) {
                // The run ends where the output starts at the latest: all 16 bytes are loaded
                // before any is stored.
                uchar tmp[16];
                std::memcpy(tmp, src, 16);
                std::memcpy(out, tmp, 16);
            } else {
                std::memcpy(out, src, size_t(std::min<qint64>(n, room)));
            }
            if (n >= room)
                return ACount;
            out += n;
            continue;
        }
        if (code == endCode || code > nextCode) {
            const quint64 loaded = std::max((bitPos + 7) & ~quint64(7), skipLoaded);
            if (loaded >= totalBits)
                break;
            skipLoaded = loaded + 8;
            continue;
        }
        if (code == clearCode) {
            codeSize = AMinCodeSize + 1;
            codeMask = (1u << codeSize) - 1;
            nextCode = clearCode + 2;
            oldStart = -1;
            continue;
        }
        if (oldStart < 0) {
            // The first code after a clear code gives one index: a single index, or the last
            // index of a string code (0 when that was never defined).
            const int n = length[code];
            *out = n ? ABuffer[start[code] + quint32(n) - 1] : 0;
            oldStart = out - ABuffer;
            oldLength = 1;
            if (++out >= outEnd)
                return ACount;
            continue;
        }
        // code = nextCode: the last string plus its own first index, which becomes that entry.
        const int n = oldLength + 1;
        const uchar* src = ABuffer + oldStart; // ends where the output starts
        start[nextCode] = quint32(oldStart);
        length[nextCode] = quint16(n);
        if (nextCode == int(codeMask) && codeSize < 12) {
            ++codeSize;
            codeMask = (1u << codeSize) - 1;
        }
        ++nextCode; // below kTableSize: a full table makes every code a defined one
        const qint64 room = outEnd - out;
        std::memcpy(out, src, size_t(std::min<qint64>(n - 1, room)));
        if (n > room)
            return ACount;
        out[n - 1] = src[0];
        oldStart = out - ABuffer;
        oldLength = n;
        out += n;
        if (out >= outEnd)
            return ACount;
    }
    return out - ABuffer - kRootRun;
}

// Which row of the picture each decoded row is: interlaced images come in four passes of rows.
void ImageRows(int AHeight, bool AInterlaced, std::vector<int>& ARows)
{
    ARows.resize(size_t(AHeight));
    if (!AInterlaced) {
        for (int y = 0; y < AHeight; ++y)
            ARows[size_t(y)] = y;
        return;
    }
    static const int kStart[4] = {0, 4, 2, 1};
    static const int kStep[4] = {8, 8, 4, 2};
    int row = 0;
    for (int pass = 0; pass < 4; ++pass)
        for (int y = kStart[pass]; y < AHeight; y += kStep[pass])
            ARows[size_t(row++)] = y;
}

void MapRow(const uchar* AIndexes, int ACount, const TAlphaColor* APalette, TAlphaColor* ADest)
{
    for (int x = 0; x < ACount; ++x)
        ADest[x] = APalette[AIndexes[x]];
}

// Pixel memory for the pictures of one read. Big pictures share blocks asked for in 2 MB pages
// where the system offers them: filling fresh memory costs one page fault per page, and with
// 4 KB pages those faults are most of the time a large animation takes to decode. A block goes
// back to the system with the last picture in it.
class TPictureMemory {
public:
    TPictureMemory() = default;
    TPictureMemory(const TPictureMemory&) = delete;
    TPictureMemory& operator=(const TPictureMemory&) = delete;
    ~TPictureMemory() { Release(FBlock); }

    // A null image when there is no memory for it.
    QImage NewImage(int AWidth, int AHeight)
    {
        if (AWidth <= 0 || AHeight <= 0)
            return QImage(AWidth, AHeight, QImage::Format_ARGB32);
        const size_t bytes = size_t(AWidth) * size_t(AHeight) * 4;
        if (bytes < kMinPicture)
            return QImage(AWidth, AHeight, QImage::Format_ARGB32);
        const size_t slice = (bytes + kRedZone + 63) & ~size_t(63);
        if (!FBlock || FUsed + slice > FBlock->Size) {
            Release(FBlock);
            FBlock = NewBlock(std::max(kBlockSize, (slice + kHugePage - 1) & ~(kHugePage - 1)));
            FUsed = 0;
            if (!FBlock)
                return QImage(AWidth, AHeight, QImage::Format_ARGB32);
        }
        uchar* data = FBlock->Base + FUsed;
        FUsed += slice;
        PXN_GIF_UNPOISON(data, bytes);
#ifdef MADV_POPULATE_WRITE
        // All its pages at once: one call instead of a fault per page where 2 MB pages are not
        // given (an error only means the faults come one by one).
        {
            const auto from = reinterpret_cast<uintptr_t>(data) & ~uintptr_t(4095);
            const auto to = (reinterpret_cast<uintptr_t>(data) + bytes + 4095) & ~uintptr_t(4095);
            madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
        }
#endif
        FBlock->Refs.fetch_add(1, std::memory_order_relaxed);
        QImage image(data, AWidth, AHeight, qsizetype(AWidth) * 4, QImage::Format_ARGB32, &Release, FBlock);
        if (image.isNull())
            Release(FBlock);
        return image;
    }

private:
    static constexpr size_t kMinPicture = 1u << 20;
    static constexpr size_t kHugePage = 2u << 20;
    static constexpr size_t kBlockSize = 32u << 20;
    static constexpr size_t kRedZone = 64; // poisoned under the address sanitizer

    struct TBlock {
        std::atomic<int> Refs{1};
        uchar* Base = nullptr;
        size_t Size = 0;
    };

    static TBlock* NewBlock(size_t ASize)
    {
        // Mapped with a page of spare room so that the block can start on a 2 MB boundary.
        void* p = mmap(nullptr, ASize + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            return nullptr;
        const auto raw = reinterpret_cast<uintptr_t>(p);
        const uintptr_t base = (raw + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
        if (base > raw)
            munmap(p, base - raw);
        if (base + ASize < raw + ASize + kHugePage)
            munmap(reinterpret_cast<void*>(base + ASize), raw + kHugePage - base);
#ifdef MADV_HUGEPAGE
        madvise(reinterpret_cast<void*>(base), ASize, MADV_HUGEPAGE);
#endif
        auto* block = new TBlock;
        block->Base = reinterpret_cast<uchar*>(base);
        block->Size = ASize;
        PXN_GIF_POISON(block->Base, ASize);
        return block;
    }

    static void Release(void* ABlock)
    {
        auto* block = static_cast<TBlock*>(ABlock);
        if (!block || block->Refs.fetch_sub(1, std::memory_order_acq_rel) != 1)
            return;
        PXN_GIF_UNPOISON(block->Base, block->Size);
        munmap(block->Base, block->Size);
        delete block;
    }

    TBlock* FBlock = nullptr;
    size_t FUsed = 0;
};

// Builds each frame's picture of logical-screen size as the frame is read. Equivalent to
// drawing, for each frame, the frames since the last full-screen "restore to background" frame
// onto a canvas cleared to its own background colour, but done incrementally: the canvas keeps
// what the earlier frames left, and a mask tells which pixels they touched (the others show
// each frame's background). Rows whose pixels are all touched, or none, skip the mask.
class TGifComposer {
public:
    TGifComposer(int AScreenWidth, int AScreenHeight)
        : FWidth(AScreenWidth), FHeight(AScreenHeight), FRowState(size_t(AScreenHeight), rsEmpty)
    {
    }

    // Composes the next frame, whose image (AWidth x AHeight at APos) is given by its decoded
    // indexes in file row order, AImageRows telling the picture row of each, and its palette
    // (ATransparent: the index drawn as nothing, or -1). False when there is no memory.
    bool Compose(TGifFrameItem& AFrame, int AWidth, int AHeight, const uchar* AIndexes,
                 const std::vector<int>& AImageRows, const TAlphaColor* APalette, int ATransparent,
                 TPictureMemory& AMemory)
    {
        const bool first = FFirst;
        FFirst = false;
        if (qint64(FWidth) * FHeight == 0) {
            AFrame.FDisbitmap = QImage(FWidth, FHeight, QImage::Format_ARGB32);
            return true; // nothing to draw on
        }
        QImage target = AMemory.NewImage(FWidth, FHeight);
        if (target.isNull())
            return false;
        if (!FCanvas) { // left unset: a row's canvas and mask are read only where they were written
            FCanvas = std::make_unique_for_overwrite<TAlphaColor[]>(size_t(qint64(FWidth) * FHeight));
            FMask = std::make_unique_for_overwrite<uchar[]>(size_t(qint64(FWidth) * FHeight));
        }
        if (AWidth <= 0 || AHeight <= 0)
            AWidth = AHeight = 0; // no image: nothing drawn
        const TAlphaColor back = AFrame.fBackColor;
        const int x0 = std::min(AFrame.FPos.x(), FWidth), x1 = std::min(AFrame.FPos.x() + AWidth, FWidth);
        const int y0 = std::min(AFrame.FPos.y(), FHeight), y1 = std::min(AFrame.FPos.y() + AHeight, FHeight);
        // The decoded row of each picture row in the frame's rectangle.
        FSourceRow.assign(size_t(std::max(0, y1 - y0)), 0);
        for (int r = 0; r < AHeight; ++r) {
            const int y = AFrame.FPos.y() + AImageRows[size_t(r)];
            if (y < y1)
                FSourceRow[size_t(y - y0)] = r;
        }
        auto* pixels = reinterpret_cast<TAlphaColor*>(target.bits());
        for (int y = 0; y < FHeight; ++y) {
            TAlphaColor* dst = pixels + qint64(y) * FWidth;
            if (y < y0 || y >= y1 || x0 >= x1) {
                Under(y, back, 0, FWidth, dst);
                continue;
            }
            Under(y, back, 0, x0, dst);
            Under(y, back, x1, FWidth, dst);
            const uchar* src = AIndexes + qint64(FSourceRow[size_t(y - y0)]) * AWidth;
            if (ATransparent < 0) {
                MapRow(src, x1 - x0, APalette, dst + x0);
            } else {
                Under(y, back, x0, x1, dst);
                for (int x = x0; x < x1; ++x) {
                    const uchar i = src[x - x0];
                    if (i != ATransparent)
                        dst[x] = APalette[i];
                }
            }
        }

        // What this frame leaves for the frames after it.
        const bool fullScreen = AWidth == FWidth && AHeight == FHeight;
        if (AFrame.FDisposalMethod == 2 && fullScreen) {
            // A new start frame: neither drawn nor cleared.
            std::fill(FRowState.begin(), FRowState.end(), rsEmpty);
        } else if (AFrame.FDisposalMethod <= 1) {
            for (int y = y0; y < y1 && x0 < x1; ++y) {
                const qint64 row = qint64(y) * FWidth;
                const TAlphaColor* drawn = pixels + row;
                if (ATransparent < 0) {
                    std::memcpy(FCanvas.get() + row + x0, drawn + x0, size_t(x1 - x0) * 4);
                    Touch(y, x0, x1);
                    continue;
                }
                PrepareMask(y);
                const uchar* src = AIndexes + qint64(FSourceRow[size_t(y - y0)]) * AWidth;
                TAlphaColor* canvas = FCanvas.get() + row;
                uchar* mask = FMask.get() + row;
                bool all = true;
                for (int x = x0; x < x1; ++x) {
                    if (src[x - x0] != ATransparent) {
                        canvas[x] = drawn[x];
                        mask[x] = 1;
                    } else {
                        all = false;
                    }
                }
                if (all && x0 == 0 && x1 == FWidth)
                    FRowState[size_t(y)] = rsFull;
            }
        } else if (AFrame.FDisposalMethod == 2 && !first) { // the first frame starts, and is not cleared
            for (int y = y0; y < y1 && x0 < x1; ++y) {
                std::fill_n(FCanvas.get() + qint64(y) * FWidth + x0, x1 - x0, back);
                Touch(y, x0, x1);
            }
        }
        // Disposal 3 and above: the area keeps what was below.
        AFrame.FDisbitmap = std::move(target);
        return true;
    }

private:
    enum TRowState : uchar { rsEmpty, rsMixed, rsFull };

    // What the earlier frames left in row Y from X0 to X1, on the background ABack.
    void Under(int Y, TAlphaColor ABack, int X0, int X1, TAlphaColor* ADest) const
    {
        if (X0 >= X1)
            return;
        const qint64 row = qint64(Y) * FWidth;
        switch (FRowState[size_t(Y)]) {
        case rsEmpty:
            std::fill(ADest + X0, ADest + X1, ABack);
            break;
        case rsFull:
            std::memcpy(ADest + X0, FCanvas.get() + row + X0, size_t(X1 - X0) * 4);
            break;
        case rsMixed: {
            const TAlphaColor* c = FCanvas.get() + row;
            const uchar* m = FMask.get() + row;
            for (int x = X0; x < X1; ++x)
                ADest[x] = m[x] ? c[x] : ABack;
            break;
        }
        }
    }

    // Row Y is about to get touched pixels: its mask must be valid.
    void PrepareMask(int Y)
    {
        TRowState& s = FRowState[size_t(Y)];
        if (s == rsEmpty) {
            std::memset(FMask.get() + qint64(Y) * FWidth, 0, size_t(FWidth));
            s = rsMixed;
        }
    }

    // The canvas of row Y from X0 to X1 is now set.
    void Touch(int Y, int X0, int X1)
    {
        if (FRowState[size_t(Y)] == rsFull)
            return;
        if (X0 == 0 && X1 == FWidth) {
            FRowState[size_t(Y)] = rsFull;
            return;
        }
        PrepareMask(Y);
        std::memset(FMask.get() + qint64(Y) * FWidth + X0, 1, size_t(X1 - X0));
    }

    int FWidth;
    int FHeight;
    bool FFirst = true;
    std::unique_ptr<TAlphaColor[]> FCanvas;
    std::unique_ptr<uchar[]> FMask;
    std::vector<TRowState> FRowState;
    std::vector<int> FSourceRow;
};

} // namespace

// ---------------------------------------------------------------- TGifReader

bool TGifReader::Check(QIODevice& Stream)
{
    try {
        const QByteArray head = Stream.peek(13);
        return head.size() == 13 && IsGifHeader(head.constData());
    } catch (...) {
        return false;
    }
}

bool TGifReader::Check(const QString& FileName)
{
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly)) {
        if (!f.exists())
            throw EFileNotFoundException(Format(QStringLiteral("Cannot open file \"%s\". %s"), {FileName, f.errorString()}));
        throw EInOutError(Format(QStringLiteral("Cannot open file \"%s\". %s"), {FileName, f.errorString()}));
    }
    try {
        return Check(f);
    } catch (...) {
        return false;
    }
}

bool TGifReader::Read(QIODevice& Stream, TGifFrameList& AFrameList)
{
    if (!Check(Stream))
        return false;
    if (!Stream.isSequential())
        Stream.seek(0);
    QByteArray data;
    if (!Stream.isSequential()) {
        if (Stream.size() > MaxGifDataSize) {
            AFrameList.clear();
            return false;
        }
        data = Stream.readAll();
    } else {
        for (;;) {
            const QByteArray chunk = Stream.read(1 << 16);
            if (chunk.isEmpty())
                break;
            data += chunk;
            if (data.size() > MaxGifDataSize) {
                AFrameList.clear();
                return false;
            }
        }
    }
    return DoRead(data, AFrameList, true);
}

bool TGifReader::Read(const QString& FileName, TGifFrameList& AFrameList)
{
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly)) {
        if (!f.exists())
            throw EFileNotFoundException(Format(QStringLiteral("Cannot open file \"%s\". %s"), {FileName, f.errorString()}));
        throw EInOutError(Format(QStringLiteral("Cannot open file \"%s\". %s"), {FileName, f.errorString()}));
    }
    try {
        return Read(f, AFrameList);
    } catch (...) {
        return false;
    }
}

bool TGifReader::ReadRes(const QString& ResName, TGifFrameList& AFrameList)
{
    QByteArray data = LoadResourceData(ResName);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    return Read(buffer, AFrameList);
}

bool TGifReader::ReadRes(int ResId, TGifFrameList& AFrameList)
{
    return ReadRes(QString::number(ResId), AFrameList);
}

bool TGifReader::ReadData(const QByteArray& AData, TGifFrameList& AFrameList, bool ACompose)
{
    if (AData.size() < 13 || !IsGifHeader(AData.constData()))
        return false;
    return DoRead(AData, AFrameList, ACompose);
}

bool TGifReader::DoRead(const QByteArray& AData, TGifFrameList& AFrameList, bool ACompose)
{
    AFrameList.clear();
    FGifVer = verUnknow;
    FPalette.clear();

    TGifCursor c(AData);
    uchar head[13];
    if (!c.Bytes(head, 13) || !IsGifHeader(reinterpret_cast<const char*>(head)))
        throw EInvalidGraphic(QStringLiteral("Unknown GIF image format"));
    std::memcpy(FHeader.Signature, head, 3);
    std::memcpy(FHeader.Version, head + 3, 3);
    FHeader.ScreenWidth = quint16(head[6] | (head[7] << 8));
    FHeader.ScreenHeight = quint16(head[8] | (head[9] << 8));
    FHeader.Packedbit = head[10];
    FHeader.BackgroundColor = head[11];
    FHeader.AspectRatio = head[12];

    bool complete = true; // false once the data ends before the trailer
    if (FHeader.Packedbit & 0x80)
        complete = ReadColorTable(c, FHeader.Packedbit, FPalette);
    if (FPalette.empty())
        FPalette.assign(256, kPadColor);

    FScreenWidth = FHeader.ScreenWidth;
    FScreenHeight = FHeader.ScreenHeight;
    FResolution = quint8(((FHeader.Packedbit >> 4) & 7) + 1);
    FBitsPerPixel = quint8((FHeader.Packedbit & 7) + 1);
    FBackgroundColorIndex = FHeader.BackgroundColor;
    FGifVer = std::memcmp(FHeader.Version, "87a", 3) == 0 ? ver87a : ver89a;

    const qint64 screenArea = qint64(FScreenWidth) * FScreenHeight;
    if (FScreenWidth > MaxGifSide || FScreenHeight > MaxGifSide || screenArea > MaxGifScreenPixels)
        return false;

    TGifFrameList work;
    qint64 budget = MaxGifTotalPixels;
    TGifGraphicsControlExtension gce;
    bool hasGce = false;
    // Buffers kept from image to image: fresh memory is slow to fill.
    std::vector<uchar> lzwData;
    std::vector<uchar> indexes;
    std::vector<int> rows;
    std::vector<TAlphaColor> palette;
    TPictureMemory memory;
    std::unique_ptr<TGifComposer> composer;
    if (ACompose)
        composer = std::make_unique<TGifComposer>(FScreenWidth, FScreenHeight);
    bool trailer = false;

    while (complete && !trailer) {
        quint8 b;
        if (!c.Byte(b)) {
            complete = false;
            break;
        }
        if (b == 0x3B) {
            trailer = true;
        } else if (b == 0x21) {
            quint8 label;
            if (!c.Byte(label)) {
                complete = false;
                break;
            }
            if (label == 0xF9) {
                uchar e[6];
                if (!c.Bytes(e, 6)) {
                    complete = false;
                    break;
                }
                gce.BlockSize = e[0];
                gce.Packedbit = e[1];
                gce.DelayTime = quint16(e[2] | (e[3] << 8));
                gce.ColorIndex = e[4];
                gce.Terminator = e[5];
                hasGce = true;
            } else if (label == 0x01 || label == 0xFE || label == 0xFF) {
                if (!c.SubBlocks(nullptr)) {
                    complete = false;
                    break;
                }
            }
            // Other labels: nothing is skipped; their bytes are passed over below.
        } else if (b == 0x2C) {
            uchar d[9];
            if (!c.Bytes(d, 9)) {
                complete = false;
                break;
            }
            TGifImageDescriptor desc;
            desc.Left = quint16(d[0] | (d[1] << 8));
            desc.Top = quint16(d[2] | (d[3] << 8));
            desc.Width = quint16(d[4] | (d[5] << 8));
            desc.Height = quint16(d[6] | (d[7] << 8));
            desc.Packedbit = d[8];

            if (desc.Packedbit & 0x80) {
                if (!ReadColorTable(c, desc.Packedbit, palette)) {
                    complete = false;
                    break;
                }
            } else {
                palette = FPalette;
            }
            FInterlace = (desc.Packedbit & 0x40) != 0;
            const int w = desc.Width, h = desc.Height;
            const qint64 imageArea = qint64(w) * h;
            if (w > MaxGifSide || h > MaxGifSide || imageArea > MaxGifScreenPixels)
                return false;
            budget -= imageArea + (ACompose ? screenArea : 0);
            if (budget < 0)
                return false;

            // Transparency only where a graphic control extension says so.
            int transIndex = -1;
            if (hasGce && (gce.Packedbit & 1))
                transIndex = gce.ColorIndex;
            if (transIndex >= 0)
                palette[size_t(transIndex)] &= 0x00FFFFFFu;

            auto frame = std::make_unique<TGifFrameItem>();
            frame->FTime = hasGce ? gce.DelayTime * 10 : 0;
            frame->FPos = QPoint(desc.Left, desc.Top);
            frame->FDisposalMethod = hasGce ? (gce.Packedbit >> 2) & 7 : 0;
            frame->fBackColor = transIndex >= 0 ? palette[size_t(transIndex)] : palette[FBackgroundColorIndex];
            hasGce = false; // an extension applies to one image only

            quint8 minCodeSize;
            qsizetype lzwSize = 0;
            if (!c.Byte(minCodeSize) || !c.SubBlocks(&lzwData, &lzwSize)) {
                complete = false; // this image's data stops half-way: drop it
                break;
            }
            if (imageArea > 0) {
                if (indexes.size() < size_t(kRootRun + imageArea))
                    indexes.resize(size_t(kRootRun + imageArea));
                const qint64 decoded = DecodeLZW(minCodeSize, lzwData.data(), lzwSize, indexes.data(), imageArea);
                std::memset(indexes.data() + kRootRun + decoded, 0, size_t(imageArea - decoded)); // undecoded: index 0
                ImageRows(h, FInterlace, rows);
            }
            if (composer) {
                if (!composer->Compose(*frame, w, h, indexes.data() + kRootRun, rows, palette.data(), transIndex, memory))
                    return false;
            } else if (imageArea > 0) {
                frame->FDisbitmap = memory.NewImage(w, h);
                if (frame->FDisbitmap.isNull())
                    return false;
                auto* pixels = reinterpret_cast<TAlphaColor*>(frame->FDisbitmap.bits());
                for (int r = 0; r < h; ++r)
                    MapRow(indexes.data() + kRootRun + qint64(r) * w, w, palette.data(), pixels + qint64(rows[size_t(r)]) * w);
            }
            work.push_back(std::move(frame));
        }
        // Any other byte is passed over.
    }

    AFrameList = std::move(work);
    return trailer;
}
