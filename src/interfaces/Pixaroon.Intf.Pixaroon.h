#pragma once
// IPixaroon: the engine's facade that every window, hot key, the status item and the URL
// scheme call to capture, publish and upload.

#include "Intf.Base.h"
#include "Utils.Sync.h"

#include <QImage>
#include <QObject>
#include <QString>

class QWidget;
struct IConfig;
struct IUploadHistory;
struct IUploadFile;
struct IVideo;

struct IPixaroon : virtual IInterface {
    virtual TRef<IConfig> GetConfig() = 0;
    // Nothing assigns it: the windows take their style from the application.
    virtual QObject* GetStyleBook() = 0;
    virtual TRef<IUploadHistory> GetHistory() = 0;
    // Any thread.
    virtual QString SaveBitmap(const QImage& ABitmap, int AFormat) = 0;
    virtual void ExtractHistoryIcons() = 0;
    virtual void LoadConfig() = 0;
    virtual bool CheckLoggedIn(bool AShowDlg, QWidget* AForm) = 0;
    virtual void DownloadFFMpeg() = 0;

    virtual void PublishD3D() = 0;
    virtual void PublishScreen() = 0;
    virtual void PublishEmptyScreen() = 0;
    virtual void PublishScreenImmediately() = 0;
    virtual void PublishVideo() = 0;
    virtual void PublishWindow() = 0;
    virtual void PublishWindow(quint64 AHWnd) = 0;
    virtual void PublishClipboard() = 0;
    virtual void PublishClipboardImmediately() = 0;
    virtual void PublishURL() = 0;
    virtual void PublishURL(const QString& AURL) = 0;
    virtual void PublishText() = 0;
    virtual void PublishImageFile() = 0;
    virtual void PublishImageFile(const QString& AFileName) = 0;
    virtual void PublishImageFromWeb(const QString& AURL) = 0;
    virtual void PublishFiles() = 0;
    // File names separated by carriage returns.
    virtual void PublishFiles(const QString& AFiles) = 0;

    virtual void UploadFiles(const TRef<IUploadFile>& AFile) = 0;
    virtual void UploadFile(const TRef<IUploadFile>& AFile) = 0;
    virtual void UploadImage(const TRef<IUploadFile>& AFile) = 0;
    virtual void UploadVideo(const TRef<IUploadFile>& AFile, int AFormat, const TRef<IVideo>& AImageList) = 0;
    virtual void UploadVideo(const TRef<IUploadFile>& AFile, int AWidth, int AHeight) = 0;
    virtual void CheckUpdates(bool AShowTip, bool ACheckTime) = 0;
    virtual void AnonymAlert(QWidget* AParent) = 0;
    // Any thread.
    virtual QString GetTempFileName(const QString& AExt, const QString& AFolder) = 0;
};

// Runs one of the five publish actions by its code, as the tray action, the drop zone's click and
// the menu number them: 1 desktop area, 2 window, 3 files (the open dialog), 4 clipboard, 5 video.
// Any other code does nothing.
inline void RunPublishAction(IPixaroon* AEngine, int ACode)
{
    if (!AEngine)
        return;
    switch (ACode) {
    case 1: AEngine->PublishScreen(); break;
    case 2: AEngine->PublishWindow(); break;
    case 3: AEngine->PublishFiles(); break;
    case 4: AEngine->PublishClipboard(); break;
    case 5: AEngine->PublishVideo(); break;
    default: break;
    }
}

// The process-wide engine, set at start-up and released at shut-down.
inline TGlobalRef<IPixaroon>& PXNEngine = AppContext().Engine;
