/*
 * Draws and edits a text box with a tail that points at a separate anchor point. AddPoint turns a
 * click or a drag into four box corners, stored clockwise from the top-left, and places the
 * anchor; Resize and the Translate methods then keep corners and anchor in step. FMoveAnchor is
 * the shared state: set, the anchor travels with the box and counts in its bounds; cleared, it
 * stays where it was dropped. With fewer than four corners the balloon is still being drawn, and
 * the methods fall back or do nothing.
 */
#include "Pixaroon.Editors.Tools.TextBalloon.h"

#include <climits>
#include <cmath>

namespace {

// The shift state is masked with these before it is compared, so other bits in it cannot spoil the
// equality test in KeyDown.
constexpr TShiftState BalloonModifierFlags = ssShift | ssAlt | ssCtrl | ssCommand;

} // namespace

TGOTextBalloon::TGOTextBalloon(IEditorContext* AParent) : TGOText(AParent) {}

TAlphaColor TGOTextBalloon::ContrastColor() const
{
    // The three channels add up to 0 to 765. Yellow (255 + 255 + 0 = 510) reaches 501 and gets
    // black text; pure red (255) gets white.
    return qRed(FColor) + qGreen(FColor) + qBlue(FColor) >= 501 ? 0xFF000000u : 0xFFFFFFFFu;
}

void TGOTextBalloon::SetText(const QString& AValue)
{
    TGOText::SetText(AValue);
    UpdateTextBounds();
}

std::unique_ptr<TTextLayout> TGOTextBalloon::CreateTextLayout(const QRectF& ARect) const
{
    auto L = TGOText::CreateTextLayout(ARect);
    // DoPaint fills the balloon with FColor, so text in that same colour would vanish.
    L->SetColor(ContrastColor());
    return L;
}

std::unique_ptr<TTextLayout> TGOTextBalloon::CreatePaintLayout() const
{
    const double pad = SizeValue(TSizeRow::TextPadding);
    // The text area is the box less the padding. LineUpDown measures on this same layout, so a
    // change here moves the caret along with the painted text.
    const QRectF R = Box().marginsRemoved(QMarginsF(pad, pad, pad, pad));
    auto L = CreateTextLayout(R);
    L->SetHorizontalAlign(TTextAlign::Center);
    L->SetVerticalAlign(TTextAlign::Center);
    L->SetMaxSize(R.size());
    L->SetWordOverflow(2 * pad);
    return L;
}

void TGOTextBalloon::PrepareCanvas(TCanvas& ACanvas)
{
    TGOText::PrepareCanvas(ACanvas);
    ACanvas.SetStrokeCap(Qt::RoundCap);
    ACanvas.SetStrokeDash(Qt::SolidLine);
    ACanvas.SetStrokeThickness(1.0 * ScreenScale());
    // The stroke is the opposite of the text colour: white text goes with a black stroke.
    ACanvas.SetStrokeColor(ContrastColor() == 0xFFFFFFFFu ? 0xFF000000u : 0xFFFFFFFFu);
}

void TGOTextBalloon::Assign(const TGraphicObj& ASource)
{
    TGOText::Assign(ASource);
    if (const auto* B = dynamic_cast<const TGOTextBalloon*>(&ASource))
        FAnchorPoint = B->FAnchorPoint;
}

QRectF TGOTextBalloon::GetBoundsRect() const
{
    if (FPointList.IsEmpty())
        return QRectF();
    if (FPointList.Count() < 4)
        return TGOText::GetBoundsRect();
    // A free anchor does not count in the bounds, just as TranslateCursor leaves it out of the
    // move.
    if (!FMoveAnchor)
        return Box();
    const TPointArray Outline = BuildOutline();
    double l = Outline[0].x(), t = Outline[0].y(), r = l, b = t;
    for (const QPointF& p : Outline) {
        l = std::min(l, p.x());
        t = std::min(t, p.y());
        r = std::max(r, p.x());
        b = std::max(b, p.y());
    }
    return RectLTRB(l, t, r, b);
}

