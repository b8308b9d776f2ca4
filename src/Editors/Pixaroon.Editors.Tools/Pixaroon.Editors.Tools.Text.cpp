/*
 * Keeps, measures, paints and resizes a text box whose corners lie in FPointList, clockwise from
 * the top left. StoreText limits the text and pulls caret and selection into range;
 * UpdateTextBounds then measures a layout and refits the corners. FAutoWidth chooses the mode:
 * after a click the text does not wrap and the box follows it, while after a drag or a resize the
 * text wraps at the box width and refitting can only add height. Measuring and painting both go
 * through CreateTextLayout, so they share font, scale and wrapping.
 */
#include "Pixaroon.Editors.Tools.Text.h"

#include "Utils.Logger.h"

#include <cmath>

namespace {

// Trunc(v ± Trunc(v) mod 2): the caret's ends land on even pixels (mod keeps the sign of v).
double SnapEven(double AValue, bool AUp)
{
    if (!std::isfinite(AValue))
        return 0;
    // The clamp comes first because converting a double beyond the integer range is undefined.
    // Upwards 7 becomes 8 and -7 becomes -8; downwards 7 becomes 6.
    const qint64 t = qint64(std::trunc(std::clamp(AValue, -1e15, 1e15)));
    return std::trunc(AUp ? AValue + double(t % 2) : AValue - double(t % 2));
}

} // namespace

void TTextSelectionRange::SetSelPos(int APos)
{
    // FSetStart tells which end is moving; the other is the anchor. If 3..6 was extended at its
    // end and the caret jumps to 1, the anchor 3 becomes SelEnd and the range is 1..3. A position
    // inside the range moves just the active end.
    if (APos < SelStart) {
        if (!IsEmpty() && !FSetStart)
            SelEnd = SelStart;
        SelStart = APos;
        FSetStart = true;
    } else if (APos > SelEnd) {
        if (!IsEmpty() && FSetStart)
            SelStart = SelEnd;
        SelEnd = APos;
        FSetStart = false;
    } else if (FSetStart) {
        SelStart = APos;
    } else {
        SelEnd = APos;
    }
}

TGOText::TGOText(IEditorContext* AParent) : TGraphicObj(AParent)
{
    RegisterEditorFonts();
    FSelection.Clear(0);
}

void TGOText::SetSelected(bool AValue)
{
    TGraphicObj::SetSelected(AValue);
    if (!AValue && !FSelection.IsEmpty())
        FSelection.Clear(FCaretPos);
}

void TGOText::SetSize(int AValue)
{
    TGraphicObj::SetSize(AValue);
    UpdateTextBounds();
}

void TGOText::StoreText(const QString& AValue)
{
    QString S = AValue;
    if (S.size() > MaxTextLength) {
        S.truncate(MaxTextLength);
        // Never keep half a line break or half a surrogate pair.
        if (S.endsWith(QChar(u'\r')) || S.back().isHighSurrogate())
            S.chop(1);
    }
    FText = S;
    const int n = int(FText.size());
    FCaretPos = std::clamp(FCaretPos, 0, n);
    FSelection.SelStart = std::clamp(FSelection.SelStart, 0, n);
    // SelStart is clamped first and serves as the lower limit here, so the range cannot invert:
    // with four characters left, 6..9 becomes 4..4.
    FSelection.SelEnd = std::clamp(FSelection.SelEnd, FSelection.SelStart, n);
}

void TGOText::SetText(const QString& AValue)
{
    StoreText(AValue);
    UpdateTextBounds();
}

void TGOText::SetCaretPos(int APos)
{
    // A position out of range is ignored, not clamped; the one after the last character is valid.
    if (APos < 0 || APos > FText.size())
        return;
    FCaretPos = APos;
}

void TGOText::Assign(const TGraphicObj& ASource)
{
    TGraphicObj::Assign(ASource);
    if (const auto* T = dynamic_cast<const TGOText*>(&ASource))
        FAutoWidth = T->FAutoWidth;
    // Passing the held text through again fits the length, caret and selection to the state after
    // the copy.
    StoreText(FText);
}

