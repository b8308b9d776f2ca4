/*
 * Carries out the publishing actions: content from the screen, a window, the clipboard, the web or
 * disk is opened in a form or turned into an upload. Queue ties an operation's events to the
 * engine and passes it to the transfer thread; the start, progress and completion events return to
 * the main thread through Sync, and completion ends in CompletionBody. Picture files and
 * downloaded pictures are decoded on a pool worker and then shown in the editor. Actions that need
 * settings get them through Config, which throws while none are loaded. The rest serves these
 * paths: temporary files, the version check, ffmpeg and the first settings.
 */
#include "Pixaroon.Logic.Engine.h"

#include "BuildConfig.h"
#include "Pixaroon.Intf.TextIds.h"
#include "Pixaroon.Classes.Upload.h"
#include "Pixaroon.Classes.UploadHistory.h"
#include "Pixaroon.Classes.ServiceSettings.h"
#include "Pixaroon.Intf.Dialogs.h"
#include "Pixaroon.Intf.Forms.h"
#include "Pixaroon.Intf.Localizer.h"
#include "Pixaroon.Logic.WebOperations.h"
#include "Pixaroon.Platform.h"
#include "Pixaroon.Utils.Graphics.h"
#include "Pixaroon.Utils.IOUtils.h"
#include "Pixaroon.Utils.SaveFailures.h"
#include "Pixaroon.Utils.SysUtils.h"
#include "Utils.Logger.h"
#include "Utils.Names.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QThreadPool>
#include "Pixaroon.Utils.OwnedFiles.h"
#include <QStandardPaths>

#include <cstdlib>
#include <memory>

#ifndef PIXAROON_FFMPEG_SHA256
#define PIXAROON_FFMPEG_SHA256 ""
#endif

// Qt requires Q_INIT_RESOURCE to be used outside any namespace, so this wrapper stands before the
// anonymous one.
static void InitEngineResources() { Q_INIT_RESOURCE(pxn_logic_history); }

namespace {

// Each kind names both a resource and a file: "Arch" is read from HIST_Arch and written as
// _Arch.png by ExtractHistoryIcons.
const char* const HistoryKinds[] = {"Arch", "Group", "Text", "Video", "Other"};

// The extension with its dot ("" when there is none).
QString ExtractFileExt(const QString& AFileName)
{
    // The folder part is dropped first, so a dot in a folder name does not count. "my.dir/readme"
    // gives an empty string, "a.tar.gz" gives ".gz", and a name that starts with its only dot,
    // such as ".profile", is returned whole.
    const QString name = QFileInfo(AFileName).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot);
}

void ShowWidget(IPXNWindow* AForm)
{
    if (AForm)
        AForm->ShowWindow();
}

// Turns a failed save into an exception, which lets SaveBitmap remove its files in one catch block
// and keeps a request from being built for a file that was not written.
void SaveImageFile(const QImage& ABitmap, const QString& AFileName, const char* AFormat)
{
    QString error;
    if (!SaveImageAtomic(ABitmap, AFileName, AFormat, &error))
        throw EInOutError(error);
}

void NotifyText(const QString& AText)
{
    if (auto n = PlatformService<IPXNNotificationService>())
        n->ShowText(AText);
}

void StopTrayAnimation()
{
    if (auto tray = PlatformService<IPXNTrayService>())
        tray->StopAnimation();
}

// A dynamic cast, so classes derived from T match as well, and a null operation gives false.
template <class T>
bool Is(TOperation* AOperation) { return dynamic_cast<T*>(AOperation) != nullptr; }

// A large picture takes a second or more to decode: that is done on a worker, so that the
// windows and later starts are answered meanwhile. The picture goes to AShow on the main thread,
// or its refusal is told, only while AOwner is still the program's engine (only the address is
// compared: an engine that has ended is never touched).
void DecodeOffThread(const IPixaroon* AOwner, const QString& AFileName, bool ARemoveAfter,
                     std::function<void(const QImage&)> AShow)
{
    // Captured by value, because the caller has usually returned before the worker starts.
    QThreadPool::globalInstance()->start([AOwner, AFileName, ARemoveAfter, AShow = std::move(AShow)] {
        auto bitmap = std::make_shared<QImage>();
        QString refusal;
        bool ok = false;
        try {
            ok = ReadPictureFile(AFileName, *bitmap, refusal);
        } catch (const std::exception& E) {
            // An exception is only logged: with the refusal cleared and ok still false, the main
            // thread neither shows a picture nor reports anything.
            GTLogException(E, QStringLiteral(" TPixaroonEngine.PublishImageFile "));
            refusal.clear();
        }
        // Done after the decoding, whether it succeeded or not, so a failed download leaves no
        // temporary file behind either.
        if (ARemoveAfter)
            QFile::remove(AFileName);
        TMainThread::Queue([AOwner, AShow, bitmap, refusal, ok] {
            // Both callers pass an AShow that holds the engine's bare this, so this test must stay
            // ahead of the call.
            if (PXNEngine.get().get() != AOwner)
                return;
            PXNRunGuarded(QStringLiteral(" TPixaroonEngine.PublishImageFile "), [&] {
                if (ok)
                    AShow(*bitmap);
                else if (!refusal.isEmpty())
                    ReportRefusal(refusal);
            });
        });
    });
}

} // namespace

