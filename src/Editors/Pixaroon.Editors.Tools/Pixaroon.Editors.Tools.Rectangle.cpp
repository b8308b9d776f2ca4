/*
 * Draws, hit-tests and resizes rectangles and ellipses held as four points. During drawing the
 * list has one point and FLastPoint is the moving opposite corner; the second AddPoint expands
 * that pair to four points and completes the shape. A rectangle then stores its corners clockwise
 * from the top left, an ellipse its left, right, top and bottom knots, so the inherited code that
 * reads points 0 and 2 as a diagonal does not describe an ellipse. A rectangle resize measures
 * from FOrigRect, which must be recorded before the drag, while an ellipse resize works from the
 * current knots.
 */
#include "Pixaroon.Editors.Tools.Rectangle.h"

#include <cmath>

// ---------------------------------------------------------------- rectangle

void TGORectangle::SetLastPoint(const QPointF& P)
{
    if (FPointList.Count() >= 4) {
        FLastPoint = P;
        FOrigRect = RectLTRB(FPointList[0].x(), FPointList[0].y(), FPointList[2].x(), FPointList[2].y());
        // Resize compares Control with this stored fill, so holding the key through many moves
        // inverts the fill once instead of flipping it on each move.
        FInvertFilled = FFilled;
        return;
    }
    const TInputState& in = Input();
    FFilled = in.IsControlDown();
    const bool option = in.IsOptionDown();
    if (FPointList.IsEmpty()) {
        FLastPoint = P;
        return;
    }
    // Option may change in mid-drag. Pressing it turns the present point 0 into the centre;
    // releasing it puts the centre back as point 0, so the box again grows from there.
    if (!FCentric && option) {
        FCenterPoint = FPointList[0];
        FCentric = true;
    } else if (FCentric && !option) {
        FPointList.SetItem(0, RoundPoint(FCenterPoint));
        FCentric = false;
    }
    const QPointF c = FCentric ? FCenterPoint : FPointList[0];
    if (in.IsShiftDown()) {
        // The cursor distance becomes the diagonal of a square, so s is that distance divided by
        // the root of 2. From (0,0) to (6,8) the distance is 10 and s is about 7.07 before
        // rounding. The corner stays in the cursor's quadrant.
        const double s = RoundCoord(std::sqrt(((c.x() - P.x()) * (c.x() - P.x()) + (c.y() - P.y()) * (c.y() - P.y())) / 2));
        FLastPoint = QPointF(c.x() > P.x() ? c.x() - s : c.x() + s, c.y() > P.y() ? c.y() - s : c.y() + s);
        // Around a centre, s is half the side, and point 0 mirrors FLastPoint across the centre.
        if (FCentric)
            FPointList.SetItem(0, RoundPoint(QPointF(c.x() > P.x() ? c.x() + s : c.x() - s,
                                                     c.y() > P.y() ? c.y() + s : c.y() - s)));
    } else if (FCentric) {
        // Absolute distances make point 0 the top left whichever way the cursor went: centre
        // (50,50) and cursor (40,70) give (40,30) to (60,70).
        const double ex = std::abs(c.x() - P.x()), ey = std::abs(c.y() - P.y());
        FPointList.SetItem(0, RoundPoint(QPointF(c.x() - ex, c.y() - ey)));
        FLastPoint = QPointF(c.x() + ex, c.y() + ey);
    } else {
        FLastPoint = P;
    }
}

void TGORectangle::AddPoint(const QPointF& P)
{
    if (FCompleted)
        return;
    if (FPointList.Count() < 4) {
        if (FPointList.Count() == 1) {
            // The corners come from FLastPoint, not P, because SetLastPoint has already applied
            // Shift and Option to it.
            const QRectF r = NormRect(FPointList[0], FLastPoint);
            FPointList.BeginUpdate();
            FPointList.SetItem(0, r.topLeft());
            FPointList.Add(QPointF(r.right(), r.top()));
            FPointList.Add(QPointF(r.right(), r.bottom()));
            FPointList.Add(QPointF(r.left(), r.bottom()));
            FPointList.EndUpdate();
            FCentric = false;
        } else {
            // Both are set before SetLastPoint runs below, so Option held at the first press
            // starts a centred shape at once.
            FCentric = Input().IsOptionDown();
            FCenterPoint = RoundPoint(P);
            FPointList.Add(P);
        }
        // With one point this starts the rubber band; after the expansion to four it takes the
        // other branch and records the resize reference.
        SetLastPoint(RoundPoint(P));
    }
    FCompleted = FPointList.Count() >= 4;
    if (FCompleted && OnComplete)
        OnComplete(this);
}

