#include "Pixaroon.Logic.WebOperations.h"

#include "Utils.Names.h"
#include "Pixaroon.Classes.ServiceSettings.h"
#include "Pixaroon.Classes.Upload.h"
#include "Pixaroon.Intf.Config.h"
#include "Pixaroon.Intf.Forms.h"
#include "Pixaroon.Intf.Localizer.h"
#include "Pixaroon.Intf.Pixaroon.h"
#include "Pixaroon.Intf.TextIds.h"
#include "Pixaroon.Platform.h"
#include "Pixaroon.Utils.Graphics.h"
#include "Pixaroon.Utils.IOUtils.h"
#include "Pixaroon.Utils.Security.h"
#include "Pixaroon.Utils.SysUtils.h"
#include "Utils.Logger.h"
#include "Utils.Sync.h"

#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRandomGenerator>
#include "Pixaroon.Utils.OwnedFiles.h"
#include <QUuid>

namespace {

TRef<IConfig> Config() { return PXNConfig.get(); }

// Text up to and including the first occurrence of ASep removed; false when absent.
bool DeleteThrough(QString& AText, const QString& ASep)
{
    const int P = AText.indexOf(ASep);
    if (P < 0)
        return false;
    AText.remove(0, P + ASep.size());
    return true;
}

// The next ASep-separated item of AText (all of it when ASep is absent), removed from AText.
QString NextItem(QString& AText, QChar ASep)
{
    const int P = AText.indexOf(ASep);
    if (P < 0) {
        QString R = AText;
        AText.clear();
        return R;
    }
    QString R = AText.left(P);
    AText.remove(0, P + 1);
    return R;
}

}  // namespace

// ---------------------------------------------------------------- TWebOperation

TWebOperation::TWebOperation()
{
    FResponseObj = CreateObject<TUploadResponse>(true);
    FUploadResponse = TRef<IUploadResponse>(FResponseObj);
}

TWebOperation::~TWebOperation()
{
    // The transfer handle goes first, with the connections it holds.
    FHTTP.reset();
}

int TWebOperation::DoExecute()
{
    SetName(QStringLiteral("WebOperation"));
    SetCaption(QStringLiteral("Web operation caption"));
    SetInfo(QStringLiteral("Start"));
    Update();
    CancelledEvent().WaitFor(5000);
    return 0;
}

TRef<IUploadResponse> TWebOperation::GetUploadResponse()
{
    std::lock_guard<std::recursive_mutex> G(FMonitor);
    return FUploadResponse;
}

QString TWebOperation::GetResultURL()
{
    TRef<IUploadResponse> R = GetUploadResponse();
    if (!R->GetURL().isEmpty())
        return R->GetURL();
    return R->GetMessageURL();
}

qint64 TWebOperation::GetProgressMax() { std::lock_guard<std::recursive_mutex> G(FMonitor); return FProgressMax; }
qint64 TWebOperation::GetProgressCount() { std::lock_guard<std::recursive_mutex> G(FMonitor); return FProgressCount; }
quint32 TWebOperation::GetReservedTime() { std::lock_guard<std::recursive_mutex> G(FMonitor); return FReservedTime; }

QString TWebOperation::ServiceURL(const QString& APathQuery)
{
    return QStringLiteral("https://") + ServiceHost() + APathQuery;
}

bool TWebOperation::IsServiceURL(const QString& AURL)
{
    const QUrl U(AURL);
    const QUrl S(QStringLiteral("https://") + ServiceHost() + QLatin1Char('/'));
    return U.isValid() && U.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 &&
           U.host().compare(S.host(), Qt::CaseInsensitive) == 0 && U.port(443) == S.port(443);
}

QString TWebOperation::UserAgent()
{
    return QStringLiteral("PixatoonUTF") + VersionToStr(GetAppVersion(), 3);
}

QString TWebOperation::LanguageName()
{
    TRef<ILocalizer> L = GLocalizer.get();
    return L ? L->GetLanguageName() : QString();
}

