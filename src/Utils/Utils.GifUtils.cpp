/*
 * Decodes GIF data into a list of frames and plays that list on a label. The reader walks the
 * file's blocks through a bounds-checked cursor, unpacks each image's LZW data to colour indexes,
 * turns these into ARGB pixels and, if asked, composes the patches into pictures of full screen
 * size. The player keeps the resulting list and steps through it with a single-shot timer that is
 * started anew for each frame. Truncated data still yields the frames completed before the break,
 * although the reader then answers False.
 */
#include "Utils.GifUtils.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QPixmap>

#include <algorithm>
#include <cstring>

namespace {

constexpr TAlphaColor kPadColor = 0xFF000000u; // entries beyond a colour table: opaque black
// Codes are at most 12 bits wide, so 2^12 = 4096 entries cover each code that can be read.
constexpr int kTableSize = 4096;
// One past the largest 12-bit code, so it cannot be mistaken for a real one.
constexpr quint16 kNoCode = 4096;

// Compares six bytes without a length check; the callers make sure that 13 are there.
bool IsGifHeader(const char* AData)
{
    return std::memcmp(AData, "GIF", 3) == 0 &&
           (std::memcmp(AData + 3, "87a", 3) == 0 || std::memcmp(AData + 3, "89a", 3) == 0);
}

// Reads the bytes of a file held in memory; every read says whether the data was there.
class TGifCursor {
public:
    // Only raw pointers are kept, so AData must outlive the cursor and stay unmodified.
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
        // The remaining length is compared, rather than a pointer moved past the end, which would
        // itself be undefined.
        if (FEnd - FPos < 2)
            return false;
        // GIF words are little-endian: the bytes 0x40 0x01 give 0x0140 = 320.
        W = quint16(FPos[0] | (FPos[1] << 8));
        FPos += 2;
        return true;
    }
    bool Bytes(void* ADest, qsizetype ACount)
    {
        // On False nothing is copied and the position stays where it was.
        if (FEnd - FPos < ACount)
            return false;
        std::memcpy(ADest, FPos, size_t(ACount));
        FPos += ACount;
        return true;
    }
    // Data sub-blocks: a size byte, that many bytes, until a size of 0. With AOut the data is
    // gathered there. False when the data ends first.
    bool SubBlocks(std::vector<uchar>* AOut)
    {
        if (AOut)
            AOut->clear();
        for (;;) {
            quint8 size;
            if (!Byte(size))
                return false;
            // The bytes 3, a, b, c, 0 give the three data bytes a, b, c and leave the cursor
            // behind the 0, at the next block.
            if (size == 0)
                return true;
            if (FEnd - FPos < size)
                return false;
            if (AOut)
                AOut->insert(AOut->end(), FPos, FPos + size);
            FPos += size;
        }
    }

private:
    const uchar* FPos;
    const uchar* FEnd;
};

// The colour table of 2^(n+1) entries, padded to 256 so that any index has a colour.
bool ReadColorTable(TGifCursor& C, int AFlags, std::vector<TAlphaColor>& APalette)
{
    // The low three bits hold n: flags of 0x82 give 1 << 3 = 8 entries, 0xF7 gives the maximum of
    // 256, which is what the rgb buffer is sized for.
    const int count = 1 << ((AFlags & 7) + 1);
    uchar rgb[256 * 3];
    if (!C.Bytes(rgb, count * 3))
        return false;
    // Assigned only after the read succeeded, so a failed read leaves APalette as it was.
    APalette.assign(256, kPadColor);
    for (int i = 0; i < count; ++i)
        APalette[size_t(i)] = 0xFF000000u | (TAlphaColor(rgb[i * 3]) << 16) | (TAlphaColor(rgb[i * 3 + 1]) << 8) |
                              TAlphaColor(rgb[i * 3 + 2]);
    return true;
}

