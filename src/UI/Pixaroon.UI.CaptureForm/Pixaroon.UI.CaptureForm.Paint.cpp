/*
 * Draws the capture overlay from back to front: the frozen screen picture, a dark veil round the
 * selection, the magnifier, the box with position or size and colour, and the crosshair lines.
 * FormPaint runs these steps and stores the places of the two boxes in FRZoom and FRText, which
 * the box painters then read. MarksRegion works out the same places for the mouse code, which
 * repaints just what moved, so a change to where something is drawn has to be made in both.
 * Lengths are in window units, and 1 / FZoom is one device pixel.
 */
#include "Pixaroon.UI.CaptureForm.h"

#include "Pixaroon.Intf.TextIds.h"
#include "Pixaroon.Utils.Localizer.h"
#include "Utils.Logger.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <cmath>

namespace {

// Rounds each edge to a whole device pixel, so that thin frames stay sharp on scaled displays. At
// zoom 1.25 an edge at 10.3 becomes 12.875 device pixels, is rounded to 13 and comes back as 10.4.
QRectF SnapRect(const QRectF& R, qreal AZoom)
{
    auto s = [AZoom](qreal v) { return std::nearbyint(v * AZoom) / AZoom; };
    return QRectF(QPointF(s(R.left()), s(R.top())), QPointF(s(R.right()), s(R.bottom())));
}

} // namespace

// Places the magnifier and the text box round the pointer P so that they stay clear of the
// window's edges. ASel must come in as dragged, not normalised: R < L tells a leftward drag, and B
// < T an upward one.
TInfoBoxLayout TCaptureForm::LayoutInfoBoxes(QPointF P, const QRectF& ASel, QSizeF AClient, bool AShowZoom,
                                             bool AShowInfo, qreal AZoom)
{
    const qreal m = 6;
    // Box size plus the gap of 6: 110 + 6 across and 55 + 6 down for the text, 88 + 6 for the
    // magnifier. A hidden box counts as 0 and leaves its room to the other.
    const qreal a = AShowInfo ? 116 : 0;
    const qreal b = AShowInfo ? 61 : 0;
    const qreal z = AShowZoom ? 94 : 0;
    const qreal L = ASel.left(), T = ASel.top(), R = ASel.right(), B = ASel.bottom();
    const qreal W = AClient.width(), H = AClient.height();
    QRectF zoom = SnapRect(QRectF(P.x(), P.y(), 88, 88), AZoom);
    QRectF text = SnapRect(QRectF(P.x() - 110, P.y(), 110, 55), AZoom);
    // The magnifier lies ahead of the drag and flips over when fewer than 88 units are left there.
    // In a window 1920 wide, a rightward pointer at 1850 needs 1938, so the box goes to the left.
    const bool right = (R >= L && R + 88 <= W) || (R < L && R < 88);
    const bool below = (B >= T && B + 88 <= H) || (B < T && B < 88);
    zoom.translate(right ? 0 : -88, below ? 0 : -88);
    if (AShowZoom)
        zoom.translate(right ? m : -m, below ? m : -m);
    // The shift of the text box from its start, left of P and level with it. With both boxes shown
    // and a plain pointer at (500, 400), the magnifier starts at (506, 406) and the text takes
    // {-6, 6}, spanning 384 to 494. At (50, 30) there is no room on the left, so {210, 6} puts it
    // at 150, past the magnifier's end at 144.
    QPointF d;
    if (R >= L) { // rightward (and the plain pointer)
        if (right && below) {
            if (R > a && B >= T) d = {-m, m};
            else if (R > a) d = {m, z};
            else if (B <= b) d = {a + z, m};
            else d = {a, -b};
        } else if (right) {
            if (B + b + m < H && R + a + m < W) d = {a + m, m};
            else if (R + a + m >= W) d = {-m, -m - b};
            else d = {a + m, -m - b - z};
        } else if (below) {
            if (B <= b + m || B >= T) d = {-m - z, m};
            else d = {-m, -m - b};
        } else {
            d = {-z, -m - b};
        }
    } else {
        if (right && below) {
            d = R <= a + m ? QPointF(88 + a, m) : QPointF(-m, m);
        } else if (right) {
            d = R <= a + m ? QPointF(88 + a, -m - b) : QPointF(-m, -m - b);
        } else if (below) {
            const bool c = B <= b + m || R <= a + m;
            if (c && B <= T && R >= a + m) d = {-m, 88};
            else if (c) d = {m + a, m};
            else d = {-m, -m - b};
        } else {
            const bool c = B + b >= H || R <= a + m;
            if (c && B < T && R + a + m < W) d = {a + m, -m - b};
            else if (c && B >= T) d = {-m, -b - 88};
            else if (c) d = {-88, -m - b};
            else d = {-m, m};
        }
    }
    text.translate(d);
    return {zoom, text};
}

