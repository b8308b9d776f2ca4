#pragma once
// Displays in device pixels.

#include <QRect>

// A display's rectangle in device pixels from its toolkit geometry and pixel ratio: the toolkit
// keeps a display's origin in device pixels and divides only its size. That size is rounded to
// whole points, so at fractional ratios the result can pass the screen's edge by one pixel.
inline QRect NativeScreenRect(const QRect& AGeometry, qreal ADpr)
{
    return QRect(AGeometry.topLeft(), QSize(qRound(AGeometry.width() * ADpr), qRound(AGeometry.height() * ADpr)));
}
