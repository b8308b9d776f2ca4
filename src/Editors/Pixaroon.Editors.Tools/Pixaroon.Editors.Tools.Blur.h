#pragma once
// Blur area and crop frame: rectangles that change only how they are painted.

#include "Pixaroon.Editors.Tools.Rectangle.h"

class TGOBlur : public TGORectangle {
public:
    // The two blur amounts applied one after the other.
    static constexpr double BlurAmount1 = 1.5;
    static constexpr double BlurAmount2 = 0.6;

    using TGORectangle::TGORectangle;
    TGraphicObjPtr NewInstance() const override { return std::make_shared<TGOBlur>(FParent); }
    QString ClassName() const override { return QStringLiteral("TGOBlur"); }

    // Reads the pixels the canvas holds now: blurs what lies under it at that moment.
    void DoPaint(TCanvas& ACanvas) override;
    void DoPaintFrame(TCanvas& ACanvas, int AKind) override;
    TGraphic GraphicType() const override { return TGraphic::gtBlur; }
    bool ContainsPoint(const QPointF& APoint) override;
};

class TGOCrop : public TGORectangle {
public:
    using TGORectangle::TGORectangle;
    TGraphicObjPtr NewInstance() const override { return std::make_shared<TGOCrop>(FParent); }
    QString ClassName() const override { return QStringLiteral("TGOCrop"); }

    // Darkens the picture outside the frame and draws dashed guides along its edges.
    void DoPaint(TCanvas& ACanvas) override;
    TGraphic GraphicType() const override { return TGraphic::gtCrop; }
};