bool TGORectangle::AfterComplete()
{
    if (FCompleted && FPointList.Count() >= 4) {
        FOrigRect = RectLTRB(FPointList[0].x(), FPointList[0].y(), FPointList[2].x(), FPointList[2].y());
        FInvertFilled = FFilled;
    }
    return TGraphicObj::AfterComplete();
}

void TGORectangle::Assign(const TGraphicObj& ASource)
{
    TGraphicObj::Assign(ASource);
    if (const auto* r = dynamic_cast<const TGORectangle*>(&ASource))
        FFilled = r->FFilled;
}

void TGORectangle::TranslateCursor(const QPointF& ACursor)
{
    double dx, dy;
    GetMoveDelta(ACursor, dx, dy);
    TGraphicObj::TranslateCursor(ACursor);
    // The centre is not part of FPointList and has to be shifted separately to stay with the
    // shape.
    FCenterPoint += QPointF(dx, dy);
}

void TGORectangle::TranslateOffset(const QPointF& AOffset)
{
    TGraphicObj::TranslateOffset(AOffset);
    FCenterPoint += AOffset;
}

QRectF TGORectangle::DrawRect() const
{
    if (FPointList.IsEmpty())
        return QRectF();
    return NormRect(FPointList[0], FPointList.Count() < 4 ? FLastPoint : FPointList[2]);
}

void TGORectangle::DoPaint(TCanvas& ACanvas)
{
    const QRectF r = DrawRect();
    ACanvas.DrawRect(r, 1);
    if (FFilled)
        ACanvas.FillRect(r, 1);
    if (FPointList.Count() >= 4 && !FCompleted)
        ACanvas.DrawSelection(FOrigRect.normalized());
}

void TGORectangle::DoPaintFrame(TCanvas& ACanvas, int)
{
    ACanvas.DrawRect(DrawRect(), 1);
}

bool TGORectangle::ContainsPoint(const QPointF& APoint)
{
    if (FPointList.Count() < 4)
        return false;
    const QPointF q = ClientToBitmap(APoint, true);
    const double d = HitMargin(8, SizeValue(TSizeRow::LineWidth) / 2.0);
    const QRectF b = GetBoundsRect();
    if (!PtInRectHalfOpen(b.adjusted(-d, -d, d, d), q))
        return false;
    // An unfilled rectangle is hit only on a band of d to each side of its edge. With a box from 0
    // to 100 and d = 8, the point (50,50) misses, while (4,50) hits.
    return FFilled || !PtInRectHalfOpen(b.adjusted(d, d, -d, -d), q);
}

