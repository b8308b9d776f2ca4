/*
 * Shapes a text once and answers from the result where lines lie, which rectangles a range covers,
 * which position a point hits, and how the text is painted. Setters drop the held result only when
 * an input of the shaping changes; the next query asks for it again through a per-thread cache.
 * Lines are stored relative to the top of the block, while alignment and padding are added at
 * query time, so moving or realigning a text needs no new shaping. Positions are indices into the
 * caller's string throughout.
 */
#include "Pixaroon.Editors.TextLayout.h"

#include <QColor>
#include <QCoreApplication>
#include <QThread>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

constexpr QChar ZeroWidth(0x200B);
// Lines that do not wrap are laid out this wide; QTextLayout's fixed-point widths end near 2^25.
constexpr qreal NoWrapWidth = 1.0e7;
// Shaping results kept per thread: a layout remade for the same text and font (fitting, painting
// and hit testing of one object all ask, and every text of a picture on each repaint) reuses them.
constexpr size_t ShapedCacheSize = 32;

// A paint device of 96 dpi, so fractional pixel sizes resolve the same on every display.
const QImage& MeasureDevice()
{
    static const QImage Device = [] {
        QImage I(1, 1, QImage::Format_ARGB32_Premultiplied);
        // 3780 dots per metre is 96.012 dpi, which Qt rounds to 96.
        I.setDotsPerMeterX(3780);
        I.setDotsPerMeterY(3780);
        return I;
    }();
    return Device;
}

// Replaces each character by exactly one other, so an index into the mapped text is also an index
// into the original. In a CR LF pair only the LF breaks the line; the CR stays as a character
// without width. Dropping it instead would shift every later position.
QString LayoutText(const QString& AText)
{
    QString S = AText;
    QChar* P = S.data();
    for (qsizetype i = 0, n = S.size(); i < n; ++i) {
        if (P[i] == u'\r')
            P[i] = ZeroWidth;
        else if (P[i] == u'\n')
            P[i] = QChar::LineSeparator;
    }
    return S;
}

} // namespace

// One shaping result with the inputs it was made from. It is shared as const between the cache and
// the layouts, so a layout's result stays valid after the cache has pushed it out.
struct TTextLayout::TShaped {
    struct TLine {
        int Start = 0;        // first character
        int End = 0;          // behind the last character, a closing line break excluded
        bool AfterBreak = false; // the previous line ended with a line break
        qreal Y = 0;
        qreal Width = 0;
        qreal Height = 0;
    };
    // Key.
    QString Text;
    QString Family;
    qreal Size = 0;
    bool Wrap = false;
    qreal WrapWidth = 0;
    qreal Overflow = 0;

    QTextLayout Layout;
    std::vector<TLine> Lines;
    qreal Height = 0;

    int LineOf(int APos) const
    {
        // The last line whose start is at or before APos.
        auto It = std::upper_bound(Lines.begin(), Lines.end(), APos,
                                   [](int P, const TLine& L) { return P < L.Start; });
        return It == Lines.begin() ? 0 : int(It - Lines.begin()) - 1;
    }
};

namespace {

using TShapedCache = std::vector<std::shared_ptr<const TTextLayout::TShaped>>;

TShapedCache& ShapedCache()
{
    thread_local TShapedCache Cache;
    thread_local bool Registered = false;
    if (!Registered) {
        Registered = true;
        // Fonts must not outlive the application: the main thread's cache goes with it.
        if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread())
            qAddPostRoutine([] { ShapedCache().clear(); });
    }
    return Cache;
}

// Whether a line of Mapped from AStart, AEnd characters long, ends inside a word.
bool EndsInsideWord(const QString& AMapped, int AStart, int AEnd)
{
    if (AEnd <= AStart || AEnd >= AMapped.size())
        return false;
    const QChar Before = AMapped.at(AEnd - 1), After = AMapped.at(AEnd);
    return !Before.isSpace() && !After.isSpace() && Before != ZeroWidth && After != ZeroWidth;
}

