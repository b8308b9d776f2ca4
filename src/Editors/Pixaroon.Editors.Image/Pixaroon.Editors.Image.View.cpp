// The control itself: picture binding, coordinate mapping, zoom, scrolling, painting, composing.
#include "Pixaroon.Editors.Image.h"

#include "Pixaroon.Editors.Canvas.h"
#include "Pixaroon.Editors.Tools.Base.h"
#include "Pixaroon.Utils.Graphics.h"
#include "Utils.Logger.h"
#include "Utils.SysUtils.h"

#include <QGuiApplication>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstring>

TImageEditor::TImageEditor(QWidget* AParent) : QWidget(AParent), FHistory(std::make_unique<THistory>())
{
    // The picture need not cover the whole control, so Qt must still fill the background before
    // each paint.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // Without tracking, Qt sends move events only while a button is held, and hovering could not
    // be followed.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::ArrowCursor);
    resize(305, 305);
}

// Defined here because the unique_ptr needs the complete THistory type to delete it.
TImageEditor::~TImageEditor() = default;

// ---------------------------------------------------------------- picture

QImage& TImageEditor::Bitmap()
{
    // A bound picture takes precedence over the control's own. Callers also write through this
    // reference, so their changes reach whichever picture is in use.
    return FBitmapPointer ? *FBitmapPointer : FBitmap;
}

const QImage& TImageEditor::Bitmap() const
{
    return FBitmapPointer ? *FBitmapPointer : FBitmap;
}

void TImageEditor::SetBitmap(const QImage& ABitmap)
{
    FBitmap = ABitmap.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // While a picture is bound, the new one is stored but not shown, so neither layout nor display
    // changes.
    if (!FBitmapPointer)
        BitmapChanged();
}

void TImageEditor::SetBitmapPointer(QImage* ABitmap)
{
    // The caller keeps its picture: the control never frees what it was bound to.
    FBitmapPointer = ABitmap;
    // The caller's picture is converted in place, so its format can change on binding. Passing
    // null unbinds it and brings back the control's own picture.
    if (ABitmap && !ABitmap->isNull() && ABitmap->format() != QImage::Format_ARGB32_Premultiplied)
        *ABitmap = ABitmap->convertToFormat(QImage::Format_ARGB32_Premultiplied);
    BitmapChanged();
}

void TImageEditor::BitmapChanged()
{
    FOldWidth = Bitmap().width();
    FOldHeight = Bitmap().height();
    // The value -1 keeps each scroll position, though it is still clamped to the new range.
    RecomputeScrollBounds(-1, -1);
    update();
}

void TImageEditor::ApplyPicture(const QImage& AImage)
{
    // Assigning through Bitmap() replaces the contents of a bound picture, not the binding.
    Bitmap() = AImage.format() == QImage::Format_ARGB32_Premultiplied
                   ? AImage
                   : AImage.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    BitmapChanged();
}

// ---------------------------------------------------------------- scale and zoom

float TImageEditor::GetScreenScale() const
{
    // A supplied source takes the place of the device pixel ratio that Qt reports.
    if (ScreenScaleSource)
        return ScreenScaleSource();
    return float(devicePixelRatioF());
}

float TImageEditor::GetZoom() const
{
    // With DPI scaling on, FZoom already includes the screen scale, so it is divided out again:
    // SetZoom(1) at scale 2 stores 2, and this returns 1.
    if (DPIScaleSource && DPIScaleSource())
        return float(FZoom / GetScreenScale());
    return float(FZoom);
}

void TImageEditor::DeleteRegions()
{
    for (const TGraphicObjPtr& o : FGraphicObjectList)
        o->DeleteRegion();
    // The object being drawn may not be in the list yet, so it is handled separately.
    if (FGraphicObject)
        FGraphicObject->DeleteRegion();
}

// Lays out the picture in the control. A smaller picture is centred with no scroll range, a larger
// one starts at 0 and scrolls: at scale 1 in a control 305 wide, a shown width of 105 gives left
// 100 and maximum 0, and a width of 2000 gives left 0 and maximum 1695.
void TImageEditor::RecomputeScrollBounds(int AHPos, int AVPos)
{
    DeleteRegions();
    const double s = GetScreenScale();
    const double dw = Bitmap().width() * FZoom / s;
    const double dh = Bitmap().height() * FZoom / s;
    FTopLeft = QPoint(int(std::floor(std::max((width() - dw) / 2, 0.0))),
                      int(std::floor(std::max((height() - dh) / 2, 0.0))));
    FHScroll.Min = FVScroll.Min = 0;
    FHScroll.Max = int(std::floor(std::max(dw - width(), 0.0)));
    FVScroll.Max = int(std::floor(std::max(dh - height(), 0.0)));
    if (AHPos != -1)
        FHScroll.Current = AHPos;
    if (AVPos != -1)
        FVScroll.Current = AVPos;
    // Clamping comes after the new limits are set, so a position that was valid for a larger
    // picture or zoom is pulled back into range.
    FHScroll.Current = std::clamp(FHScroll.Current, FHScroll.Min, FHScroll.Max);
    FVScroll.Current = std::clamp(FVScroll.Current, FVScroll.Min, FVScroll.Max);
}