// LZW decoding of one image's data into AIndexes (width x height, pre-filled with 0). The code
// table stops growing when it is full (until the next clear code) and every chain is bounded,
// so damaged data cannot loop or write past the table.
void DecodeLZW(int AMinCodeSize, const std::vector<uchar>& AData, uchar* AIndexes, qint64 ACount)
{
    if (AMinCodeSize < 1 || AMinCodeSize > 8)
        return; // indexes beyond a byte cannot address a colour table: the image stays index 0
    quint16 prefix[kTableSize];
    uchar suffix[kTableSize];
    uchar stack[kTableSize + 2];

    // With a minimum code size of 2, codes 0 to 3 are plain indexes, 4 clears the table, 5 ends
    // the data, new entries start at 6 and the first codes are 3 bits wide.
    const int clearCode = 1 << AMinCodeSize;
    const int endCode = clearCode + 1;
    int codeSize = AMinCodeSize + 1;
    int codeMask = (1 << codeSize) - 1;
    int nextCode = clearCode + 2;
    int old = kNoCode;
    uchar first = 0;
    for (int i = 0; i < clearCode; ++i) {
        // An entry stands for the string of its prefix entry plus one suffix byte. Plain indexes
        // have no prefix, so they end a chain.
        prefix[i] = kNoCode;
        suffix[i] = uchar(i);
    }
    // Entries the data may name before they are written read as index 0.
    std::memset(suffix + clearCode, 0, size_t(kTableSize - clearCode));
    std::fill(prefix + clearCode, prefix + kTableSize, kNoCode);

    uchar* out = AIndexes;
    uchar* const outEnd = AIndexes + ACount;
    quint32 acc = 0;
    int bits = 0;
    const uchar* p = AData.data();
    const uchar* const pEnd = p + AData.size();
    while (out < outEnd && p < pEnd) {
        // Codes are packed from the lowest bit up. With 3-bit codes the byte 0x0C gives 4 (clear)
        // and then 1; the two bits left over wait in acc for the next byte.
        acc |= quint32(*p++) << bits;
        bits += 8;
        while (bits >= codeSize) {
            int code = int(acc & quint32(codeMask));
            acc >>= codeSize;
            bits -= codeSize;
            if (code == endCode || code > nextCode)
                break; // the rest of this byte waits for the next one
            if (code == clearCode) {
                // A clear code takes the width and the next free entry back to their starting
                // values. Old entries need not be wiped, since codes above nextCode are refused.
                codeSize = AMinCodeSize + 1;
                codeMask = (1 << codeSize) - 1;
                nextCode = clearCode + 2;
                old = kNoCode;
                continue;
            }
            // The first code after a clear has no predecessor, so it is written out directly and
            // adds no table entry.
            if (old == kNoCode) {
                first = suffix[code];
                *out++ = first;
                old = code;
                if (out >= outEnd)
                    return;
                continue;
            }
            // Kept because code is changed while the chain is followed, and old needs the code as
            // it was read.
            const int in = code;
            int sp = 0;
            // The code names the very entry that this step is about to add. Its string is the
            // previous string followed by that string's own first index, so first goes on the
            // stack before the chain of old. For example, with minimum size 2 the codes 4, 1, 6
            // write 1 and then 1, 1.
            if (code == nextCode) {
                if (nextCode >= kTableSize)
                    return;
                stack[sp++] = first;
                code = old;
            }
            // The chain runs from the last index of the string to the first, so the indexes are
            // stacked here and written in reverse below.
            while (code > clearCode) {
                if (sp >= kTableSize || code >= kTableSize)
                    return; // a chain longer than the table: damaged data
                stack[sp++] = suffix[code];
                code = prefix[code];
            }
            if (code >= clearCode)
                return;
            first = suffix[code];
            stack[sp++] = first;
            // The new entry is the previous string plus the first index of the current one. With a
            // full table nothing is added, but decoding goes on with the existing entries.
            if (nextCode < kTableSize) {
                prefix[nextCode] = quint16(old);
                suffix[nextCode] = first;
                // Once the entry with the largest number for this width is made, the next one
                // needs another bit: after entry 7 codes become 4 bits wide. The width stops at
                // 12.
                if (nextCode == codeMask && codeSize <= 11) {
                    ++codeSize;
                    codeMask = (1 << codeSize) - 1;
                }
                ++nextCode;
            }
            old = in;
            // A string may run past the last pixel of the image, so only what still fits is
            // written.
            const qint64 n = std::min<qint64>(sp, outEnd - out);
            for (qint64 k = 0; k < n; ++k)
                *out++ = stack[--sp];
            if (out >= outEnd)
                return;
        }
    }
}

