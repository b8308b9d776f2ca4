/*
 * Draws shapes and pictures on an image through a QPainter that is opened on first use and then
 * kept open. The shape methods share one path: BeginScene makes sure the painter is active, Apply
 * loads the opacity, pen and brush from the current settings, and the painter draws. The selection
 * methods work on the image directly, so they close the scene first, and the next drawing call
 * reopens it.
 */
#include "Pixaroon.Editors.Canvas.h"

#include "Pixaroon.Utils.Graphics.h"

#include <QFontMetricsF>

TCanvas::TCanvas(QImage& AImage) : FImage(AImage)
{
    FFont.setFamily(QStringLiteral("Arial"));
    FFont.setPixelSize(13);
}

TCanvas::~TCanvas()
{
    // An active painter has to be ended before the image it paints on goes away.
    EndScene();
}

bool TCanvas::BeginScene()
{
    // Calls do not nest: a second BeginScene changes nothing, and a single EndScene closes the
    // scene.
    if (IsPainting())
        return true;
    if (FImage.isNull())
        return false;
    if (!FPainter)
        FPainter = std::make_unique<QPainter>();
    if (!FPainter->begin(&FImage))
        return false;
    // QPainter::begin resets the painter's state, so the hint must be set again for every scene.
    FPainter->setRenderHint(QPainter::Antialiasing, true);
    return true;
}

void TCanvas::EndScene()
{
    if (FPainter && FPainter->isActive())
        FPainter->end();
}

QPainter& TCanvas::Painter()
{
    // The scene stays open after the return, so the caller can paint until something calls
    // EndScene.
    BeginScene();
    return *FPainter;
}

void TCanvas::SetFont(const QString& AFamily, double APixelSize)
{
    FFont = QFont(AFamily);
    // Qt needs a pixel size above zero. Fractions are cut off: 13.9 gives 13, and 0.6 gives 0,
    // which is raised to 1.
    FFont.setPixelSize(std::max(1, int(APixelSize)));
}

QPen TCanvas::StrokePen() const
{
    QPen pen{QColor::fromRgba(FStrokeColor)};
    pen.setWidthF(FThickness);
    pen.setJoinStyle(FJoin);
    pen.setCapStyle(FCap);
    pen.setStyle(FDash);
    return pen;
}

void TCanvas::Apply(double AOpacity, bool AStroke, bool AFill)
{
    // Needs an active painter, so callers test BeginScene first. The opacity multiplies the
    // colour's own alpha: 0.5 on a half-transparent colour leaves about a quarter.
    QPainter& p = *FPainter;
    p.setOpacity(std::clamp(AOpacity, 0.0, 1.0));
    // Both pen and brush are set on each call, because the painter keeps the previous ones; a fill
    // would otherwise get the outline of an earlier stroke.
    p.setPen(AStroke ? StrokePen() : QPen(Qt::NoPen));
    p.setBrush(AFill ? QBrush(QColor::fromRgba(FFillColor)) : QBrush(Qt::NoBrush));
}

void TCanvas::DrawLine(const QPointF& P1, const QPointF& P2, double AOpacity)
{
    if (!BeginScene())
        return;
    Apply(AOpacity, true, false);
    FPainter->drawLine(P1, P2);
}

void TCanvas::DrawRect(const QRectF& ARect, double AOpacity)
{
    if (!BeginScene())
        return;
    Apply(AOpacity, true, false);
    FPainter->drawRect(ARect);
}

void TCanvas::FillRect(const QRectF& ARect, double AOpacity)
{
    if (!BeginScene())
        return;
    Apply(AOpacity, false, true);
    FPainter->drawRect(ARect);
}

void TCanvas::DrawEllipse(const QRectF& ARect, double AOpacity)
{
    if (!BeginScene())
        return;
    Apply(AOpacity, true, false);
    FPainter->drawEllipse(ARect);
}

void TCanvas::FillEllipse(const QRectF& ARect, double AOpacity)
{
    if (!BeginScene())
        return;
    Apply(AOpacity, false, true);
    FPainter->drawEllipse(ARect);
}

void TCanvas::DrawPolygon(const QPolygonF& APolygon, double AOpacity)
{
    if (!BeginScene())
        return;
    Apply(AOpacity, true, false);
    FPainter->drawPolygon(APolygon);
}

void TCanvas::FillPolygon(const QPolygonF& APolygon, double AOpacity)
{
    if (!BeginScene())
        return;
    Apply(AOpacity, false, true);
    FPainter->drawPolygon(APolygon);
}

void TCanvas::DrawPath(const QPainterPath& APath, double AOpacity)
{
    if (!BeginScene())
        return;
    Apply(AOpacity, true, false);
    FPainter->drawPath(APath);
}

void TCanvas::FillPath(const QPainterPath& APath, double AOpacity)
{
    if (!BeginScene())
        return;
    Apply(AOpacity, false, true);
    FPainter->drawPath(APath);
}

void TCanvas::DrawImage(const QImage& AImage, const QRectF& ASource, const QRectF& ADest, double AOpacity,
                        bool ASmooth)
{
    // The null test comes first, so an empty picture does not open a scene.
    if (AImage.isNull() || !BeginScene())
        return;
    FPainter->setOpacity(std::clamp(AOpacity, 0.0, 1.0));
    FPainter->setRenderHint(QPainter::SmoothPixmapTransform, ASmooth);
    FPainter->drawImage(ADest, AImage, ASource);
    // Switched off again so that the setting does not carry over to later painting in the same
    // scene.
    FPainter->setRenderHint(QPainter::SmoothPixmapTransform, false);
}

double TCanvas::TextHeight(const QString& AText) const
{
    // The height of one line in the current font, whatever the text: empty and multi-line texts
    // give the same value.
    Q_UNUSED(AText);
    return QFontMetricsF(FFont).height();
}

void TCanvas::DrawSelection(const QRectF& ARect)
{
    // The helper changes the image itself, so the painter must have let go of it first.
    EndScene();
    TBitmapFHelper::DrawSelection(FImage, ARect);
}

void TCanvas::DrawSelectionLineH(int X1, int X2, int Y)
{
    EndScene();
    if (!FImage.isNull())
        TBitmapFHelper::DrawSelectionLineH(FImage, X1, X2, Y);
}

void TCanvas::DrawSelectionLineV(int Y1, int Y2, int X)
{
    EndScene();
    if (!FImage.isNull())
        TBitmapFHelper::DrawSelectionLineV(FImage, Y1, Y2, X);
}