void EndEngine()
{
    // The threads go before the engine, because the event handlers of their operations hold a bare
    // pointer to it.
    TransferThread.clear();
    ServiceThread.clear();
    PXNEngine.clear();
}

// Decides how CompletionBody announces a success: operations named here are announced only after a
// long enough reservation, the others at once. A new kind of upload has to be added here and to
// the progress list in OperationExecute.
bool IsUploadOperation(TOperation* AOperation)
{
    return Is<TUploadFileOperation>(AOperation) || Is<TUploadFilesOperation>(AOperation) ||
           Is<TUploadImageOperation>(AOperation) || Is<TUploadVideoOperation>(AOperation);
}

// Rounds the four edges and takes the size from them, so that rectangles sharing an edge still
// share it afterwards. A left of 10.4 with a width of 20.3 ends at 30.7: the edges become 10 and
// 31 and the width 21, where rounding the width by itself would give 20.
QRect RoundRectEdges(const QRectF& ARect)
{
    const int l = int(RoundHalfEven(ARect.left()));
    const int t = int(RoundHalfEven(ARect.top()));
    const int r = int(RoundHalfEven(ARect.left() + ARect.width()));
    const int b = int(RoundHalfEven(ARect.top() + ARect.height()));
    return QRect(l, t, r - l, b - t);
}

// ---------------------------------------------------------------- life

TPixaroonEngine::TPixaroonEngine() : TInterfacedObjectADC(true)
{
    // Must come before ExtractHistoryIcons, which reads the icons from these resources.
    InitEngineResources();
    FHistory = TRef<IUploadHistory>(CreateObject<TUploadHistory>(true, true));
    ExtractHistoryIcons();
}

TPixaroonEngine::~TPixaroonEngine()
{
    GLocalizer.clear();
    FHistory = nullptr;
}

TRef<IConfig> TPixaroonEngine::GetConfig() { return PXNConfig.get(); }

// Callers use the result without a test, so missing settings raise an exception here. Code that
// must go on without settings, such as the clean-up in PublishArea, asks PXNConfig directly and
// checks for null.
TRef<IConfig> TPixaroonEngine::Config()
{
    TRef<IConfig> c = PXNConfig.get();
    if (!c)
        throw EInvalidOperation(QStringLiteral("The settings are not loaded"));
    return c;
}

// ---------------------------------------------------------------- the area actions

void TPixaroonEngine::PublishScreen() { PublishArea(TAreaAction::aaScreen); }
void TPixaroonEngine::PublishEmptyScreen() { PublishArea(TAreaAction::aaEmptyScreen); }
void TPixaroonEngine::PublishScreenImmediately() { PublishArea(TAreaAction::aaScreenImmediately); }
void TPixaroonEngine::PublishVideo() { PublishArea(TAreaAction::aaVideo); }

