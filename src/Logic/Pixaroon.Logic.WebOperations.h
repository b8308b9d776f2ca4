#pragma once
// The web operations: every request to the upload service or to an FTP server is a
// TWebOperation run on a worker thread. The base holds the transfer client, the service's
// answer and the upload sequence (UploadFile); the descendants are the uploads, the service
// requests and the downloads.

#include "Classes.Base.h"
#include "Pixaroon.Intf.Upload.h"
#include "Pixaroon.Logic.Transport.h"
#include "Pixaroon.Utils.OperationThread.h"

#include <QString>
#include <memory>

struct IPromoData;
class TUploadResponse;

// SEAM: the recorded video's frame list belongs to the video layer. Until its interface header
// exists, the four methods the video upload needs are declared here.
#if __has_include("Pixaroon.Intf.Video.h")
#include "Pixaroon.Intf.Video.h"
#else
struct IVideo : virtual IObjectList {
    // Encodes the frames into AFileName in format AFormat; false when it failed.
    virtual bool MakeVideo(int AFormat, const QString& AFileName) = 0;
    // Stops a running save or encoding at its next check.
    virtual void CancelSave() = 0;
    virtual int GetWidth() = 0;
    virtual int GetHeight() = 0;
};
#endif

// What the user is told of an exception a web job raised: the server's absence for a transfer
// error, nothing more for a close by the peer or an FTP error reply (the operation's own
// failure text says it), else the exception's message.
QString OperationFailureText(const std::exception& AException);

// Exit codes shared by the web operations.
inline constexpr int woSuccess = 0;
inline constexpr int woNotXML = -1;
inline constexpr int woRefused = -2;
inline constexpr int woNoLogin = -3;
inline constexpr int woConvertFailed = 11;
inline constexpr int woSignedOutTooBig = 14;
inline constexpr int woCancelled = 1223;

// Size limits of the upload sequence.
inline constexpr qint64 SignedOutSizeLimit = 3145728;
inline constexpr qint64 ReserveSizeThreshold = 524288;

class TWebOperation : public TOperation {
public:
    TWebOperation();
    ~TWebOperation() override;

    // Also stops a running transfer: the transfer's progress callback sees the cancel. The
    // second cancel stops every transfer still to come as well, the discard among them.
    void Cancel() override;
    void Abandon() override;

    TRef<IUploadResponse> GetUploadResponse();
    // An upload's failure never reads as the success text a reservation left behind.
    TOperationResult ResultOf(int AExitCode) override;
    QString FailureText(const std::exception& AException) override;
    QString GetResultURL_() { return GetResultURL(); }
    virtual QString GetResultURL();
    qint64 GetProgressMax();
    qint64 GetProgressCount();
    quint32 GetReservedTime();

    // Cuts the next code variant from Text (see the answer's code templates).
    static QString ExtractCodeField(QString& AText);
    // "https://" + the service host + APathQuery.
    static QString ServiceURL(const QString& APathQuery);
    // True for an https address on the service host (the only place credentials go).
    static bool IsServiceURL(const QString& AURL);
    // "PixatoonUTF" + major.minor.release.
    static QString UserAgent();
    // The name of the loaded language ("English"), empty without a localizer.
    static QString LanguageName();

protected:
    int DoExecute() override;
    QString ResultLink() override { return GetResultURL(); }

    virtual bool GetCredentials(const QUrl& AURL, QString& AUserName, QString& APassword);
    // The account's name and password in their hexadecimal form (the sign-out login when signed out).
    void AccountCredentials(QString& AUserName, QString& APassword);
    virtual void AddIdFormFields(TMultipartForm& AForm) { (void)AForm; }
    virtual void AddFormFields(TMultipartForm& AForm) { (void)AForm; }

    void Connect();
    void PrepareHTTP();
    void PrepareFTP();
    void CopyLinkToClipboard();

    // The service's request helpers. AAuth adds the Authorization header, only when the
    // address is the service host over https.
    THttpAnswer HttpGet(const QString& AURL, bool AAuth, bool AChallenge = false);
    THttpAnswer HttpPost(const QString& AURL, bool AAuth, const TMultipartForm& AForm);
    static QString Decode(const QByteArray& ABody, bool ARemoveNul);

    int ParseUploadResponse(const QString& AText, const TRef<IUploadFile>& AFile);
    int UploadFile(const TRef<IUploadFile>& AFile);
    void AddToHistory(const TRef<IUploadFile>& AFile);
    void AddHistoryRecord(const QString& APath, const QString& ALink);

    // Progress handlers.
    void IdWorkBegin(qint64 AWorkCountMax);
    void IdWork(qint64 AWorkCount);
    bool HTTPReceiveData(qint64 AContentLength, qint64 AReadCount);

