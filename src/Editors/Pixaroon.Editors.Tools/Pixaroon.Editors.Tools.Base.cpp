/*
 * Gives annotation objects their default behaviour: collecting points, moving and scaling them,
 * caching a hit region and painting, plus rounding and snapping helpers. AddPoint fills FPointList
 * up to MaxPoints, then marks the object complete and calls OnComplete. Points are in picture
 * coordinates, while the hit region and the knot test use control coordinates, with the editor
 * context mapping between the two. The Translate methods drop the cached region, and the next
 * GetRegion asks CreateRegion for a new one. Paint and PaintFrame set up the canvas before each
 * drawing call.
 */
#include "Pixaroon.Editors.Tools.Base.h"

#include "PXN.Res.Consts.h"
#include "Utils.Logger.h"
#include "Utils.SysUtils.h"

#include <cmath>

double RoundCoord(double AValue)
{
    // NaN and infinity become 0, and the clamp keeps the rest in a range where a double still
    // holds every whole number exactly.
    if (!std::isfinite(AValue))
        return 0;
    return double(RoundHalfEven(std::clamp(AValue, -1e12, 1e12)));
}

QPointF RoundPoint(const QPointF& P)
{
    return QPointF(RoundCoord(P.x()), RoundCoord(P.y()));
}

QPointF AxisSnap(const QPointF& A, const QPointF& P)
{
    return AxisSnap(A, P, A.x() - P.x(), A.y() - P.y());
}

// DX and DY only decide between axis and diagonal and give the diagonal's length; the direction
// comes from P and A. From A = (0, 0), P = (10, 3) snaps to (10, 0), because half of 10 exceeds 3,
// while (10, 7) snaps to (7, 7), using the shorter offset.
QPointF AxisSnap(const QPointF& A, const QPointF& P, double DX, double DY)
{
    const double ax = std::abs(DX), ay = std::abs(DY);
    double m;
    if (ay > ax) {
        if (0.5 * ay > ax)
            return QPointF(A.x(), P.y());
        m = ax;
    } else {
        if (0.5 * ax > ay)
            return QPointF(P.x(), A.y());
        m = ay;
    }
    return QPointF(P.x() >= A.x() ? A.x() + m : A.x() - m, P.y() >= A.y() ? A.y() + m : A.y() - m);
}

// ---------------------------------------------------------------- TGraphicObj

TGraphicObj::TGraphicObj(IEditorContext* AParent) : FParent(AParent)
{
    // Without an editor the defaults of the fields stand.
    if (FParent) {
        FColor = FParent->GetToolColor();
        FSize = std::clamp(FParent->GetToolSize(), 1, 3);
    }
}

TGraphicObj::~TGraphicObj() = default;

TGraphicObjPtr TGraphicObj::Clone() const
{
    TGraphicObjPtr copy = NewInstance();
    // Assign is virtual, so a subclass that overrides it gets its own state copied here too.
    copy->Assign(*this);
    return copy;
}

void TGraphicObj::SetLastPoint(const QPointF& P)
{
    FLastPoint = P;
}

void TGraphicObj::SetText(const QString& AValue)
{
    FText = AValue;
}

void TGraphicObj::SetColor(TAlphaColor AValue)
{
    FColor = AValue;
}

void TGraphicObj::SetSize(int AValue)
{
    // Clamping before the comparison means that asking for 5 on an object of size 3 keeps the
    // cached region.
    AValue = std::clamp(AValue, 1, 3);
    if (AValue != FSize) {
        FSize = AValue;
        DeleteRegion();
    }
}

void TGraphicObj::SetSelected(bool AValue)
{
    FSelected = AValue;
}

float TGraphicObj::ScreenScale() const
{
    const float s = FParent ? FParent->GetScreenScale() : 1.0f;
    return std::isfinite(s) && s > 0 ? s : 1.0f;
}

// The cached polygon is in control coordinates, so it is only valid for the mapping it was built
// with; DeleteRegion forces a rebuild.
const QPolygonF& TGraphicObj::GetRegion()
{
    if (FRegion.isEmpty())
        CreateRegion();
    return FRegion;
}

const QPolygonF& TGraphicObj::GetRegionFrame()
{
    // An empty FRegion stands for both polygons being absent, so a CreateRegion override that has
    // a frame must fill both in one call.
    if (FRegion.isEmpty())
        CreateRegion();
    return FRegionFrame;
}

