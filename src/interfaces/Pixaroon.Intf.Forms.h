#pragma once
// What the logic and the start-up need of the windows. The windows (QWidget subclasses of the
// UI layer) implement these interfaces and register their makers in PXNForms; the logic never
// includes a window's header. Main thread only.

#include "Intf.Base.h"
#include "Utils.Sync.h"

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QString>

#include <atomic>
#include <functional>

class QObject;
class QWidget;
class TOperation;
struct IPXNDialogService;
struct IUploadResponse;
struct IVersion;
struct IVideo;

// Modal results of the windows and dialogs.
constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;
constexpr int mrYes = 6;
constexpr int mrNo = 7;

// A window the logic can reach. The widget lives as Qt owns it; form variables notice its end.
struct IPXNWindow {
    virtual QWidget* GetWidget() = 0;
    // What the logic does with a window, without a widget header (defined with the window helpers).
    QObject* WindowObject();
    void ShowWindow();
    void SetWindowVisible(bool AVisible);
    // Raises and activates it.
    void RaiseWindow();
    // Frees the window now.
    void DisposeWindow();
protected:
    ~IPXNWindow() = default;
};

// The full-screen capture overlay; made without owner and freed by whoever made it.
struct ICaptureForm : IPXNWindow {
    // Grabs the display under the mouse, before the overlay is shown.
    virtual void CreateSnapshot() = 0;
    // mrOk when the user accepted a selection.
    virtual int ShowModal() = 0;
    virtual QImage GetResultImage() = 0;
    // The selection in screen coordinates.
    virtual QRectF GetResultRect() = 0;
};

// The image editor window.
struct IEditImageForm : IPXNWindow {
    // The upload title field (edtCaption).
    virtual void SetCaption(const QString& ACaption) = 0;
    // The image to edit; the window keeps its copy.
    // Takes the picture by value: a caller that moves it in spares a copy of a screen-sized picture.
    virtual void SetEditImage(QImage AImage) = 0;
};

// The video record window.
struct IRecordVideoForm : IPXNWindow {
    virtual void SetRect(const QRect& ARect) = 0;
    virtual void SetTitle(const QString& ATitle) = 0;
    // The video action (its hot key) while the window exists: stops a recording whose window
    // has left the screen; otherwise nothing.
    virtual void VideoActionAgain() = 0;
};

// The video edit window, opened on a finished (or failed) recording.
struct IEditVideoForm : IPXNWindow {
    // The upload title field (edtCaption).
    virtual void SetCaption(const QString& ACaption) = 0;
    virtual void SetImageList(const TRef<IVideo>& AVideo) = 0;
};

// The publish-text window.
struct IEditTextForm : IPXNWindow {
    virtual void SetText(const QString& AText) = 0;
};

// The publish-files window; file names separated by carriage returns.
struct IUploadFilesForm : IPXNWindow {
    virtual void SetFiles(const QString& AFiles) = 0;
    virtual void AddFiles(const QString& AFiles) = 0;
};

// The drop zone: the main window, with its progress label (lblProgress).
struct IDropZoneForm : IPXNWindow {
    virtual void SetProgressText(const QString& AText) = 0;
    virtual void SetProgressVisible(bool AVisible) = 0;
    // Brings the label to the front and repaints it.
    virtual void ProgressToFront() = 0;
};

// The menu window.
struct IMenuForm : IPXNWindow {
    virtual void OperationExecute(TOperation* AOperation) = 0;
    virtual void OperationStateChange(TOperation* AOperation, const QString& ACaption, const QString& AInfo,
                                      int AProgress) = 0;
    virtual void OperationComplete(TOperation* AOperation, int AExitCode) = 0;
    // The pending menu action (0: none).
    virtual int GetTag() = 0;
    virtual void SetTag(int ATag) = 0;
    // Gives the focus to the history label (lblHistory).
    virtual void FocusHistory() = 0;
    // True once just after a click outside the menu closed it: the toggle that the same click
    // reaches (the tray icon, the drop zone) leaves the menu closed.
    virtual bool ClosedByThisClick() { return false; }
};

