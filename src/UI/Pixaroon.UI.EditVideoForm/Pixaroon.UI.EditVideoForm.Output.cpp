// Preview, Save and Send of the video edit window: the make operation on the window's own
// thread with its progress, the kept file per format, the upload, the copy to the user's file,
// the external player, and saving the current frame as a picture.

#include "Pixaroon.UI.EditVideoForm.h"

#include "FMX.Ext.Buttons.h"
#include "Pixaroon.Classes.Upload.h"
#include "Pixaroon.Controls.Callout.h"
#include "Pixaroon.Controls.StyleBook.h"
#include "Pixaroon.Intf.Config.h"
#include "Pixaroon.Intf.Pixaroon.h"
#include "Pixaroon.Intf.TextIds.h"
#include "Pixaroon.Logic.VideoOperations.h"
#include "Pixaroon.Platform.h"
#include "Pixaroon.UI.Dialogs.h"
#include "Pixaroon.UI.EditImageForm.h"
#include "Pixaroon.Utils.Dialogs.h"
#include "Pixaroon.Utils.Graphics.h"
#include "Pixaroon.Utils.IOUtils.h"
#include "Pixaroon.Utils.Localizer.h"
#include "Pixaroon.Utils.SysUtils.h"
#include "Pixaroon.Utils.Video.h"
#include "Utils.Logger.h"
#include "Utils.Sync.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QUrl>
#include <QUuid>

#include <unistd.h>

namespace {

TRef<IConfig> Cfg() { return PXNConfig.get(); }

// The place in this array is the format number used throughout: the index of cmbFormat, of
// FPreviewFileNames and of the filters in VideoSaveFilter. FillFormats and the filters must keep
// the same order, or a file gets the wrong extension.
const char* const FormatExts[5] = {"mp4", "mov", "gif", "mkv", "flv"};

// One filter per entry of FormatExts, in the same order, so btnSaveClick can pass the combo box
// index as the filter index.
QString VideoSaveFilter()
{
    return QStringLiteral("MP4 (H.264 / MPEG-4 AVC) (*.mp4);;MOV (QuickTime Format) (*.mov);;"
                          "GIF (Graphics Interchange Format) (*.gif);;MKV (H.264 / MPEG-4 AVC) (*.mkv);;"
                          "FLV (Sorenson H.263 / Flash Video) (*.flv)");
}

// A dialog set in TEditImageForm::SaveDialog takes the place of the standard one. Both callers
// read an empty answer as cancelled.
QString AskSaveFile(QWidget* AParent, const TEditImageForm::TSaveRequest& ARequest)
{
    if (TEditImageForm::SaveDialog)
        return TEditImageForm::SaveDialog(AParent, ARequest);
    return AskSaveFileName(AParent, ARequest.Folder, ARequest.FileName, ARequest.Filter, ARequest.FilterIndex,
                           ARequest.DefaultSuffix, TFileKind::Video);
}

// A new name in the temporary folder, with the extension AExt (none when empty).
QString TempName(const QString& AExt)
{
    // The engine is asked first. With no engine, or an empty answer from it, the name is built
    // here from the configured or system temporary folder and a new UUID.
    QString name;
    if (const TRef<IPixaroon> e = PXNEngine.get())
        name = e->GetTempFileName(AExt, QString());
    if (name.isEmpty()) {
        QString folder = Cfg() ? Cfg()->GetPathTemp() : QDir::tempPath();
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        // The folder may not exist yet, and whoever writes to the name later expects it to.
        QDir().mkpath(folder);
        name = folder + QUuid::createUuid().toString(QUuid::WithoutBraces) + (AExt.isEmpty() ? QString() : QLatin1Char('.') + AExt);
    }
    return name;
}

// Send starts the animation; a failed send, a cancel and the end of a make for sending come here
// to stop it.
void StopTrayAnimation()
{
    if (const auto tray = PlatformService<IPXNTrayService>())
        tray->StopAnimation();
}

} // namespace

QString TEditVideoForm::FormatExt(int AFormat)
{
    // Format 2 gives "gif"; -1, the index of a combo box without a selection, and 5 give an empty
    // string.
    return AFormat >= 0 && AFormat < 5 ? QString::fromLatin1(FormatExts[AFormat]) : QString();
}