// Runs one capture from start to end: lock, show the overlay modally, copy its result into locals,
// free the overlay, and only then act on the result by the kind of action. The locals are what
// joins the two switches, so a new action needs a case in both. cleanUp has to run on every way
// out after the lock is set.
void TPixaroonEngine::PublishArea(TAreaAction AAction)
{
    // The modal overlay keeps handling events, so a second request can arrive during a capture; it
    // is dropped.
    if (FLockCapture)
        return;
    // While a recording window exists, a further video request is handed to it and no new area is
    // chosen. This comes before the lock and before the drop zone is hidden, so there is nothing
    // to undo.
    if (AAction == TAreaAction::aaVideo && RecordVideoForm) {
        RecordVideoForm->VideoActionAgain();
        return;
    }
    if (!PXNForms.CreateCaptureForm)
        return; // no capture overlay in this build
    const QString title;
    const bool hideDropZone = AAction != TAreaAction::aaScreen;
    if (hideDropZone && DropZoneForm)
        DropZoneForm->SetWindowVisible(false);

    QImage bitmap;
    TFormVar<IEditImageForm> newEditor;
    FLockCapture = true;
    auto cleanUp = [&] {
        // Released first, so that trouble with the windows below cannot leave captures locked.
        FLockCapture = false;
        try {
            const TRef<IConfig> config = PXNConfig.get();
            const bool show = config && config->GetShowDropBox();
            if (IDropZoneForm* dz = DropZoneForm.get()) {
                // These two actions only bring the drop zone up if the settings want it; the other
                // two set its visibility either way.
                if (AAction == TAreaAction::aaScreen || AAction == TAreaAction::aaVideo) {
                    if (show)
                        dz->ShowWindow();
                } else {
                    dz->SetWindowVisible(show);
                }
            }
        } catch (const std::exception& E) {
            // Logged and not passed on, because cleanUp also runs inside a catch block, where a
            // new exception would take the place of the one about to be rethrown.
            GTLogException(E, QStringLiteral(" TPixaroonEngine.PublishArea "));
        }
        // Comes after the drop zone has been shown, so the new editor is the window raised last.
        if (AAction == TAreaAction::aaScreen && newEditor)
            newEditor->RaiseWindow();
    };

    try {
        bool accepted = false;
        bool option = false;
        bool control = false;
        QRect rect;
        {
            ICaptureForm* overlay = PXNForms.CreateCaptureForm();
            // Disposes of the overlay however the block is left, by an exception too. CaptureForm
            // is cleared before that on both paths, so it does not name a window that is gone.
            struct TOwner {
                IPXNWindow* W;
                ~TOwner() { W->DisposeWindow(); }
            } owner{overlay};
            CaptureForm.set(overlay);
            try {
                overlay->CreateSnapshot();
                accepted = overlay->ShowModal() == mrOk;
                // The result's pixels are shared, not copied: they outlive the overlay.
                if (accepted) {
                    switch (AAction) {
                    case TAreaAction::aaScreen:
                        // The keys are read as soon as the overlay closes, since they report the
                        // present state and the user may let go of them at any moment.
                        option = IsOptionDown();
                        control = IsControlDown();
                        bitmap = overlay->GetResultImage();
                        break;
                    case TAreaAction::aaEmptyScreen:
                        control = IsControlDown();
                        bitmap = overlay->GetResultImage();
                        break;
                    case TAreaAction::aaScreenImmediately:
                        bitmap = overlay->GetResultImage();
                        break;
                    case TAreaAction::aaVideo:
                        rect = RoundRectEdges(overlay->GetResultRect());
                        break;
                    }
                }
            } catch (...) {
                CaptureForm.clear();
                throw;
            }
            CaptureForm.clear();
        } // the overlay is freed here

        // A cancelled capture brings a running tutorial back to the screen; otherwise nothing more
        // happens than the clean-up.
        if (!accepted) {
            if (ITutorialForm* tutorial = TutorialForm.get())
                tutorial->ShowWindow();
        } else {
            switch (AAction) {
            case TAreaAction::aaScreen: {
                // Option copies to the clipboard and wins over the rest; next, the instant upload
                // setting or Control uploads without an editor; otherwise the editor opens. While
                // the tutorial is open both shortcuts are off, so the picture goes to the editor
                // whatever keys are held.
                if (option && !TutorialForm) {
                    if (auto clipboard = PlatformService<IPXNClipboardService>())
                        clipboard->SetImage(bitmap);
                    if (auto n = PlatformService<IPXNNotificationService>())
                        n->ShowNotification(Localize(txtImageCopied), QString(), QString(), 0);
                } else if ((Config()->GetInstantUpload() || control) && !TutorialForm) {
                    InstantImageUpload(bitmap, title);
                } else if (!bitmap.isNull() && PXNForms.CreateEditImageForm) {
                    GTLog(QStringLiteral("Before TEditImageForm.Create"));
                    IEditImageForm* editor = PXNForms.CreateEditImageForm();
                    newEditor.set(editor);
                    editor->SetCaption(title);
                    editor->SetEditImage(std::move(bitmap));
                    GTLog(QStringLiteral("Before TEditImageForm.Show"));
                    ShowWidget(editor);
                }
                break;
            }
            case TAreaAction::aaEmptyScreen: {
                // Only the size of the captured picture is used. The fill cannot be left out,
                // because a new QImage starts with uninitialised pixels; Control chooses a
                // transparent sheet over a white one.
                bitmap = QImage(bitmap.size(), QImage::Format_ARGB32_Premultiplied);
                bitmap.fill(control ? QColor(Qt::transparent) : QColor(Qt::white));
                if (PXNForms.CreateEditImageForm) {
                    IEditImageForm* editor = PXNForms.CreateEditImageForm();
                    editor->SetCaption(title);
                    editor->SetEditImage(bitmap);
                    ShowWidget(editor);
                }
                break;
            }
            case TAreaAction::aaScreenImmediately:
                InstantImageUpload(bitmap, title);
                break;
            case TAreaAction::aaVideo:
                if (PXNForms.CreateRecordVideoForm) {
                    IRecordVideoForm* form = PXNForms.CreateRecordVideoForm();
                    RecordVideoForm.set(form);
                    form->SetRect(rect);
                    form->SetTitle(title);
                    ShowWidget(form);
                }
                break;
            }
        }
    } catch (...) {
        // Without this an exception would leave FLockCapture set, and each later capture would be
        // ignored.
        cleanUp();
        throw;
    }
    cleanUp();
}

void TPixaroonEngine::InstantImageUpload(const QImage& ABitmap, const QString& ACaption)
{
    const TRef<IConfig> config = Config();
    // SaveBitmap may choose between png and jpg itself, so the extension sent is read from the
    // path it returns: a file ending in .jpg goes out as "clip.jpg". If saving throws, nothing is
    // queued.
    const QString file = SaveBitmap(ABitmap, config->GetUploadFormat());
    // The service shows "clip" and the extension, never the local path.
    TRef<IUploadFile> request(CreateObject<TUploadFile>(config->GetLastServer(), ACaption, file,
                                                        QStringLiteral("image/jpeg"),
                                                        QStringLiteral("clip") + ExtractFileExt(file),
                                                        config->GetLastExpireDays(), config->GetLastFolder(),
                                                        QString(), QString()));
    UploadImage(request);
}