// The cache is ordered by last use: a hit moves to the front and the entry at the back is dropped
// when the limit is passed. Wrap width and overflow are compared only for wrapped text, since
// unwrapped lines do not depend on them.
std::shared_ptr<const TTextLayout::TShaped> Shape(const QString& AText, const QString& AFamily, qreal ASize,
                                                  bool AWrap, qreal AWrapWidth, qreal AOverflow)
{
    TShapedCache& Cache = ShapedCache();
    for (size_t i = 0; i < Cache.size(); ++i) {
        const auto& C = *Cache[i];
        if (C.Size == ASize && C.Wrap == AWrap && (!AWrap || (C.WrapWidth == AWrapWidth && C.Overflow == AOverflow)) &&
            C.Family == AFamily && C.Text == AText) {
            auto Hit = Cache[i];
            Cache.erase(Cache.begin() + qsizetype(i));
            Cache.insert(Cache.begin(), Hit);
            return Hit;
        }
    }

    auto S = std::make_shared<TTextLayout::TShaped>();
    S->Text = AText;
    S->Family = AFamily;
    S->Size = ASize;
    S->Wrap = AWrap;
    S->WrapWidth = AWrapWidth;
    S->Overflow = AOverflow;

    const QString Mapped = LayoutText(AText);
    S->Layout.setText(Mapped);
    S->Layout.setFont(QFont(EditorFont(AFamily, ASize), &MeasureDevice()));
    QTextOption Opt;
    Opt.setWrapMode(AWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    Opt.setTextDirection(Qt::LeftToRight);
    Opt.setAlignment(Qt::AlignLeft);
    S->Layout.setTextOption(Opt);
    // Keeps the shaped glyphs after endLayout; otherwise Qt frees them and shapes again for later
    // drawing and cursor queries.
    S->Layout.setCacheEnabled(true);

    // Padding wider than the box makes the content width negative, hence the lower bound of 0.
    const qreal LineWidth = AWrap ? std::clamp(AWrapWidth, 0.0, NoWrapWidth) : NoWrapWidth;
    qreal Y = 0;
    bool AfterBreak = false;
    S->Layout.beginLayout();
    for (;;) {
        QTextLine Line = S->Layout.createLine();
        if (!Line.isValid())
            break;
        Line.setLineWidth(LineWidth);
        // With a width of 100 and an overflow of 20, a word 115 wide is laid out again at 120 and
        // stays whole. A word 130 wide still ends inside itself at 120, so the line goes back to
        // 100 and the word is broken.
        if (AWrap && AOverflow > 0 && EndsInsideWord(Mapped, Line.textStart(), Line.textStart() + Line.textLength())) {
            // A word wider than the line: kept whole when it fits the overflow, else broken.
            Line.setLineWidth(std::min(LineWidth + AOverflow, NoWrapWidth));
            if (EndsInsideWord(Mapped, Line.textStart(), Line.textStart() + Line.textLength()))
                Line.setLineWidth(LineWidth);
        }
        Line.setPosition(QPointF(0, Y));
        TTextLayout::TShaped::TLine L;
        L.Start = Line.textStart();
        L.End = L.Start + Line.textLength();
        // Qt counts the separator in the line's length. For "ab\ncd" the first line has length 3,
        // so End becomes 2, and the second line starts at 3 with AfterBreak set.
        const bool EndsWithBreak = L.End > L.Start && Mapped.at(L.End - 1) == QChar::LineSeparator;
        if (EndsWithBreak)
            --L.End;
        L.AfterBreak = AfterBreak;
        L.Y = Y;
        L.Width = Line.naturalTextWidth();
        // The limit is the width the line finally got, so a word kept whole by the overflow keeps
        // its full width.
        if (AWrap)
            L.Width = std::min(L.Width, Line.width());
        L.Height = Line.height();
        S->Lines.push_back(L);
        Y += Line.height();
        AfterBreak = EndsWithBreak;
    }
    S->Layout.endLayout();
    S->Height = Y;

    Cache.insert(Cache.begin(), S);
    if (Cache.size() > ShapedCacheSize)
        Cache.pop_back();
    return S;
}

} // namespace

void RegisterEditorFonts()
{
    static std::once_flag Once;
    std::call_once(Once, [] {
        // A substitute is used only where the named family is not installed.
        QFont::insertSubstitution(QStringLiteral("Calibri"), QStringLiteral("Carlito"));
        QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
    });
}