// Looks at the last suffix only and ignores case: "Clip.MKV" gives 3, while "clip.avi" and a name
// without a suffix give -1.
int TEditVideoForm::FormatOfFileName(const QString& AFileName)
{
    const QString ext = QFileInfo(AFileName).suffix().toLower();
    for (int i = 0; i < 5; ++i)
        if (ext == QLatin1String(FormatExts[i]))
            return i;
    return -1;
}

// Looks at the disk on each call, so a converter that arrives while the window is open is found at
// the next click.
bool TEditVideoForm::CheckFFMpeg()
{
    const QFileInfo fi(FFMpegProgram());
    return !fi.filePath().isEmpty() && fi.isFile() && fi.isExecutable();
}

// Gives the path of the file kept from an earlier make, or an empty string when there is none,
// when the editor reports changes, or when the file is no longer on disk. OperationComplete fills
// the list.
QString TEditVideoForm::ReusableFile(int AFormat) const
{
    if (AFormat < 0 || AFormat >= FPreviewFileNames.size() || FEditor->Modified())
        return QString();
    const QString f = FPreviewFileNames[AFormat];
    return !f.isEmpty() && QFileInfo(f).isFile() ? f : QString();
}

// The upload gets a file of its own because DeleteKeptFiles removes the kept one with the window,
// perhaps before the upload ends. An empty result means that neither link nor copy worked.
QString TEditVideoForm::UploadCopy(const QString& AFile)
{
    const QString copy = TempName(QFileInfo(AFile).suffix());
    // Both link() and QFile::copy refuse a target that exists, so a file already standing under
    // the new name has to go first.
    QFile::remove(copy);
    // A hard link costs nothing; another file system gets a real copy.
    if (::link(QFile::encodeName(AFile).constData(), QFile::encodeName(copy).constData()) == 0 || QFile::copy(AFile, copy))
        return copy;
    return QString();
}

// True tells the caller to stop, the user having been told already. AActionText is a text id: its
// words name the action that has to wait.
bool TEditVideoForm::EncoderMissing(int AActionText)
{
    if (CheckFFMpeg())
        return false;
    Darken(true);
    ShowMessageBoxFmt(::Localize(txtWaitConverter), {::Localize(AActionText)}, this);
    Darken(false);
    return true;
}

// ---------------------------------------------------------------- send

void TEditVideoForm::btnSendClick(Qt::KeyboardModifiers AModifiers)
{
    if (EncoderMissing(txtUpload))
        return;
    // One make at a time: FMaking stays set from StartMake until OperationComplete has run.
    if (FMaking)
        return;
    // Holding Alt keeps the window open after sending. The choice is stored because the upload may
    // start much later, in OperationComplete, when the keys say nothing any more.
    setProperty("closeAfterSend", !AModifiers.testFlag(Qt::AltModifier));
    // Send throws for an unknown format, a missing operation thread or a failed upload copy, at
    // points where the progress display and tray animation may be running already; the handler
    // takes both back.
    try {
        Send();
    } catch (const std::exception& E) {
        GTLogException(E, QStringLiteral(" TEditVideoForm.btnSendClick "));
        ShowProgress(false);
        StopTrayAnimation();
        ShowMessageBox(QString::fromUtf8(E.what()), this);
    }
    SaveSettings();
}

// Uploads a kept file at once, or starts a make whose end does the upload. The result is false on
// every path; the window is closed by this class itself, here for a kept file and in
// OperationComplete for a new one.
bool TEditVideoForm::Send()
{
    const int format = cmbFormat->currentIndex();
    ShowProgress(true);
    const QString kept = ReusableFile(format);
    if (!kept.isEmpty()) {
        UploadKept(kept, format);
        if (property("closeAfterSend").toBool()) {
            close();
            return false;
        }
        ShowProgress(false);
        return false;
    }
    ShowProgress(false);
    ShowProgress(true);
    // A combo box without a selection gives -1 and ends here too.
    if (format < 0 || format > 4) {
        ShowProgress(false);
        throw ENotSupportedException(QStringLiteral("Format not supported"));
    }
    FSaveFileName = TempName(FormatExt(format));
    if (const auto tray = PlatformService<IPXNTrayService>())
        tray->StartAnimation();
    StartMake(0, FSaveFileName, format);
    return false;
}

