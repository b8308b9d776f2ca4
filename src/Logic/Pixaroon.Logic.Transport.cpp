/*
 * Carries out blocking HTTP and FTP transfers over one libcurl handle per client, with libcurl
 * itself reached through a table of functions resolved at run time. A request method first sets
 * the time limit, then the handle is reset, given the common options and the request's own, and
 * run by Perform, which turns libcurl results into exceptions. While it runs, libcurl calls back
 * into the client to collect the body, the status text and abort requests. Options last for one
 * transfer, but connections stay in the handle, which lets an FTP upload reuse the login made by
 * FtpConnect. The two time settings are shared by all clients in the process.
 */
#include "Pixaroon.Logic.Transport.h"

#include <QFile>
#include <QFileInfo>
#include <curl/curl.h>
#include <dlfcn.h>

#include <atomic>
#include <climits>
#include <type_traits>

namespace {

// In seconds. Both settings are atomic because they are shared by all clients; they are read while
// a transfer is prepared, so a change affects later transfers and not one already running.
std::atomic<int> GLowSpeedTime{60};
std::atomic<int> GRequestTimeBase{TWebClient::DefaultRequestTimeBase};

// libcurl, with its TLS and Kerberos libraries the largest share of the memory at rest, is
// loaded with the first transfer: most runs upload nothing.
struct TCurlApi {
    // decltype does not evaluate its operand, so these fields take their exact signatures from
    // curl.h without making the program link against libcurl.
    decltype(&curl_global_init) global_init;
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_cleanup) easy_cleanup;
    decltype(&curl_easy_reset) easy_reset;
    // Variadic, and called through a pointer, so the compiler checks no option value: integers
    // must be passed as long (1L, not 1) and file sizes as curl_off_t.
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_easy_getinfo) easy_getinfo;
    decltype(&curl_easy_perform) easy_perform;
    decltype(&curl_easy_strerror) easy_strerror;
    decltype(&curl_slist_append) slist_append;
    decltype(&curl_slist_free_all) slist_free_all;
    decltype(&curl_mime_init) mime_init;
    decltype(&curl_mime_free) mime_free;
    decltype(&curl_mime_addpart) mime_addpart;
    decltype(&curl_mime_name) mime_name;
    decltype(&curl_mime_data) mime_data;
    decltype(&curl_mime_filedata) mime_filedata;
    decltype(&curl_mime_filename) mime_filename;
    decltype(&curl_mime_type) mime_type;
};

TCurlApi LoadCurl()
{
    // The library handle is never closed, because the resolved pointers are used until the process
    // ends.
    void* lib = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        throw EWebError(QStringLiteral("Cannot load libcurl: %1").arg(QString::fromLocal8Bit(::dlerror())));
    // Derives the pointer type from the field it fills, so a name only has to be paired with the
    // right field. A missing symbol fails the whole load rather than leaving a null pointer to be
    // called later.
    auto symbol = [lib](auto& AField, const char* AName) {
        AField = reinterpret_cast<std::remove_reference_t<decltype(AField)>>(::dlsym(lib, AName));
        if (!AField)
            throw EWebError(QStringLiteral("libcurl lacks %1").arg(QLatin1String(AName)));
    };
    TCurlApi A{};
    symbol(A.global_init, "curl_global_init");
    symbol(A.easy_init, "curl_easy_init");
    symbol(A.easy_cleanup, "curl_easy_cleanup");
    symbol(A.easy_reset, "curl_easy_reset");
    symbol(A.easy_setopt, "curl_easy_setopt");
    symbol(A.easy_getinfo, "curl_easy_getinfo");
    symbol(A.easy_perform, "curl_easy_perform");
    symbol(A.easy_strerror, "curl_easy_strerror");
    symbol(A.slist_append, "curl_slist_append");
    symbol(A.slist_free_all, "curl_slist_free_all");
    symbol(A.mime_init, "curl_mime_init");
    symbol(A.mime_free, "curl_mime_free");
    symbol(A.mime_addpart, "curl_mime_addpart");
    symbol(A.mime_name, "curl_mime_name");
    symbol(A.mime_data, "curl_mime_data");
    symbol(A.mime_filedata, "curl_mime_filedata");
    symbol(A.mime_filename, "curl_mime_filename");
    symbol(A.mime_type, "curl_mime_type");
    // Has to run before the first easy handle is created, so it is part of loading and not left to
    // the callers.
    A.global_init(CURL_GLOBAL_DEFAULT);
    return A;
}

