/*
 * Paints a number in a disc sized to fit its text, with a wedge reaching to an anchor point. The
 * first point is the disc's centre; the second only marks the object as placed. FMoveAnchor tells
 * whether the anchor belongs to the disc or is pinned: dragging out of the disc during placement
 * clears it, Resize sets it either way, and moving, scaling and resizing the disc branch on it.
 * The disc is never stored but worked out from the centre and the measured text, so its rectangle
 * must be asked for again after either changes.
 */
#include "Pixaroon.Editors.Tools.Number.h"

#include "PXN.Res.Consts.h"
#include "Pixaroon.Editors.TextLayout.h"

#include <cmath>

std::unique_ptr<TTextLayout> TGONumber::CreateNumberLayout(const QRectF& ARect) const
{
    auto layout = std::make_unique<TTextLayout>();
    layout->SetTopLeft(ARect.topLeft());
    layout->SetMaxSize(QSizeF(9999, 9999));
    layout->SetText(QString::number(FNumber));
    layout->SetPadding(QMarginsF());
    layout->SetWordWrap(false);
    layout->SetHorizontalAlign(TTextAlign::Leading);
    layout->SetVerticalAlign(TTextAlign::Leading);
    layout->SetFontFamily(QStringLiteral("Calibri"));
    layout->SetFontSize(SizeValue(TSizeRow::FontSize) * ScreenScale());
    const int sum = qRed(FColor) + qGreen(FColor) + qBlue(FColor);
    // Dark fills get white text and light ones black: pure red sums to 255 and gets white, yellow
    // to 510 and gets black.
    layout->SetColor(sum < 501 ? 0xFFFFFFFFu : 0xFF000000u);
    return layout;
}

QSizeF TGONumber::NumberTextSize() const
{
    const float s = ScreenScale();
    // Anything else that comes to affect the text's size must join this key, or the disc keeps a
    // stale size.
    if (FMeasure.Number != FNumber || FMeasure.Size != FSize || FMeasure.Scale != s) {
        FMeasure.TextSize = CreateNumberLayout(QRectF())->TextRect().size();
        FMeasure.Number = FNumber;
        FMeasure.Size = FSize;
        FMeasure.Scale = s;
    }
    return FMeasure.TextSize;
}

QRectF TGONumber::GetEllipseRect() const
{
    // Before the second point exists the disc sits at FLastPoint, so it follows the cursor until
    // the first press.
    const QPointF c = FPointList.Count() >= 2 ? FPointList[0] : FLastPoint;
    const QSizeF t = NumberTextSize();
    // The larger half serves both directions, which keeps the disc round: text of 13.7 x 20.4
    // gives halves 6 and 10, so m is 10.
    const double m = std::max(int(std::trunc(t.width())) / 2, int(std::trunc(t.height())) / 2);
    const double pad = SizeValue(TSizeRow::TextPadding);
    return RectLTRB(c.x() - m - pad, c.y() - m - pad, c.x() + m + pad, c.y() + m + pad);
}

QPointF TGONumber::TopCentre() const
{
    const QRectF r = GetEllipseRect();
    return QPointF(r.left() + r.width() / 2, r.top());
}

void TGONumber::AddPoint(const QPointF& P)
{
    if (FCompleted)
        return;
    const int n = FPointList.Count();
    if (n == 0) {
        FPointList.Add(P);
        FLastPoint = P;
        // FLastPoint must be set by now, since GetEllipseRect centres on it while there is one
        // point.
        const QRectF r = GetEllipseRect();
        FAnchorPoint = QPointF(r.left() + r.width() / 2, r.bottom());
    } else if (n == 1) {
        FPointList.Add(P);
        const QRectF r = GetEllipseRect();
        const QPointF p0 = FPointList[0];
        // The limit is the full width or height, not the radius: a disc 28 wide needs a release
        // more than 28 away along one axis.
        if (std::abs(P.x() - p0.x()) > r.width() || std::abs(P.y() - p0.y()) > r.height()) {
            // Released away from the disc: the anchor is pinned there, as a drag out pins it.
            FAnchorPoint = P;
            FMoveAnchor = false;
        } else {
            FAnchorPoint = QPointF(r.left() + r.width() / 2, r.bottom());
        }
    }
    // When SetLastPoint has already added the second point, neither branch above runs and the
    // anchor stays where the drag left it.
    FCompleted = FPointList.Count() >= 2;
    if (FCompleted && OnComplete)
        OnComplete(this);
}