// setPixelSize takes whole numbers only, so a fractional size goes through points: 12.5 pixels
// become 9.375 points, which a 96 dpi device turns back into 12.5. Such a font must therefore be
// bound to MeasureDevice, as Shape does, or its size follows the display.
QFont EditorFont(const QString& AFamily, qreal APixelSize)
{
    RegisterEditorFonts();
    const qreal Size = std::clamp(APixelSize, 1.0, TTextLayout::MaxFontSize);
    QFont F(AFamily);
    if (Size == std::floor(Size))
        F.setPixelSize(int(Size));
    else
        F.setPointSizeF(Size * 72.0 / 96.0); // resolved against a 96-dpi device
    F.setHintingPreference(QFont::PreferNoHinting);
    F.setKerning(true);
    return F;
}

TTextLayout::TTextLayout() { RegisterEditorFonts(); }

TTextLayout::~TTextLayout() = default;

// Only the width of wrapped text affects the shaping. Height, and the width of unwrapped text,
// matter just for alignment, which LineOffset works out anew at each call.
void TTextLayout::SetMaxSize(const QSizeF& AValue)
{
    if (FWordWrap && AValue.width() != FMaxSize.width())
        FShaped.reset();
    FMaxSize = AValue;
}

void TTextLayout::SetText(const QString& AValue)
{
    if (AValue != FText) {
        FText = AValue;
        FShaped.reset();
    }
}

void TTextLayout::SetWordWrap(bool AValue)
{
    if (AValue != FWordWrap) {
        FWordWrap = AValue;
        FShaped.reset();
    }
}

void TTextLayout::SetWordOverflow(qreal AValue)
{
    const qreal V = std::isfinite(AValue) ? std::max(AValue, 0.0) : 0.0;
    if (V != FWordOverflow) {
        FWordOverflow = V;
        FShaped.reset();
    }
}

void TTextLayout::SetPadding(const QMarginsF& AValue)
{
    if (FWordWrap && (AValue.left() != FPadding.left() || AValue.right() != FPadding.right()))
        FShaped.reset();
    FPadding = AValue;
}

void TTextLayout::SetFontFamily(const QString& AValue)
{
    if (AValue != FFontFamily) {
        FFontFamily = AValue;
        FShaped.reset();
    }
}

void TTextLayout::SetFontSize(qreal AValue)
{
    // A NaN must not get through: it never equals itself, so no cache entry would ever match it.
    const qreal V = std::isfinite(AValue) ? std::clamp(AValue, 1.0, MaxFontSize) : 12.0;
    if (V != FFontSize) {
        FFontSize = V;
        FShaped.reset();
    }
}

QRectF TTextLayout::ContentRect() const
{
    return QRectF(FTopLeft.x() + FPadding.left(), FTopLeft.y() + FPadding.top(),
                  FMaxSize.width() - FPadding.left() - FPadding.right(),
                  FMaxSize.height() - FPadding.top() - FPadding.bottom());
}

// The reference holds until a setter drops the result, so it must not be kept across setter calls.
const TTextLayout::TShaped& TTextLayout::Shaped() const
{
    if (!FShaped)
        FShaped = Shape(FText, FFontFamily, FFontSize, FWordWrap, ContentRect().width(), FWordOverflow);
    return *FShaped;
}

// X belongs to the line, Y to the whole block; the line's own Y is not included, and callers add
// it. A line wider than the content gets a negative shift when centred: 116 in 100 starts 8 to the
// left and overhangs 8 on the right.
QPointF TTextLayout::LineOffset(int ALine) const
{
    const TShaped& S = Shaped();
    const QRectF C = ContentRect();
    const qreal W = S.Lines[size_t(ALine)].Width;
    qreal X = C.left();
    if (FHorzAlign == TTextAlign::Center)
        X += (C.width() - W) / 2;
    else if (FHorzAlign == TTextAlign::Trailing)
        X += C.width() - W;
    qreal Y = C.top();
    if (FVertAlign == TTextAlign::Center)
        Y += (C.height() - S.Height) / 2;
    else if (FVertAlign == TTextAlign::Trailing)
        Y += C.height() - S.Height;
    return QPointF(X, Y);
}

