#pragma once
// Numbered pointer: a filled disc showing its number, with an optional 30-degree wedge towards
// an anchor point (the only knot). The anchor either belongs to the disc and moves with it, or
// is pinned to a picture position that the wedge keeps pointing at.

#include "Pixaroon.Editors.Tools.Base.h"

#include <memory>

class TTextLayout;

class TGONumber : public TGraphicObj {
public:
    // A new number sorts after every existing one until the editor renumbers.
    static constexpr int NewNumber = 10000;

    using TGraphicObj::TGraphicObj;
    TGraphicObjPtr NewInstance() const override { return std::make_shared<TGONumber>(FParent); }
    QString ClassName() const override { return QStringLiteral("TGONumber"); }

    QPointF AnchorPoint() const { return FAnchorPoint; }
    void SetAnchorPoint(const QPointF& P) { FAnchorPoint = P; }
    bool MoveAnchor() const { return FMoveAnchor; }
    int Number() const { return FNumber; }
    void SetNumber(int AValue) { FNumber = AValue; }

    // The disc's bounding square in picture coordinates.
    QRectF GetEllipseRect() const;
    // A layout holding the number, its top-left at ARect's; the caller owns it.
    std::unique_ptr<TTextLayout> CreateNumberLayout(const QRectF& ARect) const;

    void SetLastPoint(const QPointF& P) override;
    void SetSize(int AValue) override;
    int MaxPoints() const override { return 2; }
    void DoPaint(TCanvas& ACanvas) override;
    void DoPaintFrame(TCanvas& ACanvas, int AKind) override;
    TGraphic GraphicType() const override { return TGraphic::gtNumber; }
    // Copies the anchor, not the number nor the pinned state.
    void Assign(const TGraphicObj& ASource) override;
    bool EmptyArea() const override { return false; }
    int PtNearKnot(const QPointF& Pt) const override;
    bool ContainsPoint(const QPointF& APoint) override;
    void AddPoint(const QPointF& P) override;
    bool AfterComplete() override;
    void Resize(const QPointF& ANewPoint) override;
    void TranslateCursor(const QPointF& ACursor) override;
    // The disc's own anchor keeps its place on the rim; a pinned one scales with the picture.
    void TranslateScale(double AScaleX, double AScaleY) override;
    using TGraphicObj::TranslateScale;
    void TranslateOffset(const QPointF& AOffset) override;
    void PaintKnots(TCanvas& ACanvas) override;

private:
    QSizeF NumberTextSize() const;
    QPointF TopCentre() const;

    QPointF FAnchorPoint;
    bool FMoveAnchor = true;
    int FNumber = NewNumber;
    // Measured text size for (number, size, scale): the disc is asked for on every paint and
    // hit test.
    mutable struct {
        int Number = -1, Size = 0;
        float Scale = 0;
        QSizeF TextSize;
    } FMeasure;
};
