#pragma once
// The full-screen capture overlay: a frozen snapshot of the display under the pointer, shown by
// an override-redirect window that grabs keyboard and mouse, on which the user picks an area
// (states Point, Area, EditArea) with guide lines, darkening, a magnifier, an information box,
// handles and a size panel. The result is the area cut out in native pixels and the area's
// rectangle in screen points.

#include "Pixaroon.Intf.Forms.h"
#include "Pixaroon.UI.CustomForm.h"
#include "Pixaroon.Utils.Memory.h"

#include <QImage>
#include <QRectF>
#include <QRegion>
#include <functional>

class QLineEdit;
class TSpeedBtn;
class TStyledPanel;

// Where the magnifier and the information box go (pure, see LayoutInfoBoxes).
struct TInfoBoxLayout {
    QRectF Zoom;
    QRectF Text;
};

class TCaptureForm : public TCustomPXNForm, public ICaptureForm {
    Q_OBJECT
public:
    enum class TCaptureState { Point, Area, EditArea };
    enum class TEditAreaState { None, Move, TopLeft, TopRight, BottomLeft, BottomRight, Left, Right, Top, Bottom };

    explicit TCaptureForm(QWidget* AOwner = nullptr);
    void AfterConstruction() override;

    // ICaptureForm
    QWidget* GetWidget() override { return this; }
    void CreateSnapshot() override;
    int ShowModal() override { return TCustomPXNForm::ShowModal(); }
    QImage GetResultImage() override { return FResultImage; }
    QRectF GetResultRect() override { return FResultRect; }

    // Grabs a rectangle of the X screen in device pixels; the platform layer installs its
    // shared-memory grabber, else the overlay asks Qt.
    static inline std::function<QImage(const QRect& ANativeRect)> DisplayGrabber;
    // The snapshot and the display it shows (geometry in points, its scale); tests set their own.
    void SetSnapshot(const QImage& AOriginal, const QRect& ADisplay, qreal AZoom);

    QWidget* imgScreenshot;
    TStyledPanel* pnlEditArea;
    TSpeedBtn* btnSizeH;
    QLineEdit* edtWidth;
    TSpeedBtn* btnSizeV;
    QLineEdit* edtHeight;
    TSpeedBtn* btnOk;
    TSpeedBtn* btnPin;
    TSpeedBtn* btnClose;

    TCaptureState GetCaptureState() const { return FCaptureState; }
    void SetCaptureState(TCaptureState AState);
    QRectF GetSelection() const { return FSelection; }
    void SetSelection(const QRectF& ARect) { FSelection = ARect; }
    qreal GetZoom() const { return FZoom; }
    TInfoBoxLayout GetInfoBoxes() const { return {FRZoom, FRText}; }

    // Mouse handling in client points (the view forwards its events here).
    void FormMouseDown(Qt::MouseButton AButton, Qt::MouseButtons AButtons, Qt::KeyboardModifiers AShift, QPointF APos);
    void FormMouseMove(Qt::MouseButtons AButtons, QPointF APos);
    void FormMouseUp(Qt::MouseButton AButton, Qt::MouseButtons AButtons, Qt::KeyboardModifiers AShift, QPointF APos);
    void FormPaint(QPainter& ACanvas, const QRect& ARect);
    void btnOkClick();
    void btnCloseClick();
    void btnPinClick();
    void edtWidthChangeTracking();
    void edtHeightChangeTracking();
    void UpdateEditArea();
    // Moves the system pointer by whole points.
    void MoveCursorBy(int ADx, int ADy);

    // The placement table of the magnifier and the information box. P is the snapped pointer,
    // ASel the selection as it is (not normalised), AClient the client size.
    static TInfoBoxLayout LayoutInfoBoxes(QPointF P, const QRectF& ASel, QSizeF AClient, bool AShowZoom, bool AShowInfo,
                                          qreal AZoom);
    // "RRGGBB" of a pixel.
    static QString ColorText(QRgb AColor);

signals:
    // The overlay holds the keyboard and the pointer: from here on a press or a key anywhere on
    // the display is its own.
    void InputTaken();

protected:
    void showEvent(QShowEvent* AEvent) override;
    void hideEvent(QHideEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;
    void keyReleaseEvent(QKeyEvent* AEvent) override;
    void changeEvent(QEvent* AEvent) override;
    bool eventFilter(QObject* AObject, QEvent* AEvent) override;

private:
    void CloseWith(int AResult);
    // Grabs the keyboard and the pointer; again a little later while another client holds them.
    void TakeInput();
    // The OK close: normalise, remember the pin, cut the image (may turn into Cancel).
    bool FinishOk();
    void RefreshAtMouse();
    void UpdateHandles();
    QPointF SnappedPointer() const;
    QPointF Snap(QPointF P) const;
    QRgb PixelAt(QPointF AClient) const;
    void PaintDarkening(QPainter& C, const QRect& ARect);
    void PaintZoomRect(QPainter& C);
    void PaintInfoBox(QPainter& C);
    void PaintCrosshair(QPainter& C);
    // What a paint draws over the picture and its darkening now: the crosshair, the magnifier
    // and the info box (the crosshair also runs along the darkening's edges).
    QRegion MarksRegion() const;

    qreal FZoom = 1;
    QRect FDisplay;             // the covered display, in points
    QImage FOriginal;           // native pixels
    QImage FResultImage;
    TReadyPixels FReadyPixels; // for the cut, from the first press on
    QPointF FPrevPoint;
    QRectF FSelection;
    QRectF FRText, FRZoom;
    QRectF FSelTL, FSelTR, FSelBL, FSelBR, FSelT, FSelL, FSelB, FSelR;
    QRectF FResultRect;
    bool FUpdatingEditAreaPanel = false;
    TCaptureState FCaptureState = TCaptureState::Point;
    TEditAreaState FEditAreaState = TEditAreaState::None;
    bool FShowZoomTool = true;
    bool FShowSizePane = true;
    bool FClosing = false;
    qint64 FShownAt = 0;
    bool FInputTaken = false;
    int FGrabTries = 0;
};
