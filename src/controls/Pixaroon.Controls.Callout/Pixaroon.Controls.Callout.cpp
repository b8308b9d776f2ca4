/*
 * Draws the pieces of a popup: a rounded panel with an arrow, a dark layer that covers its parent,
 * a ring of fading dots and a small image made from SVG path data. The panel keeps its contents
 * clear of the arrow through its margins, and paintEvent leaves the same strip free. Panel and
 * layer both accept mouse presses, so these do not reach the widgets below.
 */
#include "Pixaroon.Controls.Callout.h"

#include "FMX.Ext.SvgGlyph.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

TCalloutBox::TCalloutBox(QWidget* AParent) : QWidget(AParent)
{
    setAttribute(Qt::WA_StyledBackground, false);
    UpdateMargins();
    hide();
}

void TCalloutBox::UpdateMargins()
{
    if (FSide == TCalloutSide::Top)
        setContentsMargins(0, FCalloutLength, 0, 0);
    else
        setContentsMargins(0, 0, 0, FCalloutLength);
    update();
}

// A negative offset centres the arrow: 200 wide with an arrow of 20, left is 90 and the tip is at
// 100.
QPoint TCalloutBox::ArrowTip() const
{
    const int left = FCalloutOffset < 0 ? (width() - FCalloutWidth) / 2 : FCalloutOffset;
    const int x = left + FCalloutWidth / 2;
    return FSide == TCalloutSide::Top ? QPoint(x, 0) : QPoint(x, height());
}

void TCalloutBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal len = FCalloutLength;
    // The half-pixel inset puts the 1 wide outline on whole pixels inside the widget.
    QRectF body(0.5, 0.5, width() - 1.0, height() - 1.0 - len);
    if (FSide == TCalloutSide::Top)
        body.translate(0, len);
    QPainterPath path;
    path.addRoundedRect(body, 6, 6);
    const QPoint tip = ArrowTip();
    const qreal half = FCalloutWidth / 2.0;
    QPolygonF arrow;
    // The arrow's base lies 1 inside the body, so the two overlap and united() leaves one outline
    // with no line between them.
    if (FSide == TCalloutSide::Top)
        arrow << QPointF(tip.x() - half, body.top() + 1) << QPointF(tip.x() + 0.5, 0.5) << QPointF(tip.x() + half, body.top() + 1);
    else
        arrow << QPointF(tip.x() - half, body.bottom() - 1) << QPointF(tip.x() + 0.5, height() - 0.5)
              << QPointF(tip.x() + half, body.bottom() - 1);
    QPainterPath a;
    a.addPolygon(arrow);
    a.closeSubpath();
    path = path.united(a);
    p.setPen(QPen(QColor(0xC8, 0xC8, 0xC8), 1));
    p.setBrush(QColor(0xF5, 0xF5, 0xF5));
    p.drawPath(path);
}

void TCalloutBox::mousePressEvent(QMouseEvent* AEvent)
{
    // A press on the panel's own background must not reach the window below (it would close it).
    AEvent->accept();
}

// ---------------------------------------------------------------- darkening

TDarkenLayer::TDarkenLayer(QWidget* AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("FDarkenRect"));
    setGeometry(AParent->rect());
    // The parent must not be null. Its resize events are watched because a child does not follow
    // its parent's size by itself.
    AParent->installEventFilter(this);
    raise();
    show();
}

bool TDarkenLayer::eventFilter(QObject* AObject, QEvent* AEvent)
{
    if (AObject == parent() && AEvent->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return false;
}

void TDarkenLayer::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setOpacity(0.9);
    p.fillRect(rect(), QColor(0x33, 0x33, 0x33));
}

void TDarkenLayer::mousePressEvent(QMouseEvent* AEvent)
{
    AEvent->accept();
}

// ---------------------------------------------------------------- spinner

TAniIndicator::TAniIndicator(QWidget* AParent) : QWidget(AParent)
{
    setObjectName(QStringLiteral("Ani"));
    resize(50, 50);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    FTimer.setInterval(80);
    connect(&FTimer, &QTimer::timeout, this, [this] {
        FStep = (FStep + 1) % 12;
        update();
    });
    hide();
}

// Only the timer is switched; showing and hiding is left to the caller, and FStep keeps its place
// for the next start.
void TAniIndicator::SetAnimating(bool AValue)
{
    if (AValue)
        FTimer.start();
    else
        FTimer.stop();
}

void TAniIndicator::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(width() / 2.0, height() / 2.0);
    const qreal r = std::min(width(), height()) / 2.0 - 5;
    for (int i = 0; i < 12; ++i) {
        const qreal a = (i * 30.0) * M_PI / 180.0;
        // Steps since this dot was the leading one; adding 12 avoids a negative remainder. Age 0
        // is opaque, age 11 has alpha 255 - 198 = 57.
        const int age = (FStep - i + 12) % 12;
        QColor col(255, 255, 255, 255 - age * 18);
        p.setPen(Qt::NoPen);
        p.setBrush(col);
        p.drawEllipse(c + QPointF(std::cos(a) * r, std::sin(a) * r), 3.0, 3.0);
    }
}

// The image has twice the pixels of ASize, but its pixel ratio lets the path be drawn in ASize
// units: 24 by 24 gives 48 by 48 pixels. An AFill of 0 means no fill. Path data that fails to
// parse leaves the image transparent.
QImage StrokeGlyph(const QString& APathData, QSize ASize, QRgb AColor, qreal AWidth, QRgb AFill)
{
    QImage img(ASize * 2, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(2);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgba(AColor), AWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(AFill ? QBrush(QColor::fromRgba(AFill)) : QBrush(Qt::NoBrush));
    try {
        p.drawPath(ParseSvgPathData(APathData));
    } catch (const std::exception&) {
    }
    return img;
}
