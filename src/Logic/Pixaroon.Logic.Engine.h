#pragma once
// TPixaroonEngine: the coordinator behind IPixaroon. Publish actions capture or fetch something
// and open the window that edits it or upload it at once; upload actions queue web operations
// on the transfer thread and follow them with the handlers below.

#include "Classes.Base.h"
#include "Pixaroon.Intf.Config.h"
#include "Pixaroon.Intf.Pixaroon.h"
#include "Pixaroon.Intf.Upload.h"
#include "Pixaroon.Utils.OperationThread.h"

#include <QImage>
#include <QRect>
#include <QRectF>

struct IVersion;
class TWebOperation;

// The transfer queue (uploads and downloads, one at a time) and the service queue (folder list,
// sign-in, banner): held by the application context, made at start-up and ended at the
// teardown before the engine.
inline auto& TransferThread = AppContext().TransferThread;
inline auto& ServiceThread = AppContext().ServiceThread;

// Ends the transfer and service threads, then the engine: their operations still report to the
// engine while they end. Shut-down's one way to end the engine; main thread only.
void EndEngine();

// True for the four upload operations (a file, a file set, an image, a video).
bool IsUploadOperation(TOperation* AOperation);

class TPixaroonEngine : public TInterfacedObjectADC, public IPixaroon {
public:
    TPixaroonEngine();
    ~TPixaroonEngine() override;

    TRef<IConfig> GetConfig() override;
    QObject* GetStyleBook() override { return FStyleBook; }
    TRef<IUploadHistory> GetHistory() override { return FHistory; }
    QString SaveBitmap(const QImage& ABitmap, int AFormat) override;
    void ExtractHistoryIcons() override;
    void LoadConfig() override;
    bool CheckLoggedIn(bool AShowDlg, QWidget* AForm) override;
    void DownloadFFMpeg() override;

    void PublishD3D() override {}
    void PublishScreen() override;
    void PublishEmptyScreen() override;
    void PublishScreenImmediately() override;
    void PublishVideo() override;
    void PublishWindow() override;
    void PublishWindow(quint64 AHWnd) override;
    void PublishClipboard() override;
    void PublishClipboardImmediately() override;
    void PublishURL() override {}
    void PublishURL(const QString& AURL) override;
    void PublishText() override;
    void PublishImageFile() override;
    void PublishImageFile(const QString& AFileName) override;
    void PublishImageFromWeb(const QString& AURL) override;
    void PublishFiles() override;
    void PublishFiles(const QString& AFiles) override;

    void UploadFiles(const TRef<IUploadFile>& AFile) override;
    void UploadFile(const TRef<IUploadFile>& AFile) override;
    void UploadImage(const TRef<IUploadFile>& AFile) override;
    void UploadVideo(const TRef<IUploadFile>& AFile, int AFormat, const TRef<IVideo>& AImageList) override;
    void UploadVideo(const TRef<IUploadFile>& AFile, int AWidth, int AHeight) override;
    // Queues the version check; ACheckTime: only when automatic checks are on and the last one is a day old.
    void CheckUpdates(bool AShowTip, bool ACheckTime) override;
    void AnonymAlert(QWidget* AParent) override { (void)AParent; }
    QString GetTempFileName(const QString& AExt, const QString& AFolder) override;

    // Writes an embedded resource to AFileName unless it exists (AForce: always). Never raises.
    static void ExtractResourceFile(const QString& AFileName, const QString& AResName, bool AForce);

    // The engine's handlers on AOperation (OnError stays unassigned). The completion reads the
    // operation's result and tells the user; the exception handler only logs.
    void AssignOperationEvents(TOperation* AOperation);
    void OperationExecute(TOperation* AOperation);
    void OperationStateChange(TOperation* AOperation, const QString& ACaption, const QString& AInfo, int AProgress);
    void OperationComplete(TOperation* AOperation, int AExitCode);
    // Logs AException and tells the user of the failed result it makes (nothing once cancelled).
    void OperationException(TOperation* AOperation, const std::exception& AException);
    void CheckVersion(const TRef<IVersion>& AVersion, bool AShowTip);

    // The class name of an operation as the log shows it ("TUploadImageOperation").
    static QString OperationClassName(TOperation* AOperation);
    // The digest the ffmpeg archive must match; empty: no download.
    static QString FFMpegArchiveSHA256();
    // "ffmpeg" of the data folder when present, else the system's; empty when there is none.
    static QString FindFFMpeg(const QString& ADataFolder);
    // The address of the ffmpeg archive on the service.
    static QString FFMpegArchiveURL();


private:
    enum class TAreaAction { aaScreen, aaEmptyScreen, aaScreenImmediately, aaVideo };
    void PublishArea(TAreaAction AAction);
    void InstantImageUpload(const QImage& ABitmap, const QString& ACaption);
    void TextUpload();
    void PublishClipboardAs(bool AInstant);
    void ShowEditImage(const QImage& ABitmap, const QString* ACaption);
    void Queue(TOperation* AOperation);
    void CompletionBody(TOperation* AOperation, int AExitCode, const TOperationResult& AResult, bool AIsUpload);
    // The error line of a failed result: the tray stops and the text is shown.
    static void TellError(const QString& AError);
    static void LogOperationException(TOperation* AOperation, const std::exception& AException);
    TRef<IConfig> Config();

    TRef<IUploadHistory> FHistory;
    QObject* FStyleBook = nullptr;
    bool FLockCapture = false;
};

// Rounds each edge of a floating-point rectangle half to even.
QRect RoundRectEdges(const QRectF& ARect);