QRectF TGOText::Box() const
{
    if (FPointList.Count() < 4)
        return QRectF();
    return NormRect(FPointList[0], FPointList[2]);
}

void TGOText::SetBox(const QRectF& ARect)
{
    // The list is empty for a moment; the bracket keeps listeners from seeing a partial box.
    FPointList.BeginUpdate();
    FPointList.Clear();
    FPointList.Add(ARect.topLeft());
    FPointList.Add(ARect.topRight());
    FPointList.Add(ARect.bottomRight());
    FPointList.Add(ARect.bottomLeft());
    FPointList.EndUpdate();
}

std::unique_ptr<TTextLayout> TGOText::CreateTextLayout(const QRectF& ARect) const
{
    auto L = std::make_unique<TTextLayout>();
    L->SetTopLeft(ARect.topLeft());
    // With automatic width both limits are 9999 and wrapping is off, so lines break at the breaks
    // in the text.
    L->SetMaxSize(FAutoWidth ? QSizeF(9999, 9999) : QSizeF(ARect.width(), 9999));
    L->SetText(FText);
    L->SetPadding(QMarginsF());
    L->SetWordWrap(!FAutoWidth);
    L->SetHorizontalAlign(TTextAlign::Leading);
    L->SetVerticalAlign(TTextAlign::Leading);
    L->SetFontFamily(QStringLiteral("Calibri"));
    L->SetFontSize(SizeValue(TSizeRow::FontSize) * FTextScale * ScreenScale());
    L->SetColor(FColor);
    return L;
}

std::unique_ptr<TTextLayout> TGOText::CreatePaintLayout() const
{
    const QRectF B = Box();
    const double pad = SizeValue(TSizeRow::TextPadding);
    // No bottom padding: the box is fitted to the text below.
    auto L = CreateTextLayout(RectLTRB(B.left() + pad, B.top() + pad, B.right() - pad, B.bottom()));
    // Lets a long word use the width that the two side paddings took away.
    L->SetWordOverflow(2 * pad);
    return L;
}

void TGOText::UpdateTextBounds()
{
    DeleteRegion();
    if (FPointList.Count() < 4)
        return;
    try {
        const double pad = SizeValue(TSizeRow::TextPadding);
        const QRectF R = RectLTRB(FPointList[0].x() + pad + 2, FPointList[0].y() + pad, FPointList[2].x() - pad - 2,
                                  FPointList[2].y() - pad);
        const auto L = CreateTextLayout(R);
        // A long word may reach the box's edges, as painted.
        L->SetWordOverflow(2 * (pad + 2));
        const QRectF T = L->TextRect();
        FPointList.BeginUpdate();
        // With a fixed width the box grows but never shrinks: for a bottom edge at 50 and a
        // padding of 5, text ending at 60 moves the edge to 65, while text ending at 40 changes
        // nothing.
        if (FAutoWidth || T.bottom() > R.bottom()) {
            for (int i : {2, 3})
                FPointList.SetItem(i, QPointF(FPointList[i].x(), T.bottom() + pad));
        }
        if (FAutoWidth) {
            if (GraphicType() == TGraphic::gtTextBalloon) {
                // A balloon widens evenly about its centre, so its middle stays put. Text 80 wide
                // with a padding of 5 gives half = 45, unless the minimum is larger. Other text
                // keeps its left edge and moves the right one.
                const double half = std::max(T.right() - T.center().x() + pad, double(SizeValue(TSizeRow::TextMinSize)));
                const double cx = R.center().x();
                for (int i : {1, 2})
                    FPointList.SetItem(i, QPointF(cx + half, FPointList[i].y()));
                for (int i : {0, 3})
                    FPointList.SetItem(i, QPointF(cx - half, FPointList[i].y()));
            } else {
                for (int i : {1, 2})
                    FPointList.SetItem(i, QPointF(T.right() + pad, FPointList[i].y()));
            }
        }
        FPointList.EndUpdate();
    } catch (const std::exception& E) {
        GTLogException(E, QStringLiteral(" TGOTextSimple.TryResize"));
    }
}