    TWebClient* Client() { return FHTTP.get(); }

    qint64 FProgressCount = 0;
    qint64 FProgressMax = 0;
    quint32 FReservedTime = 0;
    TRef<IUploadResponse> FUploadResponse;
    TUploadResponse* FResponseObj = nullptr;  // the same object, for reading its XML
    TRef<IUploadServer> FUploadServer;
    std::unique_ptr<TWebClient> FHTTP;  // one transfer handle for HTTP and FTP
    THttpHeaders FAuthHead;
    bool FHTTPPrepared = false;
    bool FFTPUploaded = false;
    QString FFTPFileName;
    std::atomic<bool> FUploadingFile{false};
    std::atomic<bool> FDownloadingFile{false};
    // Off while the discard is sent after a cancel (the cancel must not stop it).
    std::atomic<bool> FAbortOnCancel{true};
    // The FTP put is running (its progress is counted as upload progress).
    std::atomic<bool> FFtpTransfer{false};
    // Set once no transfer of this operation may run any more; the client reads it.
    std::shared_ptr<std::atomic<bool>> FTransfersAborted = std::make_shared<std::atomic<bool>>(false);

private:
    // The service's forms, built in one place.
    enum TUploadFormKind { ufReserve, ufUpload, ufLinkClip, ufDiscard };
    TMultipartForm UploadForm(TUploadFormKind AKind, const TRef<IUploadFile>& AFile, qint64 ASize);
    // The steps of one upload.
    int DoUploadFile(const TRef<IUploadFile>& AFile);
    void NameFtpUpload(const TRef<IUploadFile>& AFile, const TRef<IUploadServer>& AServer);
    int ReserveUpload(const TRef<IUploadFile>& AFile, qint64 ASize);
    bool SendBodyByServiceFtp(const QString& APath, qint64 ASize, const TRef<IUploadServer>& AServer);
    int FinishFtpUpload(const TRef<IUploadFile>& AFile, const QString& APath, qint64 ASize,
                        const TRef<IUploadServer>& AServer);
    int PostUpload(const TRef<IUploadFile>& AFile, qint64 ASize, const TRef<IUploadServer>& AServer);
    // Tells the service the upload is off; the operation ends cancelled.
    int DiscardUpload();
    bool FReservedOk = false;
    bool FDiscardSent = false;
    void ApplyPercent(qint64 ACount, qint64 ATotal);
    void SendDiscard();
    void ShowResult(const TRef<IUploadFile>& AFile, qint64 ASize, const QString& AMessage, bool AFtp);
    bool IsVideoUpload();
};

// ---------------------------------------------------------------- uploads

class TUploadFileOperation : public TWebOperation {
public:
    explicit TUploadFileOperation(const TRef<IUploadFile>& AFile);
protected:
    int DoExecute() override;
    TRef<IUploadFile> FFile;
};

class TUploadFilesOperation : public TWebOperation {
public:
    explicit TUploadFilesOperation(const TRef<IUploadFile>& AFile);
    QString GetResultURL() override;
protected:
    int DoExecute() override;
    TRef<IUploadFile> FFile;
};

class TUploadImageOperation : public TWebOperation {
public:
    explicit TUploadImageOperation(const TRef<IUploadFile>& AFile);
protected:
    int DoExecute() override;
    TRef<IUploadFile> FFile;
};

class TUploadVideoOperation : public TWebOperation {
public:
    // A recorded frame list, converted before the upload.
    TUploadVideoOperation(const TRef<IUploadFile>& AFile, int AFormat, const TRef<IVideo>& AImageList);
    // A ready video file of the given frame size.
    TUploadVideoOperation(const TRef<IUploadFile>& AFile, int AWidth, int AHeight);
    ~TUploadVideoOperation() override;
    void Cancel() override;
protected:
    int DoExecute() override;
    void AddIdFormFields(TMultipartForm& AForm) override;
    void AddFormFields(TMultipartForm& AForm) override;
    TRef<IUploadFile> FFile;
    int FFormat = 0;
    TRef<IVideo> FImageList;
    int FWidth = 0;
    int FHeight = 0;
    QString FOrigFile;
};

// ---------------------------------------------------------------- service requests

// The version offered for download (answer of the version check).
struct IVersion : virtual IInterface {
    virtual QString GetVersion() = 0;
    virtual QString GetURL() = 0;
    // Bytes; a package may be larger than 2 GiB.
    virtual qint64 GetSize() = 0;
};