int TGOTextBalloon::PtNearKnot(const QPointF& Pt) const
{
    // A box knot wins over the anchor when both are in reach.
    const int k = TGOText::PtNearKnot(Pt);
    if (k >= 0 || FPointList.Count() < 4)
        return k;
    const QPointF c = RoundPoint(BitmapToClient(FAnchorPoint, true));
    // The hit area is 20 client pixels wide and half open: with the anchor at 100, 90 hits and 110
    // misses. Resize takes the answer 4 as the anchor.
    if (c.x() - 10 <= Pt.x() && Pt.x() < c.x() + 10 && c.y() - 10 <= Pt.y() && Pt.y() < c.y() + 10)
        return 4;
    return -1;
}

void TGOTextBalloon::PaintKnots(TCanvas& ACanvas)
{
    TGOText::PaintKnots(ACanvas);
    PaintKnot(FAnchorPoint.x(), FAnchorPoint.y(), ACanvas);
}

void TGOTextBalloon::SnapAnchor(const QPointF& ATop, const QPointF& ARight, const QPointF& ABottom,
                                const QPointF& ALeft)
{
    const QPointF A = FAnchorPoint;
    auto dist = [&A](const QPointF& P) { return std::hypot(P.x() - A.x(), P.y() - A.y()); };
    const double d[4] = {dist(ATop), dist(ARight), dist(ABottom), dist(ALeft)};
    // An edge wins only when strictly nearer than the other three, so the centre of a square,
    // where all four tie, goes to the left edge.
    auto wins = [&d](int i) {
        for (int j = 0; j < 4; ++j)
            if (j != i && !(d[i] < d[j]))
                return false;
        return true;
    };
    // Only one coordinate changes: the anchor slides straight onto the edge and keeps its place
    // along it.
    if (wins(0))
        FAnchorPoint.setY(FPointList[0].y());
    else if (wins(1))
        FAnchorPoint.setX(FPointList[1].x());
    else if (wins(2))
        FAnchorPoint.setY(FPointList[2].y());
    else
        FAnchorPoint.setX(FPointList[3].x());
}

void TGOTextBalloon::AddPoint(const QPointF& P)
{
    if (FCompleted)
        return;
    const double s = ScreenScale();
    const double W = RoundCoord(100 * s);
    const double T = RoundCoord(20 * s);
    const double pad = SizeValue(TSizeRow::TextPadding) * s;
    const double fnt = SizeValue(TSizeRow::FontSize) * s;
    if (FPointList.IsEmpty()) {
        FPointList.Add(P);
        FLastPoint = P;
    } else if (FPointList.Count() == 1) {
        const QPointF P0 = FPointList[0];
        // One short side is enough, so a long but flat drag also counts as a click.
        if (std::abs(P.x() - P0.x()) < 2 * pad || std::abs(P.y() - P0.y()) < 2 * pad) {
            // A click: the tail points at the press, the box hangs below the release.
            FAnchorPoint = P0;
            // Whole-number division keeps the edges on whole pixels: a W of 125 gives 62 on each
            // side.
            const double H = double(qint64(W) / 2);
            const int IW = FParent ? BitmapSize().width() : INT_MAX;
            double l, r;
            // Too close to the right edge, the box is pushed back to end on the last pixel. With W
            // 100, a picture 640 wide and a release at 620, it runs from 539 to 639.
            if (P.x() + H > IW) {
                l = IW - W - 1;
                r = IW - 1;
            } else if (P.x() - H < 0) {
                l = 0;
                r = W;
            } else {
                l = P.x() - H;
                r = P.x() + H;
            }
            // A picture narrower than the box: it starts at the left edge, not before it.
            l = std::max(l, 0.0);
            // For a picture of width 0, r would be -1; this keeps it from falling left of l.
            r = std::max(r, l);
            const double top = P.y() + T;
            // The height of 50 is only a start; UpdateTextBounds fits the box to its text.
            SetBox(RectLTRB(l, top, r, top + 50));
            FLastPoint = P;
            FAutoWidth = true;
            UpdateTextBounds();
        } else {
            const QRectF box = DraggedBox(P0, P, 2 * pad + fnt);
            const double l = box.left(), r = box.right(), t = box.top(), b = box.bottom();
            SetBox(RectLTRB(l, t, r, b));
            // The tail starts centred above the box, but not above the picture: with T at 20 and
            // the box top at 12, the anchor goes to 0.
            FAnchorPoint = QPointF((l + r) / 2, std::max(t - T, 0.0));
            FAutoWidth = false;
            FLastPoint = RoundPoint(P);
        }
    } else if (FPointList.Count() >= 4) {
        QPointF ts, te;
        // An anchor inside the box gives no tail, so it is pushed out to an edge.
        if (GetAnchorPointPosition(ts, te) == appInside)
            SnapAnchor(QPointF(FAnchorPoint.x(), FPointList[0].y()), QPointF(FPointList[1].x(), FAnchorPoint.y()),
                       QPointF(FAnchorPoint.x(), FPointList[2].y()), QPointF(FPointList[3].x(), FAnchorPoint.y()));
    }
    FCompleted = FPointList.Count() >= MaxPoints();
    if (FCompleted && OnComplete)
        OnComplete(this);
}

