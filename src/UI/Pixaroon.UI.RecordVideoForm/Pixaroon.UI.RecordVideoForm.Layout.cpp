#include "Pixaroon.UI.RecordVideoForm.h"

#include "Pixaroon.Utils.SysUtils.h"

#include <algorithm>
#include <cmath>

TRecordWindowLayout RecordWindowLayout(const QRect& AArea, const QRect& AWorkArea, const QSize& APanel, int AThickness)
{
    const int t = AThickness;
    const int h = APanel.height();
    const int gap = 8;
    // Window coordinates start at the area's top-left corner; the frame lies just outside the area.
    QRect r(-2 * t, -2 * t, AArea.width() + 4 * t, AArea.height() + 4 * t);
    const QRect wa = AWorkArea.translated(-AArea.topLeft());
    TRecordWindowLayout L;
    L.Frame = QRect(QPoint(0, 0), r.size());
    if (r.top() - h - gap >= wa.top()) {
        r.setTop(r.top() - h - gap);
        L.Frame.moveTop(h + gap);
        L.Panel = QPoint(0, 0);
    } else if (r.top() + r.height() + h + gap <= wa.top() + wa.height()) {
        L.Frame.moveTop(0);
        // Positions count from the area's top-left corner, as before the window is re-bounded.
        L.Panel = QPoint(0, AArea.height() + 2 * t + gap);
        r.setHeight(r.height() + h + gap);
    } else {
        // No room outside: the panel lies inside the area, near its top edge.
        L.Frame.moveTopLeft(QPoint(0, 0));
        L.Panel = QPoint(0, gap - 2 * t);
        L.PanelInside = true;
    }
    if (r.width() < APanel.width())
        r.setWidth(APanel.width());
    L.Window = r.translated(AArea.topLeft());
    return L;
}

QRect EvenRecordRect(const QRect& ARect, bool ADPIScale, float AZoom)
{
    QRect r = ARect;
    if (ADPIScale && AZoom > 0) {
        // Even device pixels; a fractional scale may need more than one point.
        auto odd = [AZoom](int AValue) { return qint64(RoundHalfEven(double(AValue) / double(AZoom))) % 2 != 0; };
        for (int i = 0; i < 8 && odd(r.width()); ++i)
            r.setWidth(r.width() + 1);
        for (int i = 0; i < 8 && odd(r.height()); ++i)
            r.setHeight(r.height() + 1);
    } else {
        if (r.width() % 2)
            r.setWidth(r.width() + 1);
        if (r.height() % 2)
            r.setHeight(r.height() + 1);
    }
    return r;
}

int FrameRateOfPosition(int APosition)
{
    switch (APosition) {
    case 5: return 1;
    case 10: return 5;
    case 15: return 10;
    default: return 25;
    }
}

int SnapFrameRatePosition(double AStored)
{
    if (!std::isfinite(AStored))
        return 15;
    const double p = std::clamp(AStored, 5.0, 20.0);
    // Halves go up, to the faster rate.
    return int(std::floor(p / 5.0 + 0.5)) * 5;
}