// Index rows to pixels; interlaced images come in four passes of rows.
void DrawImagePixels(const uchar* AIndexes, int AWidth, int AHeight, bool AInterlaced,
                     const std::vector<TAlphaColor>& APalette, QImage& ABitmap)
{
    // Needs a 32-bit bitmap and a palette of 256 entries, as the index bytes are used unchecked.
    auto drawRow = [&](int ASrcRow, int ADstRow) {
        const uchar* src = AIndexes + qint64(ASrcRow) * AWidth;
        auto* dst = reinterpret_cast<TAlphaColor*>(ABitmap.scanLine(ADstRow));
        for (int x = 0; x < AWidth; ++x)
            dst[x] = APalette[src[x]];
    };
    if (!AInterlaced) {
        for (int y = 0; y < AHeight; ++y)
            drawRow(y, y);
        return;
    }
    // For a height of 10 the stored rows go to 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9. The
    // source row counts on through the passes while the target row jumps.
    static const int kStart[4] = {0, 4, 2, 1};
    static const int kStep[4] = {8, 8, 4, 2};
    int row = 0;
    for (int pass = 0; pass < 4; ++pass)
        for (int y = kStart[pass]; y < AHeight; y += kStep[pass])
            drawRow(row++, y);
}

// Builds every frame's picture of logical-screen size. Equivalent to drawing, for each frame,
// the frames since the last full-screen "restore to background" frame onto a canvas cleared
// to its own background colour, but done in one pass: the canvas keeps what the earlier frames
// left, and a mask tells which pixels they touched (the others show each frame's background).
std::vector<QImage> ComposeFrames(const TGifFrameList& AFrames, int AScreenWidth, int AScreenHeight, bool& AOk)
{
    AOk = true;
    std::vector<QImage> result;
    result.reserve(AFrames.size());
    const qint64 area = qint64(AScreenWidth) * AScreenHeight;
    // Both buffers hold one value per screen pixel without row padding. A mask value is either all
    // ones or 0, so it can select colours by plain bit operations.
    std::vector<TAlphaColor> canvas(size_t(area), 0);
    std::vector<TAlphaColor> mask(size_t(area), 0);

    // Draws the pixels of AImg whose alpha is not 0 at APos; AOnto gets them, AMask (if any)
    // marks them.
    auto copyOpaque = [&](const QImage& AImg, QPoint APos, TAlphaColor* AOnto, qsizetype APitch, TAlphaColor* AMask) {
        if (AImg.isNull())
            return;
        // Clips the patch to the screen, since a frame's position and size come from the file and
        // may reach beyond it.
        const int x0 = std::max(0, APos.x()), y0 = std::max(0, APos.y());
        const int x1 = std::min(AScreenWidth, APos.x() + AImg.width());
        const int y1 = std::min(AScreenHeight, APos.y() + AImg.height());
        for (int y = y0; y < y1; ++y) {
            // The pointer is shifted so that it can be indexed by screen column: for a patch at x
            // = 10, src[10] is its first pixel.
            const auto* src = reinterpret_cast<const TAlphaColor*>(AImg.constScanLine(y - APos.y())) - APos.x();
            TAlphaColor* dst = AOnto + y * APitch;
            TAlphaColor* m = AMask ? AMask + qint64(y) * AScreenWidth : nullptr;
            for (int x = x0; x < x1; ++x) {
                const TAlphaColor c = src[x];
                if (c & 0xFF000000u) {
                    dst[x] = c;
                    if (m)
                        m[x] = 0xFFFFFFFFu;
                }
            }
        }
    };

    // Index of the current start frame. Frame 0 is one from the beginning, so a partial first
    // frame with disposal 2 leaves the canvas untouched.
    int start = 0;
    for (size_t i = 0; i < AFrames.size(); ++i) {
        const TGifFrameItem& f = *AFrames[i];
        QImage target(AScreenWidth, AScreenHeight, QImage::Format_ARGB32);
        // A screen without area gives a null image too, and that is no failure; only a null image
        // with a real area means the memory was not there.
        if (area > 0 && target.isNull()) {
            AOk = false;
            return {};
        }
        // The background belongs to the frame, so the same untouched pixel can look different from
        // one frame to the next.
        const TAlphaColor back = f.fBackColor;
        for (int y = 0; y < AScreenHeight; ++y) {
            auto* dst = reinterpret_cast<TAlphaColor*>(target.scanLine(y));
            const TAlphaColor* c = canvas.data() + qint64(y) * AScreenWidth;
            const TAlphaColor* m = mask.data() + qint64(y) * AScreenWidth;
            for (int x = 0; x < AScreenWidth; ++x)
                dst[x] = (c[x] & m[x]) | (back & ~m[x]);
        }
        // The frame itself is drawn on its own picture only; what later frames get to see is
        // settled by the disposal method below. The pitch is counted in pixels, hence the division
        // of the bytes per line.
        if (area > 0)
            copyOpaque(f.FDisbitmap, f.FPos, reinterpret_cast<TAlphaColor*>(target.bits()),
                       target.bytesPerLine() / qsizetype(sizeof(TAlphaColor)), nullptr);
        result.push_back(std::move(target));

        // What this frame leaves for the frames after it.
        const bool fullScreen = f.FDisbitmap.width() == AScreenWidth && f.FDisbitmap.height() == AScreenHeight;
        if (f.FDisposalMethod == 2 && fullScreen) {
            start = int(i); // a new start frame: neither drawn nor cleared
            std::fill(canvas.begin(), canvas.end(), 0);
            std::fill(mask.begin(), mask.end(), 0);
        } else if (f.FDisposalMethod <= 1) {
            // Disposal 0 and 1 leave the frame in place, so its visible pixels join the canvas and
            // are marked as touched.
            copyOpaque(f.FDisbitmap, f.FPos, canvas.data(), AScreenWidth, mask.data());
        } else if (f.FDisposalMethod == 2 && int(i) != start) {
            const int x0 = std::max(0, f.FPos.x()), y0 = std::max(0, f.FPos.y());
            const int x1 = std::min(AScreenWidth, f.FPos.x() + f.FDisbitmap.width());
            const int y1 = std::min(AScreenHeight, f.FPos.y() + f.FDisbitmap.height());
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) {
                    // The cleared area takes this frame's background and counts as touched, so
                    // later frames see this colour here and not their own background.
                    canvas[size_t(qint64(y) * AScreenWidth + x)] = back;
                    mask[size_t(qint64(y) * AScreenWidth + x)] = 0xFFFFFFFFu;
                }
        }
        // Disposal 3 and above: the area keeps what was below.
    }
    return result;
}

} // namespace