void TGOTextBalloon::Resize(const QPointF& ANewPoint)
{
    if (FPointList.Count() < 4)
        return;
    const int k = FResizeKnot;
    const double pad = SizeValue(TSizeRow::TextPadding);
    const QPointF c0 = FPointList[0], c2 = FPointList[2], N = ANewPoint;
    // Never smaller than twice the padding: such a move is ignored.
    if ((k == 0 || k == 1) && N.y() > c2.y() - 2 * pad)
        return;
    // With a padding of 8 and the top edge at 100, a bottom edge dragged to 115 is ignored and 116
    // is accepted.
    if ((k == 2 || k == 3) && N.y() < c0.y() + 2 * pad)
        return;
    if ((k == 0 || k == 3) && N.x() > c2.x() - 2 * pad)
        return;
    if ((k == 1 || k == 2) && N.x() < c0.x() + 2 * pad)
        return;
    if (k >= 0 && k <= 3) {
        TGOText::Resize(N);
        // The resized box may now cover the anchor. It is then snapped to an edge and belongs to
        // the balloon again, even if it was free before.
        if (PtInRectHalfOpen(Box(), FAnchorPoint)) {
            SnapAnchor(QPointF(FAnchorPoint.x(), FPointList[0].y()), QPointF(FPointList[1].x(), FAnchorPoint.y()),
                       QPointF(FAnchorPoint.x(), FPointList[2].y()), QPointF(FPointList[3].x(), FAnchorPoint.y()));
            FMoveAnchor = true;
        }
    } else if (k == 4) {
        DeleteRegion();
        if (!PtInRectHalfOpen(Box(), N)) {
            FAnchorPoint = N;
            FMoveAnchor = false;
        } else {
            SnapAnchor(QPointF(N.x(), FPointList[0].y()), QPointF(FPointList[1].x(), N.y()),
                       QPointF(N.x(), FPointList[2].y()), QPointF(FPointList[3].x(), N.y()));
            FMoveAnchor = true;
        }
    }
}

void TGOTextBalloon::TranslateScale(double AScaleX, double AScaleY)
{
    TGOText::TranslateScale(AScaleX, AScaleY);
    // The anchor is not in the point list, so the inherited scaling misses it. Without this line
    // the tail would point at another spot of the scaled picture.
    FAnchorPoint = QPointF(RoundCoord(FAnchorPoint.x() * AScaleX), RoundCoord(FAnchorPoint.y() * AScaleY));
}

