#pragma once
// Free-hand pen and translucent marker: a path of up to 4096 points, completed by the editor on
// release. No knots; the body is the bounding rectangle.

#include "Pixaroon.Editors.Tools.Base.h"

#include <QImage>
#include <QRect>
#include <QRegion>
#include <mutex>
#include <vector>

class TGOPen : public TGraphicObj {
public:
    static constexpr int MaxPathPoints = 4096;

    using TGraphicObj::TGraphicObj;
    TGraphicObjPtr NewInstance() const override { return std::make_shared<TGOPen>(FParent); }
    QString ClassName() const override { return QStringLiteral("TGOPen"); }

    void SetLastPoint(const QPointF& P) override;
    int MaxPoints() const override { return MaxPathPoints; }
    QRectF GetBoundsRect() const override;
    void PrepareCanvas(TCanvas& ACanvas) override;
    void DoPaint(TCanvas& ACanvas) override;
    void DoPaintFrame(TCanvas& ACanvas, int AKind) override;
    TGraphic GraphicType() const override { return TGraphic::gtPen; }
    int PtNearKnot(const QPointF& Pt) const override;
    bool ContainsPoint(const QPointF& APoint) override;
    void AddPoint(const QPointF& P) override;
    bool AfterComplete() override;
    void DoComplete() override;
    void PaintKnots(TCanvas& ACanvas) override;
};

class TGOMarker : public TGOPen {
public:
    using TGOPen::TGOPen;
    ~TGOMarker() override;
    TGraphicObjPtr NewInstance() const override { return std::make_shared<TGOMarker>(FParent); }
    QString ClassName() const override { return QStringLiteral("TGOMarker"); }

    QRectF GetBoundsRect() const override;
    void PrepareCanvas(TCanvas& ACanvas) override;
    void DoPaint(TCanvas& ACanvas) override;
    TGraphic GraphicType() const override { return TGraphic::gtMarker; }
    void AddPoint(const QPointF& P) override;
    // A marker without width paints nothing and could not be grabbed: the editor drops it.
    bool AfterComplete() override;

    // The brighter tone the marker paints for some palette colours.
    static TAlphaColor SwapColor(TAlphaColor AColor);

    // The stroke filled at full opacity, kept between frames so that a frame lays it down in one
    // blend; rebuilt, or patched where points changed, when what it was made from differs.
    struct TLayer {
        QImage Image;
        QRect Rect; // where it lies on the picture
        std::vector<QPointF> Points;
        TAlphaColor Color = 0;
        int HalfHeight = 0;
    };
    // All markers together keep at most this many bytes of layers; the least recently painted
    // lose theirs first, and a larger layer is not kept at all.
    static constexpr qsizetype LayerBudget = 64 * 1024 * 1024;
    static qsizetype KeptLayerBytes();

private:
    // Fills the quads over ADirty (picture coordinates) of the layer afresh.
    void FillQuads(TLayer& ALayer, const QRegion& ADirty);
    // Brings the layer up to date with the points and ARect by filling only what changed; false
    // when that is not worth it.
    bool PatchLayer(TLayer& ALayer, const QRect& ARect);

    std::recursive_mutex FLock;
};