QString TWebOperation::ExtractCodeField(QString& AText)
{
    DeleteThrough(AText, QStringLiteral("||"));
    const int Tab = AText.indexOf(QLatin1Char('\t'));
    if (Tab < 0)
        return AText;
    QString R = AText.left(Tab);
    AText.remove(0, Tab + 1);
    return R;
}

bool TWebOperation::GetCredentials(const QUrl& AURL, QString& AUserName, QString& APassword)
{
    // Only the service host, over https, learns the account.
    if (!IsServiceURL(AURL.toString()))
        return false;
    AccountCredentials(AUserName, APassword);
    return true;
}

void TWebOperation::AccountCredentials(QString& AUserName, QString& APassword)
{
    TRef<IConfig> C = Config();
    if (C && C->GetPXNUserActive()) {
        AUserName = StrToHex(C->GetPXNUser());
        APassword = StrToHex(C->GetPXNPassword());
    } else {
        AUserName = StrToHex(SignOutLogin());
        APassword = AUserName;
    }
}

void TWebOperation::PrepareHTTP()
{
    if (!FHTTP)
        FHTTP = std::make_unique<TWebClient>();
    if (FHTTPPrepared)
        return;
    FHTTPPrepared = true;
    TWebClient& H = *FHTTP;
    H.SetUserAgent(UserAgent());
    H.SetConnectTimeout(30000);
    H.SetCustomHeaders({{"Accept", "text/html, application/xhtml+xml, */*"}});
    H.SetCABundle(ServiceCABundle());
    H.OnProgress = [this](qint64 ADlTotal, qint64 ADlNow, qint64 AUlTotal, qint64 AUlNow) {
        (void)AUlTotal;
        if (FFtpTransfer) {
            IdWork(AUlNow);
            return FAbortOnCancel && WasCancelled();
        }
        return HTTPReceiveData(ADlTotal, ADlNow);
    };
    H.OnAuthentication = [this](const QUrl& AURL, QString& AUser, QString& APass) {
        return GetCredentials(AURL, AUser, APass);
    };

    TRef<IConfig> C = Config();
    QString User, Pass;
    AccountCredentials(User, Pass);
    QByteArray B64 = (User + QLatin1Char(':') + Pass).toUtf8().toBase64();
    B64.replace("\r\n", "");
    FAuthHead = {{"Authorization", "Basic " + B64}};

    TProxySettings P;
    if (C && C->GetProxyActive()) {
        P.Active = true;
        P.Host = C->GetProxyHost();
        P.Port = C->GetProxyPort();
        if (C->GetProxyAuthorization()) {
            P.Authorization = true;
            P.User = C->GetProxyUser();
            P.Password = C->GetProxyPassword();
        }
    }
    H.SetProxy(P);
}

void TWebOperation::PrepareFTP()
{
    PrepareHTTP();  // the same handle carries the FTP session
    TFtpSettings S;
    S.Host = FUploadServer->GetURL();
    S.Passive = FUploadServer->GetPassive();
    S.UserName = FUploadServer->GetUserName();
    S.Password = FUploadServer->GetPassword();
    S.Path = FUploadServer->GetPath();
    FHTTP->SetConnectTimeout(3000);
    try {
        FHTTP->FtpConnect(S);
    } catch (...) {
        FHTTP->SetConnectTimeout(30000);
        throw;
    }
    FHTTP->SetConnectTimeout(30000);
}

void TWebOperation::Connect()
{
    PrepareHTTP();
    if (FUploadServer && FUploadServer->GetKind() == ustFTP)
        PrepareFTP();
}

void TWebOperation::Cancel()
{
    TOperation::Cancel();
    // The running transfer (HTTP or FTP) ends at its next progress callback, on its own
    // thread; the handle is never touched from here.
    try {
        if (WasCancelled() && FFtpTransfer)
            GTLog(QStringLiteral("Cancel FTP upload"));
    } catch (const std::exception& E) {
        GTLogException(E, QStringLiteral(" TWebOperation.Cancel "));
    }
}

