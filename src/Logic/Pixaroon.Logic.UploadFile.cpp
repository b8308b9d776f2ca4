// One file to the service or to a user's FTP server, in named steps: the size check, naming or
// reserving the upload, sending the body (through the service's FTP endpoint when it is large),
// and the final request whose answer gives the link. The forms all come from UploadForm.
#include "Pixaroon.Logic.WebOperations.h"

#include "Pixaroon.Classes.Upload.h"
#include "Pixaroon.Intf.Config.h"
#include "Pixaroon.Intf.Forms.h"
#include "Pixaroon.Intf.Localizer.h"
#include "Pixaroon.Intf.TextIds.h"
#include "Pixaroon.Platform.h"
#include "Pixaroon.Utils.IOUtils.h"
#include "Pixaroon.Utils.SysUtils.h"
#include "Utils.Logger.h"
#include "Utils.Names.h"
#include "Utils.Sync.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include "Pixaroon.Utils.OwnedFiles.h"

namespace {

TRef<IConfig> Config() { return PXNConfig.get(); }

// The options of a request the user set: expiry, unpacking on the server, password.
void AddRequestOptions(TMultipartForm& AForm, const TRef<IUploadFile>& AFile)
{
    if (AFile->GetExpire() > 0)
        AForm.AddField(QStringLiteral("expire"), QString::number(AFile->GetExpire()));
    if (AFile->GetNeedExtract())
        AForm.AddField(QStringLiteral("extract"), QStringLiteral("1"));
    if (!AFile->GetPassword().isEmpty())
        AForm.AddField(QStringLiteral("password"), AFile->GetPassword());
}

} // namespace

// ---------------------------------------------------------------- forms

TMultipartForm TWebOperation::UploadForm(TUploadFormKind AKind, const TRef<IUploadFile>& AFile, qint64 ASize)
{
    static const char* const Modes[] = {"reserve", "upload", "upload", "discard"};
    TMultipartForm F;
    F.AddField(QStringLiteral("language"), LanguageName());
    F.AddField(QStringLiteral("mode"), QLatin1String(Modes[AKind]));
    if (AKind == ufDiscard) {
        if (FReservedOk && !GetUploadResponse()->GetSocialURL().isEmpty())
            F.AddField(QStringLiteral("socialurl"), GetUploadResponse()->GetSocialURL());
        return F;
    }
    TRef<IConfig> C = Config();
    F.AddField(QStringLiteral("code"), C ? C->GetPartnerCode() : QString());
    F.AddField(QStringLiteral("title"), AFile->GetCaption());
    switch (AKind) {
    case ufReserve:
        F.AddField(QStringLiteral("folder"), AFile->GetFolder());
        F.AddField(QStringLiteral("orig_file"), AFile->GetOrigName());
        F.AddField(QStringLiteral("size"), QString::number(ASize));
        AddRequestOptions(F, AFile);
        break;
    case ufUpload: {
        const QString Path = AFile->GetFilePath();
        F.AddField(QStringLiteral("folder"), AFile->GetFolder());
        AddRequestOptions(F, AFile);
        F.AddField(QStringLiteral("orig_file"), AFile->GetOrigName());
        const QString Social = GetUploadResponse()->GetSocialURL();
        if (FReservedOk && !Social.isEmpty())
            F.AddField(QStringLiteral("socialurl"), Social);
        if (FFTPUploaded)
            F.AddField(QStringLiteral("ftp_file"), FFTPFileName);
        else
            F.AddFile(QStringLiteral("file"), Path, AFile->GetFileTypeStr(), QFileInfo(Path).fileName());
        AddFormFields(F);
        break;
    }
    case ufLinkClip:
        F.AddField(QStringLiteral("orig_file"), QStringLiteral("htmlclip.txt"));
        break;
    case ufDiscard:
        break;
    }
    return F;
}

// ---------------------------------------------------------------- steps

void TWebOperation::SendDiscard()
{
    // Abandoned, or cancelled twice: nothing more waits for a server that may never answer.
    if (*FTransfersAborted)
        return;
    FAbortOnCancel = false;
    try {
        const TMultipartForm F = UploadForm(ufDiscard, nullptr, 0);
        if (TRef<IPXNNotificationService> N = PlatformService<IPXNNotificationService>())
            N->ShowNotification(Localize(txtUploadingAborted), QString(), GetName(), 0);
        // Credentials travel over https only, also for the discard.
        const THttpAnswer A = HttpPost(ServiceURL(QStringLiteral("/upload/")), true, F);
        GTLog(QStringLiteral("TWebOperation.UploadFile.Discard.Response: \r\n") + Decode(A.Body, true));
    } catch (...) {
        FAbortOnCancel = true;
        throw;
    }
    FAbortOnCancel = true;
}

int TWebOperation::DiscardUpload()
{
    FDiscardSent = true;
    SendDiscard();
    return woCancelled;
}

