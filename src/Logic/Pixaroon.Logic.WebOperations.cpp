/*
 * Carries out web transfers over one lazily prepared handle, and turns the upload answer into a
 * link, a clipboard text and history records. HttpGet, HttpPost and Connect set the handle up on
 * first use; its progress callbacks update the percentage under FMonitor and answer whether to
 * stop. ParseUploadResponse fills the shared response object that GetResultURL,
 * CopyLinkToClipboard and AddToHistory read, so it has to run before them. Cancel and Abandon
 * reach a running transfer only through flags.
 */
#include "Pixaroon.Logic.WebOperations.h"

#include "Pixaroon.Logic.Engine.h"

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

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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
    // Both members refer to one object: FResponseObj gives ParseUploadResponse access to the XML,
    // while FUploadResponse is the interface handed out to callers.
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

QString OperationFailureText(const std::exception& AException)
{
    // Tested before EWebError, so these two give an empty text even if they also match that more
    // general class.
    if (dynamic_cast<const EWebConnectionClosed*>(&AException) || dynamic_cast<const EWebReplyError*>(&AException))
        return QString();
    if (dynamic_cast<const EWebError*>(&AException))
        return Localize(txtError) + QStringLiteral("\r\n\r\n") + Localize(txtServerNotAvailable);
    return Localize(txtError) + QStringLiteral("\r\n\r\n") + ExceptionMessage(AException);
}

QString TWebOperation::FailureText(const std::exception& AException) { return OperationFailureText(AException); }

TOperationResult TWebOperation::ResultOf(int AExitCode)
{
    TOperationResult Result = TOperation::ResultOf(AExitCode);
    // A failed upload must not show a blank message or a leftover "link copied" text, so either is
    // replaced by the general upload error. Other operations keep the message the base class gave.
    if (Result.Failed() && IsUploadOperation(this)) {
        const QString& Info = Result.Message;
        if (Trim(Info).isEmpty() || Info == Localize(txtUrlCopied) || Info == Localize(txtHistoryUrlCopied))
            Result.Message = Localize(txtError) + QStringLiteral("\r\n\r\n") + Localize(txtErrorUploadingFile);
    }
    return Result;
}

QString TWebOperation::GetResultURL()
{
    TRef<IUploadResponse> R = GetUploadResponse();
    // The message address is only a fallback for an answer without a file link.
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
    // Scheme, host and port must all match. A missing port counts as 443, so an address with
    // ":443" and one without it are equal, while plain http is refused even for the right host.
    // HttpGet, HttpPost and GetCredentials rely on this test before they give out the account.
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

// Returns the text between the next "||" and the following tab, and removes it from AText, so
// repeated calls walk through the fields. From "a||X<tab>b||Y" the first call gives "X" and leaves
// "b||Y"; the second gives "Y". Without a tab the remaining text is returned but stays in AText,
// so a further call returns it again.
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
        // Without an active account a sign-out login stands in, and the same hex text serves as
        // name and password, so callers always get a filled pair to send.
        AUserName = StrToHex(SignOutLogin());
        APassword = AUserName;
    }
}