void TWebOperation::ApplyPercent(qint64 ACount, qint64 ATotal)
{
    const int Percent = int(RoundHalfEven(double(ACount) * 100.0 / double(ATotal)));
    bool Changed;
    {
        std::lock_guard<std::recursive_mutex> G(FMonitor);
        FProgressCount = ACount;
        const int Old = GetProgress();
        Changed = Percent > Old;
        if (Changed)
            SetProgress(Percent);
    }
    // Only a new percentage reaches the main thread, so reports never throttle the transfer.
    if (Changed)
        Update();
}

void TWebOperation::IdWorkBegin(qint64 AWorkCountMax)
{
    std::lock_guard<std::recursive_mutex> G(FMonitor);
    FProgressMax = AWorkCountMax;
    FProgressCount = 0;
    SetProgress(0);
}

void TWebOperation::IdWork(qint64 AWorkCount)
{
    qint64 Max = 0;
    try {
        Max = GetProgressMax();
        if (Max <= 0 || !(FUploadingFile || FDownloadingFile))
            return;
        ApplyPercent(AWorkCount, Max);
    } catch (const std::exception& E) {
        GTLogException(E, QStringLiteral("TWebOperation.IdWork. AWorkCount: %d, FWorkCountMax: %d"),
                       {AWorkCount, Max});
    }
}

bool TWebOperation::HTTPReceiveData(qint64 AContentLength, qint64 AReadCount)
{
    const bool Abort = FAbortOnCancel && WasCancelled();
    try {
        if (AContentLength < 1 || !(FUploadingFile || FDownloadingFile))
            return Abort;
        ApplyPercent(AReadCount, AContentLength);
    } catch (const std::exception& E) {
        GTLogException(E, QStringLiteral("TWebOperation.IdWork. AWorkCount: %d, FWorkCountMax: %d"),
                       {AReadCount, AContentLength});
    }
    return Abort;
}

bool TWebOperation::IsVideoUpload() { return dynamic_cast<TUploadVideoOperation*>(this) != nullptr; }

void TWebOperation::CopyLinkToClipboard()
{
    TRef<IUploadResponse> R = GetUploadResponse();
    TRef<IConfig> C = Config();
    QString Text;
    if (C && C->GetShortLinks() && !IsVideoUpload()) {
        Text = R->GetURL();
    } else {
        QString T = R->GetCodeTemplates();
        T.replace(QStringLiteral("&gt;"), QStringLiteral(">"), Qt::CaseInsensitive);
        T.replace(QStringLiteral("&lt;"), QStringLiteral("<"), Qt::CaseInsensitive);
        T.replace(QStringLiteral("&quot;"), QStringLiteral("\""), Qt::CaseInsensitive);
        ExtractCodeField(T);
        ExtractCodeField(T);
        Text = ExtractCodeField(T);
    }
    // An answer without code variants (FTP uploads, short links off) still gives its link.
    if (Text.isEmpty())
        Text = R->GetURL();
    // The clipboard belongs to the main thread.
    TMainThread::Sync([Text] {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            if (QClipboard* Cb = QGuiApplication::clipboard())
                Cb->setText(Text);
    });
}

QString TWebOperation::Decode(const QByteArray& ABody, bool ARemoveNul)
{
    QString S = QString::fromUtf8(ABody);
    if (ARemoveNul)
        S.remove(QChar(0));
    return S;
}

THttpAnswer TWebOperation::HttpGet(const QString& AURL, bool AAuth, bool AChallenge)
{
    PrepareHTTP();
    const bool Service = IsServiceURL(AURL);
    return FHTTP->Get(AURL, AAuth && Service ? FAuthHead : THttpHeaders(), AChallenge);
}

THttpAnswer TWebOperation::HttpPost(const QString& AURL, bool AAuth, const TMultipartForm& AForm)
{
    PrepareHTTP();
    const bool Service = IsServiceURL(AURL);
    return FHTTP->Post(AURL, AAuth && Service ? FAuthHead : THttpHeaders(), AForm);
}

// ---------------------------------------------------------------- the upload answer