// ---------------------------------------------------------------- windows

void TPixaroonEngine::PublishWindow()
{
    // Hidden before the front window is looked up and captured; restore then follows the setting,
    // on success and on an exception alike. With no settings loaded the drop zone stays hidden.
    if (DropZoneForm)
        DropZoneForm->SetWindowVisible(false);
    auto restore = [] {
        const TRef<IConfig> config = PXNConfig.get();
        if (IDropZoneForm* dz = DropZoneForm.get())
            dz->SetWindowVisible(config && config->GetShowDropBox());
    };
    try {
        if (auto capture = PlatformService<IPXNWindowCaptureService>()) {
            // Zero stands for no front window, and then nothing is published.
            if (const quint64 window = capture->GetFrontWindow())
                PublishWindow(window);
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

void TPixaroonEngine::PublishWindow(quint64 AHWnd)
{
    auto capture = PlatformService<IPXNWindowCaptureService>();
    if (!capture)
        return;
    QString name;
    // The call also fills in the window's name, which becomes the editor's caption below.
    const QImage bitmap = capture->CaptureWindow(AHWnd, name);
    if (Config()->GetInstantUpload()) {
        // The window's name is no caption of an instant upload; the file goes as "clip".
        InstantImageUpload(bitmap, QString());
    } else {
        ShowEditImage(bitmap, &name);
    }
}

// A null ACaption leaves the form's own caption in place, unlike an empty string, which would be
// set as the caption.
void TPixaroonEngine::ShowEditImage(const QImage& ABitmap, const QString* ACaption)
{
    if (!PXNForms.CreateEditImageForm)
        return;
    IEditImageForm* editor = PXNForms.CreateEditImageForm();
    editor->SetEditImage(ABitmap);
    if (ACaption)
        editor->SetCaption(*ACaption);
    ShowWidget(editor);
}

// ---------------------------------------------------------------- clipboard

void TPixaroonEngine::PublishClipboard() { PublishClipboardAs(Config()->GetInstantUpload()); }

void TPixaroonEngine::PublishClipboardImmediately() { PublishClipboardAs(true); }

// A picture wins when the clipboard offers both picture and text. If a picture is announced but
// comes back null, the call ends there and does not fall back to the text.
void TPixaroonEngine::PublishClipboardAs(bool AInstant)
{
    const TRef<IPXNClipboardService> clipboard = PlatformService<IPXNClipboardService>();
    if (!clipboard)
        return;
    if (clipboard->HasImage()) {
        const QImage bitmap = clipboard->GetImage();
        if (bitmap.isNull())
            return;
        if (AInstant)
            InstantImageUpload(bitmap, QString());
        else
            ShowEditImage(bitmap, nullptr);
        return;
    }
    const QString text = clipboard->GetText();
    if (text.isEmpty())
        return;
    if (AInstant) {
        // TextUpload takes no argument and reads the clipboard again; the text read above only
        // shows that there is something to send.
        TextUpload();
    } else if (PXNForms.CreateEditTextForm) {
        IEditTextForm* form = PXNForms.CreateEditTextForm();
        form->SetText(text);
        ShowWidget(form);
    }
}

void TPixaroonEngine::TextUpload()
{
    const TRef<IConfig> config = Config();
    const QString file = config->GetPathTemp() + NewHexName() + QStringLiteral(".txt");
    // The temporary folder may not exist yet, and the write below needs it.
    QDir().mkpath(QFileInfo(file).absolutePath());
    const TRef<IPXNClipboardService> clipboard = PlatformService<IPXNClipboardService>();
    const QString text = clipboard ? clipboard->GetText() : QString();
    QString error;
    if (!WriteFileAtomic(file, (text + QLatin1Char('\n')).toUtf8(), &error))
        throw EInOutError(error);
    TRef<IUploadFile> request(CreateObject<TUploadFile>(config->GetLastServer(), QString(), file,
                                                        QStringLiteral("text/plain"), QStringLiteral("htmlclip.txt"),
                                                        config->GetLastExpireDays(), config->GetLastFolder(),
                                                        QString(), QString()));
    UploadFile(request);
}

// ---------------------------------------------------------------- web, text, files

void TPixaroonEngine::PublishURL(const QString& AURL)
{
    const QString folder = IncludeTrailingChar(GetTempFileName(QString(), QString()), QString());
    // Only starts the download. When it completes, CompletionBody has the picture decoded, opens
    // it in the editor and deletes the file; PublishImageFromWeb ends the same way.
    Queue(new TDownloadWebPageImageOperation(AURL, folder, -1));
}

void TPixaroonEngine::PublishImageFromWeb(const QString& AURL)
{
    Queue(new TDownloadImageOperation(AURL, GetTempFileName(QString(), QString()), -1));
}

void TPixaroonEngine::PublishText()
{
    if (!PXNForms.CreateEditTextForm)
        return;
    IEditTextForm* form = PXNForms.CreateEditTextForm();
    form->SetText(QString());
    ShowWidget(form);
}

void TPixaroonEngine::PublishImageFile()
{
    IPXNDialogService* dialogs = GetDialogService();
    if (!dialogs)
        return;
    const QString name = dialogs->OpenFileName(
        QStringLiteral("Png, Jpeg, Bmp, Gif, Tiff, Ico (*.png *.jpg *.jpeg *.bmp *.gif *.tif *.tiff *.ico);;"
                       "Png (*.png);;Jpeg (*.jpg *.jpeg);;Bitmap (*.bmp);;Gif (*.gif);;"
                       "Tiff (*.tif *.tiff);;Ico (*.ico)"));
    // An empty name means that the dialog was cancelled.
    if (!name.isEmpty())
        PublishImageFile(name);
}

void TPixaroonEngine::PublishImageFile(const QString& AFileName)
{
    // The false keeps the file on disk: it is the user's own, not a temporary download.
    DecodeOffThread(this, AFileName, false, [this](const QImage& ABitmap) { ShowEditImage(ABitmap, nullptr); });
}

void TPixaroonEngine::PublishFiles()
{
    IPXNDialogService* dialogs = GetDialogService();
    const QStringList names = dialogs ? dialogs->OpenFileNames() : QStringList();
    if (!names.isEmpty())
        PublishFiles(JoinFileNames(names));
}

void TPixaroonEngine::PublishFiles(const QString& AFiles)
{
    const TRef<IConfig> config = Config();
    // Without instant upload the files go to the one upload window: an open window gets them added
    // to its list, and a new one starts with them.
    if (!config->GetInstantUpload()) {
        if (IUploadFilesForm* form = UploadFilesForm.get()) {
            form->AddFiles(AFiles);
        } else if (PXNForms.CreateUploadFilesForm) {
            IUploadFilesForm* created = PXNForms.CreateUploadFilesForm();
            UploadFilesForm.set(created);
            created->SetFiles(AFiles);
        }
        // Read again from the variable, which now covers the window just created as well; if there
        // is none, ShowWidget accepts the null.
        ShowWidget(UploadFilesForm.get());
        return;
    }
    TRef<IUploadFile> request(CreateObject<TUploadFile>(config->GetUploadServers()->GetPixaroonHTTPServer(), QString(),
                                                        AFiles, QStringLiteral("image/jpeg"), QString(),
                                                        config->GetLastExpireDays(), config->GetLastFolder(),
                                                        QString(), QString()));
    // The flag is the reverse of the setting: files that are not to be packed are to be extracted.
    request->SetNeedExtract(!config->GetLastPackFiles());
    UploadFiles(request);
}

// ---------------------------------------------------------------- uploads

void TPixaroonEngine::Queue(TOperation* AOperation)
{
    // Queue owns the operation from its first line, so callers may pass a bare new: if the queue
    // is not running or the operation is no web operation, the exception frees it.
    std::unique_ptr<TOperation> op(AOperation);
    AssignOperationEvents(op.get());
    auto* webOp = dynamic_cast<TWebOperation*>(op.get());
    if (!TransferThread || !webOp)
        throw EInvalidOperation(QStringLiteral("The transfer queue is not running"));
    // Given up before the call, since from then on the transfer thread works with the operation
    // and it must not be deleted here as well.
    op.release();
    TransferThread->SendCommand(webOp);
}

void TPixaroonEngine::UploadFiles(const TRef<IUploadFile>& AFile) { Queue(new TUploadFilesOperation(AFile)); }
void TPixaroonEngine::UploadFile(const TRef<IUploadFile>& AFile) { Queue(new TUploadFileOperation(AFile)); }
void TPixaroonEngine::UploadImage(const TRef<IUploadFile>& AFile) { Queue(new TUploadImageOperation(AFile)); }

void TPixaroonEngine::UploadVideo(const TRef<IUploadFile>& AFile, int AFormat, const TRef<IVideo>& AImageList)
{
    Queue(new TUploadVideoOperation(AFile, AFormat, AImageList));
}

void TPixaroonEngine::UploadVideo(const TRef<IUploadFile>& AFile, int AWidth, int AHeight)
{
    Queue(new TUploadVideoOperation(AFile, AWidth, AHeight));
}

// ---------------------------------------------------------------- operation events

void TPixaroonEngine::AssignOperationEvents(TOperation* AOperation)
{
    // The handlers hold the engine's bare this, so the engine has to outlive the operations it has
    // queued.
    Assert(AOperation != nullptr, QStringLiteral("AOperation is nil"));
    AOperation->OnExecute = [this](TOperation* op) { OperationExecute(op); };
    AOperation->OnStateChange = [this](TOperation* op, const QString& c, const QString& i, int p) {
        OperationStateChange(op, c, i, p);
    };
    // Only logs. The user is told of a failure by CompletionBody, from the operation's result, so
    // one failure is not announced twice.
    AOperation->OnException = [](TOperation* op, const std::exception& e) { LogOperationException(op, e); };
    AOperation->OnComplete = [this](TOperation* op, int code) { OperationComplete(op, code); };
}

QString TPixaroonEngine::OperationClassName(TOperation* AOperation)
{
    // typeid on the dereferenced pointer gives the actual class, not TOperation; the null test
    // comes first because typeid throws on a null pointer.
    return AOperation ? PlainTypeName(typeid(*AOperation)) : QString();
}

void TPixaroonEngine::OperationExecute(TOperation* AOperation)
{
    // Sync holds the worker until the windows are updated, so the operation is still there while
    // they read it.
    TMainThread::Sync([AOperation] {
        if (auto tray = PlatformService<IPXNTrayService>())
            tray->StartAnimation();
        if (IDropZoneForm* dz = DropZoneForm.get()) {
            dz->SetProgressText(QString());
            // The progress display appears for transfers of files only; for other operations, such
            // as an update check, it is switched off here.
            dz->SetProgressVisible(Is<TUploadFileOperation>(AOperation) || Is<TUploadFilesOperation>(AOperation) ||
                                   Is<TUploadImageOperation>(AOperation) || Is<TDownloadFileOperation>(AOperation) ||
                                   Is<TUploadVideoOperation>(AOperation) || Is<TDownloadZipFileOperation>(AOperation));
        }
        if (IMenuForm* menu = MenuForm.get())
            menu->OperationExecute(AOperation);
    });
}

void TPixaroonEngine::OperationStateChange(TOperation* AOperation, const QString& ACaption, const QString& AInfo,
                                           int AProgress)
{
    // Capturing by reference is enough, because Sync returns only after the body has run; with a
    // queued call these references would dangle.
    TMainThread::Sync([&] {
        if (IMenuForm* menu = MenuForm.get())
            menu->OperationStateChange(AOperation, ACaption, AInfo, AProgress);
        if (IDropZoneForm* dz = DropZoneForm.get()) {
            dz->SetProgressText(QString::number(AOperation->GetProgress()) + QLatin1Char('%'));
            dz->ProgressToFront();
        }
    });
}

void TPixaroonEngine::OperationComplete(TOperation* AOperation, int AExitCode)
{
    const bool isUpload = IsUploadOperation(AOperation);
    // The one result of the operation, made on the worker; the completion only reads it.
    const TOperationResult result = AOperation->ResultOf(AExitCode);
    // The engine's lock is taken on the main thread, inside the call: a worker holding it while
    // it waits would deadlock with a main-thread action that takes it.
    TMainThread::Sync([&] {
        TLockGuard guard(this);
        CompletionBody(AOperation, AExitCode, result, isUpload);
    });
}

// Sorts a finished operation by its result and kind, and the order of the tests matters: cancelled
// and failed ones leave first, so everything below may rely on success. Then come update checks,
// downloaded pictures, other non-uploads and, last, uploads. It runs on the main thread under the
// engine's lock, so slow work has to be handed on.
void TPixaroonEngine::CompletionBody(TOperation* AOperation, int AExitCode, const TOperationResult& AResult,
                                     bool AIsUpload)
{
    StopTrayAnimation();
    if (IDropZoneForm* dz = DropZoneForm.get())
        dz->SetProgressVisible(false);
    if (dynamic_cast<TWebOperation*>(AOperation)) {
        if (IMenuForm* menu = MenuForm.get())
            menu->OperationComplete(AOperation, AExitCode);
    }
    auto notification = PlatformService<IPXNNotificationService>();

    if (AResult.Cancelled()) {
        // A cancellation is the user's own wish, so it is logged and not announced.
        GTLog(QStringLiteral("%s (%s: %s) was cancelled"),
              {OperationClassName(AOperation), AOperation->GetName(), AOperation->GetInfo()});
        return;
    }
    if (AResult.Failed()) {
        if (notification)
            notification->ShowText(AResult.Message);
        // Returns at once when the error text is empty, so no test is needed here.
        TellError(AResult.Error);
        return;
    }
    const QString& url = AResult.Link;

    if (Is<TUploadImageOperation>(AOperation)) {
        if (ITutorialForm* tutorial = TutorialForm.get()) {
            // Moves the tutorial on only from step 2, so a later image upload does not set it
            // back. There is no return, as the upload still has to reach its notification below.
            if (tutorial->GetStep() == 2)
                tutorial->SetStep(3);
        }
    }
    if (auto* check = dynamic_cast<TCheckUpdateOperation*>(AOperation)) {
        CheckVersion(check->GetVersion(), check->GetShowTip());
        return;
    }
    if (auto* download = dynamic_cast<TDownloadOperationBase*>(AOperation);
        download && (Is<TDownloadImageOperation>(AOperation) || Is<TDownloadWebPageImageOperation>(AOperation))) {
        // The true has the worker delete the downloaded file after decoding. Decoding here would
        // block the windows, and the transfer thread waiting in Sync along with them.
        DecodeOffThread(this, download->GetPath(), true, [this](const QImage& ABitmap) { ShowEditImage(ABitmap, nullptr); });
        return;
    }
    if (!AIsUpload) {
        if (notification)
            notification->ShowNotification(AOperation->GetInfo(), url, QString(), 0);
        return;
    }
    auto* webOp = dynamic_cast<TWebOperation*>(AOperation);
    const quint32 reserved = webOp ? webOp->GetReservedTime() : 0;
    // Announces an upload only when at least 5001 ticks have passed since the reservation: 10000
    // to 15000 stays silent, 10000 to 15001 is shown. The 32-bit unsigned difference also holds
    // when the counter wraps: reserved at 4294967000 and finished at 5000 gives 5296. A reserved
    // time of 0 means there was no reservation, and nothing is shown.
    if (reserved != 0 && quint32(GetTickCount() - reserved) >= 5001 && notification)
        notification->ShowNotification(AOperation->GetInfo(), url, QString(), 0);
}

void TPixaroonEngine::LogOperationException(TOperation* AOperation, const std::exception& AException)
{
    GTLogException(AException, QStringLiteral(" TPixaroonEngine.OperationException  %s: "),
                   {OperationClassName(AOperation)});
}

void TPixaroonEngine::OperationException(TOperation* AOperation, const std::exception& AException)
{
    LogOperationException(AOperation, AException);
    if (AOperation->WasCancelled())
        return;
    // No engine lock here: the tray and the notifications may wait for the main thread.
    TellError(OperationFailureText(AException));
}

void TPixaroonEngine::TellError(const QString& AError)
{
    if (AError.isEmpty())
        return;
    // Telling of a failure must not cause another one, so an exception from the tray or the
    // notifications ends in the log.
    try {
        StopTrayAnimation();
        NotifyText(AError);
    } catch (const std::exception& E) {
        GTLogException(E, QStringLiteral(" TPixaroonEngine.OperationException "));
    }
}

void TPixaroonEngine::CheckVersion(const TRef<IVersion>& AVersion, bool AShowTip)
{
    // Stored before the versions are compared, so a check counts as done whether or not it finds
    // an update.
    Config()->SetLastCheckUpdate(Now());
    const TModuleBuildInfo current = GetAppVersion();
    const TModuleBuildInfo wanted = StrToVersion(AVersion ? AVersion->GetVersion() : QString());
    GTLog(VersionToStr(current, 4));
    if (VersionAtLeast(current, wanted.Major, wanted.Minor, wanted.Release, wanted.Build)) {
        // Without AShowTip an up-to-date program stays silent; a newer version opens the update
        // window in either case.
        if (AShowTip) {
            if (auto n = PlatformService<IPXNNotificationService>())
                n->ShowNotification(Localize(txtNoUpdate), QString(), QString(), 0);
        }
        return;
    }
    if (!PXNForms.CreateUpdateForm)
        return;
    IUpdateForm* form = PXNForms.CreateUpdateForm();
    UpdateForm.set(form);
    form->SetVersion(AVersion);
    ShowWidget(form);
}

// ---------------------------------------------------------------- services

QString TPixaroonEngine::SaveBitmap(const QImage& ABitmap, int AFormat)
{
    const QString folder = Config()->GetPathTemp();
    QDir().mkpath(folder);
    // Format 1 is png and 2 is jpg; any other value writes the picture both ways and keeps the
    // smaller file.
    if (AFormat == 1 || AFormat == 2) {
        const QString name = folder + NewGUIDText() + (AFormat == 1 ? QStringLiteral(".png") : QStringLiteral(".jpg"));
        SaveImageFile(ABitmap, name, AFormat == 1 ? "PNG" : "JPG");
        return name;
    }
    const QString name1 = folder + NewGUIDText() + QStringLiteral(".png");
    const QString name2 = folder + NewGUIDText() + QStringLiteral(".jpg");
    SaveImageFile(ABitmap, name1, "PNG");
    try {
        SaveImageFile(ABitmap, name2, "JPG");
    } catch (...) {
        QFile::remove(name1); // no half of a pair stays behind
        QFile::remove(name2);
        throw;
    }
    // The png goes only when it is strictly larger. With 300 KB against 120 KB the jpg is kept; at
    // equal size the png stays, which loses no detail.
    if (QFileInfo(name1).size() > QFileInfo(name2).size()) {
        QFile::remove(name1);
        return name2;
    }
    QFile::remove(name2);
    return name1;
}

// Only makes up a name: neither the file nor its folder is created. The extension may come with or
// without its dot, so "zip" and ".zip" both end in ".zip", and an empty one adds nothing.
QString TPixaroonEngine::GetTempFileName(const QString& AExt, const QString& AFolder)
{
    const QString folder = AFolder.isEmpty() ? Config()->GetPathTemp() : AFolder;
    QString name = IncludeTrailingChar(folder, QString()) + NewHexName();
    if (!AExt.isEmpty())
        name += AExt.startsWith(QLatin1Char('.')) ? AExt : QLatin1Char('.') + AExt;
    return name;
}

// Standard exceptions end in the log, so a missing icon does not stop the engine's constructor. A
// file already there is kept unless AForce is set; this is why the write is atomic, as a
// half-written file would pass for a good one at the next start.
void TPixaroonEngine::ExtractResourceFile(const QString& AFileName, const QString& AResName, bool AForce)
{
    try {
        if (!AForce && QFileInfo::exists(AFileName))
            return;
        const QByteArray data = LoadResourceData(AResName);
        QDir().mkpath(QFileInfo(AFileName).absolutePath());
        QString error;
        if (!WriteFileAtomic(AFileName, data, &error))
            throw EInOutError(error);
    } catch (const std::exception& E) {
        GTLogException(E, QStringLiteral("TPixaroonEngine.ExtractResources.%s"), {AResName});
    }
}

void TPixaroonEngine::ExtractHistoryIcons()
{
    // Runs from the constructor, where the settings may not be loaded yet; the icons are then left
    // out without an exception.
    const TRef<IConfig> config = PXNConfig.get();
    if (!config)
        return;
    const QString folder = IncludeTrailingChar(config->GetPathAppData(), QString()) + QStringLiteral("History/");
    for (const char* kind : HistoryKinds)
        ExtractResourceFile(folder + QLatin1Char('_') + QLatin1String(kind) + QStringLiteral(".png"),
                            QStringLiteral("HIST_") + QLatin1String(kind), false);
}

QString TPixaroonEngine::FFMpegArchiveSHA256()
{
#if PIXAROON_ENV_OVERRIDES
    // The environment can replace the digest only in builds made with PIXAROON_ENV_OVERRIDES; a
    // blank value is ignored and the built-in one applies.
    const QString env = qEnvironmentVariable("PIXAROON_FFMPEG_SHA256").trimmed();
    if (!env.isEmpty())
        return env;
#endif
    return QStringLiteral(PIXAROON_FFMPEG_SHA256);
}

QString TPixaroonEngine::FFMpegArchiveURL()
{
    return QStringLiteral("https://") + ServiceHost() + QStringLiteral("/download/ffmpeg_mac.zip");
}

// A copy in the data folder, where DownloadFFMpeg directs its archive, wins over one on the
// system's search path. The result is empty when neither exists, so callers have to test for that.
QString TPixaroonEngine::FindFFMpeg(const QString& ADataFolder)
{
    const QString own = IncludeTrailingChar(ADataFolder, QString()) + QStringLiteral("ffmpeg");
    if (QFileInfo(own).isFile())
        return own;
    return QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
}

void TPixaroonEngine::DownloadFFMpeg()
{
    const QString digest = FFMpegArchiveSHA256();
    if (digest.isEmpty()) {
        // An archive that nothing can vouch for is never fetched.
        GTLog(QStringLiteral("ffmpeg: no archive digest is configured, nothing is downloaded"));
        return;
    }
    auto* op = new TDownloadZipFileOperation(FFMpegArchiveURL(), Config()->GetPathAppData());
    // Set before Queue, which gives the operation away; it must not be touched afterwards.
    op->SetExpectedSHA256(digest);
    Queue(op);
}

void TPixaroonEngine::LoadConfig()
{
    const TRef<IConfig> config = Config();
    if (QFileInfo::exists(config->GetFileName())) {
        config->Load();
        return;
    }
    // Reached only when there is no settings file, as on a first start. The part of the locale
    // before the underscore decides: "ru_RU" gives 1049, while "de_DE" and everything else gives
    // 1033.
    config->SetLanguage(QLocale::system().name().section(QLatin1Char('_'), 0, 0) == QLatin1String("ru") ? 1049 : 1033);
}

// The result depends only on the settings; AShowDlg merely decides whether a refusal is also
// explained. Without a dialog service the text goes to the log, so the call does not fail.
bool TPixaroonEngine::CheckLoggedIn(bool AShowDlg, QWidget* AForm)
{
    const bool result = Config()->GetPXNUserActive();
    if (!result && AShowDlg) {
        if (IPXNDialogService* dialogs = GetDialogService())
            dialogs->MessageBox(Localize(txtRegisteredOnly), AForm, TDlgPlacement::Centred);
        else
            GTLog(QStringLiteral("Message box without a dialog service: %s"), {Localize(txtRegisteredOnly)});
    }
    return result;
}

// ---------------------------------------------------------------- platform entries

void PXNRunGuarded(const QString& AContext, const std::function<void()>& AProc)
{
    // The outer guard for entries from the platform and for queued calls: no C++ exception leaves
    // it. EAbort is caught ahead of the wider handlers, so that a deliberate abort is neither
    // logged nor shown.
    try {
        AProc();
    } catch (const EAbort&) {
        // the silent exception
    } catch (const std::exception& E) {
        GTLogException(E, AContext);
        // The error box is a window and so belongs to the main thread; on a worker the log entry
        // has to do.
        if (TMainThread::IsMainThread())
            if (IPXNDialogService* dialogs = GetDialogService())
                dialogs->ShowError(ExceptionMessage(E));
    } catch (...) {
        GTLog(QStringLiteral("%s: unknown exception"), {AContext});
    }
}