void TEditVideoForm::UploadKept(const QString& AFile, int AFormat)
{
    // The copy is made before engine and video are looked up, so the branch below that gives up
    // must delete it again: nobody else knows its name.
    const QString copy = UploadCopy(AFile);
    if (copy.isEmpty())
        throw EInOutError(::Localize(txtVideoNotConverted));
    const TRef<IPixaroon> engine = PXNEngine.get();
    const TRef<IVideo> video = FEditor->GetImageList();
    if (!engine || !video) {
        QFile::remove(copy);
        return;
    }
    const TRef<IUploadFile> request(Create<TUploadFile>(GetServer(), edtCaption->text(), copy, QStringLiteral("image/jpeg"),
                                                        QStringLiteral("clip.") + FormatExt(AFormat), GetExpireDays(),
                                                        GetFolder(), GetPassword(), FPublishURL).get());
    engine->UploadVideo(request, video->GetWidth(), video->GetHeight());
    // From here closeEvent no longer asks about unsaved changes.
    FWasSend = true;
}

// ---------------------------------------------------------------- preview and save

void TEditVideoForm::btnPreviewClick()
{
    PausePlayback();
    if (EncoderMissing(txtPreview))
        return;
    if (FMaking)
        return;
    const int format = cmbFormat->currentIndex();
    const QString kept = ReusableFile(format);
    const auto app = PlatformService<IPXNAppService>();
    // Without the application service a kept file can't be opened, so the code goes on and makes a
    // new one.
    if (!kept.isEmpty() && app) {
        app->OpenOwnFile(kept);
        return;
    }
    // The name carries no extension. StartMake reads the name of the file that came out back from
    // the operation, and OperationComplete opens that one.
    FSaveFileName = TempName(QString());
    ShowProgress(true);
    try {
        StartMake(2, FSaveFileName, format);
    } catch (const std::exception& E) {
        ShowProgress(false);
        ShowMessageBox(QString::fromUtf8(E.what()), this);
    }
}

void TEditVideoForm::btnSaveClick(Qt::KeyboardModifiers AModifiers)
{
    // With Alt held the button saves the current frame as a picture, which needs no encoder and
    // may be done during a make.
    if (AModifiers.testFlag(Qt::AltModifier)) {
        SaveFrameAsImage();
        return;
    }
    PausePlayback();
    if (EncoderMissing(txtSave))
        return;
    if (FMaking)
        return;
    ShowProgress(true);
    const int chosen = cmbFormat->currentIndex();
    TEditImageForm::TSaveRequest r;
    r.Folder = Cfg() ? Cfg()->GetLastSavePath() : QString();
    r.FileName = QStringLiteral("Pixaroon_") + QDateTime::currentDateTime().toString(QStringLiteral("yyMMddhhmmss"));
    r.Filter = VideoSaveFilter();
    // No selection (-1) falls back to the first filter.
    r.FilterIndex = std::max(chosen, 0);
    r.DefaultSuffix = chosen >= 0 && chosen < 5 ? FormatExt(chosen) : QStringLiteral("mov");
    QString file = AskSaveFile(this, r);
    if (file.isEmpty()) {
        ShowProgress(false);
        return;
    }
    // The extension of the chosen name decides the format, not the combo box: "clip.gif" makes a
    // GIF even when MP4 is selected.
    int format = FormatOfFileName(file);
    if (format < 0) {
        // Another extension is saved as MOV under that extension; a file of the new name was
        // not confirmed yet.
        format = vfMOV;
        // The suffix is replaced, not added to: "talk.avi" and "talk" both become "talk.mov", and
        // "a.b.avi" becomes "a.b.mov".
        const QFileInfo fi(file);
        file = fi.absolutePath() + QLatin1Char('/') + (fi.suffix().isEmpty() ? fi.fileName() : fi.completeBaseName()) +
               QStringLiteral(".mov");
        if (QFileInfo::exists(file) &&
            !ShowConfirm(LocalizeFmt(txtReplaceExistingFile, {QFileInfo(file).fileName()}), ::Localize(txtYes),
                         ::Localize(txtNo), this)) {
            ShowProgress(false);
            return;
        }
    }
    if (Cfg())
        Cfg()->SetLastSavePath(QFileInfo(file).absolutePath() + QLatin1Char('/'));
    // The user's target is remembered here for OperationComplete, which copies the finished video
    // to it.
    FSaveFileName = file;
    const QString kept = ReusableFile(format);
    if (!kept.isEmpty()) {
        QString error;
        if (!ReplaceFileSafely(kept, FSaveFileName, &error))
            ShowMessageBox(::Localize(txtVideoNotConverted) + QStringLiteral("\n") + error, this);
        ShowProgress(false);
        return;
    }
    try {
        // The make writes to a temporary name, not to the user's file. Its result goes into
        // FPreviewFileNames, and DeleteKeptFiles deletes whatever stands there when the window
        // goes.
        StartMake(1, TempName(QString()), format);
    } catch (const std::exception& E) {
        ShowProgress(false);
        ShowMessageBox(QString::fromUtf8(E.what()), this);
    }
}