void TGORectangle::Resize(const QPointF& ANewPoint)
{
    DeleteRegion();
    if (FPointList.Count() < 4 || FResizeKnot < 0 || FResizeKnot > 3)
        return;
    const TInputState& in = Input();
    // Control inverts the fill recorded at the start, not the current one.
    FFilled = in.IsControlDown() != FInvertFilled;
    const double l = FOrigRect.left(), t = FOrigRect.top(), rt = FOrigRect.right(), b = FOrigRect.bottom();
    const QPointF corners[4] = {{l, t}, {rt, t}, {rt, b}, {l, b}};
    const QPointF k = corners[FResizeKnot];
    // Measured from the recorded corner rather than the last position, so repeated moves in one
    // drag do not add up.
    const double dx = ANewPoint.x() - k.x();
    double dy = ANewPoint.y() - k.y();
    // A reference without height or width has no aspect ratio to keep.
    if (in.IsShiftDown() && FOrigRect.width() != 0 && FOrigRect.height() != 0) {
        // The cursor's y is ignored here. For a 200 by 100 reference, dx = 20 gives dy = 10; at
        // the top right and bottom left knots the sign flips, because growing there moves x and y
        // in opposite directions.
        dy = RoundCoord(dx / (FOrigRect.width() / FOrigRect.height()));
        if (FResizeKnot == 1 || FResizeKnot == 3)
            dy = -dy;
    }
    const bool opt = in.IsOptionDown();
    QPointF p[4] = {FPointList[0], FPointList[1], FPointList[2], FPointList[3]};
    p[FResizeKnot] = k + QPointF(dx, dy);
    switch (FResizeKnot) {
    case 0:
        if (!opt) {
            p[1] = {rt, t + dy};
            p[2] = {rt, b};
            p[3] = {l + dx, b};
        } else {
            p[1] = {rt - dx, t + dy};
            p[2] = {rt - dx, b - dy};
            p[3] = {l + dx, b - dy};
        }
        break;
    case 1:
        if (!opt) {
            p[0] = {p[0].x(), t + dy};
            p[2] = {rt + dx, p[2].y()};
            p[3] = {l, b};
        } else {
            p[0] = {l - dx, t + dy};
            p[2] = {rt + dx, b - dy};
            p[3] = {l - dx, b - dy};
        }
        break;
    case 2:
        if (!opt) {
            p[0] = {l, t};
            p[1] = {rt + dx, t};
            p[3] = {l, b + dy};
        } else {
            // With Option the opposite sides move by the opposite amount. For a reference of (0,0)
            // to (100,50) with dx = 10 and dy = 5, the box becomes (-10,-5) to (110,55).
            p[0] = {l - dx, t - dy};
            p[1] = {rt + dx, t - dy};
            p[3] = {l - dx, b + dy};
        }
        break;
    case 3:
        if (!opt) {
            p[0] = {l + dx, p[0].y()};
            p[1] = {rt, t};
            p[2] = {p[2].x(), b + dy};
        } else {
            p[0] = {l + dx, t - dy};
            p[1] = {rt - dx, t - dy};
            p[2] = {rt - dx, b + dy};
        }
        break;
    }
    // One notification covers all four corners. They keep their indices even when dragged past
    // each other; DrawRect normalises the box for painting.
    FPointList.BeginUpdate();
    for (int i = 0; i < 4; ++i)
        FPointList.SetItem(i, p[i]);
    FPointList.EndUpdate();
}

// ---------------------------------------------------------------- ellipse

QRectF TGOEllipse::GetEllipseRect() const
{
    if (FPointList.Count() < 4)
        return RectLTRB(0, 0, 0, 0);
    return RectLTRB(FPointList[0].x(), FPointList[2].y(), FPointList[1].x(), FPointList[3].y());
}

QRectF TGOEllipse::PaintRect() const
{
    // Needs at least one point, as index 0 of an empty list raises EListError.
    if (FPointList.Count() < 4)
        return NormRect(FPointList[0], FLastPoint);
    return GetEllipseRect().normalized();
}

void TGOEllipse::AddPoint(const QPointF& P)
{
    if (FCompleted)
        return;
    if (FPointList.Count() < 4) {
        if (FPointList.Count() == 1) {
            // The dragged box becomes the middles of its sides: (10,20) to (110,60) gives left
            // (10,40), right (110,40), top (60,20) and bottom (60,60).
            const QRectF r = NormRect(FPointList[0], FLastPoint);
            const double mx = (r.left() + r.right()) / 2, my = (r.top() + r.bottom()) / 2;
            FPointList.BeginUpdate();
            FPointList.SetItem(0, RoundPoint(QPointF(r.left(), my)));
            FPointList.Add(RoundPoint(QPointF(r.right(), my)));
            FPointList.Add(RoundPoint(QPointF(mx, r.top())));
            FPointList.Add(RoundPoint(QPointF(mx, r.bottom())));
            FPointList.EndUpdate();
            FCentric = false;
        } else {
            FCentric = Input().IsOptionDown();
            FCenterPoint = RoundPoint(P);
            FPointList.Add(RoundPoint(P));
        }
        FLastPoint = RoundPoint(P);
    }
    FCompleted = FPointList.Count() >= 4;
    if (FCompleted && OnComplete)
        OnComplete(this);
}

void TGOEllipse::DoPaint(TCanvas& ACanvas)
{
    const QRectF r = PaintRect();
    ACanvas.DrawEllipse(r, 1);
    if (FFilled)
        ACanvas.FillEllipse(r, 1);
}

void TGOEllipse::DoPaintFrame(TCanvas& ACanvas, int)
{
    if (FCompleted)
        ACanvas.DrawEllipse(PaintRect(), 1);
}