void TImageEditor::SetZoom(double AValue)
{
    DeleteRegions();
    // The limits apply to the zoom as callers see it, before any screen scale is multiplied in.
    AValue = std::clamp(AValue, FZoomMin, FZoomMax);
    // The point at the centre of the control is worked out with the old zoom and origin, so it
    // must be taken before FZoom changes.
    const double cx = double(RoundHalfEven((width() / 2.0 + FHScroll.Current - FTopLeft.x()) / FZoom));
    const double cy = double(RoundHalfEven((height() / 2.0 + FVScroll.Current - FTopLeft.y()) / FZoom));
    FZoom = (DPIScaleSource && DPIScaleSource()) ? AValue * GetScreenScale() : AValue;
    // The first pass supplies the new FTopLeft used for h and v, and the second applies and clamps
    // them. With a control 300 wide, a large picture and scroll 100, zoom 1 has 250 at the centre;
    // at zoom 2 that lies at 500, so the scroll becomes 350.
    RecomputeScrollBounds(-1, -1);
    const int h = int(RoundHalfEven(double(RoundHalfEven(cx * FZoom)) - width() / 2.0 + FTopLeft.x()));
    const int v = int(RoundHalfEven(double(RoundHalfEven(cy * FZoom)) - height() / 2.0 + FTopLeft.y()));
    RecomputeScrollBounds(h, v);
    update();
    if (OnScale)
        OnScale(this);
}

void TImageEditor::SetZoomMin(double AValue)
{
    // Values outside 0.1 to 10, or above the current maximum, are ignored without a report.
    if (AValue == FZoomMin || AValue > FZoomMax || AValue < 0.1 || AValue > 10)
        return;
    FZoomMin = AValue;
    // Setting the zoom again brings it within the new limit. It passes GetZoom(), not FZoom,
    // because SetZoom multiplies the screen scale in itself.
    SetZoom(std::clamp(double(GetZoom()), FZoomMin, FZoomMax));
}

void TImageEditor::SetZoomMax(double AValue)
{
    if (AValue == FZoomMax || AValue < FZoomMin || AValue < 0.1 || AValue > 10)
        return;
    FZoomMax = AValue;
    SetZoom(std::clamp(double(GetZoom()), FZoomMin, FZoomMax));
}

void TImageEditor::SetZoomIncrement(int AValue)
{
    // The increment is in hundredths of the zoom: 25 changes it by 0.25 for each ZoomInc or
    // ZoomDec.
    if (AValue != FZoomIncrement)
        FZoomIncrement = std::clamp(AValue, 0, 100);
}

void TImageEditor::ZoomInc()
{
    SetZoom(std::min(double(GetZoom()) + FZoomIncrement / 100.0, 10.0));
}

void TImageEditor::ZoomDec()
{
    SetZoom(std::max(double(GetZoom()) - FZoomIncrement / 100.0, 0.1));
}

void TImageEditor::ZoomIncRange()
{
    // The public zoom is single precision; the stops are computed from that value.
    const double z = GetZoom();
    // Below 1.99 the stops are quarters, and above that whole numbers: 1.1 gives 110 / 25 = 4, so
    // 1.00 + 0.25 = 1.25, while 2.5 goes to 3.
    if (z >= 0 && z <= 1.99)
        SetZoom(std::min((qint64(std::trunc(z * 100)) / 25) * 25 / 100.0 + 0.25, 10.0));
    else
        SetZoom(std::min(std::trunc(z) + 1, 10.0));
}

void TImageEditor::ZoomDecRange()
{
    const double z = GetZoom();
    // Up to 2 this steps down by quarters, so 1.5 becomes 1.25 and 0.25 stops at 0.1. Values from
    // 2.01 to 3 land on 2, and larger ones go to the whole number below their truncated value, so
    // 4.5 becomes 3.
    if (z >= 0 && z <= 2)
        SetZoom(std::max((qint64(std::trunc(z * 100)) / 25) * 25 / 100.0 - 0.25, 0.1));
    else if (z >= 2.01 && z <= 3)
        SetZoom(2);
    else
        SetZoom(std::max(std::trunc(z) - 1, 0.1));
}