// Loaded once for the process; a failed load is tried again by the next transfer.
const TCurlApi& Curl()
{
    // The language lets one thread run this initializer while others wait, so simultaneous first
    // transfers still load and initialize libcurl once. If LoadCurl throws, the variable stays
    // uninitialized.
    static const TCurlApi Api = LoadCurl();
    return Api;
}

CURL* H(void* P) { return static_cast<CURL*>(P); }

// Owns a libcurl string list and frees it on every way out of the scope, exceptions included.
// libcurl keeps only a pointer to the list, so the object must outlive the transfer that uses it.
struct TSList {
    curl_slist* L = nullptr;
    ~TSList() { Curl().slist_free_all(L); }
    void Add(const QByteArray& ALine)
    {
        // The result goes to a separate variable because a failed append returns null and leaves
        // the old list intact; assigning it to L directly would leak that list.
        curl_slist* N = Curl().slist_append(L, ALine.constData());
        if (!N)
            throw EWebError(QStringLiteral("Out of memory"));
        L = N;
    }
};

// Owns a form for the length of a scope. Post declares it before filling it, so a file that cannot
// be opened halfway through still frees the parts already added.
struct TMime {
    curl_mime* M = nullptr;
    ~TMime() { Curl().mime_free(M); }
};

// Header names are compared without regard to case, as HTTP requires: "authorization" matches
// "Authorization".
bool HasHeader(const THttpHeaders& AHeaders, const QByteArray& AName)
{
    for (const auto& H : AHeaders)
        if (H.first.compare(AName, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Percent-encodes each segment of a remote path, keeping the slashes.
QByteArray EncodePath(const QString& APath)
{
    QByteArray R;
    const QStringList Parts = APath.split(QLatin1Char('/'));
    for (int i = 0; i < Parts.size(); ++i) {
        if (i > 0)
            R += '/';
        // Encoding by segment is what spares the slashes; "a b/c#1" becomes "a%20b/c%231".
        R += QUrl::toPercentEncoding(Parts[i]);
    }
    return R;
}

// libcurl's read callback for uploads, with the QFile as user data. Zero at the end of the file
// tells libcurl that the body is complete, so a read error must return the abort code instead, or
// it would pass for the end.
size_t ReadFile(char* ABuffer, size_t ASize, size_t ACount, void* AUser)
{
    auto* F = static_cast<QFile*>(AUser);
    const qint64 N = F->read(ABuffer, qint64(ASize * ACount));
    return N < 0 ? CURL_READFUNC_ABORT : size_t(N);
}

}  // namespace

QString THttpAnswer::MimeType() const
{
    QString T = ContentType;
    // Drops parameters after the type: "Text/HTML; charset=utf-8" gives "text/html". An empty
    // content type stays empty.
    const int Semi = T.indexOf(QLatin1Char(';'));
    if (Semi >= 0)
        T.truncate(Semi);
    return T.trimmed().toLower();
}

void TMultipartForm::AddField(const QString& AName, const QString& AValue)
{
    TField F;
    F.Name = AName.toUtf8();
    F.Value = AValue.toUtf8();
    FFields.push_back(F);
}

// Only records the file. It is looked up when Post builds the form, so a missing file shows up
// there as EInOutError, and not here.
void TMultipartForm::AddFile(const QString& AName, const QString& APath, const QString& AContentType,
                             const QString& AFileName)
{
    TField F;
    F.Name = AName.toUtf8();
    F.FilePath = APath;
    // Without an explicit name the server is told the last component of the local path, not the
    // folders before it.
    F.FileName = AFileName.isEmpty() ? QFileInfo(APath).fileName() : AFileName;
    F.ContentType = AContentType.toUtf8();
    F.IsFile = true;
    FFields.push_back(F);
}

QStringList TMultipartForm::FieldNames() const
{
    QStringList R;
    for (const auto& F : FFields)
        R << QString::fromUtf8(F.Name);
    return R;
}

TWebClient::TWebClient() = default;

// Creates the handle on first use, so constructing a client neither loads libcurl nor can fail
// because of it. The client keeps ownership of the returned handle.
void* TWebClient::Handle()
{
    if (!FCurl) {
        FCurl = Curl().easy_init();
        if (!FCurl)
            throw EWebError(QStringLiteral("Cannot create the transfer handle"));
    }
    return FCurl;
}

TWebClient::~TWebClient()
{
    // The check also keeps a client that never made a transfer from loading libcurl just to be
    // destroyed.
    if (FCurl)
        Curl().easy_cleanup(H(FCurl));
}

void TWebClient::SetLowSpeedTime(int ASeconds) { GLowSpeedTime = ASeconds; }
int TWebClient::GetLowSpeedTime() { return GLowSpeedTime; }

// Zero and negative values restore the default, so the limits derived from the base stay positive.
void TWebClient::SetRequestTimeBase(int AMs) { GRequestTimeBase = AMs > 0 ? AMs : DefaultRequestTimeBase; }

// Gives the limit for a whole transfer in milliseconds: the base for a short answer, 15 times that
// for a download, and 5 times plus an allowance for the size for an upload.
qint64 TWebClient::RequestTimeLimitMs(TRequestKind AKind, qint64 AUploadSize)
{
    const qint64 Base = GRequestTimeBase.load();
    switch (AKind) {
    case TRequestKind::Answer:
        return Base;
    case TRequestKind::Download:
        return Base * 15;
    case TRequestKind::Upload:
        // One second is added per full 16384 bytes. The division comes first and drops the
        // remainder: 1 MiB gives 64 * 1000 = 64000 ms, while 10000 bytes add nothing.
        return Base * 5 + qMax<qint64>(0, AUploadSize) / 16384 * 1000;
    }
    return Base;
}

bool TWebClient::IsWebURL(const QString& AURL)
{
    const QUrl U(AURL, QUrl::StrictMode);
    if (!U.isValid() || U.host().isEmpty())
        return false;
    const QString S = U.scheme().toLower();
    return S == QLatin1String("http") || S == QLatin1String("https");
}

// libcurl's body callback, called once per received piece. Returning anything other than the
// piece's size makes libcurl stop with a write error.
size_t TWebClient::WriteBody(char* AData, size_t ASize, size_t ACount, void* AUser)
{
    auto* Self = static_cast<TWebClient*>(AUser);
    const size_t N = ASize * ACount;
    // Checked before the piece is stored, so a body of exactly FMaxAnswer bytes passes and one
    // byte more fails. The separate counter is needed because pieces handed to OnBody never reach
    // FBody.
    if (Self->FBodyCount + qint64(N) > Self->FMaxAnswer) {
        Self->FTooBig = true;
        return 0;
    }
    Self->FBodyCount += qint64(N);
    if (Self->OnBody) {
        try {
            return Self->OnBody(AData, qint64(N)) ? N : 0;
        } catch (...) {
            return 0; // an exception must not cross libcurl
        }
    }
    Self->FBody.append(AData, qsizetype(N));
    return N;
}

size_t TWebClient::WriteHeader(char* AData, size_t ASize, size_t ACount, void* AUser)
{
    auto* Self = static_cast<TWebClient*>(AUser);
    const size_t N = ASize * ACount;
    const QByteArray Line = QByteArray(AData, qsizetype(N)).trimmed();
    // Each response starts with a status line, so after redirects the text of the last one
    // remains. "HTTP/1.1 404 Not Found" gives "Not Found"; a line without a reason phrase gives an
    // empty text.
    if (Line.startsWith("HTTP/")) {
        const QList<QByteArray> Parts = Line.split(' ');
        Self->FStatusText = QString::fromLatin1(Parts.mid(2).join(' '));
    }
    return N;
}

// libcurl's progress callback; a nonzero result ends the transfer. The abort state is polled
// before the handler is considered, so a transfer can be cancelled even when no OnProgress is set.
int TWebClient::XferInfo(void* AUser, long long ADlTotal, long long ADlNow, long long AUlTotal, long long AUlNow)
{
    auto* Self = static_cast<TWebClient*>(AUser);
    if (Self->Aborted())
        return 1;
    if (!Self->OnProgress)
        return 0;
    try {
        return Self->OnProgress(ADlTotal, ADlNow, AUlTotal, AUlNow) ? 1 : 0;
    } catch (...) {
        // An exception must not cross libcurl; a failing handler ends the transfer.
        return 1;
    }
}

// Puts all options back to their defaults but keeps open connections for reuse. It must come
// before SetCommon, which would otherwise be undone, and it also removes pointers left from the
// previous transfer to objects that no longer exist.
void TWebClient::ResetHandle()
{
    Curl().easy_reset(H(Handle()));
    FBody.clear();
    FBodyCount = 0;
    FTooBig = false;
}

// Sets what every transfer needs. The handle must already exist and be reset, and FTimeLimitMs
// must hold the limit for this request, since it is read here.
void TWebClient::SetCommon(bool AHttp)
{
    CURL* C = H(FCurl);
    // Keeps libcurl from using signals for its timeouts, which would be unsuitable in a program
    // with several threads.
    Curl().easy_setopt(C, CURLOPT_NOSIGNAL, 1L);
    Curl().easy_setopt(C, CURLOPT_CONNECTTIMEOUT_MS, long(FConnectTimeout));
    // Together with the next option this ends a stalled transfer: less than 1 byte per second for
    // the set time (60 seconds unless changed), however much of the total limit is left.
    Curl().easy_setopt(C, CURLOPT_LOW_SPEED_LIMIT, 1L);
    Curl().easy_setopt(C, CURLOPT_LOW_SPEED_TIME, long(GLowSpeedTime.load()));
    // Without a positive limit libcurl's default applies, which is no total limit. The clamp
    // matters where long has 32 bits.
    if (FTimeLimitMs > 0)
        Curl().easy_setopt(C, CURLOPT_TIMEOUT_MS, long(qMin<qint64>(FTimeLimitMs, LONG_MAX)));
    // libcurl skips the progress callback unless this is switched off, and then Aborted() would
    // not be polled during a transfer.
    Curl().easy_setopt(C, CURLOPT_NOPROGRESS, 0L);
    Curl().easy_setopt(C, CURLOPT_XFERINFOFUNCTION, &TWebClient::XferInfo);
    Curl().easy_setopt(C, CURLOPT_XFERINFODATA, this);
    Curl().easy_setopt(C, CURLOPT_WRITEFUNCTION, &TWebClient::WriteBody);
    Curl().easy_setopt(C, CURLOPT_WRITEDATA, this);
    Curl().easy_setopt(C, CURLOPT_SSL_VERIFYPEER, 1L);
    Curl().easy_setopt(C, CURLOPT_SSL_VERIFYHOST, 2L);
    // libcurl copies string options during the call, so the temporary may go away at once. This
    // does not hold for header lists, forms and callback data, which must live until the transfer
    // ends.
    if (!FCABundle.isEmpty())
        Curl().easy_setopt(C, CURLOPT_CAINFO, QFile::encodeName(FCABundle).constData());
    if (AHttp) {
        Curl().easy_setopt(C, CURLOPT_PROTOCOLS_STR, "http,https");
        Curl().easy_setopt(C, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        Curl().easy_setopt(C, CURLOPT_FOLLOWLOCATION, 1L);
        Curl().easy_setopt(C, CURLOPT_MAXREDIRS, 5L);
        if (!FUserAgent.isEmpty())
            Curl().easy_setopt(C, CURLOPT_USERAGENT, FUserAgent.toUtf8().constData());
        // The program's own proxy setting decides; the environment's proxy variables do not.
        if (FProxy.Active && !FProxy.Host.isEmpty()) {
            Curl().easy_setopt(C, CURLOPT_PROXY, FProxy.Host.toUtf8().constData());
            Curl().easy_setopt(C, CURLOPT_PROXYPORT, long(FProxy.Port));
            if (FProxy.Authorization) {
                Curl().easy_setopt(C, CURLOPT_PROXYUSERNAME, FProxy.User.toUtf8().constData());
                Curl().easy_setopt(C, CURLOPT_PROXYPASSWORD, FProxy.Password.toUtf8().constData());
            }
        } else {
            Curl().easy_setopt(C, CURLOPT_PROXY, "");
        }
    } else {
        // Limits this handle to FTP; the empty proxy again overrides the environment's proxy
        // variables.
        Curl().easy_setopt(C, CURLOPT_PROTOCOLS_STR, "ftp");
        Curl().easy_setopt(C, CURLOPT_REDIR_PROTOCOLS_STR, "ftp");
        Curl().easy_setopt(C, CURLOPT_PROXY, "");
    }
}

// Runs the prepared transfer and returns only on success; AWhat becomes the prefix of the error
// message. An abort requested beforehand is noticed before any connection is made.
void TWebClient::Perform(const QString& AWhat)
{
    if (Aborted())
        throw EWebError(QStringLiteral("%1: Operation aborted").arg(AWhat));
    char Err[CURL_ERROR_SIZE] = {0};
    Curl().easy_setopt(H(FCurl), CURLOPT_ERRORBUFFER, Err);
    const CURLcode R = Curl().easy_perform(H(FCurl));
    // The buffer is a local array, so the handle must forget it before this method returns.
    Curl().easy_setopt(H(FCurl), CURLOPT_ERRORBUFFER, nullptr);
    if (R == CURLE_OK)
        return;
    QString Text;
    // Tested first because libcurl sees only a refused write here, and its own text would hide the
    // real cause.
    if (FTooBig)
        Text = QStringLiteral("The answer is too large");
    else if (R == CURLE_ABORTED_BY_CALLBACK)
        Text = QStringLiteral("Operation aborted");
    else
        Text = QString::fromUtf8(Err[0] ? Err : Curl().easy_strerror(R));
    const QString Message = QStringLiteral("%1: %2").arg(AWhat, Text);
    if (FTooBig)
        throw EWebError(Message);
    // The exception type tells the caller what happened: the connection ended with no answer or a
    // partial one, the server refused a login or command, or something else failed, timeouts
    // included.
    switch (R) {
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        throw EWebConnectionClosed(Message);
    case CURLE_LOGIN_DENIED:
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_UPLOAD_FAILED:
    case CURLE_REMOTE_DISK_FULL:
    case CURLE_REMOTE_FILE_EXISTS:
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_QUOTE_ERROR:
    case CURLE_FTP_WEIRD_PASS_REPLY:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_PORT_FAILED:
    case CURLE_FTP_COULDNT_SET_TYPE:
    case CURLE_FTP_COULDNT_USE_REST:
    case CURLE_FTP_PRET_FAILED:
        throw EWebReplyError(Message);
    default:
        throw EWebError(Message);
    }
}

// Common path of all HTTP requests made in this process. AMime is a curl_mime and AUpload an open
// QFile; the form takes precedence, and with neither the request is a GET. HTTP error statuses do
// not throw: a 404 comes back as an answer with its Status set.
THttpAnswer TWebClient::PerformHttp(const QString& AURL, const THttpHeaders& AHeaders, bool AChallenge, void* AMime,
                                    void* AUpload)
{
    // Refused before any I/O: only web addresses are fetched (no file:, ftp:, ... schemes).
    if (!IsWebURL(AURL))
        throw EWebError(QStringLiteral("Unsupported address: %1").arg(AURL.left(200)));
    ResetHandle();
    SetCommon(true);
    CURL* C = H(FCurl);
    const QByteArray Url = QUrl(AURL).toEncoded();
    Curl().easy_setopt(C, CURLOPT_URL, Url.constData());

    TSList Headers;
    for (const auto& Hd : FCustomHeaders)
        Headers.Add(Hd.first + ": " + Hd.second);
    for (const auto& Hd : AHeaders)
        Headers.Add(Hd.first + ": " + Hd.second);
    // The 100-continue round trip only slows large bodies down.
    Headers.Add("Expect:");
    // The list is not copied, so Headers stays in scope until Perform has returned.
    Curl().easy_setopt(C, CURLOPT_HTTPHEADER, Headers.L);

    // Credentials in a header may follow a redirect only over https (curl itself drops them
    // when the host changes).
    if (HasHeader(AHeaders, "Authorization"))
        Curl().easy_setopt(C, CURLOPT_REDIR_PROTOCOLS_STR, "https");

    QByteArray User, Pass;
    if (AChallenge && OnAuthentication) {
        QString U, P;
        if (OnAuthentication(QUrl(AURL), U, P)) {
            User = U.toUtf8();
            Pass = P.toUtf8();
            // Probe first: nothing is sent until the server asks for Basic credentials.
            Curl().easy_setopt(C, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC | CURLAUTH_ONLY));
            Curl().easy_setopt(C, CURLOPT_USERNAME, User.constData());
            Curl().easy_setopt(C, CURLOPT_PASSWORD, Pass.constData());
            Curl().easy_setopt(C, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        }
    }
    // Keeps the text of an earlier answer from appearing in this one if no status line arrives.
    FStatusText.clear();
    Curl().easy_setopt(C, CURLOPT_HEADERFUNCTION, &TWebClient::WriteHeader);
    Curl().easy_setopt(C, CURLOPT_HEADERDATA, this);
    if (AMime) {
        Curl().easy_setopt(C, CURLOPT_MIMEPOST, static_cast<curl_mime*>(AMime));
    } else if (AUpload) {
        auto* F = static_cast<QFile*>(AUpload);
        Curl().easy_setopt(C, CURLOPT_UPLOAD, 1L);
        Curl().easy_setopt(C, CURLOPT_READFUNCTION, &ReadFile);
        Curl().easy_setopt(C, CURLOPT_READDATA, F);
        // With the size known, the server is told the body's length in advance.
        Curl().easy_setopt(C, CURLOPT_INFILESIZE_LARGE, curl_off_t(F->size()));
    } else {
        Curl().easy_setopt(C, CURLOPT_HTTPGET, 1L);
    }

    Perform(QUrl(AURL).host());

    THttpAnswer A;
    // libcurl writes through a pointer to long here, so Status must keep that type.
    Curl().easy_getinfo(C, CURLINFO_RESPONSE_CODE, &A.Status);
    // The string belongs to the handle and is valid only until the handle is used again, hence the
    // copy into ContentType.
    char* CT = nullptr;
    if (Curl().easy_getinfo(C, CURLINFO_CONTENT_TYPE, &CT) == CURLE_OK && CT)
        A.ContentType = QString::fromLatin1(CT);
    A.StatusText = FStatusText;
    A.Body = std::move(FBody);
    // A moved-from array has no guaranteed content, so the member is put back to a definite empty
    // state.
    FBody = QByteArray();
    return A;
}

THttpAnswer TWebClient::Get(const QString& AURL, const THttpHeaders& AHeaders, bool AChallenge)
{
    // A client whose answer limit was raised above the default is taken to be downloading and gets
    // the longer time limit.
    FTimeLimitMs = RequestTimeLimitMs(FMaxAnswer > DefaultMaxAnswer ? TRequestKind::Download : TRequestKind::Answer);
    // A body handler keeps the request in this process, where WriteBody can call it.
    if (FSeparateProcess && !OnBody)
        return GetInChild(AURL, AHeaders, AChallenge);
    return PerformHttp(AURL, AHeaders, AChallenge, nullptr);
}

THttpAnswer TWebClient::Post(const QString& AURL, const THttpHeaders& AHeaders, const TMultipartForm& AForm)
{
    TMime Mime;
    // The form is bound to this handle, so the handle is created first. The reset in PerformHttp
    // clears options but keeps the handle, and the form is attached only after it.
    Mime.M = Curl().mime_init(H(Handle()));
    qint64 Size = 0;
    // Adds up values and file sizes for the time limit only; names and part headers are not
    // counted, and a file that is missing counts as zero until the loop below rejects it.
    for (const auto& F : AForm.Fields())
        Size += F.IsFile ? qMax<qint64>(0, QFileInfo(F.FilePath).size()) : F.Value.size();
    FTimeLimitMs = RequestTimeLimitMs(TRequestKind::Upload, Size);
    for (const auto& F : AForm.Fields()) {
        curl_mimepart* P = Curl().mime_addpart(Mime.M);
        Curl().mime_name(P, F.Name.constData());
        if (F.IsFile) {
            if (!QFileInfo(F.FilePath).isFile())
                throw EInOutError(QStringLiteral("Cannot open file \"%1\"").arg(F.FilePath));
            if (Curl().mime_filedata(P, QFile::encodeName(F.FilePath).constData()) != CURLE_OK)
                throw EInOutError(QStringLiteral("Cannot open file \"%1\"").arg(F.FilePath));
            // Must follow mime_filedata, which sets the name sent to the server from the local
            // path.
            Curl().mime_filename(P, F.FileName.toUtf8().constData());
            if (!F.ContentType.isEmpty())
                Curl().mime_type(P, F.ContentType.constData());
        } else {
            // The explicit length lets a value contain zero bytes.
            Curl().mime_data(P, F.Value.constData(), size_t(F.Value.size()));
        }
    }
    return PerformHttp(AURL, AHeaders, false, Mime.M);
}

THttpAnswer TWebClient::PutFile(const QString& AURL, const THttpHeaders& AHeaders, const QString& ALocalPath)
{
    QFile F(ALocalPath);
    if (!F.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Cannot open file \"%1\"").arg(ALocalPath));
    FTimeLimitMs = RequestTimeLimitMs(TRequestKind::Upload, F.size());
    // libcurl reads from F through a pointer; the call blocks until the transfer is over, so the
    // local object lives long enough.
    return PerformHttp(AURL, AHeaders, false, nullptr, &F);
}

QByteArray TWebClient::FtpURL(const QString& AName) const
{
    QString Folder = FFtp.Path;
    while (Folder.startsWith(QLatin1Char('/')))
        Folder.remove(0, 1);
    if (!Folder.isEmpty() && !Folder.endsWith(QLatin1Char('/')))
        Folder += QLatin1Char('/');
    QByteArray U = "ftp://" + FFtp.Host.toUtf8() + "/";
    // An absolute folder is reached from the root, not from the login folder.
    if (FFtp.Path.startsWith(QLatin1Char('/')))
        U += "%2F";
    U += EncodePath(Folder);
    U += EncodePath(AName);
    return U;
}

void TWebClient::FtpConnect(const TFtpSettings& ASettings)
{
    // These characters would move the boundaries between user, host and path once the host is
    // pasted into the address.
    if (ASettings.Host.isEmpty() || ASettings.Host.contains(QLatin1Char('/')) || ASettings.Host.contains(QLatin1Char('@')))
        throw EWebError(QStringLiteral("Invalid FTP host: %1").arg(ASettings.Host));
    FFtp = ASettings;
    // Stays false until the login succeeds, so FtpPut refuses to run after a failed attempt.
    FFtpConnected = false;
    FTimeLimitMs = RequestTimeLimitMs(TRequestKind::Answer);
    ResetHandle();
    SetCommon(false);
    CURL* C = H(FCurl);
    const QByteArray Url = FtpURL(QString());
    const QByteArray U = ASettings.UserName.toUtf8(), P = ASettings.Password.toUtf8();
    Curl().easy_setopt(C, CURLOPT_URL, Url.constData());
    Curl().easy_setopt(C, CURLOPT_USERNAME, U.constData());
    Curl().easy_setopt(C, CURLOPT_PASSWORD, P.constData());
    // Log in and enter the folder without a listing; the connection stays cached in the handle.
    Curl().easy_setopt(C, CURLOPT_NOBODY, 1L);
    Perform(QStringLiteral("FTP %1").arg(ASettings.Host));
    FFtpConnected = true;
}

// Uploads one file into the folder given to FtpConnect, which must have succeeded before. A name
// containing slashes addresses subfolders, as EncodePath keeps them.
void TWebClient::FtpPut(const QString& ALocalPath, const QString& ARemoteName)
{
    if (!FFtpConnected)
        throw EWebError(QStringLiteral("Not connected"));
    QFile F(ALocalPath);
    if (!F.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Cannot open file \"%1\"").arg(ALocalPath));
    FTimeLimitMs = RequestTimeLimitMs(TRequestKind::Upload, F.size());
    ResetHandle();
    SetCommon(false);
    CURL* C = H(FCurl);
    const QByteArray Url = FtpURL(ARemoteName);
    const QByteArray U = FFtp.UserName.toUtf8(), P = FFtp.Password.toUtf8();
    Curl().easy_setopt(C, CURLOPT_URL, Url.constData());
    // The reset cleared the credentials; they are needed to match the cached connection and to log
    // in again if the server has closed it.
    Curl().easy_setopt(C, CURLOPT_USERNAME, U.constData());
    Curl().easy_setopt(C, CURLOPT_PASSWORD, P.constData());
    Curl().easy_setopt(C, CURLOPT_UPLOAD, 1L);
    // Binary mode, so that no line endings are converted.
    Curl().easy_setopt(C, CURLOPT_TRANSFERTEXT, 0L);
    Curl().easy_setopt(C, CURLOPT_READFUNCTION, &ReadFile);
    Curl().easy_setopt(C, CURLOPT_READDATA, &F);
    Curl().easy_setopt(C, CURLOPT_INFILESIZE_LARGE, curl_off_t(F.size()));
    // Larger reads of the local file mean fewer calls per megabyte on big uploads.
    Curl().easy_setopt(C, CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024);
    // Active mode: the server connects back for the data, and "-" lets libcurl use the machine's
    // default address.
    if (!FFtp.Passive)
        Curl().easy_setopt(C, CURLOPT_FTPPORT, "-");
    try {
        Perform(QStringLiteral("FTP %1").arg(FFtp.Host));
    } catch (...) {
        // After a failed upload further calls report "Not connected" until FtpConnect succeeds
        // again.
        FFtpConnected = false;
        throw;
    }
}

void TWebClient::FtpDisconnect()
{
    // Dropping the handle's connections closes the control connection (QUIT is sent).
    if (FFtpConnected && FCurl) {
        Curl().easy_cleanup(H(FCurl));
        // Lets Handle() create a new handle for the next transfer and keeps the destructor from
        // freeing the old one twice.
        FCurl = nullptr;
    }
    FFtpConnected = false;
}