void TCaptureForm::FormPaint(QPainter& C, const QRect& ARect)
{
    // Qt does not allow exceptions to leave an event handler, so a failure here costs one paint
    // and a log line.
    try {
        C.drawImage(QPointF(0, 0), FOriginal);
        if (FShowZoomTool || FShowSizePane) {
            // The corner that follows the pointer. During a drag that is the bottom right one,
            // even when it lies left of or above the start.
            const TInfoBoxLayout l = LayoutInfoBoxes(FCaptureState == TCaptureState::Point ? FSelection.topLeft()
                                                                                            : FSelection.bottomRight(),
                                                     FSelection, size(), FShowZoomTool, FShowSizePane, FZoom);
            FRZoom = l.Zoom;
            FRText = l.Text;
        }
        if (FCaptureState != TCaptureState::Point)
            PaintDarkening(C, ARect);
        // EditArea has its own panel with the size fields, so neither box is painted in that
        // state.
        if (FShowZoomTool && FCaptureState != TCaptureState::EditArea && FRZoom.intersects(ARect))
            PaintZoomRect(C);
        if (FShowSizePane && FCaptureState != TCaptureState::EditArea && FRText.intersects(ARect))
            PaintInfoBox(C);
        PaintCrosshair(C);
    } catch (const std::exception& E) {
        GTLogException(E, QStringLiteral("TCaptureForm.FormPaint"));
    }
}

// Covers the lines and boxes of the current selection. FormMouseMove joins the regions from before
// and after a move; a mark painted outside them would leave a trace on the screen. The veil is not
// included, as the caller works out its change.
QRegion TCaptureForm::MarksRegion() const
{
    const int W = width() + 1, H = height() + 1;
    QRegion r;
    // Five units wide to take in the line and its rounding: x = 100.4 gives the columns 98 to 102.
    const auto column = [&](qreal x) { r += QRect(int(std::floor(x)) - 2, 0, 5, H); };
    const auto row = [&](qreal y) { r += QRect(0, int(std::floor(y)) - 2, W, 5); };
    column(FSelection.left());
    row(FSelection.top());
    if (FCaptureState != TCaptureState::Point) {
        column(FSelection.right());
        row(FSelection.bottom());
    }
    if ((FShowZoomTool || FShowSizePane) && FCaptureState != TCaptureState::EditArea) {
        const TInfoBoxLayout l = LayoutInfoBoxes(FCaptureState == TCaptureState::Point ? FSelection.topLeft()
                                                                                       : FSelection.bottomRight(),
                                                 FSelection, size(), FShowZoomTool, FShowSizePane, FZoom);
        if (FShowZoomTool)
            r += l.Zoom.toAlignedRect().adjusted(-2, -2, 2, 2);
        // Its colour's words may run a little past the box.
        if (FShowSizePane)
            r += l.Text.toAlignedRect().adjusted(-4, -4, 8, 4);
    }
    return r;
}

void TCaptureForm::PaintDarkening(QPainter& C, const QRect& ARect)
{
    const QRectF s = FSelection.normalized();
    const qreal W = width(), H = height();
    // The four parts do not overlap, since a spot filled twice at 0.7 would come out darker. For a
    // selection from (100, 100) to (300, 200) the upper and lower parts run the full width, and
    // the side parts fill just the rows from 100 to 200.
    const QRectF parts[] = {QRectF(QPointF(0, 0), QPointF(W, s.top())), QRectF(QPointF(0, s.bottom()), QPointF(W, H)),
                            QRectF(QPointF(0, s.top()), QPointF(s.left(), s.bottom())),
                            QRectF(QPointF(s.right(), s.top()), QPointF(W, s.bottom()))};
    C.save();
    C.setOpacity(0.7);
    for (const QRectF& r : parts) {
        const QRectF c = r.intersected(ARect);
        if (!c.isEmpty())
            C.fillRect(c, Qt::black);
    }
    C.restore();
}