bool TEditVideoForm::ReplaceFileSafely(const QString& ASource, const QString& ATarget, QString* AError)
{
    // A temporary name beside the target, renamed over it: a failure never costs the old file.
    const QFileInfo t(ATarget);
    // The temporary file must lie in the target's own folder, because rename() can't cross file
    // systems. For "/v/a.mp4" the name is like "/v/.a.mp4.1f2e3d4c.part"; the random part keeps
    // two saves apart.
    const QString temp = t.absolutePath() + QStringLiteral("/.") + t.fileName() + QLatin1Char('.') +
                         QUuid::createUuid().toString(QUuid::Id128).left(8) + QStringLiteral(".part");
    if (!QFile::copy(ASource, temp)) {
        // AError may be null. It receives the target's path, which the callers append to their
        // message.
        if (AError)
            *AError = ATarget;
        return false;
    }
    if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(ATarget).constData()) != 0) {
        QFile::remove(temp);
        if (AError)
            *AError = ATarget;
        return false;
    }
    return true;
}

// Writes the frame the editor shows now. The last two steps run after a cancelled dialog and a
// caught exception as well, so the window never stays darkened.
void TEditVideoForm::SaveFrameAsImage()
{
    Darken(true);
    TEditImageForm::TSaveRequest r;
    r.Folder = Cfg() ? Cfg()->GetLastSavePath() : QString();
    r.FileName = QStringLiteral("Pixaroon_") + QDateTime::currentDateTime().toString(QStringLiteral("yyMMddhhmmss"));
    r.Filter = QStringLiteral("Png (*.png);;Jpeg (*.jpg *.jpeg);;Bitmap (*.bmp);;GIF (*.gif);;Tiff (*.tif *.tiff)");
    r.FilterIndex = 0;
    r.DefaultSuffix = QStringLiteral("png");
    const QString file = AskSaveFile(this, r);
    if (!file.isEmpty()) {
        try {
            QImage img;
            FEditor->GetAsBitmap(img);
            // The watermark is drawn into the picture itself and therefore has to come before
            // saving. Without a configuration none is added.
            if (Cfg() && !Cfg()->GetPXNUserActive())
                TBitmapFHelper::AddWaterMark(img);
            TBitmapFHelper::SaveToFile(img, file);
            if (Cfg())
                Cfg()->SetLastSavePath(QFileInfo(file).absolutePath() + QLatin1Char('/'));
            // Only a picture really written counts as handed on.
            FWasSend = true;
        } catch (const std::exception& E) {
            GTLogException(E, QStringLiteral(" TEditVideoForm.SaveFrameAsImage "));
            ShowMessageBox(QString::fromUtf8(E.what()), this);
        }
    }
    Darken(false);
    UpdateTools();
}

// ---------------------------------------------------------------- the make operation

