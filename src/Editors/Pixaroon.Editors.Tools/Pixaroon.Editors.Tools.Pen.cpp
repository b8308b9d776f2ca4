#include "Pixaroon.Editors.Tools.Pen.h"

#include <QPainterPath>
#include <cmath>
#include <utility>

// ---------------------------------------------------------------- pen

void TGOPen::SetLastPoint(const QPointF& P)
{
    AddPoint(P);
}

void TGOPen::AddPoint(const QPointF& P)
{
    if (FCompleted || FPointList.Count() >= MaxPathPoints)
        return;
    const int n = FPointList.Count();
    if (Input().IsShiftDown() && n >= 2) {
        FPointList.SetItem(n - 1, RoundPoint(AxisSnap(FPointList[n - 2], P)));
        return;
    }
    FPointList.Add(P);
    FLastPoint = P;
}

QRectF TGOPen::GetBoundsRect() const
{
    const QRectF r = TGraphicObj::GetBoundsRect();
    if (FPointList.IsEmpty())
        return r;
    // The stroke's own half width, in picture pixels at every zoom.
    const double d = std::trunc(SizeValue(TSizeRow::LineWidth) / 2.0);
    return r.adjusted(-d, -d, d, d);
}

void TGOPen::PrepareCanvas(TCanvas& ACanvas)
{
    TGraphicObj::PrepareCanvas(ACanvas);
    ACanvas.SetStrokeJoin(Qt::RoundJoin);
    ACanvas.SetStrokeDash(Qt::SolidLine);
    ACanvas.SetStrokeColor(FColor);
}

void TGOPen::DoPaint(TCanvas& ACanvas)
{
    if (FPointList.Count() < 2)
        return;
    QPainterPath path(FPointList[0]);
    for (int i = 1; i < FPointList.Count(); ++i)
        path.lineTo(FPointList[i]);
    ACanvas.DrawPath(path, 1);
}

void TGOPen::DoPaintFrame(TCanvas& ACanvas, int AKind)
{
    if (AKind == 0 && FCompleted)
        ACanvas.DrawSelection(GetBoundsRect());
}

int TGOPen::PtNearKnot(const QPointF&) const
{
    return -1;
}

bool TGOPen::ContainsPoint(const QPointF& APoint)
{
    if (!FCompleted)
        return false;
    return PtInRectHalfOpen(GetBoundsRect(), ClientToBitmap(APoint, true));
}

bool TGOPen::AfterComplete()
{
    return true;
}

void TGOPen::DoComplete()
{
    FCompleted = true;
    if (OnComplete)
        OnComplete(this);
}

void TGOPen::PaintKnots(TCanvas&) {}

// ---------------------------------------------------------------- marker

TAlphaColor TGOMarker::SwapColor(TAlphaColor AColor)
{
    switch (AColor) {
    case 0xFF1B7100:
        return 0xFF99FF00;
    case 0xFF4A86E8:
        return 0xFF00FFFF;
    case 0xFFD60808:
        return 0xFFFF6666;
    case 0xFFFF7800:
        return 0xFFFFFF00;
    default:
        return AColor;
    }
}

void TGOMarker::AddPoint(const QPointF& P)
{
    if (FCompleted)
        return;
    const int n = FPointList.Count();
    if (n < MaxPathPoints) {
        if (n <= 1) {
            FPointList.Add(P);
        } else if (std::abs(FPointList[n - 1].x() - P.x()) > 1) {
            if (Input().IsShiftDown())
                FPointList.SetItem(n - 1, AxisSnap(FPointList[n - 2], P));
            else
                FPointList.Add(P);
        }
    }
    FCompleted = FPointList.Count() >= MaxPathPoints;
    if (FCompleted && OnComplete)
        OnComplete(this);
}

QRectF TGOMarker::GetBoundsRect() const
{
    if (FPointList.IsEmpty())
        return RectLTRB(0, 0, 0, 0);
    const QRectF r = TGraphicObj::GetBoundsRect();
    const int h = SizeValue(TSizeRow::MarkerHalfHeight);
    return RectLTRB(r.left(), std::max(r.top() - h, 0.0), r.right(),
                    std::min(r.bottom() + h, double(BitmapSize().height())));
}

void TGOMarker::PrepareCanvas(TCanvas& ACanvas)
{
    TGOPen::PrepareCanvas(ACanvas);
    const TAlphaColor c = SwapColor(FColor);
    ACanvas.SetStrokeJoin(Qt::MiterJoin);
    ACanvas.SetStrokeCap(Qt::FlatCap);
    ACanvas.SetStrokeThickness(2 * SizeValue(TSizeRow::MarkerHalfHeight));
    ACanvas.SetFillColor(c);
    ACanvas.SetStrokeColor(c);
}

void TGOMarker::DoPaint(TCanvas& ACanvas)
{
    if (FPointList.Count() < 2)
        return;
    const QRectF r = GetBoundsRect();
    // Only the part over the picture is laid out, so the layer never outgrows the picture.
    const QRect layerRect = QRect(int(RoundCoord(r.left())), int(RoundCoord(r.top())), int(RoundCoord(r.width())),
                                  int(RoundCoord(r.height())))
                                .intersected(QRect(QPoint(0, 0), ACanvas.Image().size()));
    if (layerRect.isEmpty())
        return;
    std::lock_guard<std::recursive_mutex> guard(FLock);
    QImage layer(layerRect.size(), QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull())
        return;
    layer.fill(Qt::transparent);
    const double opacity = FColor == 0xFF000000 || FColor == 0xFFFFFFFF ? 1.0 : 0.4;
    {
        TCanvas lc(layer);
        PrepareCanvas(lc);
        if (lc.BeginScene()) {
            const double h = SizeValue(TSizeRow::MarkerHalfHeight);
            const QPointF o = layerRect.topLeft();
            // The quads are merged at full opacity so that a stroke crossing itself does not
            // darken; the layer is then laid down once. Each quad is wound the same way (left
            // end first), so a stroke that doubles back adds to the winding fill, never cancels.
            QPainterPath swept;
            swept.setFillRule(Qt::WindingFill);
            for (int i = 1; i < FPointList.Count(); ++i) {
                QPointF a = FPointList[i - 1] - o, b = FPointList[i] - o;
                if (b.x() < a.x())
                    std::swap(a, b);
                swept.addPolygon(QPolygonF() << QPointF(a.x(), a.y() - h) << QPointF(b.x(), b.y() - h)
                                             << QPointF(b.x(), b.y() + h) << QPointF(a.x(), a.y() + h));
                swept.closeSubpath();
            }
            lc.FillPath(swept, 1);
            lc.EndScene();
        }
    }
    ACanvas.DrawImage(layer, QRectF(layer.rect()), QRectF(layerRect), opacity, false);
}

bool TGOMarker::AfterComplete()
{
    return RoundCoord(GetBoundsRect().width()) >= 1;
}
