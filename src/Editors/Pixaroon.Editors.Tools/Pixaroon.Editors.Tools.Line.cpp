/*
 * Draws a segment between two points, plain or with an arrow head. While it is being drawn,
 * SetLastPoint keeps the moving end in FLastPoint, AddPoint stores it, and EndPoint hides from the
 * painters which of the two holds the end. Painting reads point 0 unchecked, so one point must
 * exist by then. Hit testing relies on a region built from the finished segment, which Resize
 * drops before moving an end.
 */
#include "Pixaroon.Editors.Tools.Line.h"

#include "Pixaroon.Utils.Graphics.h"

#include <cmath>
#include <numbers>

void TGOLine::SetLastPoint(const QPointF& P)
{
    if (!FCompleted && FPointList.Count() >= 1 && Input().IsShiftDown())
        FLastPoint = AxisSnap(FPointList[0], P);
    else
        FLastPoint = P;
}

void TGOLine::AddPoint(const QPointF& P)
{
    // With Shift down the end already snapped by SetLastPoint is stored instead of the raw P, so
    // the line ends where it was shown.
    if (!FCompleted && FPointList.Count() == 1 && Input().IsShiftDown())
        TGraphicObj::AddPoint(FLastPoint);
    else
        TGraphicObj::AddPoint(P);
}

void TGOLine::Resize(const QPointF& ANewPoint)
{
    DeleteRegion();
    if (!FCompleted && FPointList.Count() == 2 && Input().IsShiftDown() && (FResizeKnot == 0 || FResizeKnot == 1)) {
        // The end that is not dragged stays fixed and is the origin of the snap.
        const QPointF a = FPointList[FResizeKnot == 0 ? 1 : 0];
        const double dx = RoundCoord(a.x() - ANewPoint.x());
        const double dy = RoundCoord(a.y() - ANewPoint.y());
        FPointList.SetItem(FResizeKnot, AxisSnap(a, ANewPoint, dx, dy));
        return;
    }
    TGraphicObj::Resize(ANewPoint);
}

QPointF TGOLine::EndPoint() const
{
    return FPointList.Count() < 2 ? FLastPoint : FPointList[1];
}

void TGOLine::CreateRegion()
{
    if (!FCompleted || FPointList.Count() < 2)
        return;
    // The stroke itself, but at least 8 control pixels across at any zoom.
    const double w = std::max<double>(SizeValue(TSizeRow::LineWidth), 8.0 / GetZoom());
    // At zoom 0.5 the minimum is 8 / 0.5 = 16 picture pixels, at zoom 2 it is 4.
    BuildSegmentRegion(FPointList[0], FPointList[1], int(std::ceil(w)));
}

bool TGOLine::ContainsPoint(const QPointF& APoint)
{
    if (FPointList.Count() < 2)
        return false;
    return PointInPolygon(APoint, GetRegion());
}

void TGOLine::DoPaint(TCanvas& ACanvas)
{
    ACanvas.DrawLine(FPointList[0], EndPoint(), 1);
}

void TGOLine::DoPaintFrame(TCanvas& ACanvas, int)
{
    if (!FCompleted)
        return;
    ACanvas.DrawLine(FPointList[0], EndPoint(), 1);
}

void TGOArrow::DoPaint(TCanvas& ACanvas)
{
    const double ss = ScreenScale();
    const QPointF s = FPointList[0];
    const QPointF e = EndPoint();
    const double l = SizeValue(TSizeRow::ArrowHeadLength) * ss;
    const double a = std::atan2(e.y() - s.y(), e.x() - s.x());
    // The shaft stops m short of the tip so that its thick end stays under the head: with l = 20,
    // scale 1 and size 2, m is 14.
    double m = l - 4 * ss - FSize * ss;
    if (m <= 3)
        m = 3;
    // The head is l * cos(30°) deep, about 17.3 for l = 20; an arrow no longer than that is
    // painted as a head alone.
    if (std::hypot(e.x() - s.x(), e.y() - s.y()) > l * std::cos(std::numbers::pi / 6))
        ACanvas.DrawLine(s, QPointF(e.x() - m * std::cos(a), e.y() - m * std::sin(a)), 1);
    // Wings at 150 and 210 degrees lie 30 degrees either side of straight back, which makes the
    // head an equilateral triangle of side l.
    const double w1 = a + 150 * std::numbers::pi / 180, w2 = a + 210 * std::numbers::pi / 180;
    FArrowPoints = QPolygonF() << e << QPointF(e.x() + l * std::cos(w1), e.y() + l * std::sin(w1))
                               << QPointF(e.x() + l * std::cos(w2), e.y() + l * std::sin(w2));
    ACanvas.FillPolygon(FArrowPoints, 1);
}

void TGOArrow::DoPaintFrame(TCanvas& ACanvas, int)
{
    if (!FCompleted)
        return;
    const QPointF s = FPointList[0];
    const QPointF e = EndPoint();
    // The frame has no head; its line ends h / 2, a quarter of the head length, before the tip.
    const double h = SizeValue(TSizeRow::ArrowHeadLength) / 2.0;
    const double a = std::atan2(e.y() - s.y(), e.x() - s.x());
    try {
        ACanvas.DrawLine(s, QPointF(e.x() - h / 2 * std::cos(a), e.y() - h / 2 * std::sin(a)), 1);
    } catch (const std::exception&) {
    }
}