// The answer of the social sign-in.
struct ILoginSocialResponse : virtual IInterface {
    virtual QString GetLogin() = 0;
    virtual QString GetPassword() = 0;
    virtual QString GetMsg() = 0;
};

class TGetFoldersOperation : public TWebOperation {
public:
    QString GetFolders();
protected:
    int DoExecute() override;
    QString FFolders;
};

class TGetPromoOperation : public TWebOperation {
public:
    TRef<IPromoData> GetPromoData();
protected:
    int DoExecute() override;
    TRef<IPromoData> FPromoData;
};

class TCheckLoginOperation : public TWebOperation {
public:
    TCheckLoginOperation(const QString& AUserName, const QString& APassword);
    QString GetFolders();
protected:
    int DoExecute() override;
    bool GetCredentials(const QUrl& AURL, QString& AUserName, QString& APassword) override;
    QString FUserName;
    QString FPassword;
    QString FFolders;
};

class TLoginSocialOperation : public TWebOperation {
public:
    class TLoginSocialResponse : public TInterfacedObjectADC, public ILoginSocialResponse {
    public:
        explicit TLoginSocialResponse(bool AAutoDestroy = true);
        QString GetLogin() override;
        void SetLogin(const QString& AValue);
        QString GetPassword() override;
        void SetPassword(const QString& AValue);
        QString GetMsg() override;
        void SetMsg(const QString& AValue);
        PXN_PERSISTENT
    private:
        QString FMsg, FErr, FCode, FLogin, FPassword;
    };

    explicit TLoginSocialOperation(const QString& AKey);
    TRef<ILoginSocialResponse> GetResponse();
protected:
    int DoExecute() override;
    QString FKey;
    TRef<ILoginSocialResponse> FResponse;
    TLoginSocialResponse* FResponseObj = nullptr;
    QString FURL;
};

class TCheckUpdateOperation : public TWebOperation {
public:
    class TVersion : public TInterfacedObjectADC, public IVersion {
    public:
        explicit TVersion(bool AAutoDestroy = true);
        void AfterConstruction() override;
        QString GetVersion() override;
        void SetVersion(const QString& AValue);
        QString GetURL() override;
        void SetURL(const QString& AValue);
        qint64 GetSize() override;
        QString GetSizeStr();
        void SetSizeStr(const QString& AValue);
        PXN_PERSISTENT
    private:
        QString FVersion;
        QString FURL;
        qint64 FSize = 0;
    };

    explicit TCheckUpdateOperation(bool AShowTip);
    TRef<IVersion> GetVersion();
    bool GetShowTip();
protected:
    int DoExecute() override;
    bool FShowTip = false;
    TRef<IVersion> FVersion;
    TVersion* FVersionObj = nullptr;
};

// ---------------------------------------------------------------- downloads

class TDownloadOperationBase : public TWebOperation {
public:
    TDownloadOperationBase(const QString& AURL, const QString& APath, qint64 ASize);
    QString GetPath();
protected:
    // GET of FURL into memory (no credentials in advance), progress counted.
    THttpAnswer Fetch();
    // Adds the extension of an image answer to a path that has none.
    void AddImageExtension(const THttpAnswer& AAnswer);
    // Writes the answer when its size fits; else "Wrong size" and -1.
    int CheckSizeAndWrite(const QByteArray& AData);
    QString FURL;
    QString FPath;
    qint64 FSize = -1;
};

class TDownloadFileOperation : public TDownloadOperationBase {
public:
    using TDownloadOperationBase::TDownloadOperationBase;
protected:
    int DoExecute() override;
};

class TDownloadImageOperation : public TDownloadOperationBase {
public:
    using TDownloadOperationBase::TDownloadOperationBase;
protected:
    int DoExecute() override;
};

class TDownloadWebPageImageOperation : public TDownloadOperationBase {
public:
    using TDownloadOperationBase::TDownloadOperationBase;
protected:
    int DoExecute() override;
};

class TDownloadZipFileOperation : public TDownloadOperationBase {
public:
    TDownloadZipFileOperation(const QString& AURL, const QString& APathExtract);
    // The SHA-256 (hex) the archive must have before it is unpacked; empty: unpacked as is.
    void SetExpectedSHA256(const QString& AValue) { FExpectedSHA256 = AValue.toLower(); }
    // The temporary copy of the archive written by the job.
    QString GetArchiveFile() { return FArchiveFile; }
protected:
    int DoExecute() override;
    QString FExpectedSHA256;
    QString FArchiveFile;
};

// Unpacks the archive in AData into AFolder. Entries that would land outside the folder,
// links and absolute names are refused (EInOutError) before anything is written.
void ExtractZipData(const QByteArray& AData, const QString& AFolder);
