/*
 * Shows a bitmap at its own size from a single stored point, from which painting, hit testing and
 * the selection outline are all worked out.
 */
#include "Pixaroon.Editors.Tools.Image.h"

QRectF TGOImage::GetBoundsRect() const
{
    if (FPointList.IsEmpty())
        return RectLTRB(0, 0, 0, 0);
    const QPointF p = FPointList[0];
    // The box starts one pixel before the picture on the left and top only: a 10 x 10 image at (5,
    // 5) gives (4, 4) to (15, 15).
    return RectLTRB(p.x() - 1, p.y() - 1, p.x() + FImage.width(), p.y() + FImage.height());
}

void TGOImage::DoPaint(TCanvas& ACanvas)
{
    if (FPointList.IsEmpty() || FImage.isNull())
        return;
    // The whole picture, last row and column included.
    const QPointF p = FPointList[0];
    ACanvas.DrawImage(FImage, QRectF(FImage.rect()), QRectF(p, QSizeF(FImage.size())), 1, false);
    if (FSelected)
        ACanvas.DrawSelection(GetBoundsRect());
}

void TGOImage::DoPaintFrame(TCanvas& ACanvas, int AKind)
{
    // A selected image already gets this outline from DoPaint.
    if (AKind == 0 && !FSelected)
        ACanvas.DrawSelection(GetBoundsRect());
}

void TGOImage::Assign(const TGraphicObj& ASource)
{
    TGraphicObj::Assign(ASource);
    // A source of another class leaves the current picture in place.
    if (const auto* img = dynamic_cast<const TGOImage*>(&ASource))
        FImage = img->FImage;
}

int TGOImage::PtNearKnot(const QPointF&) const
{
    return -1;
}

bool TGOImage::ContainsPoint(const QPointF& APoint)
{
    if (FPointList.IsEmpty())
        return false;
    return PtInRectHalfOpen(GetBoundsRect(), ClientToBitmap(APoint, true));
}

void TGOImage::AddPoint(const QPointF& P)
{
    // Only the first point places the picture; later ones change nothing but the completed flag.
    if (FPointList.IsEmpty()) {
        FPointList.Add(P);
        FLastPoint = P;
    }
    FCompleted = true;
}

bool TGOImage::AfterComplete()
{
    return true;
}

void TGOImage::DoComplete()
{
    FCompleted = true;
    if (OnComplete)
        OnComplete(this);
}

void TGOImage::PaintKnots(TCanvas&) {}