void TGraphicObj::CreateRegion() {}

QRectF TGraphicObj::GetBoundsRect() const
{
    // With no points the result is a zero-size rectangle at (-1, -1).
    if (FPointList.IsEmpty())
        return RectLTRB(-1, -1, -1, -1);
    double l = FPointList[0].x(), t = FPointList[0].y(), r = l, b = t;
    for (const QPointF& p : FPointList.Items()) {
        l = std::min(l, p.x());
        t = std::min(t, p.y());
        r = std::max(r, p.x());
        b = std::max(b, p.y());
    }
    return RectLTRB(l, t, r, b);
}

void TGraphicObj::PrepareCanvas(TCanvas& ACanvas)
{
    const float s = ScreenScale();
    ACanvas.SetFillColor(FColor);
    ACanvas.SetStrokeColor(FColor);
    ACanvas.SetStrokeJoin(Qt::MiterJoin);
    ACanvas.SetStrokeCap(Qt::FlatCap);
    ACanvas.SetStrokeDash(Qt::SolidLine);
    ACanvas.SetStrokeThickness(SizeValue(TSizeRow::LineWidth) * s);
    ACanvas.SetFont(QStringLiteral("Arial"), std::trunc(FTextScale * SizeValue(TSizeRow::FontSize) * s));
}

void TGraphicObj::PrepareFrameCanvas(TCanvas& ACanvas, int AKind)
{
    const float s = ScreenScale();
    // Inverts the colour channels and forces full opacity: 0xFF112233 becomes 0xFFEEDDCC.
    ACanvas.SetFillColor(~FColor | 0xFF000000u);
    ACanvas.SetStrokeJoin(Qt::MiterJoin);
    ACanvas.SetStrokeCap(Qt::FlatCap);
    // Kind 0 is a dark dashed line and the other a light dotted one; PaintFrame lays the second
    // over the first.
    ACanvas.SetStrokeDash(AKind == 0 ? Qt::DashLine : Qt::DotLine);
    ACanvas.SetStrokeColor(AKind == 0 ? 0xFF333333u : 0xFFCCCCCCu);
    // Two control pixels wide at every zoom: the frame is drawn into the picture, which is
    // then shown zoomed.
    ACanvas.SetStrokeThickness(2.0 * s / GetZoom());
    ACanvas.SetFont(QStringLiteral("Arial"), SizeValue(TSizeRow::FontSize) * s);
}

void TGraphicObj::DoPaintFrame(TCanvas&, int) {}

void TGraphicObj::Assign(const TGraphicObj& ASource)
{
    if (&ASource == this)
        return;
    // The cached region is dropped, not copied, as it belongs to the old points. The fields below
    // are set directly, so no overridden setter runs.
    DeleteRegion();
    FParent = ASource.FParent;
    FLastPoint = ASource.FLastPoint;
    FMovePoint = ASource.FMovePoint;
    FResizeKnot = ASource.FResizeKnot;
    FPointList.Assign(ASource.FPointList);
    FSize = ASource.FSize;
    FColor = ASource.FColor;
    FText = ASource.FText;
    FTextScale = ASource.FTextScale;
    FSelected = ASource.FSelected;
}

// True for fewer than two points or when all coincide exactly; a horizontal or vertical line is
// not empty.
bool TGraphicObj::EmptyArea() const
{
    if (FPointList.Count() < 2)
        return true;
    const QPointF& p0 = FPointList[0];
    for (const QPointF& p : FPointList.Items())
        if (p.x() != p0.x() || p.y() != p0.y())
            return false;
    return true;
}

int TGraphicObj::PtNearKnot(const QPointF& Pt) const
{
    for (int i = 0; i < FPointList.Count(); ++i) {
        const QPointF c = BitmapToClient(FPointList[i], true);
        // The target is 20 control pixels wide at any zoom: a knot at x = 100 is hit from 90 up
        // to, but not including, 110. Where knots overlap, the lowest index wins.
        if (c.x() - 10 <= Pt.x() && Pt.x() < c.x() + 10 && c.y() - 10 <= Pt.y() && Pt.y() < c.y() + 10)
            return i;
    }
    return -1;
}

void TGraphicObj::DeleteRegion()
{
    FRegion.clear();
    FRegionFrame.clear();
}

