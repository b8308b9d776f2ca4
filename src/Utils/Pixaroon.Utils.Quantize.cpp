/*
 * Turns a picture into a palette and one index per pixel in up to two passes. The first collects
 * distinct colours and is the whole job when they fit the limit. Otherwise pixels are counted into
 * a coarse colour grid, the occupied cells are split into boxes until the palette is full, each
 * box gives its mean colour, and each cell is mapped to an entry. Pixels then find their index
 * through their cell. The functions share no mutable state.
 */
#include "Pixaroon.Utils.Quantize.h"

#include <QHash>
#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>

namespace {

constexpr int Bits = 6;
// 6 bits give 64 steps per channel and 64 * 64 * 64 = 262144 cells, the length of the tables that
// are indexed by cell.
constexpr int Side = 1 << Bits;
constexpr int Cells = Side * Side * Side;

// Keeps the top 6 bits of each channel and packs them as r, g, b: white is 63 in each, which makes
// cell 262143, the last one. Alpha plays no part.
inline int CellOf(QRgb C)
{
    return ((qRed(C) >> (8 - Bits)) << (2 * Bits)) | ((qGreen(C) >> (8 - Bits)) << Bits) | (qBlue(C) >> (8 - Bits));
}

struct TCell {
    int Index;
    std::array<int, 3> Key; // cell coordinates r, g, b
};

struct TBox {
    // End is one past the last cell. The boxes always cover the cell list without gaps or overlap.
    int Begin, End; // range in the cell list
};

} // namespace