QRectF TTextLayout::TextRect() const
{
    const TShaped& S = Shaped();
    QRectF R;
    for (int i = 0, n = int(S.Lines.size()); i < n; ++i) {
        const QPointF O = LineOffset(i);
        const QRectF L(O.x(), O.y() + S.Lines[size_t(i)].Y, S.Lines[size_t(i)].Width, S.Lines[size_t(i)].Height);
        // The first line replaces the default rectangle instead of being joined to it, which would
        // pull the point (0, 0) into the result.
        R = i == 0 ? L : QRectF(QPointF(std::min(R.left(), L.left()), std::min(R.top(), L.top())),
                                QPointF(std::max(R.right(), L.right()), std::max(R.bottom(), L.bottom())));
    }
    return R;
}

// Gives one rectangle per touched line. A position at the end of the text gives a caret of zero
// width whatever the length, and one beyond the end gives nothing.
std::vector<QRectF> TTextLayout::RegionForRange(int APos, int ALength) const
{
    std::vector<QRectF> Result;
    const TShaped& S = Shaped();
    const int N = int(FText.size());
    if (S.Lines.empty() || APos > N)
        return Result;
    auto LineRect = [&](int i, qreal X1, qreal X2) {
        const QPointF O = LineOffset(i);
        const auto& L = S.Lines[size_t(i)];
        return QRectF(O.x() + std::min(X1, X2), O.y() + L.Y, std::abs(X2 - X1), L.Height);
    };
    if (APos == N) {
        const int i = S.LineOf(N);
        const qreal X = S.Layout.lineAt(i).cursorToX(N);
        Result.push_back(LineRect(i, X, X));
        return Result;
    }
    const int A = std::max(APos, 0);
    // The sum is 64-bit so that a huge length cannot overflow. A negative start uses up part of
    // the length: -2 with length 5 covers 0 to 3.
    const int B = int(std::min<qint64>(qint64(APos) + std::max(ALength, 0), N));
    if (A >= B)
        return Result;
    for (int i = S.LineOf(A), n = int(S.Lines.size()); i < n; ++i) {
        const auto& L = S.Lines[size_t(i)];
        // A line break is shown at the start of the line it opens.
        const int Lead = L.AfterBreak ? L.Start - 1 : L.Start;
        if (Lead >= B)
            break;
        const QTextLine Line = S.Layout.lineAt(i);
        const int C1 = std::max(A, L.Start);
        const int C2 = std::min(B, L.End);
        // For "ab\ncd" the range of just the break, position 2 with length 1, gives nothing on the
        // first line and a rectangle of zero width at the start of the second.
        const bool HasLead = L.AfterBreak && Lead >= A;
        if (C1 < C2) {
            const qreal X1 = HasLead ? Line.cursorToX(L.Start) : Line.cursorToX(C1);
            Result.push_back(LineRect(i, X1, Line.cursorToX(C2)));
        } else if (HasLead) {
            const qreal X = Line.cursorToX(L.Start);
            Result.push_back(LineRect(i, X, X));
        }
    }
    return Result;
}

// Returns -1 above or below the lines. Beside a line, the nearest position in it is taken, and the
// limit at End keeps a point right of the text in front of the line break.
int TTextLayout::PositionAtPoint(const QPointF& APoint) const
{
    const TShaped& S = Shaped();
    for (int i = 0, n = int(S.Lines.size()); i < n; ++i) {
        const auto& L = S.Lines[size_t(i)];
        const QPointF O = LineOffset(i);
        const qreal Top = O.y() + L.Y;
        if (APoint.y() < Top)
            return -1;
        if (APoint.y() >= Top + L.Height)
            continue;
        int P = S.Layout.lineAt(i).xToCursor(APoint.x() - O.x());
        P = std::clamp(P, L.Start, L.End);
        // Never lands between CR and LF: in "a\r\nb" a point right of the first line gives 2,
        // which becomes 1.
        if (P > 0 && P < FText.size() && FText.at(P - 1) == u'\r' && FText.at(P) == u'\n')
            --P;
        return P;
    }
    return -1;
}

void TTextLayout::RenderLayout(QPainter& APainter) const
{
    const TShaped& S = Shaped();
    APainter.save();
    APainter.setPen(QColor::fromRgba(FColor));
    for (int i = 0, n = int(S.Lines.size()); i < n; ++i)
        S.Layout.lineAt(i).draw(&APainter, LineOffset(i));
    APainter.restore();
}