// ---------------------------------------------------------------- TGifReader

bool TGifReader::Check(QIODevice& Stream)
{
    try {
        // Peeking leaves the read position alone. 13 bytes are the signature and version (6) plus
        // the logical screen descriptor (7).
        const QByteArray head = Stream.peek(13);
        return head.size() == 13 && IsGifHeader(head.constData());
    } catch (...) {
        return false;
    }
}

// A file that cannot be opened raises an exception, a different one for a missing file than for
// one that exists; trouble after opening just answers False.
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
        // A stream that knows its size is measured before anything is read. A sequential one
        // cannot tell, so below it is read in pieces of 64 KiB and given up as soon as the total
        // passes the limit.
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
    // Exceptions from decoding become False here, whereas the overload for streams lets them
    // through.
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
    // A numeric id is looked up under its decimal digits as the name, so 12 becomes "12".
    return ReadRes(QString::number(ResId), AFrameList);
}

// With ACompose off each frame keeps its own patch, to be placed at FPos by the caller; with it
// on, each picture has the size of the screen.
bool TGifReader::ReadData(const QByteArray& AData, TGifFrameList& AFrameList, bool ACompose)
{
    if (AData.size() < 13 || !IsGifHeader(AData.constData()))
        return false;
    return DoRead(AData, AFrameList, ACompose);
}

