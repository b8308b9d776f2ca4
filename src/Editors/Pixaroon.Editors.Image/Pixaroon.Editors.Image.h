#pragma once
// The image editor control: shows the edited picture zoomed and scrolled (scrolling is internal,
// without bars), keeps the annotation objects drawn over it, turns mouse, wheel, gesture and
// key input into objects and changes, records every change in the undo history and composes the
// final picture. Main thread only.

#include "Pixaroon.Editors.Context.h"
#include "Pixaroon.Editors.History.h"
#include "Pixaroon.Editors.Keys.h"
#include "Pixaroon.Utils.Graphics.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>
#include <mutex>

enum class TGraphicMode { gmNew, gmMove, gmResize };
enum class TDeleteFlag { dfAll, dfSelected };
enum class TFitMode { fmBest, fmWidth, fmHeight };

struct TScroll {
    int Min = 0;
    int Max = 0;
    int Current = 0;
};

struct TScrollOptions {
    bool Tracking = true;
    int SmallInc = 5;
    int LargeInc = 50;
};

class TImageEditor : public QWidget, public IEditorContext {
    Q_OBJECT
public:
    explicit TImageEditor(QWidget* AParent = nullptr);
    ~TImageEditor() override;

    // ---- the picture
    // The bound picture when one is bound, else the control's own.
    QImage& Bitmap();
    const QImage& Bitmap() const;
    // Copies the picture into the control's own (a bound picture is not touched).
    void SetBitmap(const QImage& ABitmap);
    // Binds the picture held by the caller; nullptr unbinds. The control never frees or
    // replaces the caller's picture object, it only edits its pixels and size.
    void SetBitmapPointer(QImage* ABitmap);
    // Every change of the picture's pixels or size made outside the control ends with this.
    void BitmapChanged();
    // The largest picture that resize and paste may produce or take: a side and an area.
    static constexpr int MaxPictureSide = ::MaxPictureSide;
    static constexpr qint64 MaxPicturePixels = ::MaxPicturePixels;

    // ---- coordinates and view
    QPointF ClientToBitmap(const QPointF& APoint, bool doFloor, bool ATrim) const override;
    QPointF BitmapToClient(const QPointF& APoint, bool doFloor) const override;
    QPointF GetMouseClientPos() const;
    QPointF GetMouseBitmapPos() const;

    float GetZoom() const override;
    void SetZoom(double AValue);
    double GetZoomMin() const { return FZoomMin; }
    double GetZoomMax() const { return FZoomMax; }
    void SetZoomMin(double AValue);
    void SetZoomMax(double AValue);
    int GetZoomIncrement() const { return FZoomIncrement; }
    void SetZoomIncrement(int AValue);
    void ZoomInc();
    void ZoomDec();
    void ZoomIncRange();
    void ZoomDecRange();
    void Fit(TFitMode AFitMode);
    // The zoom gesture: distance of the fingers, with the gesture's first and last events flagged.
    void DoZoomGesture(int ADistance, bool ABegin, bool AEnd);

    void ScrollImage(int AHNewPos, int AVNewPos, bool AHorz, bool AVert);
    const TScroll& HScroll() const { return FHScroll; }
    const TScroll& VScroll() const { return FVScroll; }
    QPoint TopLeft() const { return FTopLeft; }
    TScrollOptions HorzScroll;
    TScrollOptions VertScroll;

    // Backing scale and the "zoom in logical units" setting; both are read at every use.
    float GetScreenScale() const override;
    std::function<float()> ScreenScaleSource;
    std::function<bool()> DPIScaleSource;

    // ---- composing
    void GetAsBitmap(QImage& ABitmap);
    void PaintObjects(QImage& ABitmap);

    // ---- tools and objects
    TGraphic GetGraphic() const { return FGraphic; }
    void SetGraphic(TGraphic AValue);
    TAlphaColor GetToolColor() const override { return FToolColor; }
    void SetToolColor(TAlphaColor AValue);
    int GetToolSize() const override { return FToolSize; }
    void SetToolSize(int AValue);
    QSize GetBitmapSize() const override { return Bitmap().size(); }

    TGraphicObjectList& GraphicObjectList() { return FGraphicObjectList; }
    TGraphicObjPtr SelectedObject() const;
    TGraphicObjPtr GraphicObject() const { return FGraphicObject; }
    TGraphicMode GraphicMode() const { return FGraphicMode; }
    int ObjectAtPoint(const QPointF& APoint, TShiftState AShift, int& AKnot) const;
    bool SelectAll(bool AValue);
    void SelectObject(int AIndex, TShiftState AShift);
    virtual void ReAssignNumbers();
    void ProcessKeyDown(quint16 AKey, QChar AKeyChar, TShiftState AShift);
    void ProcessKeyUp(quint16 AKey, QChar AKeyChar, TShiftState AShift);