void TGOText::AddPoint(const QPointF& P)
{
    if (FCompleted)
        return;
    const double s = ScreenScale();
    const double pad = RoundCoord(SizeValue(TSizeRow::TextPadding) * s);
    const double fnt = RoundCoord(SizeValue(TSizeRow::FontSize) * s);
    if (FPointList.IsEmpty()) {
        FPointList.Add(P);
        FLastPoint = P;
    } else if (FPointList.Count() == 1) {
        const QPointF P0 = FPointList[0];
        // One short side is enough to count as a click, so a long but flat drag also gives an
        // automatic box.
        if (std::abs(P.x() - P0.x()) <= 2 * pad || std::abs(P.y() - P0.y()) <= 2 * pad) {
            // A click: a small box around the release point, fitted to the (empty) text.
            SetBox(RectLTRB(RoundCoord(P.x() - pad), RoundCoord(P.y() - pad), RoundCoord(P.x() + pad),
                            RoundCoord(P.y() + pad)));
            FLastPoint = P;
            FAutoWidth = true;
            UpdateTextBounds();
        } else {
            // The minimum side leaves room for the font size between two paddings.
            const QRectF box = DraggedBox(P0, P, 2 * pad + fnt);
            const double l = box.left(), r = box.right(), t = box.top(), b = box.bottom();
            SetBox(RectLTRB(l, t, r, b));
            FLastPoint = P;
            FAutoWidth = false;
        }
    }
    FCompleted = FPointList.Count() >= MaxPoints();
    if (FCompleted && OnComplete)
        OnComplete(this);
}

bool TGOText::ContainsPoint(const QPointF& APoint)
{
    if (FPointList.Count() < 4)
        return false;
    const QPointF P = ClientToBitmap(APoint, true);
    const QRectF R = GraphicType() == TGraphic::gtTextBalloon ? Box() : BoundsRect();
    return PtInRectHalfOpen(R, P);
}

void TGOText::Resize(const QPointF& ANewPoint)
{
    DeleteRegion();
    if (FPointList.Count() < 4 || FResizeKnot < 0 || FResizeKnot > 3)
        return;
    const QPointF c0 = FPointList[0], c2 = FPointList[2], n = ANewPoint;
    QRectF New;
    // Each knot keeps the opposite corner fixed, and NormRect lets the drag cross over it.
    switch (FResizeKnot) {
    case 0: New = NormRect(n, c2); break;
    case 1: New = NormRect(QPointF(c0.x(), n.y()), QPointF(n.x(), c2.y())); break;
    case 2: New = NormRect(c0, n); break;
    default: New = NormRect(QPointF(n.x(), c0.y()), QPointF(c2.x(), n.y())); break;
    }
    const QRectF Old = NormRect(c0, c2);
    const double minW = SizeValue(TSizeRow::TextMinSize);
    if (New.width() < minW)
        New.setWidth(minW);
    const double pad = SizeValue(TSizeRow::TextPadding);
    const QMarginsF Pad(pad, pad, pad, pad);
    // Measured as the box will be after the resize: a resized box no longer follows its text,
    // so its text wraps at the new width.
    FAutoWidth = false;
    const QRectF Inner = New.marginsRemoved(Pad);
    const auto L = CreateTextLayout(Inner);
    L->SetWordOverflow(2 * pad);
    // A step that leaves the wrapped text no spare height is refused as a whole: text 36 high in
    // an inner height of 30 keeps the old box. The text still wraps from then on.
    SetBox(L->TextRect().height() >= Inner.height() ? Old : New);
}

