#pragma once
// A pasted picture: one point (its top-left corner), drawn 1:1 without smoothing. It has no
// knots: it is moved, never resized.

#include "Pixaroon.Editors.Tools.Base.h"

#include <QImage>

class TGOImage : public TGraphicObj {
public:
    using TGraphicObj::TGraphicObj;
    TGraphicObjPtr NewInstance() const override { return std::make_shared<TGOImage>(FParent); }
    QString ClassName() const override { return QStringLiteral("TGOImage"); }

    const QImage& Image() const { return FImage; }
    // Keeps its own copy (shared until either side changes).
    void SetImage(const QImage& AImage) { FImage = AImage; }

    int MaxPoints() const override { return 1; }
    QRectF GetBoundsRect() const override;
    void DoPaint(TCanvas& ACanvas) override;
    void DoPaintFrame(TCanvas& ACanvas, int AKind) override;
    TGraphic GraphicType() const override { return TGraphic::gtImage; }
    void Assign(const TGraphicObj& ASource) override;
    int PtNearKnot(const QPointF& Pt) const override;
    bool ContainsPoint(const QPointF& APoint) override;
    // Completes without firing OnComplete; DoComplete fires it.
    void AddPoint(const QPointF& P) override;
    bool AfterComplete() override;
    void DoComplete() override;
    void PaintKnots(TCanvas& ACanvas) override;

private:
    QImage FImage;
};