void TGOTextBalloon::TranslateCursor(const QPointF& ACursor)
{
    DeleteRegion();
    if (FPointList.Count() < 4)
        return;
    double dx0, dy0;
    GetMoveDelta(ACursor, dx0, dy0);
    // The limits below apply to this rectangle: with the tail when the anchor moves along, the
    // bare box when it stays behind.
    const QRectF B = FMoveAnchor ? BoundsRect() : Box();
    QRectF B2 = B.translated(dx0, dy0);
    if (FParent) {
        // Kept inside the picture; the right and bottom edges win over the left and top.
        const QSize S = BitmapSize();
        const double MX = S.width() - 1, MY = S.height() - 1;
        double dx = 0, dy = 0;
        if (B2.left() < 0)
            dx = -B2.left();
        if (B2.top() < 0)
            dy = -B2.top();
        // This replaces a shift set for the left edge. A box from -10 to 110 in a picture 100 wide
        // first gets 10, then -11, and ends at 99.
        if (B2.right() > MX)
            dx = MX - B2.right();
        if (B2.bottom() > MY)
            dy = MY - B2.bottom();
        B2.translate(dx, dy);
    }
    // The move is measured again after the limits, so corners, anchor and FMovePoint follow what
    // was really allowed and not the raw cursor delta.
    const double DX = B2.left() - B.left(), DY = B2.top() - B.top();
    if (FMoveAnchor)
        FAnchorPoint += QPointF(DX, DY);
    const QPointF step(RoundCoord(DX), RoundCoord(DY));
    FPointList.BeginUpdate();
    for (int i = 0; i < FPointList.Count(); ++i)
        FPointList.SetItem(i, RoundPoint(FPointList[i] + step));
    FPointList.EndUpdate();
    FMovePoint += QPointF(DX, DY);
}

void TGOTextBalloon::TranslateRect(const QRectF& ARect)
{
    TGOText::TranslateRect(ARect);
    // The anchor becomes relative to the new rectangle and is held inside it: an anchor at 30 with
    // a left edge at 50 gives -20, held at 0. The inner max is needed because std::clamp requires
    // an upper limit that is not below the lower one.
    FAnchorPoint = QPointF(std::clamp(FAnchorPoint.x() - ARect.left(), 0.0, std::max(ARect.width(), 0.0)),
                           std::clamp(FAnchorPoint.y() - ARect.top(), 0.0, std::max(ARect.height(), 0.0)));
}

void TGOTextBalloon::TranslateOffset(const QPointF& AOffset)
{
    TGOText::TranslateOffset(AOffset);
    FAnchorPoint += AOffset;
}

bool TGOTextBalloon::KeyDown(quint16 AKey, QChar AKeyChar, TShiftState AShift)
{
    // The inherited handler would delete a character on Ctrl+Delete, so the key is declined before
    // it gets there. It already declines Shift+Delete itself.
    if (AKey == vkDelete && (AShift & BalloonModifierFlags) == ssCtrl)
        return false;
    return TGOText::KeyDown(AKey, AKeyChar, AShift);
}

void TGOTextBalloon::DoPaint(TCanvas& ACanvas)
{
    if (FPointList.Count() < 4) {
        // Until the box exists, only the rectangle from the first point to the last one is shown.
        // At least one point must have been added.
        ACanvas.DrawSelection(RoundRectEdges(NormRect(FPointList[0], FLastPoint)));
        return;
    }
    const TPointArray Outline = BuildOutline();
    ACanvas.SetFillColor(FColor);
    ACanvas.FillPolygon(QPolygonF(QList<QPointF>(Outline.begin(), Outline.end())), 0.9);
    // The text goes on after the fill, which would otherwise cover it.
    PaintText(ACanvas, *CreatePaintLayout());
}

void TGOTextBalloon::DoPaintFrame(TCanvas& ACanvas, int)
{
    const QRectF R = FPointList.Count() >= 4 ? Box() : NormRect(FPointList[0], FLastPoint);
    // Half the padding puts the frame midway between the box edge and the text area.
    const double h = SizeValue(TSizeRow::TextPadding) / 2.0;
    ACanvas.DrawRect(R.marginsRemoved(QMarginsF(h, h, h, h)), 1);
}
