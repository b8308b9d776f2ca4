#pragma once
// Displays in device pixels.

#include <QPointF>
#include <QRect>

// A display's rectangle in device pixels from its toolkit geometry and pixel ratio: the toolkit
// keeps a display's origin in device pixels and divides only its size. That size is rounded to
// whole points, so at fractional ratios the result can pass the screen's edge by one pixel.
inline QRect NativeScreenRect(const QRect& AGeometry, qreal ADpr)
{
    return QRect(AGeometry.topLeft(), QSize(qRound(AGeometry.width() * ADpr), qRound(AGeometry.height() * ADpr)));
}

// A point of a display (toolkit coordinates) in device pixels, by the same rule: the display's
// origin AOrigin stays, the offset from it scales by ADpr.
inline QPointF NativePoint(const QPointF& APoint, const QPoint& AOrigin, qreal ADpr)
{
    return QPointF(AOrigin) + (APoint - QPointF(AOrigin)) * ADpr;
}

// And back: a device pixel of the display as a point.
inline QPointF PointOfNative(const QPointF& ANative, const QPoint& AOrigin, qreal ADpr)
{
    return QPointF(AOrigin) + (ANative - QPointF(AOrigin)) / ADpr;
}