int TWebOperation::ParseUploadResponse(const QString& AText, const TRef<IUploadFile>& AFile)
{
    if (!AText.startsWith(QLatin1String("<xml"))) {
        SetInfo(AText);
        return woNotXML;
    }
    {
        std::lock_guard<std::recursive_mutex> G(FMonitor);
        FResponseObj->GetXML()->FromString(AText);
    }
    TRef<IUploadResponse> R = GetUploadResponse();
    if (R->GetURL() == QLatin1String("error")) {
        SetInfo(R->GetMessageStr());
        return woRefused;
    }
    if (TRef<IConfig> C = Config())
        C->SetUploadFolders(R->GetFolders());
    if (WasCancelled())
        return woCancelled;
    if (AFile->GetFilePath().endsWith(QLatin1String(".flv")))
        R->SetURL(R->GetURLIM());
    const QString QR = R->GetQRCode();
    if (!QR.isEmpty()) {
        // The upload is already on the service: a QR picture that cannot be had is only logged.
        try {
            const THttpAnswer A = HttpGet(QR, true);
            QImage Img;
            if (!Img.loadFromData(A.Body))
                throw EInOutError(QStringLiteral("The QR code picture cannot be read"));
            std::lock_guard<std::recursive_mutex> G(FMonitor);
            *R->GetQRCodeImg() = Img;
        } catch (const std::exception& E) {
            GTLogException(E, QStringLiteral(" TWebOperation.ParseUploadResponse.QRCode "));
        }
    }
    return woSuccess;
}

// ---------------------------------------------------------------- UploadFile