void TWebOperation::PrepareHTTP()
{
    if (!FHTTP)
        FHTTP = std::make_unique<TWebClient>();
    // Configuration happens once per operation. The account header and proxy are read here, so
    // later changes to the settings do not affect an operation that has already prepared its
    // handle.
    if (FHTTPPrepared)
        return;
    FHTTPPrepared = true;
    TWebClient& H = *FHTTP;
    H.SetUserAgent(UserAgent());
    H.SetConnectTimeout(30000);
    H.SetCustomHeaders({{"Accept", "text/html, application/xhtml+xml, */*"}});
    H.SetCABundle(ServiceCABundle());
    // The client shares this flag, which lets Cancel and Abandon stop a transfer from another
    // thread without touching the handle.
    H.SetAbortFlag(FTransfersAborted);
    H.OnProgress = [this](qint64 ADlTotal, qint64 ADlNow, qint64 AUlTotal, qint64 AUlNow) {
        (void)AUlTotal;
        // FTP progress is measured by the bytes sent, against the maximum that IdWorkBegin stored;
        // HTTP progress uses the total reported with each callback. In both cases a true result
        // asks for the transfer to stop.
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
    // Built in advance and kept apart from the custom headers, so that it is added per request and
    // only for the service address.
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
    // The FTP connection gets a tenth of the usual connect timeout. The handle also serves HTTP
    // requests, so 30000 is restored on success and on failure alike.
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
    // Only an abort raises the shared flag. A milder cancel is noticed through WasCancelled in the
    // progress callbacks, and only while FAbortOnCancel is set.
    if (GetCancelStatus() == csAbort)
        *FTransfersAborted = true;
    // The running transfer (HTTP or FTP) ends at its next progress callback, on its own
    // thread; the handle is never touched from here.
    try {
        if (WasCancelled() && FFtpTransfer)
            GTLog(QStringLiteral("Cancel FTP upload"));
    } catch (const std::exception& E) {
        GTLogException(E, QStringLiteral(" TWebOperation.Cancel "));
    }
}

void TWebOperation::Abandon()
{
    *FTransfersAborted = true;
    Cancel();
}

// Records the count and raises the percentage: 50 of 200 gives 25. ATotal must not be zero; IdWork
// and HTTPReceiveData both check that before calling.
void TWebOperation::ApplyPercent(qint64 ACount, qint64 ATotal)
{
    const int Percent = int(RoundHalfEven(double(ACount) * 100.0 / double(ATotal)));
    bool Changed;
    {
        // Comparing and storing under one lock keeps the percentage from falling when reports
        // overlap. The count is stored even if the percentage stays the same. Update is called
        // after the lock is released, so no other thread waits on it through this block.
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
    // The reset to 0 is needed before each counted transfer, because ApplyPercent only moves the
    // percentage up. The three values change together, so a reader never sees a new maximum with
    // an old count.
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
        // Without a known maximum there is nothing to divide by, and requests other than file
        // transfers do not move the bar.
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
    // Decided before the progress work, so a cancel is still answered when the length is unknown,
    // no file is being transferred or the report throws.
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
    // Videos take the code variant even when short links are on.
    if (C && C->GetShortLinks() && !IsVideoUpload()) {
        Text = R->GetURL();
    } else {
        QString T = R->GetCodeTemplates();
        T.replace(QStringLiteral("&gt;"), QStringLiteral(">"), Qt::CaseInsensitive);
        T.replace(QStringLiteral("&lt;"), QStringLiteral("<"), Qt::CaseInsensitive);
        T.replace(QStringLiteral("&quot;"), QStringLiteral("\""), Qt::CaseInsensitive);
        // The first two fields are dropped and the third is copied. With "a||X<tab>b||Y<tab>c||Z"
        // the clipboard gets "Z". The entities are decoded beforehand, so a field such as
        // "&lt;b&gt;" is pasted as "<b>".
        ExtractCodeField(T);
        ExtractCodeField(T);
        Text = ExtractCodeField(T);
    }
    // An answer without code variants (FTP uploads, short links off) still gives its link.
    if (Text.isEmpty())
        Text = R->GetURL();
    if (TRef<IPXNClipboardService> Clipboard = PlatformService<IPXNClipboardService>())
        Clipboard->SetText(Text);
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
    // Asking for authorisation is not enough: an address outside the service gets empty headers,
    // so a link taken from an answer cannot carry the account elsewhere.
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
    // Anything that is not the expected XML is treated as a message from the server and shown as
    // it stands; the response object is left unchanged.
    if (!AText.startsWith(QLatin1String("<xml"))) {
        SetInfo(AText);
        return woNotXML;
    }
    {
        std::lock_guard<std::recursive_mutex> G(FMonitor);
        FResponseObj->GetXML()->FromString(AText);
    }
    TRef<IUploadResponse> R = GetUploadResponse();
    // A refusal arrives as well-formed XML with the word "error" in place of the link, so it can
    // be recognised only after parsing.
    if (R->GetURL() == QLatin1String("error")) {
        SetInfo(R->GetMessageStr());
        return woRefused;
    }
    // Stored before the cancel check, so a cancelled upload still refreshes the folder list.
    if (TRef<IConfig> C = Config())
        C->SetUploadFolders(R->GetFolders());
    if (WasCancelled())
        return woCancelled;
    // For .flv files the alternative link replaces the main one, so every later reader of GetURL
    // gets it. The comparison is case-sensitive.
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
            // Taken only after the download and decoding, so other threads asking for progress or
            // the response do not wait for the network.
            std::lock_guard<std::recursive_mutex> G(FMonitor);
            *R->GetQRCodeImg() = Img;
        } catch (const std::exception& E) {
            GTLogException(E, QStringLiteral(" TWebOperation.ParseUploadResponse.QRCode "));
        }
    }
    return woSuccess;
}

