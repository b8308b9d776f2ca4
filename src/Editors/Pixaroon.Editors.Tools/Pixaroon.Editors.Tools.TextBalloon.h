#pragma once
// Text in a filled speech balloon whose tail points at an anchor on the picture. The anchor is
// knot 4; while it belongs to the balloon (snapped to the box) it moves with it, once dropped
// outside the box it stays where it was put.

#include "Pixaroon.Editors.Tools.Text.h"

#include <vector>

class TGOTextBalloon : public TGOText {
public:
    // Where the tail leaves the box; appInside: no tail.
    enum TAnchorPointPosition {
        appInside,
        appLeft,
        appTopLeft,
        appTop,
        appTopRight,
        appRight,
        appBottomRight,
        appBottom,
        appBottomLeft,
    };
    using TPointArray = std::vector<QPointF>;

    explicit TGOTextBalloon(IEditorContext* AParent);
    TGraphicObjPtr NewInstance() const override { return std::make_shared<TGOTextBalloon>(FParent); }
    QString ClassName() const override { return QStringLiteral("TGOTextBalloon"); }

    void SetText(const QString& AValue) override;
    QRectF GetBoundsRect() const override;
    void PrepareCanvas(TCanvas& ACanvas) override;
    void DoPaint(TCanvas& ACanvas) override;
    void DoPaintFrame(TCanvas& ACanvas, int AKind) override;
    TGraphic GraphicType() const override { return TGraphic::gtTextBalloon; }
    void Assign(const TGraphicObj& ASource) override;
    int PtNearKnot(const QPointF& Pt) const override;
    void AddPoint(const QPointF& P) override;
    void Resize(const QPointF& ANewPoint) override;
    void TranslateScale(double AScaleX, double AScaleY) override;
    void TranslateCursor(const QPointF& ACursor) override;
    void TranslateRect(const QRectF& ARect) override;
    void TranslateOffset(const QPointF& AOffset) override;
    void PaintKnots(TCanvas& ACanvas) override;
    std::unique_ptr<TTextLayout> CreateTextLayout(const QRectF& ARect) const override;
    std::unique_ptr<TTextLayout> CreatePaintLayout() const override;
    // Shift+Delete and Ctrl+Delete go to the editor, which deletes the balloon.
    bool KeyDown(quint16 AKey, QChar AKeyChar, TShiftState AShift) override;

    QPointF AnchorPoint() const { return FAnchorPoint; }
    void SetAnchorPoint(const QPointF& AValue) { FAnchorPoint = AValue; }
    bool MoveAnchor() const { return FMoveAnchor; }

    // Where the tail leaves the box, and its two base points on the box outline (set unless the
    // answer is appInside). Without the four corners: appInside.
    TAnchorPointPosition GetAnchorPointPosition(QPointF& ATailStart, QPointF& ATailEnd) const;
    // The closed outline, clockwise from the top-left corner: 12 or 15 points (none without the
    // four corners).
    TPointArray BuildOutline() const;
    // Text colour on this fill: black on light fills, white on dark ones.
    TAlphaColor ContrastColor() const;

private:
    // Three chamfer points of box corner AKind (2, 4, 6, 8: top-left, top-right, bottom-right,
    // bottom-left) written at AIndex.
    void AddCorner(TPointArray& APoints, int AKind, int AIndex) const;
    // Moves the anchor onto the nearest box edge, the distances measured to the given points.
    void SnapAnchor(const QPointF& ATop, const QPointF& ARight, const QPointF& ABottom, const QPointF& ALeft);

    QPointF FAnchorPoint;
    bool FMoveAnchor = true;
};