bool TGifReader::DoRead(const QByteArray& AData, TGifFrameList& AFrameList, bool ACompose)
{
    // Cleared first and filled only at the very end, so each early exit in between leaves an empty
    // list.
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
    // Without a global table, or with one cut short, the indexes still need colours to refer to.
    if (FPalette.empty())
        FPalette.assign(256, kPadColor);

    FScreenWidth = FHeader.ScreenWidth;
    FScreenHeight = FHeader.ScreenHeight;
    // For a packed byte of 0xF7 this gives 7 + 1 = 8, and the same for the bits per pixel below.
    FResolution = quint8(((FHeader.Packedbit >> 4) & 7) + 1);
    FBitsPerPixel = quint8((FHeader.Packedbit & 7) + 1);
    FBackgroundColorIndex = FHeader.BackgroundColor;
    FGifVer = std::memcmp(FHeader.Version, "87a", 3) == 0 ? ver87a : ver89a;

    const qint64 screenArea = qint64(FScreenWidth) * FScreenHeight;
    // The dimensions come from the file, so they are limited before any picture of that size is
    // allocated.
    if (FScreenWidth > MaxGifSide || FScreenHeight > MaxGifSide || screenArea > MaxGifScreenPixels)
        return false;

    TGifFrameList work;
    // Limits the pixels of all frames together, since many small blocks can ask for many large
    // pictures.
    qint64 budget = MaxGifTotalPixels;
    TGifGraphicsControlExtension gce;
    bool hasGce = false;
    std::vector<uchar> lzwData;
    std::vector<uchar> indexes;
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
                // Six bytes: block size, flags, delay (low byte first), transparent index,
                // terminator. They are held until the next image descriptor uses them.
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
                // Plain text, comment and application blocks are skipped unread, so a loop count
                // stored in the file has no effect on playing.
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

            std::vector<TAlphaColor> palette;
            if (desc.Packedbit & 0x80) {
                if (!ReadColorTable(c, desc.Packedbit, palette)) {
                    complete = false;
                    break;
                }
            } else {
                // A copy, because the transparent entry is changed below and the global table must
                // stay opaque for later images.
                palette = FPalette;
            }
            FInterlace = (desc.Packedbit & 0x40) != 0;
            const int w = desc.Width, h = desc.Height;
            const qint64 imageArea = qint64(w) * h;
            if (w > MaxGifSide || h > MaxGifSide || imageArea > MaxGifScreenPixels)
                return false;
            // Composing costs an extra picture of screen size per frame: a 100 x 100 patch on a
            // 200 x 200 screen takes 10000 + 40000 pixels from the budget.
            budget -= imageArea + (ACompose ? screenArea : 0);
            if (budget < 0)
                return false;

            // Transparency only where a graphic control extension says so.
            int transIndex = -1;
            if (hasGce && (gce.Packedbit & 1))
                transIndex = gce.ColorIndex;
            // Clearing the alpha makes the composing step skip these pixels. The index is a byte
            // and the palette has 256 entries, so it is in range.
            if (transIndex >= 0)
                palette[size_t(transIndex)] &= 0x00FFFFFFu;

            auto frame = std::make_unique<TGifFrameItem>();
            // GIF delays count hundredths of a second: 5 becomes 50 ms.
            frame->FTime = hasGce ? gce.DelayTime * 10 : 0;
            frame->FPos = QPoint(desc.Left, desc.Top);
            // The disposal method is in bits 2 to 4: flags of 0x09 mean method 2 with the
            // transparency bit set.
            frame->FDisposalMethod = hasGce ? (gce.Packedbit >> 2) & 7 : 0;
            frame->fBackColor = transIndex >= 0 ? palette[size_t(transIndex)] : palette[FBackgroundColorIndex];
            hasGce = false; // an extension applies to one image only

            quint8 minCodeSize;
            if (!c.Byte(minCodeSize) || !c.SubBlocks(&lzwData)) {
                complete = false; // this image's data stops half-way: drop it
                break;
            }
            // An image without area keeps a null bitmap but stays in the list, so its delay and
            // disposal still count.
            if (imageArea > 0) {
                frame->FDisbitmap = QImage(w, h, QImage::Format_ARGB32);
                if (frame->FDisbitmap.isNull())
                    return false;
                // Data that ends early leaves the remaining pixels at index 0.
                indexes.assign(size_t(imageArea), 0);
                DecodeLZW(minCodeSize, lzwData, indexes.data(), imageArea);
                DrawImagePixels(indexes.data(), w, h, FInterlace, palette, frame->FDisbitmap);
            }
            work.push_back(std::move(frame));
        }
        // Any other byte is passed over.
    }

    // Composing waits until all frames are decoded, because it needs the original patches; only
    // then are they replaced, one picture for each frame.
    if (ACompose) {
        bool ok = true;
        std::vector<QImage> composed = ComposeFrames(work, FScreenWidth, FScreenHeight, ok);
        if (!ok)
            return false;
        for (size_t i = 0; i < work.size(); ++i)
            work[i]->FDisbitmap = std::move(composed[i]);
    }
    AFrameList = std::move(work);
    // True only if the trailer was reached. For data cut short the list still holds the complete
    // frames, so False does not mean that it is empty.
    return trailer;
}

// ---------------------------------------------------------------- TGifPlayer