void TEditVideoForm::ShowProgress(bool AOn)
{
    TCustomEditForm::ShowProgress(AOn);
    if (AOn) {
        imgAni->move((pnlBG->width() - imgAni->width()) / 2, (pnlBG->height() - imgAni->height()) / 2);
        // The label lives only while progress is shown. A second call with true reuses it and sets
        // the text back to 0%.
        if (!FStatusLbl) {
            FStatusLbl = new QLabel(pnlBG);
            FStatusLbl->setObjectName(QStringLiteral("FStatusLbl"));
            FStatusLbl->setAlignment(Qt::AlignCenter);
            FStatusLbl->setWordWrap(true);
            FStatusLbl->setTextFormat(Qt::PlainText); // the operation's words: a file name, a reason
            FStatusLbl->setStyleSheet(QStringLiteral("color: #FFFFFF; font-family: Arial; font-size: 13px;"));
        }
        FStatusLbl->setGeometry(0, Ani->y() + Ani->height() + 10, pnlBG->width(), 40);
        FStatusLbl->setText(LocalizeFmt(txtAssemblingVideo, {QStringLiteral("0%")}));
        FStatusLbl->show();
        FStatusLbl->raise();
        imgAni->raise();
        // The picture stands for rendering; the spinner comes with the encoding.
        Ani->hide();
    } else {
        // OperationStateChange tests this pointer before it writes a status, so it must be null
        // once the label is gone.
        delete FStatusLbl;
        FStatusLbl = nullptr;
    }
    imgAni->setVisible(AOn);
}

// AKind says what OperationComplete does with the result: 0 uploads it, 1 copies it to
// FSaveFileName, 2 opens it in the external player. Throws when there is no operation thread; the
// callers then take their progress display back.
void TEditVideoForm::StartMake(int AKind, const QString& ATarget, int AFormat)
{
    if (!FOpThread)
        throw Exception(::Localize(txtVideoNotConverted));
    auto* op = new TMakeVideoOperation(FEditor, QString(), ATarget, AFormat);
    FPrepareKind = AKind;
    // The callbacks may outlive the window. The QPointer turns null when it is destroyed, and each
    // callback that needs the window tests it first.
    QPointer<TEditVideoForm> self(this);
    op->OnStateChange = [self](TOperation*, const QString&, const QString& AInfo, int AProgress) {
        if (self)
            self->OperationStateChange(AInfo, AProgress);
    };
    // The outcome is copied into a TMakeResult here, so the call queued for the main thread
    // carries plain values and needs nothing from the operation object.
    op->OnComplete = [self, AKind](TOperation* AOp, int AExitCode) {
        auto* make = static_cast<TMakeVideoOperation*>(AOp);
        TMakeResult r;
        r.Kind = AKind;
        r.Cancelled = AOp->WasCancelled();
        r.FileName = make->GetFileName();
        r.Format = make->GetFormat();
        const QFileInfo fi(r.FileName);
        // Only an encoder that ended well and left a file counts.
        r.Ok = !r.Cancelled && AExitCode == 0 && fi.isFile() && fi.size() > 0;
        if (!r.Ok && !r.Cancelled)
            r.Error = AOp->GetResult().Error;
        // A failed make may leave a partial file behind; nothing would list it for deletion later.
        if (!r.Ok && !r.Cancelled && QFileInfo::exists(r.FileName))
            QFile::remove(r.FileName);
        // The window may be gone by then: the call is dropped with it.
        TMainThread::Queue([self, r] {
            if (self)
                self->OperationComplete(r);
            else if (r.Ok)
                QFile::remove(r.FileName);
        });
    };
    op->OnException = [](TOperation*, const std::exception& E) {
        GTLogException(E, QStringLiteral(" TEditVideoForm.MakeVideo "));
    };
    // Set before the command is sent, since OperationStateChange drops all news while FMaking is
    // false.
    FMaking = true;
    FOperation = op;
    FOpThread->SendCommand(op);
}

// Tells both the running operation and the editor to stop. FMaking stays true until
// OperationComplete arrives, so no new make can start meanwhile. Without a running make nothing
// happens, which lets closeEvent call it freely.
void TEditVideoForm::CancelMake()
{
    if (!FMaking || !FOpThread)
        return;
    FOpThread->WithCurrentOperation([](TOperation* AOp) {
        if (AOp)
            AOp->Cancel();
    });
    FEditor->CancelSave();
    StopTrayAnimation();
}

