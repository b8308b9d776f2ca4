#pragma once
// The base of every annotation object: points in picture coordinates, the rubber-band and move
// points, the knot being dragged, completion, selection, colour, size, text, the cached hit
// region, the paint pipeline (object, two-pass frame, knots) and the small shared helpers.
// Objects are shared (std::shared_ptr) between the editor's list, the undo steps and duplicates.

#include "Pixaroon.Editors.Canvas.h"
#include "Pixaroon.Editors.Context.h"
#include "Pixaroon.Editors.Tools.PointList.h"

#include <QPolygonF>
#include <QRectF>
#include <functional>
#include <memory>

class TGraphicObj;
using TGraphicObjPtr = std::shared_ptr<TGraphicObj>;

enum class TAlignment { taLeftJustify, taRightJustify, taCenter };

// Rows of the tool size table.
enum class TSizeRow {
    FontSize = 1,
    LineWidth = 2,
    ArrowHeadLength = 3,
    MarkerHalfHeight = 4,
    TextPadding = 5,
    MeasureFontSize = 6,
    TextMinSize = 7,
};

// A rectangle from its edges (QRectF keeps x, y, width, height).
inline QRectF RectLTRB(double L, double T, double R, double B) { return QRectF(QPointF(L, T), QPointF(R, B)); }
// Left and top edges inside, right and bottom outside.
inline bool PtInRectHalfOpen(const QRectF& R, const QPointF& P)
{
    return P.x() >= R.left() && P.x() < R.right() && P.y() >= R.top() && P.y() < R.bottom();
}
// Whole pixels, halves to even.
double RoundCoord(double AValue);
QPointF RoundPoint(const QPointF& P);
// Towards zero.
inline double TruncCoord(double AValue) { return std::trunc(AValue); }

// Snaps P to the horizontal, vertical or diagonal through A: an offset within about 26.6 degrees
// of an axis goes to the axis, any other to the diagonal in P's quadrant.
QPointF AxisSnap(const QPointF& A, const QPointF& P);
// The same with the offsets given (A - P); the line's knot drag passes whole-pixel offsets.
QPointF AxisSnap(const QPointF& A, const QPointF& P, double DX, double DY);

class TGraphicObj : public std::enable_shared_from_this<TGraphicObj> {
public:
    using TCompleteEvent = std::function<void(TGraphicObj* ASender)>;

    // Colour and size start from the editor's tool colour and size.
    explicit TGraphicObj(IEditorContext* AParent);
    virtual ~TGraphicObj();
    TGraphicObj(const TGraphicObj&) = delete;
    TGraphicObj& operator=(const TGraphicObj&) = delete;

    // A new object of the same class holding a copy of this one (Assign); not completed.
    TGraphicObjPtr Clone() const;
    // A new empty object of the same class with the same editor.
    virtual TGraphicObjPtr NewInstance() const = 0;
    // The class name the object list's Find matches ("TGOLine", ...).
    virtual QString ClassName() const = 0;