bool TGraphicObj::ContainsPoint(const QPointF&)
{
    return false;
}

void TGraphicObj::AddPoint(const QPointF& P)
{
    if (FCompleted)
        return;
    if (FPointList.Count() < MaxPoints()) {
        FPointList.Add(P);
        FLastPoint = P;
    }
    // A list that is already full but not marked complete, as in a clone, takes no new point yet
    // still completes here. The handler runs last, so it sees the final state.
    FCompleted = FPointList.Count() >= MaxPoints();
    if (FCompleted && OnComplete)
        OnComplete(this);
}

bool TGraphicObj::AfterComplete()
{
    // Brings the flag in line with the point count without calling OnComplete.
    FCompleted = FPointList.Count() >= MaxPoints();
    return true;
}

void TGraphicObj::DoComplete()
{
    // Adds a single point, so an object lacking more than one stays incomplete.
    if (!FCompleted)
        AddPoint(FLastPoint);
}

void TGraphicObj::Resize(const QPointF& ANewPoint)
{
    if (FResizeKnot >= 0 && FResizeKnot < FPointList.Count())
        FPointList.SetItem(FResizeKnot, ANewPoint);
}

void TGraphicObj::TranslateScale(double AScaleX, double AScaleY)
{
    DeleteRegion();
    FPointList.BeginUpdate();
    for (int i = 0; i < FPointList.Count(); ++i) {
        const QPointF p = FPointList[i];
        // Rounding makes scaling lossy: 5 scaled by 0.5 becomes 2, and doubling that gives 4.
        FPointList.SetItem(i, QPointF(RoundCoord(p.x() * AScaleX), RoundCoord(p.y() * AScaleY)));
    }
    FPointList.EndUpdate();
}

void TGraphicObj::TranslateCursor(const QPointF& ACursor)
{
    DeleteRegion();
    double dx, dy;
    GetMoveDelta(ACursor, dx, dy);
    FPointList.BeginUpdate();
    for (int i = 0; i < FPointList.Count(); ++i)
        FPointList.SetItem(i, FPointList[i] + QPointF(dx, dy));
    FPointList.EndUpdate();
    // Moves the reference point up to the cursor so that the next call adds only the new step.
    // From 10, cursor positions 13 and then 15 move the object by 3 and 2; without this line the
    // second step would be 5.
    FMovePoint += QPointF(dx, dy);
}

void TGraphicObj::TranslateOffset(const QPointF& AOffset)
{
    DeleteRegion();
    FPointList.BeginUpdate();
    for (int i = 0; i < FPointList.Count(); ++i)
        FPointList.SetItem(i, FPointList[i] + AOffset);
    FPointList.EndUpdate();
    FLastPoint += AOffset;
    FMovePoint += AOffset;
}

void TGraphicObj::TranslateRect(const QRectF& ARect)
{
    DeleteRegion();
    FPointList.BeginUpdate();
    for (int i = 0; i < FPointList.Count(); ++i) {
        const QPointF p = FPointList[i];
        // Relative to the cut-out and held to its edges: with left 100 and width 50, x values 90,
        // 120 and 170 become 0, 20 and 50. An object wholly beyond a corner collapses to one
        // point.
        const double x = std::min(std::max(p.x() - ARect.left(), 0.0), ARect.width());
        const double y = std::min(std::max(p.y() - ARect.top(), 0.0), ARect.height());
        FPointList.SetItem(i, QPointF(RoundCoord(x), RoundCoord(y)));
    }
    FPointList.EndUpdate();
}

bool TGraphicObj::KeyDown(quint16, QChar, TShiftState)
{
    return false;
}

void TGraphicObj::Paint(TCanvas& ACanvas)
{
    // A standard exception is logged and goes no further, so the caller can carry on painting
    // other objects.
    try {
        PrepareCanvas(ACanvas);
        if (!FPointList.IsEmpty())
            DoPaint(ACanvas);
    } catch (const std::exception& E) {
        GTLogException(E, QStringLiteral(" TGraphicObj(%s).Paint.DoPaint "), {ClassName()});
    }
}