void TWebOperation::ShowResult(const TRef<IUploadFile>& AFile, qint64 ASize, const QString& AMessage, bool AFtp)
{
    TRef<IUploadResponse> R = GetUploadResponse();
    TRef<IConfig> C = Config();
    const QString Info = GetInfo(), Name = GetName();
    const bool NoSocial = AFile->GetSocialURL().isEmpty();
    const bool Small = AFtp || ASize <= ReserveSizeThreshold;
    TMainThread::Sync([&] {
        auto Notify = [&](const QString& AText) {
            if (TRef<IPXNNotificationService> N = PlatformService<IPXNNotificationService>())
                N->ShowNotification(Info, R->GetURL(), Name, 0);
            (void)AText;
        };
        if (AFtp)
            Notify(QString());
        // The messenger variant is opened when it is a plain web link; otherwise the link itself.
        // Nothing the service sends may name a local file.
        if (C && !C->GetSilentMode() && NoSocial && Small)
            if (TRef<IPXNAppService> App = PlatformService<IPXNAppService>()) {
                const QString Link = IsWebLink(R->GetURLIM()) ? R->GetURLIM() : R->GetURL();
                if (IsWebLink(Link))
                    App->OpenURL(Link.trimmed());
            }
        if (C && C->GetShowLinkWindow() && NoSocial && Small && PXNForms.CreateLinksForm)
            if (ILinksForm* L = PXNForms.CreateLinksForm()) {
                L->SetUploadResponse(R);
                L->ShowWindow();
            }
        if (!AFtp)
            Notify(AMessage);
    });
}

int TWebOperation::UploadFile(const TRef<IUploadFile>& AFile)
{
    if (WasCancelled())
        return woCancelled;
    FReservedOk = false;
    FDiscardSent = false;
    try {
        return DoUploadFile(AFile);
    } catch (...) {
        // A transfer stopped by a cancel: the service still hears that the upload is off.
        if (!WasCancelled() || FDiscardSent)
            throw;
        FUploadingFile = false;
        FFtpTransfer = false;
        SendDiscard();
        return woCancelled;
    }
}

// The name the file gets on a user's FTP server, and the link that name gives.
void TWebOperation::NameFtpUpload(const TRef<IUploadFile>& AFile, const TRef<IUploadServer>& AServer)
{
    const int Rnd = int(QRandomGenerator::global()->bounded(99999));
    const QString Ext = QFileInfo(AFile->GetOrigName()).suffix();
    FFTPFileName = QStringLiteral("clip-") + FormatDateTime(QStringLiteral("yyyy-mm-dd-hh-nn-ss-zzz"), Now()) +
                   QString::number(Rnd) + (Ext.isEmpty() ? QString() : QLatin1Char('.') + Ext);
    QString Base = AServer->GetBaseURL();
    if (!Base.endsWith(QLatin1Char('/')))
        Base += QLatin1Char('/');
    GetUploadResponse()->SetURL(Base + FFTPFileName);
    CopyLinkToClipboard();
}

// The service keeps a link for a large file before its body arrives; the link is the user's at once.
int TWebOperation::ReserveUpload(const TRef<IUploadFile>& AFile, qint64 ASize)
{
    PrepareHTTP();
    const THttpAnswer A = HttpPost(ServiceURL(QStringLiteral("/upload/")), true, UploadForm(ufReserve, AFile, ASize));
    const QString Text = Decode(A.Body, false);
    GTLog(QStringLiteral("TGetFoldersOperation.DoExecute.Reserve.sResponse: \r\n") + Text);
    const int Code = ParseUploadResponse(Text, AFile);
    if (Code == woCancelled)
        return DiscardUpload();  // the service holds a reservation: tell it to let go
    if (Code != woSuccess) {
        SetInfo(Localize(txtErrorUploadingFile) + QStringLiteral("\r\n\r\n") + GetInfo());
        return Code;
    }
    FReservedOk = true;
    {
        std::lock_guard<std::recursive_mutex> G(FMonitor);
        FReservedTime = GetTickCount();
    }
    SetName(Localize(txtFileUploadingCaption));
    CopyLinkToClipboard();
    SetInfo(Localize(txtUrlCopied));
    return woSuccess;
}

// A large file's body goes to the service's FTP endpoint; the final request names it. False
// when the user cancelled before the transfer began.
bool TWebOperation::SendBodyByServiceFtp(const QString& APath, qint64 ASize, const TRef<IUploadServer>& AServer)
{
    TRef<IConfig> C = Config();
    TRef<IUploadServerList> List = C ? C->GetUploadServers() : nullptr;
    if (!List)
        throw EInvalidOperation(QStringLiteral("No upload servers"));
    FUploadServer = List->GetPixaroonFTPServer();
    PrepareFTP();
    if (WasCancelled()) {
        FUploadServer = AServer;
        return false;
    }
    FFTPFileName = FUploadServer->GetPath() + QStringLiteral("clip") +
                   QString::number(QRandomGenerator::global()->bounded(10000000)) + QStringLiteral(".uploaded2");
    if (FHTTP->FtpConnected()) {
        IdWorkBegin(ASize);
        FFtpTransfer = true;
        try {
            // The folder was entered on connecting: the file goes in under its own name.
            FHTTP->FtpPut(APath, QFileInfo(FFTPFileName).fileName());
        } catch (...) {
            FFtpTransfer = false;
            FUploadServer = AServer;
            throw;
        }
        FFtpTransfer = false;
        FFTPUploaded = true;
    }
    FHTTP->FtpDisconnect();
    FUploadServer = AServer;
    PrepareHTTP();
    return true;
}