void TImageEditor::Fit(TFitMode AFitMode)
{
    const QImage& b = Bitmap();
    // An empty picture has zero sides, which the ratios below would divide by.
    if (b.isNull())
        return;
    const double zw = double(width()) / b.width();
    const double zh = double(height()) / b.height();
    switch (AFitMode) {
    case TFitMode::fmWidth: SetZoom(zw); break;
    case TFitMode::fmHeight: SetZoom(zh); break;
    // The smaller ratio lets both sides fit: a 400x200 picture in a 300x300 control has 0.75 and
    // 1.5, so 0.75 is used.
    case TFitMode::fmBest: SetZoom(std::min(zw, zh)); break;
    }
}

void TImageEditor::DoZoomGesture(int ADistance, bool ABegin, bool AEnd)
{
    if (ABegin) {
        // The start of a gesture only sets the distance to compare with.
        FSaveDistance = ADistance;
        return;
    }
    if (AEnd)
        return;
    if (ADistance > FSaveDistance + 10)
        ZoomIncRange();
    else if (ADistance < FSaveDistance - 10)
        ZoomDecRange();
    // The reference moves on with each call, step or not. A change of 12 since the previous call
    // gives one zoom step, and a change of 10 gives none.
    FSaveDistance = ADistance;
}

void TImageEditor::ScrollImage(int AHNewPos, int AVNewPos, bool AHorz, bool AVert)
{
    DeleteRegions();
    if (AHorz)
        FHScroll.Current = std::clamp(AHNewPos, FHScroll.Min, FHScroll.Max);
    if (AVert)
        FVScroll.Current = std::clamp(AVNewPos, FVScroll.Min, FVScroll.Max);
    // The flag stays up until the next paintEvent clears it.
    FIsScrolling = true;
    update();
}

// ---------------------------------------------------------------- mapping

QPointF TImageEditor::ClientToBitmap(const QPointF& APoint, bool doFloor, bool ATrim) const
{
    // Undoes scroll, centring and zoom: at zoom 2 and scale 1 with scroll 100 and origin 0, client
    // x 51 is 75.5 in the picture, giving 75 with floor and 76 with ceil.
    const double s = GetScreenScale();
    double x = (APoint.x() + FHScroll.Current - FTopLeft.x()) / FZoom * s;
    double y = (APoint.y() + FVScroll.Current - FTopLeft.y()) / FZoom * s;
    x = doFloor ? std::floor(x) : std::ceil(x);
    y = doFloor ? std::floor(y) : std::ceil(y);
    if (ATrim) {
        // The full width and height are allowed results, so a trimmed point may be the far edge
        // and not a valid pixel index.
        x = std::clamp(x, 0.0, double(Bitmap().width()));
        y = std::clamp(y, 0.0, double(Bitmap().height()));
    }
    return {x, y};
}

QPointF TImageEditor::BitmapToClient(const QPointF& APoint, bool doFloor) const
{
    const double s = GetScreenScale();
    // The point is held to real pixel indexes. The inner max keeps the upper bound from falling
    // below 0 for an empty picture, which std::clamp does not permit.
    const double x = std::clamp(APoint.x(), 0.0, std::max(Bitmap().width() - 1.0, 0.0));
    const double y = std::clamp(APoint.y(), 0.0, std::max(Bitmap().height() - 1.0, 0.0));
    // Floor gives the near edge of the pixel, and the other case the far edge by way of x + 1:
    // unscrolled at zoom 2 and scale 1, pixel 3 runs from 6 to 8.
    if (doFloor)
        return {std::floor(x * FZoom / s) + FTopLeft.x() - FHScroll.Current,
                std::floor(y * FZoom / s) + FTopLeft.y() - FVScroll.Current};
    return {std::ceil((x + 1) * FZoom / s) + FTopLeft.x() - FHScroll.Current,
            std::ceil((y + 1) * FZoom / s) + FTopLeft.y() - FVScroll.Current};
}

QPointF TImageEditor::GetMouseClientPos() const
{
    const QPoint p = mapFromGlobal(InputState().MouseScreenPos());
    return {double(p.x()), double(p.y())};
}

