#pragma once
// The image editor window: the editor control between the tool bar and the bottom bar, the
// colour and size call-out, the resize call-out, Send / Save / Copy / Print, pasting a picture
// file, the close question, the image information line (format and size of what Send would
// write, measured off the main thread) and the intro tip.
//
// Save dialogs, the open dialog and the printer are reached through seams so tests answer them.

#include "Pixaroon.Editors.Image.h"
#include "Pixaroon.Intf.Forms.h"
#include "Pixaroon.UI.CustomEditForm.h"

#include <QImage>
#include <QThreadPool>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPrinter;
class QSlider;
class TColorPickerPanel;

class TEditImageForm : public TCustomEditForm, public IEditImageForm {
    Q_OBJECT
public:
    explicit TEditImageForm(QWidget* AOwner = nullptr);
    ~TEditImageForm() override;
    void AfterConstruction() override;
    void BeforeDestruction() override;

    // IEditImageForm
    QWidget* GetWidget() override { return this; }
    void SetCaption(const QString& ACaption) override;
    void SetEditImage(QImage AImage) override;
    const QImage& GetEditImage() const { return FEditImage; }
    TImageEditor* Editor() const { return FEditor; }

    // Seams. The save dialog answers the chosen file or empty; the open dialog likewise.
    struct TSaveRequest {
        QString Folder, FileName, Filter, DefaultSuffix;
        int FilterIndex = 0;
    };
    static inline std::function<QString(QWidget*, const TSaveRequest&)> SaveDialog;
    static inline std::function<QString(QWidget*, const QString& AFilter)> OpenDialog;
    // The picture to paste from a file the user picks (the open dialog; OpenDialog in tests): a
    // null image when none was picked, or when the file is refused, with ARefusal saying why (its
    // size is checked from the header before anything is decoded).
    static QImage ChoosePicture(QWidget* AParent, QString& ARefusal);
    static inline std::function<std::unique_ptr<QPrinter>()> PrinterFactory;

    // Tool bar.
    QWidget* loTools;
    TSpeedBtn *btnUndo, *btnRedo, *btnMove, *btnArrow, *btnSimpleText, *btnText, *btnNumber, *btnLine, *btnRectangle,
        *btnEllipse, *btnMarker, *btnPen, *btnBlur, *btnCrop, *btnResize, *btnColorPicker;
    TColorPickerPanel* pnlColorPicker;
    // Bottom bar and settings.
    TBitBtn *btnPrint, *btnSave, *btnCopy;
    TSpeedBtn* btnScale;
    QLabel* lblImageFormat;
    QLabel* lblImageInfo;
    QLabel* lblQuality;
    QComboBox* cmbFormat;
    // Resize call-out.
    TCalloutBox* pnlResize;
    QLineEdit* edtWidth;
    QLineEdit* edtHeight;
    TSpeedBtn* btnAspectRatio;
    QSlider* tbResize;
    QLabel* lblSizes[7];
    TBitBtn* btnResizeOk;
    // Intro tip.
    QWidget* loIntro;
    QLabel* lblIntroTime;

    // Tools and settings.
    void UpdateTools();
    void ToolClick(TSpeedBtn* AButton, TGraphic ATool);
    void RestoreLastTool();
    void LoadToolState();
    void SaveToolState();
    void UpdateColorGlyphs();
    void FillFormats();
    void LoadSettings() override;
    void SaveSettings() override;
    void cmbServerChange() override;
    void InitHints() override;
    void Localize() override;
    void DoFirstShow() override;
    void Darken(bool AOn) override;
    void CloseColorPicker();

    // Output.
    bool Send() override;
    void btnSaveClick();
    void btnCopyClick();
    void btnPrintClick();
    void PasteImageFromFile();
    void PasteBitmap(const QImage& ABitmap);
    // Resize call-out.
    void btnResizeClick();
    void btnAspectRatioClick();
    void edtSizeTyping(bool AWidth);
    void tbResizeChange();
    void btnResizeOkClick();
    void UpdateResizeScale();
    // The image information line, measured with the writer Send uses.
    void UpdateImageInfo();
    int PendingMeasurements() const { return FMeasuring + (FInfoDue ? 1 : 0); }
    void ShowIntro(bool AShow);
    // The ten-minute grace period of the close question ended (tmrCanClose).
    void CanCloseTimer();
    // Whether Esc would ask now.
    bool CloseQuestionDue() const;

protected:
    void closeEvent(QCloseEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;
    void keyReleaseEvent(QKeyEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    bool eventFilter(QObject* AObject, QEvent* AEvent) override;
    void PlaceCallouts() override;

private:
    void BuildToolBar();
    void BuildBottomBar();
    void BuildResizeCallout();
    void BuildIntro();
    // True when the key was one of the window's own.
    bool HandleWindowKey(QKeyEvent* AEvent);
    void MarkHandedOn();
    QImage Compose();

    TImageEditor* FEditor = nullptr;
    QImage FEditImage;
    QThreadPool FSaveThread;
    int FMeasuring = 0;
    int FMeasureTicket = 0;
    // The picture has been drawn once; until then a measurement waits (FInfoDue).
    bool FDrawn = false;
    bool FInfoDue = false;
    bool FKeepAspectRatio = true;
    bool FCanClose = true;
    QTimer FCanCloseTimer;
    int FObjectsCount = 0;
    // The history state at the last hand-on (Send, Save, Copy, Print).
    int FHandOnPosition = -2;
    int FHandOnCount = -1;
    bool FUpdatingResize = false;
    bool FPickerPressSwallowed = false;
};
