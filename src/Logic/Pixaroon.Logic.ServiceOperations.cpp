// The service requests (folders, banner, login check, social sign-in, version) and the
// downloads (file, picture, archive).

#include "Pixaroon.Logic.WebOperations.h"

#include "Pixaroon.Classes.Promo.h"
#include "Pixaroon.Intf.Config.h"
#include "Pixaroon.Intf.Localizer.h"
#include "Pixaroon.Intf.Pixaroon.h"
#include "Pixaroon.Intf.TextIds.h"
#include "Pixaroon.Utils.Security.h"
#include "Pixaroon.Utils.SysUtils.h"
#include "Utils.Logger.h"
#include "Utils.PersistObject.h"
#include "Utils.Sync.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include "Pixaroon.Utils.OwnedFiles.h"
#include <QUuid>

#include <sys/stat.h>
#include <zip.h>

namespace {

TRef<IConfig> Config() { return PXNConfig.get(); }

// The folder text of an answer: past the first two ">", up to the next "<".
QString FolderText(QString AText)
{
    // "x>y>a;b<z" becomes "y>a;b<z", then "a;b<z", and the cut at "<" leaves "a;b". A missing ">"
    // removes nothing, and without a "<" the whole rest is returned.
    for (int i = 0; i < 2; ++i) {
        const int P = AText.indexOf(QLatin1Char('>'));
        if (P >= 0)
            AText.remove(0, P + 1);
    }
    const int L = AText.indexOf(QLatin1Char('<'));
    return L >= 0 ? AText.left(L) : AText;
}

// The answer as it may go to the log: the password element's content is masked.
QString WithoutPassword(const QString& AText)
{
    // The character class also matches line breaks, so a value spread over lines is masked too.
    // The lazy repeat stops at the first closing tag, which keeps the text between two password
    // elements readable.
    static const QRegularExpression Re(QStringLiteral("(<password[^>]*>)[\\s\\S]*?(</password>)"),
                                       QRegularExpression::CaseInsensitiveOption);
    QString S = AText;
    S.replace(Re, QStringLiteral("\\1***\\2"));
    return S;
}

// Turns a failed write into an exception, so the callers need no check of their own. Without a
// mode the file is readable and writable by its owner alone.
void SaveDownload(const QString& APath, const QByteArray& AData, int AMode = 0600)
{
    QString error;
    if (!WriteFileAtomic(APath, AData, &error, AMode))
        throw EInOutError(error);
}

// The body of a download is held in memory until it is written, so this bounds that buffer as well
// as the file.
constexpr qint64 MaxDownload = 1024ll * 1024 * 1024;

// What an archive may unpack to: a bomb is refused before anything is written.
constexpr qint64 MaxUnpackRatio = 10;
constexpr qint64 MaxUnpackedSize = 1024ll * 1024 * 1024;
constexpr zip_int64_t MaxEntries = 10000;

// True when no existing part of APath below ARoot is a symbolic link (or a non-folder where a
// folder is needed), so a write there cannot be redirected.
bool PathIsPlain(const QString& ARoot, const QString& APath)
{
    // Skips the root and the slash after it, so APath must begin with ARoot and "/". For root
    // "/d/ff" and path "/d/ff/bin/x" the parts are "bin" and "x"; the root itself is not tested.
    const QStringList Parts = APath.mid(ARoot.size() + 1).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString Cur = ARoot;
    for (qsizetype i = 0; i < Parts.size(); ++i) {
        Cur += QLatin1Char('/') + Parts[i];
        struct stat St {};
        // lstat describes the link itself, where stat would follow it and show only its target.
        if (::lstat(QFile::encodeName(Cur).constData(), &St) != 0)
            return true; // nothing below a missing part exists yet
        if (S_ISLNK(St.st_mode))
            return false;
        // The last part may be a file or a folder; the parts before it have to be folders.
        if (i + 1 < Parts.size() && !S_ISDIR(St.st_mode))
            return false;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------- folders

QString TGetFoldersOperation::GetFolders() { std::lock_guard<std::recursive_mutex> G(FMonitor); return FFolders; }

int TGetFoldersOperation::DoExecute()
{
    // Without a configuration or an active account this succeeds with no request made, and the
    // folder list stays as it was.
    TRef<IConfig> C = Config();
    if (!C || !C->GetPXNUserActive())
        return woSuccess;
    const QString Text = Decode(HttpGet(ServiceURL(QStringLiteral("/upload/?mode=getfolders")), true).Body, false);
    // The first characters decide: text that does not open as XML is taken as a message, passed on
    // through SetInfo and reported as woNotXML. The stored folders are then left alone.
    if (Text.startsWith(QLatin1String("<xml"))) {
        const QString Folders = FolderText(Text);
        {
            // The lock covers only the assignment that GetFolders may read from another thread;
            // the configuration is called after it is released.
            std::lock_guard<std::recursive_mutex> G(FMonitor);
            FFolders = Folders;
        }
        C->SetUploadFolders(Folders);
        return woSuccess;
    }
    SetInfo(Text);
    return woNotXML;
}

// ---------------------------------------------------------------- banner

TRef<IPromoData> TGetPromoOperation::GetPromoData() { std::lock_guard<std::recursive_mutex> G(FMonitor); return FPromoData; }

int TGetPromoOperation::DoExecute()
{
    const QString Text = Decode(
        HttpGet(ServiceURL(QStringLiteral("/upload/?mode=banner_settings&language=") + LanguageName()), true).Body, false);
    GTLog(QStringLiteral("TGetPromoOperation.DoExecute.Response: \r\n") + Text);
    // The banner answer may open with the xml element itself or with an XML declaration.
    if (!Text.startsWith(QLatin1String("<xml")) && !Text.startsWith(QLatin1String("<?xml"))) {
        SetInfo(Text);
        return woNotXML;
    }
    TRef<TPromoData> Promo = Create<TPromoData>();
    Promo->GetXML()->FromString(Text);
    {
        std::lock_guard<std::recursive_mutex> G(FMonitor);
        // Published before the picture is fetched, so a caller of GetPromoData may for a while see
        // the texts and addresses with no image.
        FPromoData = TRef<IPromoData>(Promo.get());
    }
    if (TRef<IConfig> C = Config()) {
        C->SetURLAccount(Promo->GetURLAccount());
        C->SetURLMyFiles(Promo->GetURLMyFiles());
    }
    // The picture is optional: a failed fetch is logged, the parsed data stays, and the operation
    // still succeeds.
    try {
        QString Addr = Promo->GetImageURL();
        Addr.replace(QStringLiteral("http://"), QStringLiteral("https://"));
        const THttpAnswer A = HttpGet(Addr, true);
        float Scale = 1;
        // The scale belongs to the user interface, so it is read on the main thread. The lambda
        // writes to a local variable, which relies on Sync returning only after it has run.
        TMainThread::Sync([&] { Scale = GetScaleAtForm(nullptr); });
        QImage Img;
        if (Img.loadFromData(A.Body)) {
            // Leaves the pixels as they are and sets how many make one logical unit: at a scale of
            // 2 a picture 600 pixels wide is drawn 300 wide.
            Img.setDevicePixelRatio(Scale);
            Promo->SetImage(Img);
        }
    } catch (const std::exception& E) {
        GTLogException(E, QStringLiteral(" TGetPromoOperation.DoExecute.Image "));
    }
    return woSuccess;
}

// ---------------------------------------------------------------- login check

TCheckLoginOperation::TCheckLoginOperation(const QString& AUserName, const QString& APassword)
    : FUserName(AUserName), FPassword(APassword)
{
}

QString TCheckLoginOperation::GetFolders() { std::lock_guard<std::recursive_mutex> G(FMonitor); return FFolders; }

// Answers with the name and password under test, not with those of the configuration. For an
// address outside the service it returns false and leaves both outputs untouched, so the pair is
// not handed out for another host.
bool TCheckLoginOperation::GetCredentials(const QUrl& AURL, QString& AUserName, QString& APassword)
{
    if (!IsServiceURL(AURL.toString()))
        return false;
    AUserName = StrToHex(FUserName);
    APassword = StrToHex(FPassword);
    return true;
}

int TCheckLoginOperation::DoExecute()
{
    GTLog(QStringLiteral("TCheckLoginOperation.DoExecute"));
    GTLog(QStringLiteral("username: ") + FUserName);
    PrepareHTTP();
    const THttpAnswer A = HttpGet(ServiceURL(QStringLiteral("/upload/?mode=authorize")), false, true);
    const QString Text = Decode(A.Body, false);
    GTLog(QStringLiteral("TCheckLoginOperation.DoExecute msResponse.Size %d\r\n%s"), {A.Body.size(), Text});
    // An XML answer means the login was accepted. It also carries the folder list, so the folders
    // are stored without a second request.
    if (Text.startsWith(QLatin1String("<xml"))) {
        if (TRef<IConfig> C = Config())
            C->SetUploadFolders(FolderText(Text));
        return woSuccess;
    }
    SetInfo(Text);
    return woNotXML;
}

// ---------------------------------------------------------------- social sign-in

TLoginSocialOperation::TLoginSocialResponse::TLoginSocialResponse(bool AAutoDestroy) : TInterfacedObjectADC(AAutoDestroy) {}
// Each accessor locks the object and the getters return a copy, so a reader on another thread gets
// a complete string even while the answer is being parsed.
QString TLoginSocialOperation::TLoginSocialResponse::GetLogin() { TLockGuard G(this); return FLogin; }
void TLoginSocialOperation::TLoginSocialResponse::SetLogin(const QString& AValue) { TLockGuard G(this); FLogin = AValue; }
QString TLoginSocialOperation::TLoginSocialResponse::GetPassword() { TLockGuard G(this); return FPassword; }
void TLoginSocialOperation::TLoginSocialResponse::SetPassword(const QString& AValue) { TLockGuard G(this); FPassword = AValue; }
QString TLoginSocialOperation::TLoginSocialResponse::GetMsg() { TLockGuard G(this); return FMsg; }
void TLoginSocialOperation::TLoginSocialResponse::SetMsg(const QString& AValue) { TLockGuard G(this); FMsg = AValue; }

// Ties the properties to the element names of the answer, so that FromString can fill the object.
// The table is built on the first call and shared by all instances; C++ runs this initialisation
// once even if several threads arrive together.
const TPersistClass& TLoginSocialOperation::TLoginSocialResponse::PersistClass()
{
    using R = TLoginSocialOperation::TLoginSocialResponse;
    using P = TPersistTable<R>;
    static const TPersistClass C = P::Class("xml", 1, {
        P::Prop("Login", &R::GetLogin, &R::SetLogin, {"xml", "login", "", false}),
        P::Prop("Password", &R::GetPassword, &R::SetPassword, {"xml", "password", "", false}),
        P::Prop("Msg", &R::GetMsg, &R::SetMsg, {"xml", "message", "", false}),
    });
    return C;
}

TLoginSocialOperation::TLoginSocialOperation(const QString& AKey) : FKey(AKey)
{
    // One object behind two members: FResponseObj gives access to its XML reader, FResponse is the
    // interface that GetResponse hands out.
    FResponseObj = CreateObject<TLoginSocialResponse>(true);
    FResponse = TRef<ILoginSocialResponse>(FResponseObj);
}

TRef<ILoginSocialResponse> TLoginSocialOperation::GetResponse() { std::lock_guard<std::recursive_mutex> G(FMonitor); return FResponse; }

int TLoginSocialOperation::DoExecute()
{
    // The key becomes part of the query, so reserved characters are encoded: "a&b" is sent as
    // "a%26b" and does not start a new parameter. The encoded form is plain ASCII, so fromLatin1
    // loses nothing.
    const QString URL = ServiceURL(QStringLiteral("/social/app_login.php?key=") +
                                   QString::fromLatin1(QUrl::toPercentEncoding(FKey)));
    const QString Text = Decode(HttpGet(URL, false, true).Body, false);
    // The answer carries the account's password: it never reaches the log.
    GTLog(QStringLiteral("TLoginSocialOperation.DoExecute.sResponse: \r\n") + WithoutPassword(Text));
    if (!Text.startsWith(QLatin1String("<xml"))) {
        SetInfo(Text);
        return woNotXML;
    }
    FResponseObj->GetXML()->FromString(Text);
    // A refused sign-in can also come as well-formed XML. It is recognised by the empty login, and
    // the message element then becomes the info text.
    if (FResponse->GetLogin().isEmpty()) {
        SetInfo(FResponse->GetMsg());
        return woNoLogin;
    }
    return woSuccess;
}

// ---------------------------------------------------------------- version check

TCheckUpdateOperation::TVersion::TVersion(bool AAutoDestroy) : TInterfacedObjectADC(AAutoDestroy) {}

void TCheckUpdateOperation::TVersion::AfterConstruction()
{
    TInterfacedObjectADC::AfterConstruction();
    // These starting values agree with the texts in the property table of PersistClass: "0", empty
    // and "0".
    FVersion = QStringLiteral("0");
    FURL.clear();
    FSize = 0;
}

QString TCheckUpdateOperation::TVersion::GetVersion() { TLockGuard G(this); return FVersion; }
void TCheckUpdateOperation::TVersion::SetVersion(const QString& AValue) { TLockGuard G(this); FVersion = AValue; }
QString TCheckUpdateOperation::TVersion::GetURL() { TLockGuard G(this); return FURL; }
void TCheckUpdateOperation::TVersion::SetURL(const QString& AValue) { TLockGuard G(this); FURL = AValue; }
qint64 TCheckUpdateOperation::TVersion::GetSize() { TLockGuard G(this); return FSize; }
QString TCheckUpdateOperation::TVersion::GetSizeStr() { TLockGuard G(this); return QString::number(FSize); }
void TCheckUpdateOperation::TVersion::SetSizeStr(const QString& AValue)
{
    TLockGuard G(this);
    // Text that is not a whole decimal number, or is too large for 64 bits, gives 0 and no error:
    // "1024" is stored as 1024, "12 MB" as 0.
    bool Ok = false;
    const qint64 V = Trim(AValue).toLongLong(&Ok, 10);
    FSize = Ok ? V : 0;
}

// The size is mapped through its text form, so whatever the server sends passes the conversion in
// SetSizeStr.
const TPersistClass& TCheckUpdateOperation::TVersion::PersistClass()
{
    using R = TCheckUpdateOperation::TVersion;
    using P = TPersistTable<R>;
    static const TPersistClass C = P::Class("xml", 1, {
        P::Prop("Version", &R::GetVersion, &R::SetVersion, {"xml", "version", "0", false}),
        P::Prop("URL", &R::GetURL, &R::SetURL, {"xml", "url", "", false}),
        P::Prop("SizeStr", &R::GetSizeStr, &R::SetSizeStr, {"xml", "size", "0", false}),
    });
    return C;
}

TCheckUpdateOperation::TCheckUpdateOperation(bool AShowTip) : FShowTip(AShowTip)
{
    FVersionObj = CreateObject<TVersion>(true);
    FVersion = TRef<IVersion>(FVersionObj);
}

TRef<IVersion> TCheckUpdateOperation::GetVersion() { std::lock_guard<std::recursive_mutex> G(FMonitor); return FVersion; }
bool TCheckUpdateOperation::GetShowTip() { std::lock_guard<std::recursive_mutex> G(FMonitor); return FShowTip; }

int TCheckUpdateOperation::DoExecute()
{
    // Made at every first start of the day: the fetch runs in a child, so that the TLS libraries
    // it loads do not stay in the program for the rest of the day.
    PrepareHTTP();
    // Has to stand between PrepareHTTP and HttpGet, to be in force when the request starts.
    FHTTP->SetSeparateProcess(true);
    const QString Text = Decode(HttpGet(ServiceURL(QStringLiteral("/upload/?getversion=2")), false, true).Body, false);
    GTLog(QStringLiteral("TCheckUpdateOperation.DoExecute.sResponse: \r\n") + Text);
    if (!Text.startsWith(QLatin1String("<xml"))) {
        SetInfo(Text);
        return woNotXML;
    }
    // Fills the same object that GetVersion hands out, so its values count only once the operation
    // has succeeded.
    FVersionObj->GetXML()->FromString(Text);
    return woSuccess;
}

// ---------------------------------------------------------------- downloads

TDownloadOperationBase::TDownloadOperationBase(const QString& AURL, const QString& APath, qint64 ASize)
    : FURL(AURL), FPath(APath), FSize(ASize)
{
    SetName(Localize(txtFileDownloading));
}

QString TDownloadOperationBase::GetPath() { std::lock_guard<std::recursive_mutex> G(FMonitor); return FPath; }

THttpAnswer TDownloadOperationBase::Fetch()
{
    // Refused before any I/O: a download reads web addresses only.
    if (!TWebClient::IsWebURL(FURL))
        throw EWebError(QStringLiteral("Unsupported address: %1").arg(FURL.left(200)));
    PrepareHTTP();
    // Set before the request, because the limit has to hold while the answer is still arriving.
    FHTTP->SetMaxAnswerSize(MaxDownload);
    FDownloadingFile = true;
    return HttpGet(FURL, false, true);
}

void TDownloadOperationBase::AddImageExtension(const THttpAnswer& AAnswer)
{
    const QString Mime = AAnswer.MimeType();
    if (!Mime.startsWith(QLatin1String("image/")) || !QFileInfo(FPath).suffix().isEmpty())
        return;
    // The server names the type: only a plain lower-case subtype becomes an extension.
    static const QRegularExpression Clean(QStringLiteral("^[a-z0-9]+([.+-][a-z0-9]+)*$"));
    // Drops any parameters and the six characters of "image/": "image/png; q=1" gives "png",
    // "image/svg+xml" gives "svg+xml". "PNG" fails the pattern, as does anything with a slash or a
    // leading dot, so the type cannot steer the file into another folder.
    const QString Sub = AAnswer.ContentType.section(QLatin1Char(';'), 0, 0).trimmed().mid(6);
    if (Sub.size() > 16 || !Clean.match(Sub).hasMatch())
        return;
    // GetPath reads the path under the same monitor.
    std::lock_guard<std::recursive_mutex> G(FMonitor);
    FPath += QLatin1Char('.') + Sub;
}

int TDownloadOperationBase::CheckSizeAndWrite(const QByteArray& AData)
{
    // FSize is the exact byte count, or -1 when it is not known. With 500 only a body of 500 bytes
    // is written; with -1 any body that is not empty is. On a mismatch nothing reaches the disk.
    if (AData.size() == FSize || (FSize == -1 && !AData.isEmpty())) {
        SaveDownload(GetPath(), AData, TAtomicFileWriter::UserFileMode);
        return woSuccess;
    }
    SetInfo(QStringLiteral("Wrong size"));
    return woNotXML;
}

int TDownloadFileOperation::DoExecute()
{
    const THttpAnswer A = Fetch();
    // Has to come before the write, since CheckSizeAndWrite takes its target from GetPath.
    AddImageExtension(A);
    return CheckSizeAndWrite(A.Body);
}

int TDownloadImageOperation::DoExecute()
{
    // Nothing written (not a picture, a path with an extension, a failed request) is -1: the
    // picture is opened only after 0.
    int Code = woNotXML;
    try {
        THttpAnswer A = Fetch();
        if (A.MimeType().startsWith(QLatin1String("image/")) && QFileInfo(GetPath()).suffix().isEmpty()) {
            AddImageExtension(A);
            // AddImageExtension may have refused the subtype. The path then still lacks an
            // extension, and Code keeps its failure value.
            if (!QFileInfo(GetPath()).suffix().isEmpty())
                Code = CheckSizeAndWrite(A.Body);
        }
    } catch (const std::exception& E) {
        GTLogException(E, QStringLiteral(" TDownloadImageOperation.DoExecute "));
    }
    // Asked last because the handler above swallows the exception of an interrupted fetch; without
    // this a cancelled download would be reported as a failed one.
    if (WasCancelled())
        return woCancelled;
    return Code;
}

int TDownloadWebPageImageOperation::DoExecute() { return woSuccess; }

// Here the base's path is the folder to unpack into, and -1 stands for an unknown size. With an
// empty folder the archive is saved and nothing is unpacked.
TDownloadZipFileOperation::TDownloadZipFileOperation(const QString& AURL, const QString& APathExtract)
    : TDownloadOperationBase(AURL, APathExtract, -1)
{
}

// Saves the archive to a temporary file, but hashes and unpacks the bytes in memory, so what is
// unpacked is what was compared with the checksum, whatever happens to the file meanwhile.
int TDownloadZipFileOperation::DoExecute()
{
    try {
        THttpAnswer A = Fetch();
        if (A.Body.isEmpty()) {
            SetInfo(QStringLiteral("Wrong size"));
            return WasCancelled() ? woCancelled : woNotXML;
        }
        TRef<IPixaroon> Engine = PXNEngine.get();
        TRef<IConfig> C = Config();
        // Without an engine the name is built here from a random UUID, in the configured temporary
        // folder or, lacking a configuration too, in the system's.
        FArchiveFile = Engine ? Engine->GetTempFileName(QStringLiteral("zip"), QString())
                              : QDir(C ? C->GetPathTemp() : QDir::tempPath())
                                    .filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".zip"));
        SaveDownload(FArchiveFile, A.Body);
        if (!FPath.isEmpty()) {
            if (!FExpectedSHA256.isEmpty()) {
                // toHex yields lower-case digits and the comparison is exact, so FExpectedSHA256
                // has to be 64 lower-case hex digits.
                const QString Got = QString::fromLatin1(QCryptographicHash::hash(A.Body, QCryptographicHash::Sha256).toHex());
                if (Got != FExpectedSHA256) {
                    QFile::remove(FArchiveFile);
                    throw EInOutError(QStringLiteral("The archive does not match its checksum"));
                }
            }
            ExtractZipData(A.Body, FPath);
        }
    } catch (...) {
        // Once the user has cancelled, any exception counts as a result of that; otherwise it is
        // passed on unchanged.
        if (WasCancelled())
            return woCancelled;
        throw;
    }
    // A cancel that arrives late still wins, even if the folder has been unpacked by then.
    return WasCancelled() ? woCancelled : woSuccess;
}

// ---------------------------------------------------------------- zip reading

void ExtractZipData(const QByteArray& AData, const QString& AFolder)
{
    zip_error_t Err;
    zip_error_init(&Err);
    // The 0 tells libzip not to free the buffer: it stays the caller's and has to outlive the
    // archive handle.
    zip_source_t* Src = zip_source_buffer_create(AData.constData(), zip_uint64_t(AData.size()), 0, &Err);
    if (!Src) {
        zip_error_fini(&Err);
        throw EInOutError(QStringLiteral("Cannot read the archive"));
    }
    // ZIP_CHECKCONS adds stricter consistency checks and makes a failed one an opening error.
    zip_t* Z = zip_open_from_source(Src, ZIP_RDONLY | ZIP_CHECKCONS, &Err);
    if (!Z) {
        // A successful open takes over the source, so it is freed by hand only on this path. The
        // message is copied before zip_error_fini releases the error.
        zip_source_free(Src);
        const QString Msg = QString::fromUtf8(zip_error_strerror(&Err));
        zip_error_fini(&Err);
        throw EInOutError(QStringLiteral("Cannot read the archive: %1").arg(Msg));
    }
    zip_error_fini(&Err);
    // Closes the archive on every way out, the exceptions below included. zip_discard writes
    // nothing back.
    struct TCloser {
        zip_t* Z;
        ~TCloser() { zip_discard(Z); }
    } Closer{Z};

    const QDir Root(AFolder);
    const QString RootPath = QDir::cleanPath(Root.absolutePath());
    // Filled by the first pass and used by the second, which thereby writes to the paths already
    // checked and does not go back to the raw names.
    struct TEntry {
        zip_uint64_t Index;
        QString Target;
        bool Dir;
        bool Exec;
    };
    std::vector<TEntry> Entries;
    const zip_int64_t N = zip_get_num_entries(Z, 0);
    if (N > MaxEntries)
        throw EInOutError(QStringLiteral("The archive holds too many entries"));
    // The smaller limit wins: a 5 MiB archive may unpack to 50 MiB, while from 102.4 MiB upwards
    // the cap of 1 GiB holds.
    const qint64 MaxTotal = qMin(MaxUnpackedSize, qint64(AData.size()) * MaxUnpackRatio);
    qint64 Declared = 0;
    // Every entry is checked before anything is written.
    for (zip_int64_t i = 0; i < N; ++i) {
        // With this flag libzip guesses the stored encoding and returns UTF-8, which suits
        // fromUtf8 below.
        const char* RawName = zip_get_name(Z, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!RawName)
            throw EInOutError(QStringLiteral("Cannot read the archive"));
        const QString Name = QString::fromUtf8(RawName);
        zip_uint8_t OS = 0;
        zip_uint32_t Attr = 0;
        zip_file_get_external_attributes(Z, zip_uint64_t(i), 0, &OS, &Attr);
        // For entries made on Unix the upper 16 bits hold the file mode: 0x81ED0000 gives octal
        // 100755, a regular file with execute rights.
        const mode_t Mode = mode_t(Attr >> 16);
        if (OS == ZIP_OPSYS_UNIX && S_ISLNK(Mode))
            throw EInOutError(QStringLiteral("The archive holds a link: %1").arg(Name));
        if (Name.isEmpty() || Name.startsWith(QLatin1Char('/')) || Name.contains(QLatin1Char('\\')) ||
            Name.contains(QChar(0)) || QDir::isAbsolutePath(Name))
            throw EInOutError(QStringLiteral("The archive holds an unsafe name: %1").arg(Name));
        // Resolves ".." before the comparison: under "/d/ff" the name "bin/../../x" becomes "/d/x"
        // and is refused. The added slash matters, since "/d/ffx" also begins with "/d/ff". It
        // also gives PathIsPlain the prefix it needs.
        const QString Target = QDir::cleanPath(RootPath + QLatin1Char('/') + Name);
        if (!Target.startsWith(RootPath + QLatin1Char('/')))
            throw EInOutError(QStringLiteral("The archive holds an unsafe name: %1").arg(Name));
        if (!PathIsPlain(RootPath, Target))
            throw EInOutError(QStringLiteral("The archive would write through a link: %1").arg(Name));
        zip_stat_t St;
        zip_stat_init(&St);
        if (zip_stat_index(Z, zip_uint64_t(i), 0, &St) != 0 || !(St.valid & ZIP_STAT_SIZE))
            throw EInOutError(QStringLiteral("Cannot read the archive"));
        // Clamped to one byte above the cap before the cast, so a huge declared size cannot turn
        // negative or overflow the sum, yet still exceeds MaxTotal.
        Declared += qint64(qMin<zip_uint64_t>(St.size, zip_uint64_t(MaxUnpackedSize) + 1));
        if (Declared > MaxTotal)
            throw EInOutError(QStringLiteral("The archive unpacks to more than %1 bytes").arg(MaxTotal));
        // A trailing slash marks a folder. It is read from Name because cleanPath has removed it
        // from Target.
        const bool IsDir = Name.endsWith(QLatin1Char('/'));
        Entries.push_back({zip_uint64_t(i), Target, IsDir, OS == ZIP_OPSYS_UNIX && (Mode & 0111) != 0});
    }
    if (!QFileInfo::exists(RootPath) && !EnsurePrivateFolder(RootPath))
        throw EInOutError(QStringLiteral("Cannot create folder \"%1\"").arg(RootPath));
    // Counts over all entries together, so many small files meet the same limit as one large file.
    qint64 Total = 0;
    for (const TEntry& E : Entries) {
        // A link planted on disk, at the entry or at any folder on its way, must not redirect the write.
        if (!PathIsPlain(RootPath, E.Target))
            throw EInOutError(QStringLiteral("Cannot write through a link: %1").arg(E.Target));
        if (E.Dir) {
            if (!EnsurePrivateFolder(E.Target))
                throw EInOutError(QStringLiteral("Cannot create folder \"%1\"").arg(E.Target));
            continue;
        }
        // An archive need not list its folders, so a file's parent is made here when needed. That
        // takes place after the check above, hence the second look at the path before opening.
        const QString Parent = QFileInfo(E.Target).absolutePath();
        if ((Parent != RootPath && !EnsurePrivateFolder(Parent)) || !PathIsPlain(RootPath, E.Target))
            throw EInOutError(QStringLiteral("Cannot create folder for \"%1\"").arg(E.Target));
        zip_file_t* F = zip_fopen_index(Z, E.Index, 0);
        if (!F)
            throw EInOutError(QStringLiteral("Cannot read the archive entry \"%1\"").arg(E.Target));
        TAtomicFileWriter Out;
        // Only the execute right is carried over, and only for the owner: 0755 becomes 0700, 0644
        // becomes 0600.
        if (!Out.Open(E.Target, E.Exec ? 0700 : 0600)) {
            // The entry handle is closed by hand before each throw, as TCloser looks after the
            // archive alone.
            zip_fclose(F);
            throw EInOutError(Out.ErrorString());
        }
        char Buf[65536];
        zip_int64_t Got;
        bool Ok = true;
        // The sizes in the directory may lie: the bytes themselves are counted too.
        while ((Got = zip_fread(F, Buf, sizeof Buf)) > 0) {
            // Added before the write, so the block that crosses the limit is not written.
            Total += Got;
            if (Total > MaxTotal || !Out.Write(Buf, Got)) {
                Ok = false;
                break;
            }
        }
        // The loop ends both at the end of the data, with 0, and on a read error, with a negative
        // count; only the latter is a failure.
        if (Got < 0)
            Ok = false;
        zip_fclose(F);
        // Commit is tried only when every block was read and written. Entries committed earlier
        // stay on disk when a later one fails.
        if (!Ok || !Out.Commit()) {
            const QString Why = Total > MaxTotal ? QStringLiteral("the archive unpacks to more than %1 bytes").arg(MaxTotal)
                                                 : Out.ErrorString();
            GTLog(QStringLiteral("Unpacking failed: %s"), {Why});
            throw EInOutError(QStringLiteral("Cannot unpack \"%1\": %2").arg(E.Target, Why));
        }
    }
}