// The file to the user's FTP server, then the link clip (a one-line text file with the link)
// to the server's address.
int TWebOperation::FinishFtpUpload(const TRef<IUploadFile>& AFile, const QString& APath, qint64 ASize,
                                   const TRef<IUploadServer>& AServer)
{
    if (FHTTP->FtpConnected()) {
        IdWorkBegin(ASize);
        FFtpTransfer = true;
        try {
            FHTTP->FtpPut(APath, FFTPFileName);
        } catch (...) {
            FFtpTransfer = false;
            throw;
        }
        FFtpTransfer = false;
        FHTTP->FtpDisconnect();
    }
    if (WasCancelled())
        return DiscardUpload();
    PrepareHTTP();
    TRef<IConfig> C = Config();
    const QString Clip = QDir(C ? C->GetPathTemp() : QDir::tempPath()).filePath(NewGUIDText());
    try {
        {
            QString Error;
            if (!WriteFileAtomic(Clip, GetUploadResponse()->GetURL().toUtf8(), &Error))
                throw EInOutError(Error);
        }
        TMultipartForm F = UploadForm(ufLinkClip, AFile, ASize);
        F.AddFile(QStringLiteral("file"), Clip);
        const THttpAnswer A = HttpPost(AServer->GetBaseURL() + AServer->GetURL(), true, F);
        GTLog(Decode(A.Body, true));
    } catch (const std::exception& E) {
        // The file is on the user's server already; the clip's answer is never used.
        GTLogException(E, QStringLiteral(" TWebOperation.UploadFile.LinkClip "));
    }
    QFile::remove(Clip);
    FDiscardSent = true;
    SetName(Localize(txtFileUploaded));
    SetInfo(Localize(txtUrlCopied));
    ShowResult(AFile, ASize, GetUploadResponse()->GetMessageStr(), true);
    return woSuccess;
}

// The final request; its answer holds the link.
int TWebOperation::PostUpload(const TRef<IUploadFile>& AFile, qint64 ASize, const TRef<IUploadServer>& AServer)
{
    const THttpAnswer A = HttpPost(AServer->GetBaseURL() + AServer->GetURL(), true, UploadForm(ufUpload, AFile, ASize));
    const QString Text = Decode(A.Body, true);
    GTLog(QStringLiteral("TWebOperation.UploadFile.Response: \r\n") + Text);
    if (WasCancelled())
        return DiscardUpload();
    const int Code = ParseUploadResponse(Text, AFile);
    if (Code == woCancelled)
        return DiscardUpload();
    if (Code == woSuccess) {
        FDiscardSent = true;  // from here on a cancel no longer withdraws the upload
        SetName(Localize(txtFileUploaded));
        SetInfo(Localize(txtUrlCopied));
        CopyLinkToClipboard();
        ShowResult(AFile, ASize, GetUploadResponse()->GetMessageStr(), false);
        const QString SocialAddr = AFile->GetSocialURL();
        if (!SocialAddr.isEmpty())
            if (TRef<IPXNAppService> App = PlatformService<IPXNAppService>())
                App->OpenURL(SocialAddr + EscapeSlashColon(GetUploadResponse()->GetSocialURL()));
        // A cancel that comes after the service confirmed the upload changes nothing: the
        // file stays and the result is success.
    }
    return Code;
}

int TWebOperation::DoUploadFile(const TRef<IUploadFile>& AFile)
{
    const QString Path = AFile->GetFilePath();
    GTLog(QStringLiteral("TWebOperation.UploadFile\r\n") + Path);
    const qint64 Size = TFileHelper::GetFileSize(Path);
    TRef<IConfig> C = Config();
    if (Size > SignedOutSizeLimit && !(C && C->GetPXNUserActive())) {
        SetInfo(Localize(txtBigFilesRegisteredOnly));
        return woSignedOutTooBig;
    }
    TRef<IUploadServer> Server = FUploadServer ? FUploadServer : AFile->GetServer();
    FUploadServer = Server;
    const bool IsFTP = Server->GetKind() == ustFTP;

    if (IsFTP) {
        NameFtpUpload(AFile, Server);
    } else if (AFile->GetFileTypeStr() != QLatin1String("text/plain") && Size > ReserveSizeThreshold &&
               (!AFile->GetNeedExtract() || !Path.contains(QLatin1Char('\r')))) {
        const int Code = ReserveUpload(AFile, Size);
        if (Code != woSuccess)
            return Code;
    }

    FUploadingFile = true;
    if (Server->GetName() == QLatin1String("Pixaroon") && !IsFTP && Size > ReserveSizeThreshold) {
        if (!SendBodyByServiceFtp(Path, Size, Server))
            return DiscardUpload();
    } else {
        Connect();
    }
    if (WasCancelled())
        return DiscardUpload();
    if (IsFTP)
        return FinishFtpUpload(AFile, Path, Size, Server);
    return PostUpload(AFile, Size, Server);
}
