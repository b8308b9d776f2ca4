#pragma once
// Drawing surface of the annotation objects: a picture (premultiplied ARGB), a painter opened on
// first use, and the current fill, stroke and font. The dashed selection marks invert pixels
// directly, so they close the painter first; the next drawing call opens it again.

#include "Pixaroon.Editors.Context.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <QRectF>
#include <memory>

class TCanvas {
public:
    // The picture must outlive the canvas.
    explicit TCanvas(QImage& AImage);
    ~TCanvas();
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    QImage& Image() { return FImage; }
    int Width() const { return FImage.width(); }
    int Height() const { return FImage.height(); }

    // Opens the painter (when closed). False when it cannot be opened (a null picture).
    bool BeginScene();
    void EndScene();
    bool IsPainting() const { return FPainter && FPainter->isActive(); }
    // The open painter with the canvas state applied; opens it when needed. Use only after
    // BeginScene answered true.
    QPainter& Painter();

    // Fill brush.
    TAlphaColor FillColor() const { return FFillColor; }
    void SetFillColor(TAlphaColor AColor) { FFillColor = AColor; }
    // Stroke: colour, thickness, join, cap and dash.
    TAlphaColor StrokeColor() const { return FStrokeColor; }
    void SetStrokeColor(TAlphaColor AColor) { FStrokeColor = AColor; }
    double StrokeThickness() const { return FThickness; }
    void SetStrokeThickness(double AValue) { FThickness = AValue; }
    Qt::PenJoinStyle StrokeJoin() const { return FJoin; }
    void SetStrokeJoin(Qt::PenJoinStyle AJoin) { FJoin = AJoin; }
    Qt::PenCapStyle StrokeCap() const { return FCap; }
    void SetStrokeCap(Qt::PenCapStyle ACap) { FCap = ACap; }
    Qt::PenStyle StrokeDash() const { return FDash; }
    void SetStrokeDash(Qt::PenStyle ADash) { FDash = ADash; }
    const QFont& Font() const { return FFont; }
    void SetFont(const QFont& AFont) { FFont = AFont; }
    // Font by family and pixel size (sizes below 1 become 1).
    void SetFont(const QString& AFamily, double APixelSize);

    QPen StrokePen() const;

    // Drawing with the current state at AOpacity (0..1). Without an open scene these open one.
    void DrawLine(const QPointF& P1, const QPointF& P2, double AOpacity = 1.0);
    void DrawRect(const QRectF& ARect, double AOpacity = 1.0);
    void FillRect(const QRectF& ARect, double AOpacity = 1.0);
    void DrawEllipse(const QRectF& ARect, double AOpacity = 1.0);
    void FillEllipse(const QRectF& ARect, double AOpacity = 1.0);
    void DrawPolygon(const QPolygonF& APolygon, double AOpacity = 1.0);
    void FillPolygon(const QPolygonF& APolygon, double AOpacity = 1.0);
    void DrawPath(const QPainterPath& APath, double AOpacity = 1.0);
    void FillPath(const QPainterPath& APath, double AOpacity = 1.0);
    // ASmooth picks bilinear rather than nearest-pixel scaling.
    void DrawImage(const QImage& AImage, const QRectF& ASource, const QRectF& ADest, double AOpacity, bool ASmooth);

    // Height of AText in the current font.
    double TextHeight(const QString& AText) const;

    // Inverted 4-on/4-off dashes, aligned to the picture's pixels. ARect holds the edges.
    void DrawSelection(const QRectF& ARect);
    void DrawSelectionLineH(int X1, int X2, int Y);
    void DrawSelectionLineV(int Y1, int Y2, int X);

private:
    void Apply(double AOpacity, bool AStroke, bool AFill);

    QImage& FImage;
    std::unique_ptr<QPainter> FPainter;
    TAlphaColor FFillColor = 0xFF000000;
    TAlphaColor FStrokeColor = 0xFF000000;
    double FThickness = 1.0;
    Qt::PenJoinStyle FJoin = Qt::MiterJoin;
    Qt::PenCapStyle FCap = Qt::FlatCap;
    Qt::PenStyle FDash = Qt::SolidLine;
    QFont FFont;
};
