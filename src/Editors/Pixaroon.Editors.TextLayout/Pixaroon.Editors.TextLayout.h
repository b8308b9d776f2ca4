#pragma once
// The text layout the annotation objects measure and draw with: a thin adapter over QTextLayout
// that answers in the terms the objects use (text rectangle, rectangles of a character range,
// the character at a point) and keeps character indexes one to one with the text, line breaks
// included: a CR is laid out as a zero-width character, an LF (or a lone CR LF's LF) as a line
// separator. The rectangle of an LF is reported at the start of the line it begins, so a caret
// standing after a line break shows on the new line, and a final line break has an empty line
// after it.

#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QtGlobal>
#include <memory>
#include <vector>

class QFont;
class QPainter;

enum class TTextAlign { Leading, Center, Trailing };

// "Calibri" and "Arial" resolve to their metric twins Carlito and Liberation Sans, so text
// measures the same on every machine. Safe to call more than once.
void RegisterEditorFonts();
// A font of the given family and size in pixels (not rounded), unhinted so that advances do
// not depend on the machine's font settings.
QFont EditorFont(const QString& AFamily, qreal APixelSize);

class TTextLayout {
public:
    // Font sizes beyond this are clamped: the glyph cache grows with the size.
    static constexpr qreal MaxFontSize = 2048;

    TTextLayout();
    ~TTextLayout();
    TTextLayout(const TTextLayout&) = delete;
    TTextLayout& operator=(const TTextLayout&) = delete;

    QPointF TopLeft() const { return FTopLeft; }
    void SetTopLeft(const QPointF& AValue) { FTopLeft = AValue; }
    QSizeF MaxSize() const { return FMaxSize; }
    void SetMaxSize(const QSizeF& AValue);
    QString Text() const { return FText; }
    void SetText(const QString& AValue);
    bool WordWrap() const { return FWordWrap; }
    void SetWordWrap(bool AValue);
    // With word wrap: how far a word that alone is wider than the line may reach past it (into
    // the box's padding) before it is broken inside; lines still wrap between words at the
    // line's width.
    qreal WordOverflow() const { return FWordOverflow; }
    void SetWordOverflow(qreal AValue);
    TTextAlign HorizontalAlign() const { return FHorzAlign; }
    void SetHorizontalAlign(TTextAlign AValue) { FHorzAlign = AValue; }
    TTextAlign VerticalAlign() const { return FVertAlign; }
    void SetVerticalAlign(TTextAlign AValue) { FVertAlign = AValue; }
    QMarginsF Padding() const { return FPadding; }
    void SetPadding(const QMarginsF& AValue);
    QString FontFamily() const { return FFontFamily; }
    void SetFontFamily(const QString& AValue);
    qreal FontSize() const { return FFontSize; }
    void SetFontSize(qreal AValue);
    quint32 Color() const { return FColor; }
    void SetColor(quint32 AValue) { FColor = AValue; }

    // The rectangle the laid-out text covers (one line high for an empty text).
    QRectF TextRect() const;
    // Rectangles covering the characters APos .. APos + ALength - 1, one per line. A range that
    // starts at the end of the text gives a zero-width rectangle there; beyond it, none.
    std::vector<QRectF> RegionForRange(int APos, int ALength) const;
    // The character index nearest to APoint on the line under it; -1 above or below the text.
    // Never an index between a CR and its LF.
    int PositionAtPoint(const QPointF& APoint) const;
    // Draws the text in Color with the painter's current opacity.
    void RenderLayout(QPainter& APainter) const;

    struct TShaped;

private:
    const TShaped& Shaped() const;
    QRectF ContentRect() const;
    // Offset of line i from the shaped (0, 0) origin.
    QPointF LineOffset(int ALine) const;

    QPointF FTopLeft;
    QSizeF FMaxSize{9999, 9999};
    QString FText;
    bool FWordWrap = false;
    qreal FWordOverflow = 0;
    TTextAlign FHorzAlign = TTextAlign::Leading;
    TTextAlign FVertAlign = TTextAlign::Leading;
    QMarginsF FPadding;
    QString FFontFamily = QStringLiteral("Calibri");
    qreal FFontSize = 12;
    quint32 FColor = 0xFF000000u;
    mutable std::shared_ptr<const TShaped> FShaped;
};
