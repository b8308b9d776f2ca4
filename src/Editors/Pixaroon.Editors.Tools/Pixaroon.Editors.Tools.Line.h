#pragma once
// Straight line and arrow. Shift snaps the end to 0, 45 or 90 degrees while drawing and while an
// end is dragged. The body is a band around the segment.

#include "Pixaroon.Editors.Tools.Base.h"

class TGOLine : public TGraphicObj {
public:
    using TGraphicObj::TGraphicObj;
    TGraphicObjPtr NewInstance() const override { return std::make_shared<TGOLine>(FParent); }
    QString ClassName() const override { return QStringLiteral("TGOLine"); }

    void SetLastPoint(const QPointF& P) override;
    int MaxPoints() const override { return 2; }
    void CreateRegion() override;
    void DoPaint(TCanvas& ACanvas) override;
    void DoPaintFrame(TCanvas& ACanvas, int AKind) override;
    TGraphic GraphicType() const override { return TGraphic::gtLine; }
    bool ContainsPoint(const QPointF& APoint) override;
    void AddPoint(const QPointF& P) override;
    void Resize(const QPointF& ANewPoint) override;

protected:
    // The end: LastPoint while drawing, else point 1.
    QPointF EndPoint() const;
};

class TGOArrow : public TGOLine {
public:
    using TGOLine::TGOLine;
    TGraphicObjPtr NewInstance() const override { return std::make_shared<TGOArrow>(FParent); }
    QString ClassName() const override { return QStringLiteral("TGOArrow"); }

    void DoPaint(TCanvas& ACanvas) override;
    void DoPaintFrame(TCanvas& ACanvas, int AKind) override;
    TGraphic GraphicType() const override { return TGraphic::gtArrow; }

    // Tip and wing ends of the head as last painted.
    const QPolygonF& ArrowPoints() const { return FArrowPoints; }

private:
    QPolygonF FArrowPoints;
};
