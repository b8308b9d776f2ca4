#pragma once
// Rectangle and ellipse, the base of the blur area and the crop frame. While drawing: Shift
// square, Option from the centre, Control filled. While a knot is dragged: Shift keeps the
// aspect ratio, Option resizes around the centre, Control inverts the fill.

#include "Pixaroon.Editors.Tools.Base.h"

class TGORectangle : public TGraphicObj {
public:
    using TGraphicObj::TGraphicObj;
    TGraphicObjPtr NewInstance() const override { return std::make_shared<TGORectangle>(FParent); }
    QString ClassName() const override { return QStringLiteral("TGORectangle"); }

    // While drawing: the rubber band. On an existing shape (a knot press) it only stores the
    // point and takes the shape as it is now as the reference of the resize.
    void SetLastPoint(const QPointF& P) override;
    int MaxPoints() const override { return 4; }
    void DoPaint(TCanvas& ACanvas) override;
    void DoPaintFrame(TCanvas& ACanvas, int AKind) override;
    TGraphic GraphicType() const override { return TGraphic::gtRectangle; }
    void Assign(const TGraphicObj& ASource) override;
    bool ContainsPoint(const QPointF& APoint) override;
    void AddPoint(const QPointF& P) override;
    bool AfterComplete() override;
    void Resize(const QPointF& ANewPoint) override;
    void TranslateCursor(const QPointF& ACursor) override;
    void TranslateOffset(const QPointF& AOffset) override;

    bool Filled() const { return FFilled; }
    void SetFilled(bool AValue) { FFilled = AValue; }
    QPointF CenterPoint() const { return FCenterPoint; }
    QRectF OrigRect() const { return FOrigRect; }

protected:
    // Normalised box: point 0 to LastPoint while drawing, else point 0 to point 2.
    QRectF DrawRect() const;

    QPointF FCenterPoint;
    bool FCentric = false;
    bool FFilled = false;
    QRectF FOrigRect;
    bool FInvertFilled = false;
};

class TGOEllipse : public TGORectangle {
public:
    using TGORectangle::TGORectangle;
    TGraphicObjPtr NewInstance() const override { return std::make_shared<TGOEllipse>(FParent); }
    QString ClassName() const override { return QStringLiteral("TGOEllipse"); }

    void DoPaint(TCanvas& ACanvas) override;
    void DoPaintFrame(TCanvas& ACanvas, int AKind) override;
    TGraphic GraphicType() const override { return TGraphic::gtEllipse; }
    bool ContainsPoint(const QPointF& APoint) override;
    void AddPoint(const QPointF& P) override;
    void Resize(const QPointF& ANewPoint) override;

    // (X of left knot, Y of top knot, X of right knot, Y of bottom knot); empty before completion.
    QRectF GetEllipseRect() const;

private:
    QRectF PaintRect() const;
};
