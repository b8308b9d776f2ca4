#include "Pixaroon.Editors.Tools.Blur.h"

#include "Pixaroon.Editors.Blur.h"

#include <cmath>

// ---------------------------------------------------------------- blur

void TGOBlur::DoPaint(TCanvas& ACanvas)
{
    const QRectF r = DrawRect();
    if (!FCompleted) {
        ACanvas.DrawSelection(RectLTRB(std::trunc(r.left()), std::trunc(r.top()), std::trunc(r.right()),
                                       std::trunc(r.bottom())));
        return;
    }
    // Only the part over the picture exists to be blurred; its size bounds the work.
    const QRect area = QRect(int(RoundCoord(r.left())), int(RoundCoord(r.top())), int(RoundCoord(r.width())),
                             int(RoundCoord(r.height())))
                           .intersected(QRect(QPoint(0, 0), ACanvas.Image().size()));
    if (area.isEmpty())
        return;
    // In place, with no painter open. The blurred pixels replace the area rather than being laid
    // over it, so nothing sharp shows through where the picture is translucent. Two Gaussians
    // in a row are one whose variance is the sum of theirs.
    ACanvas.EndScene();
    GaussianBlur(ACanvas.Image(), area, std::hypot(BlurAmount1, BlurAmount2));
}

void TGOBlur::DoPaintFrame(TCanvas& ACanvas, int AKind)
{
    if (AKind != 0 || !FCompleted || FPointList.Count() < 4)
        return;
    ACanvas.DrawRect(NormRect(FPointList[0] - QPointF(2, 2), FPointList[2]), 1);
}

bool TGOBlur::ContainsPoint(const QPointF& APoint)
{
    if (FPointList.Count() < 4)
        return false;
    return PtInRectHalfOpen(GetBoundsRect(), ClientToBitmap(APoint, true));
}

// ---------------------------------------------------------------- crop

void TGOCrop::DoPaint(TCanvas& ACanvas)
{
    const QRectF r = DrawRect();
    const double w = ACanvas.Width(), h = ACanvas.Height();
    ACanvas.SetFillColor(0xFF000000);
    for (const QRectF& band : {RectLTRB(0, 0, w, r.top()), RectLTRB(0, r.top(), r.left(), r.bottom()),
                               RectLTRB(r.right(), r.top(), w, r.bottom()), RectLTRB(0, r.bottom(), w, h)})
        if (band.width() > 0 && band.height() > 0)
            ACanvas.FillRect(band, 0.5);
    const int top = int(std::trunc(r.top())), bottom = int(std::trunc(r.bottom()));
    const int left = int(std::trunc(r.left())), right = int(std::trunc(r.right()));
    ACanvas.DrawSelectionLineH(0, int(w), top);
    ACanvas.DrawSelectionLineH(0, int(w), bottom);
    ACanvas.DrawSelectionLineV(0, int(h), left);
    ACanvas.DrawSelectionLineV(0, int(h), right);
}