QPointF TImageEditor::GetMouseBitmapPos() const
{
    const QPointF p = GetMouseClientPos();
    const double s = GetScreenScale();
    const double col = std::ceil((p.x() + FHScroll.Current - FTopLeft.x()) / FZoom * s);
    const double row = std::ceil((p.y() + FVScroll.Current - FTopLeft.y()) / FZoom * s);
    // The test uses untrimmed values, because trimming would move an outside cursor onto the edge.
    // Outside the picture the result is (-1, -1).
    if (col < 0 || col > Bitmap().width() - 1 || row < 0 || row > Bitmap().height() - 1)
        return {-1, -1};
    return ClientToBitmap(p, false, true);
}

// ---------------------------------------------------------------- painting

void TImageEditor::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Exceptions must not escape from an event handler into Qt's event loop.
    try {
        PaintView(p);
    } catch (const std::exception& e) {
        GTLogException(e, QStringLiteral(" TImageEditor.Paint "));
    }
    FIsScrolling = false;
}

// Composes the annotations over a copy of the picture at picture resolution, then draws the
// visible part scaled into the control, so the picture itself is not changed by painting.
void TImageEditor::PaintView(QPainter& APainter)
{
    const QImage& img = Bitmap();
    if (img.isNull())
        return;
    TGraphicObjPtr hover = FGOFrame;
    // An object already set as the frame is used first. Otherwise the one under the mouse is
    // looked up, with the modifier keys passed to the hit test.
    if (!hover) {
        TShiftState sh = 0;
        if (InputState().IsControlDown())
            sh |= ssCtrl;
        if (InputState().IsOptionDown())
            sh |= ssAlt;
        int knot = -1;
        const int i = ObjectAtPoint(GetMouseClientPos(), sh, knot);
        if (i >= 0)
            hover = FGraphicObjectList[size_t(i)];
    }
    const double s = GetScreenScale();
    // The visible area is rounded outwards, floor at the top left and ceil at the bottom right, so
    // that pixels partly in view are drawn too.
    const QPointF bp0 = ClientToBitmap(QPointF(0, 0), true, true);
    const QPointF bp1 = ClientToBitmap(QPointF(width(), height()), false, true);
    const QRectF src(bp0, bp1);
    const QRectF r(QPointF(FTopLeft.x(), FTopLeft.y()),
                   QPointF(std::min(FTopLeft.x() + (bp1.x() - bp0.x()) * FZoom / s, double(width())),
                           std::min(FTopLeft.y() + (bp1.y() - bp0.y()) * FZoom / s, double(height()))));

    // Dashed border strips beneath the picture; they show where it is transparent.
    {
        // At least one pixel is kept because a QImage with a zero side is null and could not be
        // painted on.
        const int w = std::max(1, int(r.width()));
        const int h = std::max(1, int(r.height()));
        QImage hs(w, 1, QImage::Format_ARGB32_Premultiplied);
        hs.fill(0xFFC0C0C0);
        TBitmapFHelper::DrawSelectionLineH(hs, 0, w - 1, 0);
        QImage vs(1, h, QImage::Format_ARGB32_Premultiplied);
        vs.fill(0xFFC0C0C0);
        TBitmapFHelper::DrawSelectionLineV(vs, 0, h - 1, 0);
        APainter.drawImage(QRectF(r.left(), r.top() + 1, r.width(), 1), hs);
        APainter.drawImage(QRectF(r.left(), r.bottom() - 2, r.width(), 1), hs);
        APainter.drawImage(QRectF(r.left(), r.top(), 1, r.height()), vs);
        APainter.drawImage(QRectF(r.right() - 1, r.top(), 1, r.height()), vs);
    }

    // Smoothing is used only below zoom 2 at a screen scale of 1. In other cases the pixels keep
    // hard edges.
    APainter.setRenderHint(QPainter::SmoothPixmapTransform, !(FZoom >= 2 || s != 1));
    // Nothing drawn over the picture (a fresh capture): no copy of it to draw on.
    if (FGraphicObjectList.empty() && !FGraphicObject && !hover && FGraphic != TGraphic::gtCrop) {
        APainter.drawImage(r, img, src);
        return;
    }
    // The buffer is kept between paints and allocated again only when the picture's size or format
    // changes. The raw copy below relies on this match.
    if (FMemoryBitmap.size() != img.size() || FMemoryBitmap.format() != img.format())
        FMemoryBitmap = QImage(img.size(), img.format());
    std::memcpy(FMemoryBitmap.bits(), img.constBits(), size_t(img.sizeInBytes()));

    // Blurs first, each over the picture with the earlier ones applied.
    for (const TGraphicObjPtr& o : FGraphicObjectList) {
        if (o->GraphicType() != TGraphic::gtBlur)
            continue;
        TCanvas c(FMemoryBitmap);
        if (!c.BeginScene())
            continue;
        o->Paint(c);
        c.EndScene();
    }
    {
        TCanvas c(FMemoryBitmap);
        if (c.BeginScene()) {
            // Other objects are drawn after all the blurs, so they stay sharp in the view whatever
            // their place in the list.
            for (const TGraphicObjPtr& o : FGraphicObjectList)
                if (o->GraphicType() != TGraphic::gtBlur)
                    o->Paint(c);
            // An object being drawn that is not yet in the list goes on top, and the selected
            // object's knots are then left out.
            if (FGraphicObject && IndexOf(FGraphicObject.get()) < 0)
                FGraphicObject->Paint(c);
            else if (TGraphicObjPtr sel = SelectedObject())
                sel->PaintKnots(c);
            if (hover)
                hover->PaintFrame(c);
            c.EndScene();
        }
    }
    if (FGraphic == TGraphic::gtCrop && !FGraphicObject) {
        // The position is left untrimmed so that a cursor outside the picture fails the next test
        // and no guide lines appear.
        const QPointF cp = ClientToBitmap(QPointF(std::trunc(FSaveCursor.x()), std::trunc(FSaveCursor.y())), false, false);
        if (cp.x() >= 0 && cp.y() >= 0 && cp.x() < img.width() && cp.y() < img.height()) {
            TBitmapFHelper::DrawSelectionLineH(FMemoryBitmap, 0, img.width() - 1, int(cp.y()));
            TBitmapFHelper::DrawSelectionLineV(FMemoryBitmap, 0, img.height() - 1, int(cp.x()));
        }
    }
    APainter.drawImage(r, FMemoryBitmap, src);
}