    // ---- picture and object operations
    void CropToRect(const QRectF& ARect);
    // False (nothing changed) for a size that is not positive or too large.
    bool ResizeImage(const QSize& ASize);
    // A picture that is empty or too large is refused with a message and changes nothing.
    void PasteImage();
    void PasteImage(const QImage& ABitmap);
    TGraphicObjPtr DuplicateSelectedObject(bool AOffset);
    void DeleteGraphicObjects(TDeleteFlag ADeleteFlag);

    // ---- history
    THistory& History() { return *FHistory; }
    virtual bool GetCanUndo() const;
    virtual bool GetCanRedo() const;
    virtual void Undo();
    virtual void Redo();

    bool Modified() const { return FModified; }
    void SetModified(bool AValue) { FModified = AValue; }
    bool IsActive() const { return FActive; }

    // ---- seams
    void SetInputState(const TInputState* AInput) { FInput = AInput; }
    const TInputState& InputState() const override;
    bool ClipboardAvailable() const override;
    QString ClipboardText() const override;
    void SetClipboardText(const QString& AText) override;
    void Repaint() override { update(); }

    // ---- events
    std::function<void(TImageEditor*)> OnScale;
    std::function<void(TImageEditor*)> OnActiveChange;
    std::function<void(TImageEditor*)> OnObjectListChange;
    std::function<void(TImageEditor*, TGraphicObj*, QString&)> OnText;

    // The re-entrant lock a composition holds; the video editor takes it while it changes frames.
    std::recursive_mutex& Monitor() { return FMonitor; }

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;
    void wheelEvent(QWheelEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;
    void keyReleaseEvent(QKeyEvent* AEvent) override;
    void focusInEvent(QFocusEvent* AEvent) override;
    void enterEvent(QEnterEvent* AEvent) override;
    bool event(QEvent* AEvent) override;

    // The input rules, with control coordinates and the event's shift state.
    void MouseDown(Qt::MouseButton AButton, TShiftState AShift, const QPointF& APos);
    void MouseMove(TShiftState AShift, const QPointF& APos);
    void MouseUp(Qt::MouseButton AButton, TShiftState AShift, const QPointF& APos);
    bool MouseWheel(TShiftState AShift, int AWheelDelta);
    void KeyDown(quint16& AKey, QChar& AKeyChar, TShiftState AShift);
    void KeyUp(quint16& AKey, QChar& AKeyChar, TShiftState AShift);

    void UpdateCursor(int AIndex, int AKnot, TShiftState AShift);
    void ObjectComplete();
    void CreateGraphicObject(TGraphic AGraphic);
    bool NewGraphicObject(TGraphic AGraphic);
    bool DropGraphicObject();
    void ApplyEmptyTextRule(const TGraphicObjPtr& AObject);
    void DeleteRegions();
    void RecomputeScrollBounds(int AHPos, int AVPos);
    void FireObjectListChange();
    void FireText();
    void TakeOut(const TGraphicObjPtr& AObject);
    int IndexOf(const TGraphicObj* AObject) const;
    void MoveObjectBy(const TGraphicObjPtr& AObject, const QPointF& AOffset);
    void ApplyPicture(const QImage& AImage);
    void DoPasteImage(const QImage& ABitmap);

    std::unique_ptr<THistory> FHistory;
    TGraphicObjectList FGraphicObjectList;
    TGraphicObjPtr FGraphicObject;
    TGraphicObjPtr FGOFrame;
    TGraphicMode FGraphicMode = TGraphicMode::gmNew;
    TGraphic FGraphic = TGraphic::gtNone;
    bool FModified = true;

private:
    void PaintView(QPainter& APainter);

    QImage FBitmap;
    QImage* FBitmapPointer = nullptr;
    QImage FMemoryBitmap;
    int FOldWidth = 0;
    int FOldHeight = 0;
    bool FIsScrolling = false;
    double FZoom = 1;
    double FZoomMin = 0.1;
    double FZoomMax = 10;
    int FZoomIncrement = 10;
    QPointF FSaveCursor;
    int FSaveDistance = 0;
    QPoint FTopLeft;
    TScroll FHScroll;
    TScroll FVScroll;
    bool FLeftBtnPressed = false;
    bool FRightBtnPressed = false;
    bool FActive = false;
    bool FNewTextMove = false;
    bool FApplyingHistory = false;
    TAlphaColor FToolColor = 0;
    int FToolSize = 0;
    const TInputState* FInput = nullptr;
    std::recursive_mutex FMonitor;
};