// The tutorial window.
struct ITutorialForm : IPXNWindow {
    virtual int GetStep() = 0;
    virtual void SetStep(int AStep) = 0;
};

// The links window.
struct ILinksForm : IPXNWindow {
    virtual void SetUploadResponse(const TRef<IUploadResponse>& AResponse) = 0;
};

// The update window.
struct IUpdateForm : IPXNWindow {
    virtual void SetVersion(const TRef<IVersion>& AVersion) = 0;
};

// The settings window.
struct IConfigForm : IPXNWindow {
    virtual void RefreshServers() = 0;
};

// A process-wide form variable: empty once its window is destroyed.
template <class I>
class TFormVar {
public:
    I* get() const { return FWidget ? FForm : nullptr; }
    void set(I* AForm)
    {
        FForm = AForm;
        FWidget = AForm ? AForm->WindowObject() : nullptr;
    }
    void clear() { set(nullptr); }
    I* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
private:
    QPointer<QObject> FWidget;
    I* FForm = nullptr;
};

// Makers of the windows, set by the UI layer at start-up. A window whose maker is not set is
// not available: the step that would show it is skipped. New windows other than the capture
// overlay belong to the application (they free themselves when closed).
struct TPXNForms {
    std::function<ICaptureForm*()> CreateCaptureForm;
    std::function<IEditImageForm*()> CreateEditImageForm;
    std::function<IRecordVideoForm*()> CreateRecordVideoForm;
    std::function<IEditVideoForm*()> CreateEditVideoForm;
    std::function<IEditTextForm*()> CreateEditTextForm;
    std::function<IUploadFilesForm*()> CreateUploadFilesForm;
    std::function<ILinksForm*()> CreateLinksForm;
    std::function<IUpdateForm*()> CreateUpdateForm;
    std::function<IDropZoneForm*()> CreateDropZoneForm;
    std::function<IMenuForm*()> CreateMenuForm;
    std::function<IConfigForm*()> CreateConfigForm;
    std::function<ITutorialForm*()> CreateTutorialForm;
};

// The windows' part of the application context (TAppContext::Forms()).
struct TAppForms {
    TFormVar<IDropZoneForm> DropZoneForm;
    TFormVar<IMenuForm> MenuForm;
    TFormVar<ICaptureForm> CaptureForm;
    TFormVar<IRecordVideoForm> RecordVideoForm;
    TFormVar<IUploadFilesForm> UploadFilesForm;
    TFormVar<ITutorialForm> TutorialForm;
    TFormVar<IUpdateForm> UpdateForm;
    TFormVar<IConfigForm> ConfigForm;
    TPXNForms Makers;
    // The boxes' service (Pixaroon.Intf.Dialogs.h); stays installed like the makers.
    std::atomic<IPXNDialogService*> DialogService{nullptr};
    // Forgets the windows; the makers stay, as the UI layer installed them.
    void Clear()
    {
        DropZoneForm.clear();
        MenuForm.clear();
        CaptureForm.clear();
        RecordVideoForm.clear();
        UploadFilesForm.clear();
        TutorialForm.clear();
        UpdateForm.clear();
        ConfigForm.clear();
    }
};

inline TFormVar<IDropZoneForm>& DropZoneForm = AppContext().Forms().DropZoneForm;
inline TFormVar<IMenuForm>& MenuForm = AppContext().Forms().MenuForm;
inline TFormVar<ICaptureForm>& CaptureForm = AppContext().Forms().CaptureForm;
inline TFormVar<IRecordVideoForm>& RecordVideoForm = AppContext().Forms().RecordVideoForm;
inline TFormVar<IUploadFilesForm>& UploadFilesForm = AppContext().Forms().UploadFilesForm;
inline TFormVar<ITutorialForm>& TutorialForm = AppContext().Forms().TutorialForm;
inline TFormVar<IUpdateForm>& UpdateForm = AppContext().Forms().UpdateForm;
inline TFormVar<IConfigForm>& ConfigForm = AppContext().Forms().ConfigForm;
inline TPXNForms& PXNForms = AppContext().Forms().Makers;