void TGraphicObj::PaintFrame(TCanvas& ACanvas)
{
    if (FPointList.IsEmpty())
        return;
    try {
        PrepareFrameCanvas(ACanvas, 0);
        DoPaintFrame(ACanvas, 0);
        PrepareFrameCanvas(ACanvas, 1);
        DoPaintFrame(ACanvas, 1);
    } catch (const std::exception& E) {
        GTLogException(E, QStringLiteral(" TGraphicObj(%s).Paint.DoPaint "), {ClassName()});
    }
}

void TGraphicObj::PaintKnot(double X, double Y, TCanvas& ACanvas)
{
    const double s = 3.0 * ScreenScale();
    const QRectF r = RectLTRB(X - s, Y - s, X + s, Y + s);
    ACanvas.SetFillColor(0xFFFFFFFF);
    ACanvas.SetStrokeColor(0xFF000000);
    ACanvas.SetStrokeThickness(2);
    ACanvas.SetStrokeJoin(Qt::MiterJoin);
    ACanvas.SetStrokeDash(Qt::SolidLine);
    ACanvas.FillRect(r, 1);
    ACanvas.DrawRect(r, 1);
}

void TGraphicObj::PaintKnots(TCanvas& ACanvas)
{
    for (const QPointF& p : FPointList.Items())
        PaintKnot(p.x(), p.y(), ACanvas);
}

void TGraphicObj::GetMoveDelta(const QPointF& ACursor, double& DX, double& DY) const
{
    DX = ACursor.x() - FMovePoint.x();
    DY = ACursor.y() - FMovePoint.y();
}

QPointF TGraphicObj::ClientToBitmap(const QPointF& P, bool doFloor) const
{
    return FParent ? FParent->ClientToBitmap(P, doFloor, true) : P;
}

QPointF TGraphicObj::BitmapToClient(const QPointF& P, bool doFloor) const
{
    // Without an editor, picture and control coordinates are the same.
    return FParent ? FParent->BitmapToClient(P, doFloor) : P;
}

double TGraphicObj::GetZoom() const
{
    const double z = FParent ? FParent->GetZoom() : 1.0;
    // Callers divide by the zoom, so zero, negative and non-finite values are replaced by 1.
    return std::isfinite(z) && z > 0 ? z : 1.0;
}

QSize TGraphicObj::BitmapSize() const
{
    return FParent ? FParent->GetBitmapSize() : QSize();
}

const TInputState& TGraphicObj::Input() const
{
    return FParent ? FParent->InputState() : static_cast<const TInputState&>(TLiveInputState::Instance());
}

int TGraphicObj::SizeValue(TSizeRow ARow) const
{
    return ToolSize(int(ARow), std::clamp(FSize, 1, 3));
}

void TGraphicObj::BuildSegmentRegion(const QPointF& P1, const QPointF& P2, int AWidth)
{
    const double h = AWidth / 2.0;
    QPolygonF band;
    const double len = std::hypot(P2.x() - P1.x(), P2.y() - P1.y());
    if (len == 0) {
        band << QPointF(P1.x() - h, P1.y() - h) << QPointF(P1.x() + h, P1.y() - h) << QPointF(P1.x() + h, P1.y() + h)
             << QPointF(P1.x() - h, P1.y() + h);
    } else {
        // The unit normal of the segment times half the width. For (0, 0) to (10, 0) and width 4
        // it is (0, 2), so the band spans y from -2 to 2 and ends flat at both points. The zero
        // length handled above would divide by zero here.
        const QPointF n(-(P2.y() - P1.y()) / len * h, (P2.x() - P1.x()) / len * h);
        band << P1 + n << P2 + n << P2 - n << P1 - n;
    }
    FRegion.clear();
    for (const QPointF& p : band)
        FRegion << BitmapToClient(p, true);
}

double TGraphicObj::HitMargin(double AScreenPixels, double AMinImagePixels) const
{
    // With 5 screen pixels and a minimum of 3, the margin is 10 at zoom 0.5, 5 at zoom 1 and 3 at
    // zoom 4, where 1.25 would be too little.
    return std::max(AMinImagePixels, AScreenPixels / GetZoom());
}

QRectF TGraphicObj::NormRect(const QPointF& A, const QPointF& B)
{
    // Takes the corners in any order, so width and height are not negative.
    return RectLTRB(std::min(A.x(), B.x()), std::min(A.y(), B.y()), std::max(A.x(), B.x()), std::max(A.y(), B.y()));
}