// ---------------------------------------------------------------- history

void TWebOperation::AddToHistory(const TRef<IUploadFile>& AFile)
{
    // The upload itself succeeded: a history that cannot be written (a full disk) must not turn
    // it into a failure and lose the link; the record stays in the list for the next save, and
    // the failed save is told to the user where it happens.
    try {
        TRef<IConfig> C = Config();
        if (!C || !C->GetPXNUserActive())
            return;
        TRef<IPixaroon> Engine = PXNEngine.get();
        TRef<IUploadHistory> History = Engine ? Engine->GetHistory() : nullptr;
        if (!History)
            return;
        // A carriage return in the path marks several files uploaded together. Each then gets its
        // own record, followed by one for the group.
        if (AFile->GetNeedExtract() && AFile->GetFilePath().contains(QLatin1Char('\r'))) {
            QString Paths = AFile->GetFilePath();
            QString Links = GetUploadResponse()->GetURL();
            // The first line of the answer is not a file link and is dropped. For two files and
            // "G\nA\nB" the first file gets "A" and the second "B"; the last file takes whatever
            // remains. A file left with an empty link is recorded from the whole response instead.
            NextItem(Links, QLatin1Char('\n'));
            qint64 Total = 0;
            const QStringList Names = SplitFileNames(Paths);
            for (qsizetype I = 0; I < Names.size(); ++I) {
                const QString Link = I + 1 < Names.size() ? NextItem(Links, QLatin1Char('\n')) : Links;
                // A negative size counts as zero, so it cannot reduce the group total.
                Total += qMax<qint64>(0, TFileHelper::GetFileSize(Names[I]));
                AddHistoryRecord(Names[I], Link);
            }
            const QString URL = GetUploadResponse()->GetURL();
            // The group record keeps only the part of the answer before the first space, or all of
            // it if there is none.
            const int Blank = URL.indexOf(QLatin1Char(' '));
            History->AddLink(Blank < 0 ? URL : URL.left(Blank), QStringLiteral("_Group.png"), QString(), QString(), Now(),
                             Total);
        } else {
            AddHistoryRecord(AFile->GetFilePath(), QString());
        }
    } catch (const std::exception& E) {
        GTLogException(E, QStringLiteral(" TWebOperation.AddToHistory "));
    }
}

// Adds one file to the history with a picture chosen by its extension. An empty ALink records the
// whole upload response; otherwise only the given link is stored.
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
        // Matches part of the extension, so ".gzip" also counts as "zip". The lists are tried in
        // order and the first match wins; a name without an extension matches none and gets the
        // general picture.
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
        // The general picture stays in place unless a thumbnail has been made and saved, so an
        // unreadable image or a failed write still leaves a usable record.
        Thumb = QStringLiteral("_Other.png");
        try {
            QImage Img;
            if (Img.load(APath)) {
                const QImage T = TBitmapFHelper::CreateThumb(Img, 100, 100);
                // A fresh name for each thumbnail keeps files with the same name from overwriting
                // each other's pictures.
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