void TEditVideoForm::OperationStateChange(const QString& AInfo, int AProgress)
{
    if (!FMaking)
        return;
    // At 100 the frames are done and the encoder works: the still picture gives way to the
    // spinner.
    if (AProgress >= 100) {
        imgAni->hide();
        Ani->SetAnimating(true);
        Ani->show();
        Ani->raise();
        pnlBG->update();
    }
    // An empty text leaves the last status standing.
    if (FStatusLbl && !AInfo.isEmpty())
        FStatusLbl->setText(AInfo);
    update();
}

void TEditVideoForm::OperationComplete(const TMakeResult& AResult)
{
    // Cleared first, before any message box or upload, so the window counts as free whichever way
    // the rest goes.
    FMaking = false;
    FOperation = nullptr;
    bool close = false;
    QString failure;
    // A cancelled make ends quietly, without a message.
    if (!AResult.Cancelled && !AResult.Ok) {
        failure = ::Localize(txtVideoNotConverted);
        // Why, when the make knows more than that (no room for the frames, say).
        if (!AResult.Error.isEmpty() && AResult.Error != failure)
            failure += QStringLiteral("\n") + AResult.Error;
    }
    if (AResult.Ok) {
        try {
            // The earlier file of this format is deleted when another name replaces it; value()
            // gives an empty string for a format outside the list.
            const QString old = FPreviewFileNames.value(AResult.Format);
            if (!old.isEmpty() && old != AResult.FileName)
                QFile::remove(old);
            if (AResult.Format >= 0 && AResult.Format < FPreviewFileNames.size())
                FPreviewFileNames[AResult.Format] = AResult.FileName;
            // Clearing the flag is what lets ReusableFile hand out the file just stored.
            FEditor->SetModified(false);
            switch (AResult.Kind) {
            case 1: {
                QString error;
                if (!ReplaceFileSafely(AResult.FileName, FSaveFileName, &error))
                    failure = ::Localize(txtVideoNotConverted) + QStringLiteral("\n") + error;
                break;
            }
            case 2:
                if (const auto app = PlatformService<IPXNAppService>())
                    app->OpenOwnFile(AResult.FileName);
                break;
            default:
                UploadKept(AResult.FileName, AResult.Format);
                // Read only after UploadKept has returned: when it throws, the window stays open
                // and shows the reason.
                close = property("closeAfterSend").toBool();
                break;
            }
        } catch (const std::exception& E) {
            GTLogException(E, QStringLiteral(" TEditVideoForm.OperationComplete "));
            failure = QString::fromUtf8(E.what());
        }
    }
    // Stopped after success, failure and cancel alike, but only for a make that was meant for
    // sending.
    if (AResult.Kind == 0)
        StopTrayAnimation();
    ShowProgress(false);
    if (!failure.isEmpty())
        ShowMessageBox(failure, this);
    // Closing comes last, after progress and message are done with. The local variable hides the
    // method of the same name, hence this->.
    if (close)
        this->close();
}

// ---------------------------------------------------------------- closing

void TEditVideoForm::closeEvent(QCloseEvent* AEvent)
{
    if (FEscPressed && FMaking) {
        // Esc while a video is made stops the making and keeps the window.
        CancelMake();
        // Reset so that a later close by other means isn't taken for Esc again.
        FEscPressed = false;
        AEvent->ignore();
        return;
    }
    // The question is asked only for Esc, and only when nothing was handed on and the editor holds
    // changes; other ways of closing don't ask.
    if (FEscPressed && !FWasSend && FEditor->Modified()) {
        if (!ConfirmCloseWithoutSaving()) {
            AEvent->ignore();
            return;
        }
    }
    // Any other close while making cancels it; the window then goes.
    CancelMake();
    TCustomEditForm::closeEvent(AEvent);
}

void TEditVideoForm::DeleteKeptFiles()
{
    // Uploads work on their own copies: every kept file goes with the window.
    for (const QString& f : FPreviewFileNames)
        if (!f.isEmpty())
            QFile::remove(f);
    // With an empty list ReusableFile has nothing to offer for any format.
    FPreviewFileNames.clear();
}
