/*
 * Keeps Value between ValueMin and ValueMax and shows each of the three as a child thumb widget. A
 * drag or a click on the track becomes a value through ValueAtPoint and goes to a setter, which
 * clamps it; DoChanged then pulls Value into the range, Realign lays the parts out and OnChange is
 * called last. ThumbRectAt is the reverse mapping, so the two must change together. The track's
 * painting relies on the rectangles and flags Realign stored.
 */
#include "FMX.Ext.TrackBar.h"

#include "Pixaroon.Controls.StyleBook.h"
#include "Utils.Logger.h"
#include "Utils.SysUtils.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace {

constexpr qreal ThumbLength = 16; // the ordinary thumb along the track
constexpr qreal BandThickness = 4;

const TStyleRecipe* TrackRecipe()
{
    return GetStyleBook()->Recipe(QStringLiteral("trackbarminmaxstyle"));
}

// Whole coordinates keep toAlignedRect in Realign from growing a thumb: 16 long at 92.4, it would
// cover 92 to 109.
QRectF RoundRect(const QRectF& R)
{
    return QRectF(RoundHalfEven(R.x()), RoundHalfEven(R.y()), RoundHalfEven(R.width()), RoundHalfEven(R.height()));
}

} // namespace

// ---------------------------------------------------------------- thumbs

TTrackThumb::TTrackThumb(TCustomTrackMinMax* ATrack) : QWidget(ATrack), FTrack(ATrack)
{
}

void TTrackThumb::mousePressEvent(QMouseEvent* AEvent)
{
    if (AEvent->button() == Qt::LeftButton && isEnabled()) {
        FPressed = true;
        // The offset of the press within the thumb; mouseMoveEvent subtracts it so that the thumb
        // does not jump when a drag starts.
        FGrab = FTrack->GetOrientation() == Qt::Horizontal ? AEvent->position().x() : AEvent->position().y();
    }
    // Accepted for every button, since an ignored press would go on to the track.
    AEvent->accept();
}

void TTrackThumb::mouseMoveEvent(QMouseEvent* AEvent)
{
    if (!FPressed || !isEnabled())
        return;
    // The thumb itself moves during the drag, so the position is taken in the track's coordinates.
    const QPointF p = mapTo(FTrack, AEvent->position());
    const bool h = FTrack->GetOrientation() == Qt::Horizontal;
    FTrack->SetValue(FTrack->ValueAtPoint((h ? p.x() : p.y()) - FGrab, h ? width() : height()));
}

void TTrackThumb::mouseReleaseEvent(QMouseEvent* AEvent)
{
    FPressed = false;
    AEvent->accept();
}

void TTrackThumb::paintEvent(QPaintEvent*)
{
    const TStyleRecipe* r = TrackRecipe();
    if (!r)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor::fromRgba(r->Stroke), 1.5));
    p.setBrush(QColor::fromRgba(r->FillPressed));
    const qreal d = std::min(width(), height()) - 3;
    p.drawEllipse(QRectF((width() - d) / 2, (height() - d) / 2, d, d));
}

TThumbMinMax::TThumbMinMax(TCustomTrackMinMax* ATrack, TThumbMinMaxKind AKind) : TTrackThumb(ATrack), FKind(AKind)
{
}

// Press and release are handled by the base class, but its grab offset is not used here: the
// pointer itself counts as the thumb's leading edge.
void TThumbMinMax::mouseMoveEvent(QMouseEvent* AEvent)
{
    if (!FPressed || !isEnabled() || !FTrack)
        return;
    try {
        const QPointF p = mapTo(FTrack, AEvent->position());
        const bool h = FTrack->GetOrientation() == Qt::Horizontal;
        const double v = FTrack->ValueAtPoint(h ? p.x() : p.y(), h ? width() : height());
        if (FKind == tkMax)
            FTrack->SetValueMax(v);
        else
            FTrack->SetValueMin(v);
    } catch (const std::exception& E) {
        // A failing change handler ends the drag; it never reaches the event loop.
        FPressed = false;
        GTLogException(E, QStringLiteral(" TThumbMinMax.MouseMove %s: "), {objectName()});
    }
}

