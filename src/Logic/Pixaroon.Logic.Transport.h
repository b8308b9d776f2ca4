#pragma once
// The network transport of the web operations: one libcurl easy handle per operation, used on
// that operation's worker only. HTTP(S) requests with multipart bodies, FTP uploads, proxy,
// progress with abort, Basic challenges answered only where the caller allows it.

#include "Utils.SysUtils.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// A transfer failed (connection, TLS, time-out, abort, refused address).
PXN_DECLARE_EXCEPTION(EWebError, Exception)
// The peer closed the connection in an orderly way before the answer was complete.
PXN_DECLARE_EXCEPTION(EWebConnectionClosed, EWebError)
// An FTP server answered a command with an error reply (login, folder, store refused).
PXN_DECLARE_EXCEPTION(EWebReplyError, EWebError)

using THttpHeaders = QList<QPair<QByteArray, QByteArray>>;

struct TProxySettings {
    bool Active = false;
    QString Host;
    int Port = 0;
    bool Authorization = false;
    QString User;
    QString Password;
};

struct THttpAnswer {
    long Status = 0;
    QString ContentType;  // as the server sent it, e.g. "image/png; charset=x"
    QByteArray Body;
    QString StatusText;   // the reason phrase of the last status line
    // The MIME type: Content-Type without parameters, lower-cased, trimmed.
    QString MimeType() const;
};

// A multipart/form-data body: fields are sent in the order they were added.
class TMultipartForm {
public:
    struct TField {
        QByteArray Name;
        QByteArray Value;     // text fields
        QString FilePath;     // file parts
        QString FileName;     // name announced for a file part
        QByteArray ContentType;  // empty: none set by us
        bool IsFile = false;
    };
    void AddField(const QString& AName, const QString& AValue);
    void AddFile(const QString& AName, const QString& APath, const QString& AContentType = QString(),
                 const QString& AFileName = QString());
    const std::vector<TField>& Fields() const { return FFields; }
    QStringList FieldNames() const;
private:
    std::vector<TField> FFields;
};

struct TFtpSettings {
    QString Host;       // "host" or "host:port"
    QString Path;       // remote folder entered after the login
    QString UserName;
    QString Password;
    bool Passive = true;
};

class TWebClient {
public:
    TWebClient();
    ~TWebClient();
    TWebClient(const TWebClient&) = delete;
    TWebClient& operator=(const TWebClient&) = delete;

    // Called during every transfer (also when idle, about once a second); return true to abort.
    // Totals are 0 while unknown.
    using TProgressEvent = std::function<bool(qint64 ADownTotal, qint64 ADownNow, qint64 AUpTotal, qint64 AUpNow)>;
    // Asked before a request that may be challenged: fill user and password and return true to
    // answer a Basic challenge from that address; false sends no credentials at all.
    using TAuthEvent = std::function<bool(const QUrl& AURL, QString& AUser, QString& APassword)>;

    // When set, the answer's body goes here piece by piece instead of into THttpAnswer::Body;
    // return false to fail the transfer (a full disk, a size over the caller's cap).
    using TBodySink = std::function<bool(const char* AData, qint64 ASize)>;

    TProgressEvent OnProgress;
    TAuthEvent OnAuthentication;
    TBodySink OnBody;

    // Set from any thread, it ends the running transfer at its next progress call and fails
    // every later one before it connects, whatever OnProgress says.
    using TAbortFlag = std::shared_ptr<const std::atomic<bool>>;
    void SetAbortFlag(TAbortFlag AValue) { FAbortFlag = std::move(AValue); }

    void SetUserAgent(const QString& AValue) { FUserAgent = AValue; }
    QString GetUserAgent() const { return FUserAgent; }
    void SetConnectTimeout(int AMs) { FConnectTimeout = AMs; }
    void SetCustomHeaders(const THttpHeaders& AValue) { FCustomHeaders = AValue; }
    const THttpHeaders& GetCustomHeaders() const { return FCustomHeaders; }
    void SetProxy(const TProxySettings& AValue) { FProxy = AValue; }
    const TProxySettings& GetProxy() const { return FProxy; }
    // Extra trusted certificates (PEM file); empty: the system's store only.
    void SetCABundle(const QString& AValue) { FCABundle = AValue; }
    // Largest answer accepted; a bigger one fails the request.
    void SetMaxAnswerSize(qint64 AValue) { FMaxAnswer = AValue; }