void TCaptureForm::PaintZoomRect(QPainter& C)
{
    const QPointF P = FSelection.bottomRight();
    const int cx = int(std::nearbyint(P.x() * FZoom));
    const int cy = int(std::nearbyint(P.y() * FZoom));
    QImage src = FOriginal;
    // The ratio is reset on a copy; FOriginal keeps its own, which FormPaint needs to draw the
    // picture at the right size.
    src.setDevicePixelRatio(1);
    // Eleven device pixels each way with the pointer's in the middle, so each becomes a cell of 88
    // / 11 = 8 units. Near the border the cells beyond the picture are black.
    const QImage cells = src.copy(cx - 5, cy - 5, 11, 11);
    C.save();
    // Smoothing would blur the enlarged pixels into each other.
    C.setRenderHint(QPainter::SmoothPixmapTransform, false);
    C.drawImage(FRZoom, cells);
    const qreal t = 1 / FZoom;
    // Half a pen width inwards, so the stroke fills exactly the outermost row of device pixels.
    const QRectF frame = SnapRect(FRZoom, FZoom).adjusted(t / 2, t / 2, -t / 2, -t / 2);
    C.setPen(QPen(QColor(0x33, 0x33, 0x33), t));
    C.setBrush(Qt::NoBrush);
    C.drawRect(frame);
    // The centre cell, outlined with dashes.
    QPen dash(QColor(0x33, 0x33, 0x33), t, Qt::CustomDashLine);
    dash.setDashPattern({2, 2});
    C.setPen(dash);
    // Five cells of 8 units lie before the middle one, hence the offset of 40.
    C.drawRect(SnapRect(QRectF(FRZoom.left() + 40, FRZoom.top() + 40, 8, 8), FZoom).adjusted(-t / 2, -t / 2, t / 2, t / 2));
    C.restore();
}

void TCaptureForm::PaintInfoBox(QPainter& C)
{
    const qreal t = 1 / FZoom;
    C.save();
    C.fillRect(FRText, QColor(0xF5, 0xF5, 0xF5));
    C.setPen(QPen(QColor(0x33, 0x33, 0x33), t));
    C.drawRect(FRText.adjusted(-t / 2, -t / 2, t / 2, t / 2));
    const QPointF pointer = FCaptureState == TCaptureState::Point ? FSelection.topLeft() : FSelection.bottomRight();
    const QRgb color = PixelAt(pointer);
    const QRectF swatch = QRectF(18, 30, 10, 10).translated(FRText.topLeft()).adjusted(-t / 2, -t / 2, t / 2, t / 2);
    C.setBrush(QColor::fromRgb(color));
    C.drawRect(swatch);
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(12);
    C.setFont(f);
    C.setPen(Qt::black);
    QString line;
    if (FCaptureState == TCaptureState::Point) {
        const QPoint desk = QGuiApplication::primaryScreen()->virtualGeometry().topLeft();
        // The position counts from the top left of the whole desktop and starts at 1. On a display
        // at (1920, 0) of a desktop starting at (0, 0), the pointer at (10, 20) reads 1931 and 21.
        const QPointF s = pointer + FDisplay.topLeft() - desk;
        line = LocalizeFmt(txtCapturePosition, {QString::number(std::lround(s.x() + 1)), QString::number(std::lround(s.y() + 1))});
    } else {
        const QRectF n = FSelection.normalized();
        // Both edge pixels belong to the area: from 100 to 299 the difference is 199 and the text
        // says 200.
        line = LocalizeFmt(txtCaptureSize, {QString::number(std::lround(std::abs(n.width() + 1))),
                                           QString::number(std::lround(std::abs(n.height() + 1)))});
    }
    C.drawText(QRectF(swatch.left(), FRText.top(), FRText.width() - 18, swatch.top() - 5 - FRText.top()),
               Qt::AlignLeft | Qt::AlignBottom, line);
    C.drawText(QRectF(swatch.right() + 5, swatch.top() - 10, 80, swatch.height() + 20), Qt::AlignLeft | Qt::AlignVCenter,
               ColorText(color));
    C.restore();
}

void TCaptureForm::PaintCrosshair(QPainter& C)
{
    const qreal t = 1 / FZoom;
    const qreal W = width(), H = height();
    // A line's centre lies half a device pixel from the edge, so that a pen one device pixel wide
    // covers a single column or row.
    std::vector<QLineF> lines{QLineF(FSelection.left() + t / 2, 0, FSelection.left() + t / 2, H),
                              QLineF(0, FSelection.top() + t / 2, W, FSelection.top() + t / 2)};
    if (FCaptureState != TCaptureState::Point) {
        lines.emplace_back(FSelection.right() - t / 2, 0, FSelection.right() - t / 2, H);
        lines.emplace_back(0, FSelection.bottom() - t / 2, W, FSelection.bottom() - t / 2);
    }
    C.save();
    C.setRenderHint(QPainter::Antialiasing, false);
    QPen solid(Qt::black, t);
    QPen dots(Qt::white, t, Qt::CustomDashLine);
    dots.setDashPattern({1, 1});
    // White dots over a solid black line keep the crosshair visible on light and dark pictures
    // alike.
    for (const QLineF& l : lines) {
        C.setPen(solid);
        C.drawLine(l);
        C.setPen(dots);
        C.drawLine(l);
    }
    C.restore();
}