void TGONumber::SetLastPoint(const QPointF& P)
{
    const int n = FPointList.Count();
    if (n >= 2 && FResizeKnot >= 0) {
        // A press on the knot of an existing number: the drag (Resize) decides.
        FLastPoint = P;
        return;
    }
    if (n == 0) {
        FLastPoint = P;
        return;
    }
    const QRectF r = GetEllipseRect();
    const double radius = r.width() / 2;
    const QPointF p0 = FPointList[0];
    const double dist = std::hypot(P.x() - p0.x(), P.y() - p0.y());
    if (n == 1) {
        // Small movements inside the disc are ignored, so a plain click does not pin the anchor.
        if (dist < radius)
            return;
        FLastPoint = P;
        // From here GetEllipseRect centres on the first point, so the disc stays put although
        // FLastPoint has moved.
        FPointList.Add(RoundPoint(P));
        FAnchorPoint = P;
        FMoveAnchor = false;
        return;
    }
    FLastPoint = P;
    // Coming back inside the disc leaves the anchor at its last position outside.
    if (dist >= radius) {
        FAnchorPoint = P;
        FMoveAnchor = false;
    }
}

void TGONumber::SetSize(int AValue)
{
    TGraphicObj::SetSize(AValue);
    // The disc's rim has moved with the new size, so its own anchor is placed on it again.
    if (FMoveAnchor)
        FAnchorPoint = TopCentre();
}

void TGONumber::Resize(const QPointF& ANewPoint)
{
    DeleteRegion();
    const QRectF r = GetEllipseRect();
    // Dropping the knot inside the disc gives the anchor back to it, at the top centre; dropping
    // it outside pins it there.
    FMoveAnchor = PtInRectHalfOpen(r, ANewPoint);
    FAnchorPoint = FMoveAnchor ? QPointF(r.left() + r.width() / 2, r.top()) : ANewPoint;
}

void TGONumber::TranslateCursor(const QPointF& ACursor)
{
    DeleteRegion();
    double dx, dy;
    GetMoveDelta(ACursor, dx, dy);
    FPointList.BeginUpdate();
    for (int i = 0; i < FPointList.Count(); ++i)
        FPointList.SetItem(i, RoundPoint(FPointList[i] + QPointF(dx, dy)));
    FPointList.EndUpdate();
    // A pinned anchor stays behind while the disc moves, unless the disc now covers it; then it
    // goes to the rim.
    if (FMoveAnchor)
        FAnchorPoint += QPointF(dx, dy);
    else if (PtInRectHalfOpen(GetEllipseRect(), FAnchorPoint))
        FAnchorPoint = TopCentre();
    FMovePoint += QPointF(dx, dy);
}

void TGONumber::TranslateScale(double AScaleX, double AScaleY)
{
    // Taken before the base class scales the points, to learn how far the centre travels. If it
    // goes from (50, 40) to (100, 80), an own anchor at (50, 54) becomes (100, 94), still 14 below
    // it.
    const QPointF centre = FPointList.IsEmpty() ? QPointF() : FPointList[0];
    TGraphicObj::TranslateScale(AScaleX, AScaleY);
    if (FMoveAnchor)
        FAnchorPoint += (FPointList.IsEmpty() ? QPointF() : FPointList[0]) - centre;
    else
        FAnchorPoint = QPointF(RoundCoord(FAnchorPoint.x() * AScaleX), RoundCoord(FAnchorPoint.y() * AScaleY));
}

void TGONumber::TranslateOffset(const QPointF& AOffset)
{
    TGraphicObj::TranslateOffset(AOffset);
    FAnchorPoint += AOffset;
}

