#pragma once
// The record window: a frame around the screen area being recorded and a panel with Record/Pause,
// Stop, the frame-rate chooser, the elapsed time, a blinking REC mark, the area's size and the
// data per minute. It drives the recording on the video queue and, when the recording ends,
// opens the video edit window on it and closes itself.
//
// The window is shaped (an X shape mask): only the frame ring around the area and the panel
// belong to it, so nothing of it lies over the recorded pixels and no compositor is needed.
// Where the panel has no room outside the area, X11 cannot leave it out of the grab: the window
// leaves the screen when the recording starts, and the status item and the video hot key
// pause, resume and stop it.

#include "Pixaroon.Intf.Forms.h"
#include "Pixaroon.UI.CustomForm.h"

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QRectF>

#include <functional>
#include <memory>

class QLabel;
class QSlider;
class QTimer;
class TBitBtn;
class TSpeedBtn;
class TRecordVideoOperation;
class TAniIndicator;
class TRecordFrame;
struct IVideo;

// The place of the window, its frame and its panel for an area (all in screen points).
struct TRecordWindowLayout {
    QRect Window;     // the window's bounds
    QRect Frame;      // the frame ring's outer rectangle, in window coordinates
    QPoint Panel;     // the panel's top-left corner, in window coordinates
    bool PanelInside = false; // no room outside: the panel lies over the area
};

// AArea: the recorded rectangle; AWorkArea: the work area of its display; APanel: the panel's
// size; AThickness: the frame's stroke. The panel goes above the area, else below it, else
// inside near its top edge; the window is at least as wide as the panel.
TRecordWindowLayout RecordWindowLayout(const QRect& AArea, const QRect& AWorkArea, const QSize& APanel, int AThickness);
// The area grown to sizes the encoder takes: even points, or with ADPIScale even pixels at AZoom.
QRect EvenRecordRect(const QRect& ARect, bool ADPIScale, float AZoom);
// Frames per second of a slider position (5, 10, 15, 20), and the position nearest to a stored value.
int FrameRateOfPosition(int APosition);
int SnapFrameRatePosition(double AStored);

class TRecordVideoForm : public TCustomPXNForm, public IRecordVideoForm {
    Q_OBJECT
public:
    explicit TRecordVideoForm(QWidget* AOwner = nullptr);
    ~TRecordVideoForm() override;
    void AfterConstruction() override;

    QWidget* GetWidget() override { return this; }
    void SetRect(const QRect& ARect) override;
    void SetTitle(const QString& ATitle) override { FTitle = ATitle; }
    void VideoActionAgain() override;
    QRect GetRect() const { return FRect; }
    QString GetTitle() const { return FTitle; }
    int GetFrameRate() const;
    bool GetRecAudio() const { return FRecAudio; }
    void SetRecAudio(bool AValue) { FRecAudio = AValue; }
    // True while a recording operation belongs to the window.
    bool HasOperation() const;
    // The region the window covers (window coordinates).
    QRegion CoveredRegion() const;
    // True while the recording runs with the window off the screen.
    bool OffScreen() const { return FOffScreen; }

    // Tests: set up each new recording before it is queued (e.g. its screen source).
    static inline std::function<void(TRecordVideoOperation&)> OperationSetUp;
    // Tests: the work area of the display holding a rectangle (default: the screen's).
    static inline std::function<QRect(const QRect&)> WorkAreaProvider;
    // Between the window leaving the screen and the first grab, so the windows below have
    // repainted what it covered.
    static inline int OffScreenStartDelayMs = 400;

    QWidget* loFrame;
    TRecordFrame* rctFrame;
    QWidget* pnlRec;
    TBitBtn* btnRec;
    TBitBtn* btnStop;
    QWidget* loFPS;
    QSlider* tbFPS;
    QLabel* lblFPS1;
    QLabel* lblFPS5;
    QLabel* lblFPS10;
    QLabel* lblFPS15;
    QWidget* lnFPS1;
    QWidget* lnFPS5;
    QWidget* lnFPS10;
    QWidget* lnFPS15;
    QLabel* lblTime;
    QWidget* loRec;
    QLabel* lblRec;
    QWidget* loSize;
    QLabel* lblSize;
    QLabel* lblFPS;
    QLabel* lblSizePerMin;
    QWidget* loSystem;
    TSpeedBtn* btnClose;
    QLabel* imgMove;
    TAniIndicator* aniWorking;
    QTimer* tmrRec;
    int tmrRecTag = 0;

    // The handlers, public so that tests drive them as a user would.
    void btnRecClick();
    void btnStopClick();
    void btnCloseClick();
    void tbFPSChange();
    void tmrRecTimer();
    // The glyph of btnRec: "imgrecord" or "imgpause".
    QString RecGlyphStyle() const { return FRecGlyph; }
    // What the recording and the window share (the recording's events run on its thread).
    struct TGate;
    // Whether a drag step by AOffset may move the window; an allowed one moves the recorded area.
    bool DoMoving(QWidget* AForm, const QPointF& AOffset) override;

protected:
    void DoFirstShow() override;
    void closeEvent(QCloseEvent* AEvent) override;
    void keyReleaseEvent(QKeyEvent* AEvent) override;

private:
    void LoadFrameRate();
    void UpdateSizeInfo();
    // The PNG size of a black frame of ASize, the base of the size estimate; 0 when unknown.
    static qint64 EncodedFrameBytes(QSize ASize);
    void UpdateFPSMarks();
    void SetRecGlyph(const QString& AStyle);
    void ApplyMask();
    QRect WorkAreaOf(const QRect& ARect) const;
    // Runs AProc with the recording while it exists (under the gate, so it cannot be freed meanwhile).
    void WithOperation(const std::function<void(TRecordVideoOperation&)>& AProc) const;
    // Main thread, posted by the recording's events while the window exists.
    void OperationComplete(const TRef<IVideo>& AVideo, int AExitCode);
    void OperationException(const TRef<IVideo>& AVideo, const QString& AMessage);
    void OpenEditWindow(const TRef<IVideo>& AVideo, bool AActivate);
    void StartOperation();
    // The recording starts once no notice of the program shows over the area.
    void StartAfterNotice();
    // While recording: the program's notices and drop zone kept out of the area (and back after).
    void KeepProgramOut(bool AKeep);
    // Hands the recording's controls to the status item and the video hot key and leaves the
    // screen; false when neither can reach the recording (the panel then stays).
    bool LeaveScreen();
    void ReleaseTrayControls();

    QRect FRect;
    qint64 FFrameBytes = 0; // EncodedFrameBytes of FRect's size
    QRectF FRectLoc;
    QString FTitle;
    float FZoom = 1;
    bool FRecAudio = false;
    bool FStopping = false;
    bool FPanelInside = false;
    bool FOffScreen = false;
    QString FRecGlyph;
    std::shared_ptr<TGate> FGate;
    bool FKeepingOut = false;
    QPointer<QWidget> FHiddenZone;
};

void InstallRecordVideoForm();