TGifPlayer::TGifPlayer(QObject* AOwner) : QObject(AOwner), FTimer(new QTimer(this))
{
    // Single shot, because each frame has a display time of its own and SetActiveFrameIndex starts
    // the timer again.
    FTimer->setSingleShot(true);
    connect(FTimer, &QTimer::timeout, this, [this] { DoNextFrame(); });
}

TGifPlayer::~TGifPlayer()
{
    FTimer->stop();
}

// ARead fills the player's own list; the reader lives only for this call. Its answer is not looked
// at, so frames from a truncated file are shown as well. Going to frame 0 turns into -1 when the
// list is empty, and restarts the timer when the player is playing.
template <class F>
void TGifPlayer::Load(F&& ARead)
{
    TGifReader reader;
    ARead(reader);
    FScreenWidth = reader.ScreenWidth();
    FScreenHeight = reader.ScreenHeight();
    SetActiveFrameIndex(0);
}

void TGifPlayer::LoadFromFile(const QString& AFileName)
{
    Load([&](TGifReader& R) { R.Read(AFileName, FGifFrameList); });
}

void TGifPlayer::LoadFromStream(QIODevice& AStream)
{
    Load([&](TGifReader& R) { R.Read(AStream, FGifFrameList); });
}

void TGifPlayer::LoadFromResById(int AResId)
{
    Load([&](TGifReader& R) { R.ReadRes(AResId, FGifFrameList); });
}

void TGifPlayer::LoadFromResByName(const QString& AResName)
{
    Load([&](TGifReader& R) { R.ReadRes(AResName, FGifFrameList); });
}

void TGifPlayer::SetImage(QLabel* AValue)
{
    // The label gets its picture with the next change of frame, not here.
    FImage = AValue;
}

void TGifPlayer::SetSpeedup(float AValue)
{
    if (AValue == FSpeedup)
        return;
    // The lower bound keeps the division by the speed in SetActiveFrameIndex away from zero and
    // from negative intervals. A running interval is not changed; the new speed counts from the
    // next frame on.
    FSpeedup = AValue <= 0.001f ? 0.001f : AValue;
}

void TGifPlayer::SetActiveFrameIndex(int AValue)
{
    FActiveFrameIndex = AValue;
    // An index outside the list becomes -1, which stands for no frame.
    if (FActiveFrameIndex < 0 || FActiveFrameIndex >= int(FGifFrameList.size()))
        FActiveFrameIndex = -1;
    if (FActiveFrameIndex >= 0) {
        const TGifFrameItem& frame = *FGifFrameList[size_t(FActiveFrameIndex)];
        if (FImage)
            FImage->setPixmap(QPixmap::fromImage(frame.FDisbitmap));
        // A frame without a delay is shown for 100 ms. At a speed of 2 that gives an interval of
        // 50 ms.
        const int t = frame.FTime == 0 ? 100 : frame.FTime;
        const float interval = float(t) / FSpeedup;
        // The limit is checked as a float first, because converting a value beyond the int range
        // is undefined. The minimum of 3 ms keeps very short delays from flooding the event loop.
        FInterval = interval >= float(INT_MAX) ? INT_MAX : std::max(3, int(interval));
        if (FPlaying)
            FTimer->start(FInterval);
    } else {
        if (FImage)
            FImage->setPixmap(QPixmap());
        // Nothing to show: no timer runs (a zero interval would spin), but the player stays
        // in its playing state and starts again when frames come.
        FInterval = 0;
        FTimer->stop();
    }
}

void TGifPlayer::Play()
{
    if (FPlaying)
        return;
    FPlaying = true;
    // Setting the current frame again shows it and starts the timer with its full display time,
    // also after a pause in the middle of it.
    SetActiveFrameIndex(FActiveFrameIndex);
}

void TGifPlayer::Pause()
{
    FPlaying = false;
    FTimer->stop();
}

void TGifPlayer::stop()
{
    Pause();
    // Only the index goes back; the label keeps its last picture until a frame is set again.
    FActiveFrameIndex = 0;
}

void TGifPlayer::DoNextFrame()
{
    if (!FPlaying)
        return;
    FTimer->stop();
    const int count = int(FGifFrameList.size());
    // Goes round at the end: with 3 frames 0, 1, 2, 0. From -1 it also leads to 0, which
    // SetActiveFrameIndex turns back into -1 while the list is empty.
    const int next = FActiveFrameIndex < count - 1 ? FActiveFrameIndex + 1 : 0;
    SetActiveFrameIndex(next); // starts the timer for this frame's own display time
}