void TGONumber::Assign(const TGraphicObj& ASource)
{
    TGraphicObj::Assign(ASource);
    if (const auto* n = dynamic_cast<const TGONumber*>(&ASource))
        FAnchorPoint = n->FAnchorPoint;
}

bool TGONumber::AfterComplete()
{
    FCompleted = FPointList.Count() >= 2;
    SetSelected(true);
    return true;
}

int TGONumber::PtNearKnot(const QPointF& Pt) const
{
    // Compared in control coordinates, so the 20-pixel box feels the same at any zoom.
    const QPointF k = BitmapToClient(FAnchorPoint, true);
    return PtInRectHalfOpen(RectLTRB(k.x() - 10, k.y() - 10, k.x() + 10, k.y() + 10), Pt) ? 0 : -1;
}

bool TGONumber::ContainsPoint(const QPointF& APoint)
{
    if (FPointList.IsEmpty())
        return false;
    const QRectF e = GetEllipseRect();
    QRectF r(BitmapToClient(e.topLeft(), true), BitmapToClient(e.bottomRight(), true));
    // The stroke's half width on screen, but at least 8 control pixels at any zoom.
    const double m = std::max(SizeValue(TSizeRow::LineWidth) / 2.0 * GetZoom(), 8.0);
    r.adjust(-m, -m, m, m);
    const double a = r.width() / 2, b = r.height() / 2;
    if (a <= 0 || b <= 0)
        return false;
    // Offsets are divided by the half axes, so the ellipse becomes a unit circle.
    const double x = (APoint.x() - r.center().x()) / a, y = (APoint.y() - r.center().y()) / b;
    return x * x + y * y <= 1;
}

void TGONumber::DoPaint(TCanvas& ACanvas)
{
    ACanvas.SetStrokeThickness(1);
    const QRectF r = GetEllipseRect().normalized();
    ACanvas.DrawEllipse(r, 1);
    ACanvas.FillEllipse(r, 1);
    const QPointF p0 = FPointList[0];
    const double radius = r.height() / 2;
    const double a = std::atan2(FAnchorPoint.y() - p0.y(), FAnchorPoint.x() - p0.x());
    // Half the wedge's opening angle; sizes outside 1 to 3 use the nearest entry.
    const double h = PointerAngles[size_t(std::clamp(FSize, 1, 3) - 1)];
    // The tip is the anchor; the other corners lie on the rim, h either side of its direction.
    const QPolygonF wedge = QPolygonF() << FAnchorPoint
                                        << p0 + radius * QPointF(std::cos(a - h), std::sin(a - h))
                                        << p0 + radius * QPointF(std::cos(a + h), std::sin(a + h));
    ACanvas.FillPolygon(wedge, 1);
    ACanvas.DrawPolygon(wedge, 1);
    const QRectF rr = RectLTRB(RoundCoord(r.left()), RoundCoord(r.top()), RoundCoord(r.right()), RoundCoord(r.bottom()));
    std::unique_ptr<TTextLayout> layout = CreateNumberLayout(rr);
    layout->SetHorizontalAlign(TTextAlign::Center);
    layout->SetVerticalAlign(TTextAlign::Center);
    // Without this limit the text would be centred in the 9999 square that CreateNumberLayout
    // sets.
    layout->SetMaxSize(r.size());
    if (ACanvas.BeginScene()) {
        QPainter& p = ACanvas.Painter();
        p.setOpacity(1);
        layout->RenderLayout(p);
    }
}

void TGONumber::DoPaintFrame(TCanvas& ACanvas, int)
{
    // With a single point the frame spans from it to FLastPoint instead.
    const QRectF r =
        FPointList.Count() >= 2 ? GetEllipseRect().normalized() : NormRect(FPointList[0], FLastPoint);
    ACanvas.DrawEllipse(r, 1);
}

void TGONumber::PaintKnots(TCanvas& ACanvas)
{
    PaintKnot(FAnchorPoint.x(), FAnchorPoint.y(), ACanvas);
}