TQuantized QuantizeImage(const QImage& AImage, int AMaxColors)
{
    const QImage img = AImage.convertToFormat(QImage::Format_ARGB32);
    const int w = img.width(), h = img.height();
    TQuantized r;
    r.Indices.resize(size_t(w) * size_t(h));
    // Indices are bytes, so more than 256 entries could not be addressed; at least one is needed
    // for the pixels to point at.
    AMaxColors = std::clamp(AMaxColors, 1, 256);

    // Few colours: exact.
    QHash<QRgb, int> exact;
    bool few = true;
    for (int y = 0; y < h && few; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            // Alpha is forced to opaque so that one colour with different alpha values takes a
            // single entry.
            const QRgb c = line[x] | 0xFF000000u;
            auto it = exact.constFind(c);
            if (it == exact.constEnd()) {
                if (exact.size() >= AMaxColors) {
                    few = false;
                    break;
                }
                // The map's size before the insertion is the position the colour gets in the
                // palette on the next line, so both must grow together.
                it = exact.insert(c, int(exact.size()));
                r.Palette.push_back(c);
            }
            r.Indices[size_t(y) * size_t(w) + size_t(x)] = static_cast<unsigned char>(it.value());
        }
    }
    // An empty picture also leaves here, with an empty palette and no indices.
    if (few)
        return r;

    // Median cut over the cells that occur, weighted by their pixel counts.
    std::vector<std::uint32_t> count(Cells, 0);
    // The sums keep the full 8-bit values, so means are exact to the integer division and not
    // bound to the cell grid. They are 64-bit so that large pictures do not overflow them.
    std::vector<std::array<std::uint64_t, 3>> sum(Cells, {0, 0, 0});
    for (int y = 0; y < h; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const int c = CellOf(line[x]);
            ++count[size_t(c)];
            sum[size_t(c)][0] += qRed(line[x]);
            sum[size_t(c)][1] += qGreen(line[x]);
            sum[size_t(c)][2] += qBlue(line[x]);
        }
    }
    std::vector<TCell> cells;
    for (int c = 0; c < Cells; ++c)
        if (count[size_t(c)])
            cells.push_back({c, {c >> (2 * Bits), (c >> Bits) & (Side - 1), c & (Side - 1)}});
    std::vector<TBox> boxes{{0, int(cells.size())}};
    // Returns the widest extent among the three channels and puts that channel into AChannel; on a
    // tie the earlier channel stays.
    auto range = [&](const TBox& B, int& AChannel) {
        int best = -1;
        for (int ch = 0; ch < 3; ++ch) {
            int lo = Side, hi = -1;
            for (int i = B.Begin; i < B.End; ++i) {
                lo = std::min(lo, cells[size_t(i)].Key[size_t(ch)]);
                hi = std::max(hi, cells[size_t(i)].Key[size_t(ch)]);
            }
            if (hi - lo > best) {
                best = hi - lo;
                AChannel = ch;
            }
        }
        return best;
    };
    while (int(boxes.size()) < AMaxColors) {
        // Split the box whose pixels spread the most (pixel count times its widest range).
        int pick = -1;
        std::uint64_t pickCount = 0, pickScore = 0;
        for (int b = 0; b < int(boxes.size()); ++b) {
            // A single cell cannot be split further. When only such boxes remain, pick stays -1
            // and the palette ends up shorter than AMaxColors.
            if (boxes[size_t(b)].End - boxes[size_t(b)].Begin < 2)
                continue;
            std::uint64_t n = 0;
            for (int i = boxes[size_t(b)].Begin; i < boxes[size_t(b)].End; ++i)
                n += count[size_t(cells[size_t(i)].Index)];
            int ch = 0;
            const std::uint64_t score = n * std::uint64_t(std::max(range(boxes[size_t(b)], ch), 1));
            if (score > pickScore) {
                pickScore = score;
                pickCount = n;
                pick = b;
            }
        }
        if (pick < 0)
            break;
        TBox box = boxes[size_t(pick)];
        int ch = 0;
        range(box, ch);
        // Only the box's own part of the list is reordered, so the ranges of the other boxes stay
        // valid.
        std::sort(cells.begin() + box.Begin, cells.begin() + box.End,
                  [ch](const TCell& A, const TCell& B) { return A.Key[size_t(ch)] < B.Key[size_t(ch)]; });
        std::uint64_t half = pickCount / 2, acc = 0;
        int cut = box.Begin + 1;
        // Stops one short of the end so that both halves keep at least one cell. Counts 5, 1, 1, 1
        // have half = 4 and are cut after the first; 1, 1, 1, 5 only reach 3 and are cut before
        // the last.
        for (int i = box.Begin; i < box.End - 1; ++i) {
            acc += count[size_t(cells[size_t(i)].Index)];
            cut = i + 1;
            if (acc >= half)
                break;
        }
        boxes[size_t(pick)] = {box.Begin, cut};
        boxes.push_back({cut, box.End});
    }
    std::vector<int> cellToEntry(Cells, -1);
    // Drops the colours gathered by the exact pass before it gave up; the indices it wrote are all
    // overwritten at the end.
    r.Palette.clear();
    for (const TBox& b : boxes) {
        std::array<std::uint64_t, 3> s{0, 0, 0};
        std::uint64_t n = 0;
        for (int i = b.Begin; i < b.End; ++i) {
            const int c = cells[size_t(i)].Index;
            for (int ch = 0; ch < 3; ++ch)
                s[size_t(ch)] += sum[size_t(c)][size_t(ch)];
            n += count[size_t(c)];
        }
        // n is never 0: each box holds at least one cell, and only cells with pixels are in the
        // list.
        r.Palette.push_back(qRgb(int(s[0] / n), int(s[1] / n), int(s[2] / n)));
    }
    // Each cell takes the palette entry nearest to its own mean colour.
    for (const TCell& cell : cells) {
        const int c = cell.Index;
        const std::uint64_t n = count[size_t(c)];
        const int cr = int(sum[size_t(c)][0] / n), cg = int(sum[size_t(c)][1] / n), cb = int(sum[size_t(c)][2] / n);
        int best = 0, bestD = INT32_MAX;
        for (int k = 0; k < int(r.Palette.size()); ++k) {
            const QRgb p = r.Palette[size_t(k)];
            const int dr = qRed(p) - cr, dg = qGreen(p) - cg, db = qBlue(p) - cb;
            const int d = dr * dr + dg * dg + db * db;
            // On equal distance the earlier entry stays. The largest possible distance is 3 * 255
            // * 255 = 195075, well within an int.
            if (d < bestD) {
                bestD = d;
                best = k;
            }
        }
        cellToEntry[size_t(c)] = best;
    }
    for (int y = 0; y < h; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < w; ++x)
            r.Indices[size_t(y) * size_t(w) + size_t(x)] = static_cast<unsigned char>(cellToEntry[size_t(CellOf(line[x]))]);
    }
    return r;
}
