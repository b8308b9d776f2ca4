#pragma once
// The video edit window: the recorded video in a video editor control between the tool bar and
// a bottom bar with the two-thumb time line, playback, speed, the cursor / keys / sound
// switches, and Preview, Save and Send, which make a video file on the window's own operation
// thread. Files made are kept per format and reused while nothing changed.
//
// Dialogs are reached through the image editor window's seams so tests answer them.

#include "Pixaroon.Editors.Video.h"
#include "Pixaroon.Intf.Forms.h"
#include "Pixaroon.UI.CustomEditForm.h"
#include "Pixaroon.Utils.OperationThread.h"

#include <QStringList>
#include <memory>

class QComboBox;
class QLabel;
class QSlider;
class TBitBtn;
class TColorPickerPanel;
class TTrackBarMinMax;

class TEditVideoForm : public TCustomEditForm, public IEditVideoForm {
    Q_OBJECT
public:
    explicit TEditVideoForm(QWidget* AOwner = nullptr);
    ~TEditVideoForm() override;
    void AfterConstruction() override;
    void BeforeDestruction() override;

    // IEditVideoForm
    QWidget* GetWidget() override { return this; }
    void SetCaption(const QString& ACaption) override;
    void SetImageList(const TRef<IVideo>& AVideo) override;
    TRef<IVideo> GetImageList() const { return FEditor->GetImageList(); }
    TVideoEditor* Editor() const { return FEditor; }

    // Tool bar.
    QWidget* loTools;
    TSpeedBtn *btnUndo, *btnRedo, *btnMove, *btnArrow, *btnSimpleText, *btnText, *btnNumber, *btnLine, *btnRectangle,
        *btnEllipse, *btnMarker, *btnPen, *btnBlur, *btnColorPicker;
    TColorPickerPanel* pnlColorPicker;
    // Bottom bar.
    QWidget* loTrack;
    TBitBtn *btnPlay, *btnGoStart, *btnGoEnd, *btnCursor, *btnSound, *btnKey, *btnSave, *btnPreview;
    QLabel *lblTime, *lblDuration, *lblInfo, *lblFormat;
    TTrackBarMinMax* tbTime;
    TSpeedBtn* btnSpeed;
    TSpeedBtn* btnScale;
    TCalloutBox* pnlSpeed;
    QSlider* tbSpeed;
    QLabel* lblSpeeds[5];
    QComboBox* cmbFormat;
    QLabel* imgAni;
    QTimer tmrPlay;

    // Tools, time line, switches.
    void UpdateTools(bool APause = true);
    void ToolClick(TSpeedBtn* AButton, TGraphic ATool);
    void RestoreLastTool();
    void LoadToolState();
    void UpdateColorGlyphs();
    void CloseColorPicker();
    void UpdateTimeline();
    void tbTimeChange();
    void StartPlayback();
    void PausePlayback();
    void btnGoStartClick();
    void btnGoEndClick();
    void tbSpeedChange();
    void UpdateSpeedLabels();
    void UpdateVideoSwitches();
    void btnCursorClick();
    void btnKeyClick();
    void btnSoundClick();
    // The glyph style a button shows ("imgPlay", "imgCurFull", ...).
    static QString GlyphStyle(const QWidget* AButton);
    static constexpr float SpeedSteps[5] = {0.5f, 0.75f, 1.0f, 1.5f, 2.0f};

    // Settings and frame.
    void FillFormats();
    void LoadSettings() override;
    void SaveSettings() override;
    void cmbServerChange() override;
    void InitHints() override;
    void Localize() override;
    void DoFirstShow() override;
    void Darken(bool AOn) override;
    void PasteImageFromFile();

    // Preview, save, send.
    bool Send() override;
    void btnSendClick(Qt::KeyboardModifiers AModifiers) override;
    void ShowProgress(bool AOn) override;
    void btnPreviewClick();
    void btnSaveClick(Qt::KeyboardModifiers AModifiers = {});
    void SaveFrameAsImage();
    static bool CheckFFMpeg();
    // Without the encoder: says that the action (its text id) waits for it, and answers true.
    bool EncoderMissing(int AActionText);
    // "mp4", ... for a format index; empty outside 0..4.
    static QString FormatExt(int AFormat);
    // The format of a chosen file's extension (case ignored); -1 for another extension.
    static int FormatOfFileName(const QString& AFileName);
    // The kept file of a format while it may be reused, else empty.
    QString ReusableFile(int AFormat) const;
    const QStringList& PreviewFileNames() const { return FPreviewFileNames; }
    bool Making() const { return FMaking; }
    QLabel* StatusLabel() const { return FStatusLbl; }
    // The kinds of make: 0 send, 1 save, 2 preview.
    struct TMakeResult {
        int Kind = 0;
        bool Cancelled = false;
        bool Ok = false;
        QString FileName;
        int Format = 0;
        QString Error; // what the failed make said of it (empty: nothing)
    };
    void OperationStateChange(const QString& AInfo, int AProgress);
    void OperationComplete(const TMakeResult& AResult);
    // Copies ASource over ATarget through a temporary name beside it; the old file stays on failure.
    static bool ReplaceFileSafely(const QString& ASource, const QString& ATarget, QString* AError);
    // A copy of AFile for one upload (the upload removes what it is given).
    static QString UploadCopy(const QString& AFile);

protected:
    void closeEvent(QCloseEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    bool eventFilter(QObject* AObject, QEvent* AEvent) override;
    void PlaceCallouts() override;

private:
    void BuildToolBar();
    void BuildBottomBar();
    void BuildSpeedCallout();
    bool HandleWindowKey(QKeyEvent* AEvent);
    void SetGlyph(TBitBtn* AButton, const QString& AStyle);
    void StartMake(int AKind, const QString& ATarget, int AFormat);
    void CancelMake();
    void UploadKept(const QString& AFile, int AFormat);
    void DeleteKeptFiles();
    bool TextEntryHasFocus() const;

    TVideoEditor* FEditor = nullptr;
    QStringList FPreviewFileNames;
    int FObjectsCount = 0;
    int FPrepareKind = 0;
    QString FSaveFileName;
    QLabel* FStatusLbl = nullptr;
    bool FMaking = false;
    TOperation* FOperation = nullptr; // the running make, only while FMaking
    std::unique_ptr<TOperationThread<TOperation>> FOpThread;
    bool FPickerPressSwallowed = false;
    bool FTimelineUpdating = false;
};