void TWebOperation::SendDiscard(const QString& ASocialURL)
{
    FAbortOnCancel = false;
    try {
        TMultipartForm F;
        F.AddField(QStringLiteral("language"), LanguageName());
        F.AddField(QStringLiteral("mode"), QStringLiteral("discard"));
        if (!ASocialURL.isEmpty())
            F.AddField(QStringLiteral("socialurl"), ASocialURL);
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
        if (C && !C->GetSilentMode() && NoSocial && Small)
            if (TRef<IPXNAppService> App = PlatformService<IPXNAppService>())
                App->OpenURL(R->GetURLIM());
        if (C && C->GetShowLinkWindow() && NoSocial && Small && PXNForms.CreateLinksForm)
            if (ILinksForm* L = PXNForms.CreateLinksForm()) {
                L->SetUploadResponse(R);
                if (QWidget* W = L->GetWidget())
                    W->show();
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
        SendDiscard(FReservedOk ? GetUploadResponse()->GetSocialURL() : QString());
        return woCancelled;
    }
}

int TWebOperation::DoUploadFile(const TRef<IUploadFile>& AFile)
{
    const QString Path = AFile->GetFilePath();
    GTLog(QStringLiteral("TWebOperation.UploadFile\r\n") + Path);
    const qint64 Size = TFileHelper::GetFileSize(Path);
    TRef<IConfig> C = Config();
    const bool SignedIn = C && C->GetPXNUserActive();
    if (Size > SignedOutSizeLimit && !SignedIn) {
        SetInfo(Localize(txtBigFilesRegisteredOnly));
        return woSignedOutTooBig;
    }
    TRef<IUploadServer> Server = FUploadServer ? FUploadServer : AFile->GetServer();
    FUploadServer = Server;
    const bool IsFTP = Server->GetKind() == ustFTP;
    QString Message;
    bool& Reserved = FReservedOk;
    int Code = woCancelled;

    auto Discard = [&]() {
        FDiscardSent = true;
        SendDiscard(Reserved ? GetUploadResponse()->GetSocialURL() : QString());
        return woCancelled;
    };

    if (IsFTP) {
        const int Rnd = int(QRandomGenerator::global()->bounded(99999));
        const QString Ext = QFileInfo(AFile->GetOrigName()).suffix();
        FFTPFileName = QStringLiteral("clip-") + FormatDateTime(QStringLiteral("yyyy-mm-dd-hh-nn-ss-zzz"), Now()) +
                       QString::number(Rnd) + (Ext.isEmpty() ? QString() : QLatin1Char('.') + Ext);
        QString Base = Server->GetBaseURL();
        if (!Base.endsWith(QLatin1Char('/')))
            Base += QLatin1Char('/');
        GetUploadResponse()->SetURL(Base + FFTPFileName);
        CopyLinkToClipboard();
    } else if (AFile->GetFileTypeStr() != QLatin1String("text/plain") && Size > ReserveSizeThreshold &&
               (!AFile->GetNeedExtract() || !Path.contains(QLatin1Char('\r')))) {
        PrepareHTTP();
        TMultipartForm F;
        F.AddField(QStringLiteral("language"), LanguageName());
        F.AddField(QStringLiteral("mode"), QStringLiteral("reserve"));
        F.AddField(QStringLiteral("code"), C ? C->GetPartnerCode() : QString());
        F.AddField(QStringLiteral("title"), AFile->GetCaption());
        F.AddField(QStringLiteral("folder"), AFile->GetFolder());
        F.AddField(QStringLiteral("orig_file"), AFile->GetOrigName());
        F.AddField(QStringLiteral("size"), QString::number(Size));
        if (AFile->GetExpire() > 0)
            F.AddField(QStringLiteral("expire"), QString::number(AFile->GetExpire()));
        if (AFile->GetNeedExtract())
            F.AddField(QStringLiteral("extract"), QStringLiteral("1"));
        if (!AFile->GetPassword().isEmpty())
            F.AddField(QStringLiteral("password"), AFile->GetPassword());
        const THttpAnswer A = HttpPost(ServiceURL(QStringLiteral("/upload/")), true, F);
        const QString Text = Decode(A.Body, false);
        GTLog(QStringLiteral("TGetFoldersOperation.DoExecute.Reserve.sResponse: \r\n") + Text);
        Code = ParseUploadResponse(Text, AFile);
        if (Code == woCancelled)
            return Discard();  // the service holds a reservation: tell it to let go
        if (Code != woSuccess) {
            SetInfo(Localize(txtErrorUploadingFile) + QStringLiteral("\r\n\r\n") + GetInfo());
            return Code;
        }
        Reserved = true;
        {
            std::lock_guard<std::recursive_mutex> G(FMonitor);
            FReservedTime = GetTickCount();
        }
        SetName(Localize(txtFileUploadingCaption));
        CopyLinkToClipboard();
        SetInfo(Localize(txtUrlCopied));
        Message = GetUploadResponse()->GetMessageStr();
    }

    FUploadingFile = true;

    if (Server->GetName() == QLatin1String("Pixaroon") && !IsFTP && Size > ReserveSizeThreshold) {
        TRef<IUploadServerList> List = C ? C->GetUploadServers() : nullptr;
        if (!List)
            throw EInvalidOperation(QStringLiteral("No upload servers"));
        FUploadServer = List->GetPixaroonFTPServer();
        PrepareFTP();
        if (WasCancelled()) {
            FUploadServer = Server;
            return Discard();
        }
        FFTPFileName = FUploadServer->GetPath() + QStringLiteral("clip") +
                       QString::number(QRandomGenerator::global()->bounded(10000000)) + QStringLiteral(".uploaded2");
        if (FHTTP->FtpConnected()) {
            IdWorkBegin(Size);
            FFtpTransfer = true;
            try {
                // The folder was entered on connecting: the file goes in under its own name.
                FHTTP->FtpPut(Path, QFileInfo(FFTPFileName).fileName());
            } catch (...) {
                FFtpTransfer = false;
                FUploadServer = Server;
                throw;
            }
            FFtpTransfer = false;
            FFTPUploaded = true;
        }
        FHTTP->FtpDisconnect();
        FUploadServer = Server;
        PrepareHTTP();
    } else {
        Connect();
    }

    if (WasCancelled())
        return Discard();

    if (IsFTP) {
        if (FHTTP->FtpConnected()) {
            IdWorkBegin(Size);
            FFtpTransfer = true;
            try {
                FHTTP->FtpPut(Path, FFTPFileName);
            } catch (...) {
                FFtpTransfer = false;
                throw;
            }
            FFtpTransfer = false;
            FHTTP->FtpDisconnect();
        }
        if (WasCancelled())
            return Discard();
        PrepareHTTP();
        // The link clip: a one-line text file with the link, sent to the server's address.
        const QString Clip = QDir(C ? C->GetPathTemp() : QDir::tempPath()).filePath(NewGUIDText());
        try {
            {
                QString Error;
                if (!WriteFileAtomic(Clip, GetUploadResponse()->GetURL().toUtf8(), &Error))
                    throw EInOutError(Error);
            }
            TMultipartForm F;
            F.AddField(QStringLiteral("language"), LanguageName());
            F.AddField(QStringLiteral("mode"), QStringLiteral("upload"));
            F.AddField(QStringLiteral("code"), C ? C->GetPartnerCode() : QString());
            F.AddField(QStringLiteral("title"), AFile->GetCaption());
            F.AddField(QStringLiteral("orig_file"), QStringLiteral("htmlclip.txt"));
            F.AddFile(QStringLiteral("file"), Clip);
            const THttpAnswer A = HttpPost(Server->GetBaseURL() + Server->GetURL(), true, F);
            GTLog(Decode(A.Body, true));
        } catch (const std::exception& E) {
            // The file is on the user's server already; the clip's answer is never used.
            GTLogException(E, QStringLiteral(" TWebOperation.UploadFile.LinkClip "));
        }
        QFile::remove(Clip);
        FDiscardSent = true;
        SetName(Localize(txtFileUploaded));
        SetInfo(Localize(txtUrlCopied));
        Message = GetUploadResponse()->GetMessageStr();
        ShowResult(AFile, Size, Message, true);
        return woSuccess;
    }

    TMultipartForm F;
    F.AddField(QStringLiteral("language"), LanguageName());
    F.AddField(QStringLiteral("mode"), QStringLiteral("upload"));
    F.AddField(QStringLiteral("code"), C ? C->GetPartnerCode() : QString());
    F.AddField(QStringLiteral("title"), AFile->GetCaption());
    F.AddField(QStringLiteral("folder"), AFile->GetFolder());
    if (AFile->GetExpire() > 0)
        F.AddField(QStringLiteral("expire"), QString::number(AFile->GetExpire()));
    if (AFile->GetNeedExtract())
        F.AddField(QStringLiteral("extract"), QStringLiteral("1"));
    if (!AFile->GetPassword().isEmpty())
        F.AddField(QStringLiteral("password"), AFile->GetPassword());
    F.AddField(QStringLiteral("orig_file"), AFile->GetOrigName());
    const QString Social = GetUploadResponse()->GetSocialURL();
    if (Reserved && !Social.isEmpty())
        F.AddField(QStringLiteral("socialurl"), Social);
    if (FFTPUploaded)
        F.AddField(QStringLiteral("ftp_file"), FFTPFileName);
    else
        F.AddFile(QStringLiteral("file"), Path, AFile->GetFileTypeStr(), QFileInfo(Path).fileName());
    AddFormFields(F);
    const THttpAnswer A = HttpPost(Server->GetBaseURL() + Server->GetURL(), true, F);
    const QString Text = Decode(A.Body, true);
    GTLog(QStringLiteral("TWebOperation.UploadFile.Response: \r\n") + Text);
    if (WasCancelled())
        return Discard();
    Code = ParseUploadResponse(Text, AFile);
    if (Code == woCancelled)
        return Discard();
    if (Code == woSuccess) {
        FDiscardSent = true;  // from here on a cancel no longer withdraws the upload
        SetName(Localize(txtFileUploaded));
        SetInfo(Localize(txtUrlCopied));
        Message = GetUploadResponse()->GetMessageStr();
        CopyLinkToClipboard();
        ShowResult(AFile, Size, Message, false);
        const QString SocialAddr = AFile->GetSocialURL();
        if (!SocialAddr.isEmpty())
            if (TRef<IPXNAppService> App = PlatformService<IPXNAppService>())
                App->OpenURL(SocialAddr + EscapeSlashColon(GetUploadResponse()->GetSocialURL()));
        // A cancel that comes after the service confirmed the upload changes nothing: the
        // file stays and the result is success.
    }
    return Code;
}

// ---------------------------------------------------------------- history

void TWebOperation::AddToHistory(const TRef<IUploadFile>& AFile)
{
    TRef<IConfig> C = Config();
    if (!C || !C->GetPXNUserActive())
        return;
    TRef<IPixaroon> Engine = PXNEngine.get();
    TRef<IUploadHistory> History = Engine ? Engine->GetHistory() : nullptr;
    if (!History)
        return;
    if (AFile->GetNeedExtract() && AFile->GetFilePath().contains(QLatin1Char('\r'))) {
        QString Paths = AFile->GetFilePath();
        QString Links = GetUploadResponse()->GetURL();
        NextItem(Links, QLatin1Char('\n'));
        qint64 Total = 0;
        while (Paths.contains(QLatin1Char('\r'))) {
            const QString Link = NextItem(Links, QLatin1Char('\n'));
            const QString P = NextItem(Paths, QLatin1Char('\r'));
            Total += qMax<qint64>(0, TFileHelper::GetFileSize(P));
            AddHistoryRecord(P, Link);
        }
        if (!Paths.isEmpty()) {
            Total += qMax<qint64>(0, TFileHelper::GetFileSize(Paths));
            AddHistoryRecord(Paths, Links);
        }
        const QString URL = GetUploadResponse()->GetURL();
        const int Blank = URL.indexOf(QLatin1Char(' '));
        History->AddLink(Blank < 0 ? URL : URL.left(Blank), QStringLiteral("_Group.png"), QString(), QString(), Now(),
                         Total);
    } else {
        AddHistoryRecord(AFile->GetFilePath(), QString());
    }
}

void TWebOperation::AddHistoryRecord(const QString& APath, const QString& ALink)
{
    TRef<IPixaroon> Engine = PXNEngine.get();
    TRef<IConfig> C = Config();
    TRef<IUploadHistory> History = Engine ? Engine->GetHistory() : nullptr;
    if (!History)
        return;
    Engine->ExtractHistoryIcons();
    const qint64 Size = TFileHelper::GetFileSize(APath);
    const QString Suffix = QFileInfo(APath).suffix().toLower();
    const QString Ext = Suffix.isEmpty() ? QString() : QLatin1Char('.') + Suffix;
    auto Has = [&](std::initializer_list<const char*> AList) {
        for (const char* S : AList)
            if (Ext.contains(QLatin1String(S)))
                return true;
        return false;
    };
    QString Thumb;
    if (Has({"zip", "rar", "7z", "tar", "arj", "ace", "lha", "uha", "tgz"}))
        Thumb = QStringLiteral("_Arch.png");
    else if (Has({"txt"}))
        Thumb = QStringLiteral("_Text.png");
    else if (Has({"avi", "flv", "swf", "rle", "wmv", "mp4", "mkv"}))
        Thumb = QStringLiteral("_Video.png");
    else if (Has({"bmp", "png", "jpg", "jpeg", "gif"})) {
        Thumb = QStringLiteral("_Other.png");
        try {
            QImage Img;
            if (Img.load(APath)) {
                const QImage T = TBitmapFHelper::CreateThumb(Img, 100, 100);
                const QString Name = NewGUIDText() + QStringLiteral(".png");
                const QString Folder = QDir(C ? C->GetPathAppData() : QDir::tempPath()).filePath(QStringLiteral("History"));
                EnsurePrivateFolder(Folder);
                if (!T.isNull() && SaveImageAtomic(T, QDir(Folder).filePath(Name), "PNG"))
                    Thumb = Name;
            }
        } catch (const std::exception& E) {
            GTLogException(E, QStringLiteral(" TWebOperation.AddHistoryRecord "));
        }
    } else
        Thumb = QStringLiteral("_Other.png");
    const QString OrigName = QFileInfo(APath).fileName();
    if (ALink.isEmpty())
        History->AddFromResponse(GetUploadResponse(), Thumb, QString(), OrigName, Now(), Size);
    else
        History->AddLink(ALink, Thumb, QString(), OrigName, Now(), Size);
}