    // GET. AChallenge: no credentials in advance, a Basic challenge is answered through
    // OnAuthentication. Only http and https addresses are fetched, also after redirects.
    THttpAnswer Get(const QString& AURL, const THttpHeaders& AHeaders = {}, bool AChallenge = false);
    // POST multipart/form-data.
    THttpAnswer Post(const QString& AURL, const THttpHeaders& AHeaders, const TMultipartForm& AForm);

    // PUT of a local file as the raw body.
    THttpAnswer PutFile(const QString& AURL, const THttpHeaders& AHeaders, const QString& ALocalPath);

    // FTP: log in and enter the folder (the control connection stays open for the put).
    void FtpConnect(const TFtpSettings& ASettings);
    bool FtpConnected() const { return FFtpConnected; }
    // Stores the local file under ARemoteName in the folder entered by FtpConnect (binary).
    void FtpPut(const QString& ALocalPath, const QString& ARemoteName);
    void FtpDisconnect();

    // Low-speed time-out of every transfer in seconds (below 1 byte/s for this long fails).
    static void SetLowSpeedTime(int ASeconds);
    static int GetLowSpeedTime();
    // Whole-request limits: a server that trickles a byte a second passes the low-speed check
    // forever. Answers get the base limit, downloads (a raised answer size) fifteen times it,
    // uploads five times it plus a second per 16 KiB sent.
    enum class TRequestKind { Answer, Download, Upload };
    static qint64 RequestTimeLimitMs(TRequestKind AKind, qint64 AUploadSize = 0);
    static void SetRequestTimeBase(int AMs);
    static constexpr int DefaultRequestTimeBase = 120000;
    // Answers bigger than this fail (default 64 MiB; downloads raise it per client).
    static constexpr qint64 DefaultMaxAnswer = 64ll * 1024 * 1024;

    // True for an address whose scheme is http or https and that names a host.
    static bool IsWebURL(const QString& AURL);

    // A GET whose answer is kept in memory may run in a child copy of this program, so that
    // libcurl with its TLS chain is never loaded here (the day's version check at start-up).
    // Falls back to this process where no child can serve it.
    void SetSeparateProcess(bool AValue) { FSeparateProcess = AValue; }
    // Called first thing in main(): serves one fetch and returns the exit code when this
    // process is such a child; otherwise marks the program as able to start one.
    static std::optional<int> ServeFetchChild(int argc, char** argv);

private:
    void* FCurl = nullptr;  // CURL*, made with the first transfer of this process
    bool FSeparateProcess = false;
    TAbortFlag FAbortFlag;
    QString FUserAgent;
    int FConnectTimeout = 30000;
    THttpHeaders FCustomHeaders;
    TProxySettings FProxy;
    QString FCABundle;
    qint64 FMaxAnswer = DefaultMaxAnswer;
    qint64 FTimeLimitMs = 0;
    bool FFtpConnected = false;
    TFtpSettings FFtp;
    QByteArray FBody;
    qint64 FBodyCount = 0;
    bool FTooBig = false;

    void* Handle();
    void ResetHandle();
    THttpAnswer GetInChild(const QString& AURL, const THttpHeaders& AHeaders, bool AChallenge);
    void SetCommon(bool AHttp);
    THttpAnswer PerformHttp(const QString& AURL, const THttpHeaders& AHeaders, bool AChallenge, void* AMime,
                            void* AUpload = nullptr);
    QByteArray FtpURL(const QString& AName) const;
    void Perform(const QString& AWhat);
    bool Aborted() const { return FAbortFlag && FAbortFlag->load(); }
    QString FStatusText;
    static size_t WriteHeader(char* AData, size_t ASize, size_t ACount, void* AUser);
    static size_t WriteBody(char* AData, size_t ASize, size_t ACount, void* AUser);
    static int XferInfo(void* AUser, long long ADlTotal, long long ADlNow, long long AUlTotal, long long AUlNow);
};