void TThumbMinMax::paintEvent(QPaintEvent*)
{
    const TStyleRecipe* r = TrackRecipe();
    if (!r)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(r->Stroke));
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 2, -1, -2), 2, 2);
}

// ---------------------------------------------------------------- track

TCustomTrackMinMax::TCustomTrackMinMax(QWidget* AParent) : QWidget(AParent)
{
    setProperty("styleLookup", QStringLiteral("trackbarminmaxstyle"));
    FThumb = new TTrackThumb(this);
    FThumb->setObjectName(QStringLiteral("hthumb"));
    FThumbStart = new TThumbMinMax(this, tkMin);
    FThumbStart->setObjectName(QStringLiteral("hthumbstart"));
    FThumbEnd = new TThumbMinMax(this, tkMax);
    FThumbEnd->setObjectName(QStringLiteral("hthumbend"));
    // These two have no initial value in the class and Realign reads them, as it does the three
    // thumbs, so all must be set before it runs.
    FValueMin = FMin;
    FValueMax = FMax;
    resize(sizeHint());
    Realign();
}

// The part the viewport takes off the top of the range: with 0 to 100 and a viewport of 20, Value
// ends at 80. A negative size counts as none.
double TCustomTrackMinMax::EffectiveViewport() const
{
    return (FIgnoreViewportSize || FViewportSize < 0) ? 0 : FViewportSize;
}

qreal TCustomTrackMinMax::Length() const
{
    return FOrientation == Qt::Horizontal ? width() : height();
}

void TCustomTrackMinMax::SetMin(double AValue)
{
    FMin = AValue;
    // The bound set last pushes the other along, so FMin never exceeds FMax, which std::clamp in
    // the range setters requires.
    if (FMax < FMin)
        FMax = FMin;
    SetValue(FValue);
    // SetValue returns early when Value stays the same, yet the thumbs must still move to the new
    // scale.
    Realign();
}

void TCustomTrackMinMax::SetMax(double AValue)
{
    FMax = AValue;
    if (FMin > FMax)
        FMin = FMax;
    SetValue(FValue);
    Realign();
}

void TCustomTrackMinMax::SetOrientation(Qt::Orientation AValue)
{
    FOrientation = AValue;
    Realign();
}

void TCustomTrackMinMax::SetValue(double AValue)
{
    const double v = std::clamp(AValue, FMin, std::max(FMin, FMax - EffectiveViewport()));
    if (v == FValue)
        return;
    FValue = v;
    DoChanged();
}

// Runs after a setter has stored its value, so OnChange sees the corrected one: 90 with a ValueMax
// of 70 arrives as 70.
void TCustomTrackMinMax::DoChanged()
{
    // The ordinary thumb stays inside the range; ValueMin wins when the bounds cross.
    FValue = std::max(std::min(FValue, FValueMax), FValueMin);
    Realign();
    if (OnChange)
        OnChange(this);
}

void TCustomTrackMinMax::SetValueMin(double AValue)
{
    if (AValue == FValueMin)
        return;
    FValueMin = std::clamp(AValue, FMin, FMax);
    SetValue(std::max(FValueMin, FValue));
    Realign();
    // SetValue reports nothing if Value was already inside the range, so the new bound is reported
    // from here.
    DoChanged();
}

void TCustomTrackMinMax::SetValueMax(double AValue)
{
    if (AValue == FValueMax)
        return;
    FValueMax = std::clamp(AValue, FMin, FMax);
    SetValue(std::min(FValueMax, FValue));
    Realign();
    DoChanged();
}