namespace {

// Where Q lies against the ellipse inscribed in R: <= 1 inside. A box without area holds nothing.
double EllipseValue(const QRectF& R, const QPointF& Q)
{
    // For a box of 100 by 50 at the origin, the centre gives 0, the right edge (100,25) gives 1
    // and the corner (100,50) gives 2.
    const double a = R.width() / 2, b = R.height() / 2;
    if (a <= 0 || b <= 0)
        return 2;
    const double cx = R.left() + a, cy = R.top() + b;
    return (Q.x() - cx) * (Q.x() - cx) / (a * a) + (Q.y() - cy) * (Q.y() - cy) / (b * b);
}

} // namespace

bool TGOEllipse::ContainsPoint(const QPointF& APoint)
{
    if (FPointList.Count() < 4)
        return false;
    const QPointF q = ClientToBitmap(APoint, true);
    const double d = HitMargin(8, SizeValue(TSizeRow::LineWidth) / 2.0);
    const QRectF b = GetBoundsRect();
    if (EllipseValue(b.adjusted(-d, -d, d, d), q) > 1)
        return false;
    // When the shrunken box has no area left, EllipseValue returns 2, so a thin unfilled ellipse
    // is hit across its whole inside.
    return FFilled || EllipseValue(b.adjusted(d, d, -d, -d), q) > 1;
}

void TGOEllipse::Resize(const QPointF& ANewPoint)
{
    DeleteRegion();
    if (FPointList.Count() < 4 || FResizeKnot < 0 || FResizeKnot > 3)
        return;
    const TInputState& in = Input();
    FFilled = in.IsControlDown() != FInvertFilled;
    const QRectF e = GetEllipseRect();
    // Taken before any knot moves, so the ratio is the one the shape had on entry. Zero sides
    // switch Shift off below because both serve as divisors.
    const double w = RoundCoord(e.width()), h = RoundCoord(e.height());
    const bool shift = in.IsShiftDown() && w != 0 && h != 0;
    const bool opt = in.IsOptionDown();
    // 0 left, 1 right, 2 top, 3 bottom.
    QPointF p[4] = {FPointList[0], FPointList[1], FPointList[2], FPointList[3]};
    double d;
    const int k = FResizeKnot;
    if (k <= 1) {
        // The step has to be read before the knot is overwritten. It counts from the knot's
        // current place, unlike the rectangle's.
        d = ANewPoint.x() - p[k].rx();
        p[k].rx() = ANewPoint.x();
    } else {
        d = ANewPoint.y() - p[k].ry();
        p[k].ry() = ANewPoint.y();
    }
    switch (k) {
    case 0:
        // Shift moves one neighbouring knot in proportion: with w = 200, h = 100 and d = 20, the
        // left knot goes right by 20 and the top down by 10, leaving 180 by 90. Option mirrors
        // both changes on the far side, leaving 160 by 80.
        if (shift)
            p[2].ry() += RoundCoord(d * h / w);
        if (opt)
            p[1].rx() -= d;
        if (shift && opt)
            p[3].ry() -= RoundCoord(d * h / w);
        break;
    case 1:
        if (shift)
            p[3].ry() += RoundCoord(d * h / w);
        if (opt)
            p[0].rx() -= d;
        if (shift && opt)
            p[2].ry() -= d * h / w;
        break;
    case 2:
        if (shift)
            p[0].rx() += RoundCoord(d * w / h);
        if (opt)
            p[3].ry() -= d;
        if (shift && opt)
            p[1].rx() -= d * w / h;
        break;
    case 3:
        if (shift)
            p[1].rx() += d * w / h;
        if (opt)
            p[2].ry() -= d;
        if (shift && opt)
            p[0].rx() -= d * w / h;
        break;
    }
    // Each knot must stay at the middle of its side. A horizontal drag shifts the middle of the
    // top and bottom knots; the other pair needs it only if Shift changed the height too, and the
    // reverse holds for a vertical drag.
    const auto centreX = [&] { p[2].rx() = p[3].rx() = (p[0].x() + p[1].x()) / 2; };
    const auto centreY = [&] { p[0].ry() = p[1].ry() = (p[2].y() + p[3].y()) / 2; };
    if (k <= 1) {
        centreX();
        if (shift)
            centreY();
    } else {
        centreY();
        if (shift)
            centreX();
    }
    FPointList.BeginUpdate();
    for (int i = 0; i < 4; ++i)
        FPointList.SetItem(i, p[i]);
    FPointList.EndUpdate();
}