void TGOText::PaintCaret(TCanvas& ACanvas, const TTextLayout& ALayout)
{
    if (!FSelected || !FCompleted)
        return;
    const int n = int(FText.size());
    // The caret sits at the right edge of the character before it. At position 0 there is none, so
    // the left edge of the first character is used.
    int p = n == 0 ? FCaretPos : std::max(FCaretPos - 1, 0);
    // Between the two halves of a line break, p steps on to the caret's own position and the left
    // edge applies: in "ab\r\n" with the caret at 3, p goes from 2 to 3.
    if (n > 0 && p < n && FText.at(p) == u'\r' && p != FCaretPos)
        ++p;
    const auto Rects = ALayout.RegionForRange(p, 1);
    if (Rects.empty())
        return;
    QRectF R = Rects.front();
    double l = R.left(), b = R.bottom();
    if (p != FCaretPos && p < n && FText.at(p) != u'\n')
        l = R.right();
    double t = b - ACanvas.TextHeight(QStringLiteral("W"));
    // Top and bottom snap in opposite directions, so for positive coordinates rounding never
    // shortens the caret.
    l = SnapEven(l, true);
    b = SnapEven(b, true);
    t = SnapEven(t, false);
    ACanvas.SetStrokeThickness(2);
    ACanvas.SetStrokeDash(Qt::SolidLine);
    ACanvas.SetStrokeColor(ALayout.Color());
    ACanvas.DrawLine(QPointF(l, t), QPointF(l, b), 1);
}

void TGOText::PaintText(TCanvas& ACanvas, const TTextLayout& ALayout)
{
    if (!FSelection.IsEmpty()) {
        // The highlight is painted before the text, which would otherwise be covered, and the
        // canvas gets its fill colour back afterwards.
        const TAlphaColor fill = ACanvas.FillColor();
        ACanvas.SetFillColor(0xFFBA55D3u);
        for (const QRectF& R : ALayout.RegionForRange(FSelection.SelStart, FSelection.Length()))
            ACanvas.FillRect(R, 1);
        ACanvas.SetFillColor(fill);
    }
    if (!FText.isEmpty() && ACanvas.BeginScene()) {
        QPainter& P = ACanvas.Painter();
        P.setOpacity(1);
        ALayout.RenderLayout(P);
    }
    PaintCaret(ACanvas, ALayout);
}

void TGOText::DoPaint(TCanvas& ACanvas)
{
    // An unfinished box shows just the drag frame. At least one point must exist, as reading index
    // 0 of an empty list raises EListError.
    if (FPointList.Count() < 4) {
        const QPointF end = FPointList.Count() >= 2 ? FPointList[1] : FLastPoint;
        ACanvas.DrawSelection(RoundRectEdges(NormRect(FPointList[0], end)));
        return;
    }
    if (FSelected) {
        try {
            ACanvas.DrawSelection(RoundRectEdges(Box()));
        } catch (const std::exception& E) {
            GTLogException(E, QStringLiteral(" DrawSelection "));
        }
    }
    PaintText(ACanvas, *CreatePaintLayout());
}

void TGOText::DoPaintFrame(TCanvas& ACanvas, int)
{
    const QRectF R = FPointList.Count() >= 4 ? Box() : NormRect(FPointList[0], FLastPoint);
    ACanvas.DrawRect(R, 1);
}

QRectF TGOText::DraggedBox(const QPointF& P0, const QPointF& P, double AMinSide)
{
    double l = std::min(P0.x(), P.x()), r = std::max(P0.x(), P.x());
    double t = std::min(P0.y(), P.y()), b = std::max(P0.y(), P.y());
    // Grows evenly about the middle until the side exceeds the minimum: a width of 10 with a
    // minimum of 14 goes through 12 and 14 and stops at 16.
    while (r - l <= AMinSide) {
        l -= 1;
        r += 1;
    }
    while (b - t <= AMinSide) {
        t -= 1;
        b += 1;
    }
    return QRectF(QPointF(l, t), QPointF(r, b));
}