// The value becomes a share of the usable range, then of the free track length: on a 200 long
// track from 0 to 100 without a viewport, 50 gives 0.5 * 184 = 92. An empty range puts the thumb
// at the start.
QRectF TCustomTrackMinMax::ThumbRectAt(double AValue) const
{
    const qreal L = Length();
    const double usable = FMax - FMin - EffectiveViewport();
    const double t = usable > 0 ? std::clamp((AValue - FMin) / usable, 0.0, 1.0) : 0.0;
    const qreal pos = t * std::max<qreal>(0, L - ThumbLength);
    if (FOrientation == Qt::Horizontal)
        return QRectF(pos, 0, ThumbLength, height());
    return QRectF(0, pos, width(), ThumbLength);
}

QRectF TCustomTrackMinMax::ThumbRect() const
{
    return ThumbRectAt(FValue);
}

double TCustomTrackMinMax::ValueAtPoint(qreal APos, qreal AThumbSize) const
{
    const qreal L = Length();
    // A track no longer than the thumb has no free length to divide by.
    if (L - AThumbSize <= 0)
        return FMin;
    const double t = std::clamp(APos / (L - AThumbSize), 0.0, 1.0);
    return FMin + (FMax - FMin - EffectiveViewport()) * t;
}

void TCustomTrackMinMax::Realign()
{
    const bool horizontal = FOrientation == Qt::Horizontal;
    FThumb->setGeometry(ThumbRect().toAlignedRect());
    if (!horizontal) {
        FTrackRect = QRectF((width() - BandThickness) / 2, 4, BandThickness, height() - 8);
        FThumbStart->hide();
        FThumbEnd->hide();
        FTrackStartVisible = FTrackEndVisible = false;
        update();
        return;
    }
    FTrackStartVisible = FTrackEndVisible = true;
    FTrackRect = QRectF(4, (height() - BandThickness) / 2, width() - 8, BandThickness);

    QRectF r = RoundRect(ThumbRectAt(FValueMin));
    r.setRight(r.left() + r.width() / 2); // the left half
    FThumbStart->setVisible(!r.isEmpty());
    FThumbStart->setGeometry(r.toAlignedRect());
    // Starts at the track's inset of 4, so with r.left() at 92 it ends at 96, under the middle of
    // the start thumb.
    FTrackStartRect = QRectF(FTrackRect.x(), FTrackRect.y(), r.left(), FTrackRect.height());

    r = RoundRect(ThumbRectAt(FValueMax));
    r.setLeft(r.left() + r.width() / 2 - 2); // the right half, widened by 2
    FThumbEnd->setVisible(!r.isEmpty());
    FThumbEnd->setGeometry(r.toAlignedRect());
    FTrackEndRect = QRectF(r.left(), FTrackRect.y(), width() - r.left() - 4, FTrackRect.height());
    // The last one raised lies on top, so the range thumbs stay within reach where they overlap
    // the ordinary one.
    FThumb->raise();
    FThumbStart->raise();
    FThumbEnd->raise();
    update();
}

void TCustomTrackMinMax::resizeEvent(QResizeEvent* AEvent)
{
    QWidget::resizeEvent(AEvent);
    Realign();
}

void TCustomTrackMinMax::paintEvent(QPaintEvent*)
{
    const TStyleRecipe* r = TrackRecipe();
    if (!r)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(r->Fill));
    p.drawRoundedRect(FTrackRect, 2, 2);
    p.setBrush(QColor::fromRgba(r->FillHot));
    if (FTrackStartVisible && FTrackStartRect.width() > 0)
        p.drawRoundedRect(FTrackStartRect, 2, 2);
    if (FTrackEndVisible && FTrackEndRect.width() > 0)
        p.drawRoundedRect(FTrackEndRect, 2, 2);
}

void TCustomTrackMinMax::mousePressEvent(QMouseEvent* AEvent)
{
    if (AEvent->button() != Qt::LeftButton)
        return;
    // A click on the track moves the ordinary thumb there.
    const bool h = FOrientation == Qt::Horizontal;
    // Taking off half a thumb centres it under the pointer: a click at 100 gives position 92.
    SetValue(ValueAtPoint((h ? AEvent->position().x() : AEvent->position().y()) - ThumbLength / 2, ThumbLength));
}