    // ---- properties
    IEditorContext* Parent() const { return FParent; }
    void SetParent(IEditorContext* AParent) { FParent = AParent; }
    TPointList& PointList() { return FPointList; }
    const TPointList& PointList() const { return FPointList; }
    QPointF LastPoint() const { return FLastPoint; }
    virtual void SetLastPoint(const QPointF& P);
    QPointF MovePoint() const { return FMovePoint; }
    void SetMovePoint(const QPointF& P) { FMovePoint = P; }
    int ResizeKnot() const { return FResizeKnot; }
    void SetResizeKnot(int AKnot) { FResizeKnot = AKnot; }
    bool Completed() const { return FCompleted; }
    void SetCompleted(bool AValue) { FCompleted = AValue; }
    TCompleteEvent OnComplete;
    QString Text() const { return FText; }
    virtual void SetText(const QString& AValue);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment AValue) { FAlignment = AValue; }
    TAlphaColor Color() const { return FColor; }
    virtual void SetColor(TAlphaColor AValue);
    int Size() const { return FSize; }
    virtual void SetSize(int AValue);
    bool Selected() const { return FSelected; }
    virtual void SetSelected(bool AValue);
    double TextScale() const { return FTextScale; }
    void SetTextScale(double AValue) { FTextScale = AValue; }
    float ScreenScale() const;
    QRectF BoundsRect() const { return GetBoundsRect(); }
    // The hit polygon in control coordinates, built on demand.
    const QPolygonF& GetRegion();
    const QPolygonF& GetRegionFrame();

    // ---- the virtual operations
    virtual int MaxPoints() const = 0;
    virtual void CreateRegion();
    virtual QRectF GetBoundsRect() const;
    virtual void PrepareCanvas(TCanvas& ACanvas);
    virtual void PrepareFrameCanvas(TCanvas& ACanvas, int AKind);
    virtual void DoPaint(TCanvas& ACanvas) = 0;
    virtual void DoPaintFrame(TCanvas& ACanvas, int AKind);
    virtual TGraphic GraphicType() const = 0;
    // Copies points, size, colour, text and selection; not completion, the handler or the
    // alignment. Subclasses add their own state.
    virtual void Assign(const TGraphicObj& ASource);
    virtual bool EmptyArea() const;
    // Index of the knot under the control point, -1 when none.
    virtual int PtNearKnot(const QPointF& Pt) const;
    virtual void DeleteRegion();
    // Whether the control point hits the body.
    virtual bool ContainsPoint(const QPointF& APoint);
    virtual void AddPoint(const QPointF& P);
    virtual bool AfterComplete();
    virtual void DoComplete();
    virtual void Resize(const QPointF& ANewPoint);
    // Scaling with the picture, X and Y apart; points rounded to whole pixels.
    virtual void TranslateScale(double AScaleX, double AScaleY);
    void TranslateScale(double AScale) { TranslateScale(AScale, AScale); }
    // Moving by the cursor's step since MovePoint.
    virtual void TranslateCursor(const QPointF& ACursor);
    // Mapping into a cut-out of the picture (points clamped into it).
    virtual void TranslateRect(const QRectF& ARect);
    // The picture grew around the object: everything it places, pinned anchors included, moves
    // by AOffset, with no bounds to keep.
    virtual void TranslateOffset(const QPointF& AOffset);
    // Key entry for objects that hold editable text; true when the key was taken.
    virtual bool KeyDown(quint16 AKey, QChar AKeyChar, TShiftState AShift);

    // ---- painting
    void Paint(TCanvas& ACanvas);
    void PaintFrame(TCanvas& ACanvas);
    virtual void PaintKnot(double X, double Y, TCanvas& ACanvas);
    virtual void PaintKnots(TCanvas& ACanvas);

    // ---- helpers
    // Cursor - MovePoint.
    void GetMoveDelta(const QPointF& ACursor, double& DX, double& DY) const;
    // The editor's mapping; ClientToBitmap always trims to the picture.
    QPointF ClientToBitmap(const QPointF& P, bool doFloor) const;
    QPointF BitmapToClient(const QPointF& P, bool doFloor) const;
    double GetZoom() const;
    QSize BitmapSize() const;
    const TInputState& Input() const;
    // Value of a size-table row for the object's size.
    int SizeValue(TSizeRow ARow) const;
    // Band of total width AWidth (picture pixels) around P1-P2, a square when they coincide,
    // stored as Region in control coordinates.
    void BuildSegmentRegion(const QPointF& P1, const QPointF& P2, int AWidth);
    // A hit margin in picture pixels: AScreenPixels control pixels at any zoom, but never less
    // than AMinImagePixels picture pixels (the stroke's own half width).
    double HitMargin(double AScreenPixels, double AMinImagePixels) const;

protected:
    // The normalised rectangle from point 0 to ACorner.
    static QRectF NormRect(const QPointF& A, const QPointF& B);

    IEditorContext* FParent = nullptr;
    TPointList FPointList;
    QPointF FLastPoint;
    QPointF FMovePoint;
    int FResizeKnot = -1;
    bool FCompleted = false;
    QString FText;
    TAlignment FAlignment = TAlignment::taCenter;
    TAlphaColor FColor = 0xFF000000;
    int FSize = 1;
    QPolygonF FRegion;
    QPolygonF FRegionFrame;
    bool FSelected = false;
    double FTextScale = 1.0;
};

// The objects of an editor in painting order (the last is topmost).
using TGraphicObjectList = std::vector<TGraphicObjPtr>;