void TImageEditor::PaintObjects(QImage& ABitmap)
{
    for (const TGraphicObjPtr& o : FGraphicObjectList) {
        if (!o->Completed())
            continue;
        // The object is painted unselected and then gets its state back, so composing a picture
        // does not alter the user's selection.
        const bool sel = o->Selected();
        o->SetSelected(false);
        {
            TCanvas c(ABitmap);
            if (c.BeginScene()) {
                o->Paint(c);
                c.EndScene();
            }
        }
        o->SetSelected(sel);
    }
}

void TImageEditor::GetAsBitmap(QImage& ABitmap)
{
    // The mutex is recursive, so a thread that already holds it can call this without blocking
    // itself.
    std::lock_guard<std::recursive_mutex> lock(FMonitor);
    // Shared, not copied: a picture with nothing drawn over it is its own composition, and the
    // first object painted on it makes it a copy of its own.
    ABitmap = Bitmap();
    if (!ABitmap.isNull() && ABitmap.format() != QImage::Format_ARGB32_Premultiplied)
        ABitmap = ABitmap.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    PaintObjects(ABitmap);
}

// ---------------------------------------------------------------- framework events

void TImageEditor::resizeEvent(QResizeEvent* AEvent)
{
    // A new control size changes both the centring and the scroll range, while the scroll position
    // is kept where it still fits.
    RecomputeScrollBounds(-1, -1);
    QWidget::resizeEvent(AEvent);
}

void TImageEditor::focusInEvent(QFocusEvent* AEvent)
{
    FActive = true;
    if (OnActiveChange)
        OnActiveChange(this);
    QWidget::focusInEvent(AEvent);
}

bool TImageEditor::event(QEvent* AEvent)
{
    if (AEvent->type() == QEvent::NativeGesture) {
        auto* g = static_cast<QNativeGestureEvent*>(AEvent);
        if (g->gestureType() == Qt::BeginNativeGesture) {
            // The pseudo distance starts from 0 for each gesture. A reported scale change of 0.12
            // adds 12, which is over the limit of 10 and zooms in one step.
            FSaveDistance = 0;
            DoZoomGesture(0, true, false);
        } else if (g->gestureType() == Qt::EndNativeGesture) {
            DoZoomGesture(FSaveDistance, false, true);
        } else if (g->gestureType() == Qt::ZoomNativeGesture) {
            // Qt reports the change of scale; it becomes a pseudo finger distance in pixels.
            DoZoomGesture(FSaveDistance + int(RoundHalfEven(g->value() * 100)), false, false);
        }
        // Returning true marks the gesture as handled, so QWidget does not process it as well.
        AEvent->accept();
        return true;
    }
    return QWidget::event(AEvent);
}
