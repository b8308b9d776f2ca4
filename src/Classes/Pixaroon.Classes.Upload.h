#pragma once
// Upload servers and their list, upload requests, and the service's answer object.

#include "Utils.Names.h"
#include "Classes.Base.h"
#include "Pixaroon.Intf.Upload.h"
#include "Utils.PersistObject.h"

#include <QImage>

PXN_PERSIST_ENUM(TUploadServerType, ustHTTP, ustFTP)

// One destination; AutoDestroy off: the list that holds it frees it (after the last
// reference, when an upload still holds it).
class TUploadServer : public TInterfacedObjectADC, public IUploadServer {
public:
    TUploadServer();
    TUploadServer(TUploadServerType AKind, const QString& AName, const QString& ABaseURL, const QString& AURL,
                  const QString& APath, const QString& AUser, const QString& APassword, bool APassive);

    TUploadServerType GetKind() override;
    void SetKind(TUploadServerType AValue) override;
    QString GetName() override;
    void SetName(const QString& AValue) override;
    QString GetURL() override;
    void SetURL(const QString& AValue) override;
    QString GetBaseURL() override;
    void SetBaseURL(const QString& AValue) override;
    QString GetPath() override;
    void SetPath(const QString& AValue) override;
    QString GetUserName() override;
    void SetUserName(const QString& AValue) override;
    QString GetPassword() override;
    void SetPassword(const QString& AValue) override;
    bool GetPassive() override;
    void SetPassive(bool AValue) override;
    bool GetChecked() override;
    void SetChecked(bool AValue) override;

    // The stored form of the password (scrambled), or the empty text while the password is
    // kept in the Secret Service.
    QString GetPasswordCrypted();
    void SetPasswordCrypted(const QString& AValue);
    void SetPasswordInStore(bool AValue);

    PXN_PERSISTENT

private:
    TUploadServerType FKind = ustHTTP;
    QString FName;
    QString FPassword;
    QString FPath;
    QString FBaseURL;
    bool FChecked = false;
    QString FURL;
    QString FUserName;
    bool FPassive = false;
    bool FPasswordInStore = false;
};

class TUploadServerList : public TInterfacedObjectList<TUploadServer>, public IUploadServerList {
public:
    explicit TUploadServerList(bool AAutoDestroy = false);
    ~TUploadServerList() override;

    void Clear() override { TInterfacedObjectList<TUploadServer>::Clear(); }
    int Count() override { return TInterfacedObjectList<TUploadServer>::Count(); }
    TRef<IUploadServer> GetPixaroonHTTPServer() override;
    TRef<IUploadServer> GetPixaroonFTPServer() override;
    TRef<IUploadServer> GetItem(int AIndex) override;
    TRef<IUploadServer> Add(TUploadServerType AKind, const QString& AName, const QString& ABaseURL,
                            const QString& AURL, const QString& APath, const QString& AUser,
                            const QString& APassword, bool APassive) override;
    void Delete(int AIndex) override;
    TRef<IUploadServer> FindByName(const QString& AName) override;
    // Position of AServer in the list (the same object), or -1.
    int IndexOfServer(IUploadServer* AServer);

    PXN_PERSISTENT

private:
    TUploadServer* FindItem(const QString& AName);
    TOwnedRef<TUploadServer> FPixaroonHTTPServer;
    TOwnedRef<TUploadServer> FPixaroonFTPServer;
};

// An upload request; AutoDestroy on, read without locks once built.
class TCustomUpload : public TInterfacedObjectADC, public virtual ICustomUpload {
public:
    TCustomUpload(const TRef<IUploadServer>& AServer, const QString& ACaption, const QString& AFileType,
                  int AExpire, const QString& AFolder, const QString& APassword);
    QString GetCaption() override { return FCaption; }
    QString GetFileTypeStr() override { return FFileTypeStr; }
    TRef<IUploadServer> GetServer() override { return FServer; }
    QString GetFolder() override { return FFolder; }
    int GetExpire() override { return FExpire; }
    QString GetPassword() override { return FPassword; }

protected:
    QString FFileTypeStr;
    QString FCaption;
    TRef<IUploadServer> FServer; // counted: a deleted server lives on while the request does
    QString FFolder;
    int FExpire;
    QString FPassword;
};

class TUploadFile : public TCustomUpload, public IUploadFile {
public:
    TUploadFile(const TRef<IUploadServer>& AServer, const QString& ACaption, const QString& AFilePath,
                const QString& AFileType, const QString& AOrigName, int AExpire, const QString& AFolder,
                const QString& APassword, const QString& ASocialURL);
    QString GetFilePath() override { return FFilePath; }
    void SetFilePath(const QString& AValue) override { FFilePath = AValue; }
    bool GetNeedExtract() override { return FNeedExtract; }
    void SetNeedExtract(bool AValue) override { FNeedExtract = AValue; }
    QString GetOrigName() override { return FOrigName; }
    void SetOrigName(const QString& AValue) override { FOrigName = AValue; }
    QString GetSocialURL() override { return FSocialURL; }

private:
    QString FFilePath;
    bool FNeedExtract = false;
    QString FOrigName;
    QString FSocialURL;
};

// The service's answer ("xml" root, one element per text). No lock.
class TUploadResponse : public TInterfacedObjectADC, public IUploadResponse {
public:
    explicit TUploadResponse(bool AAutoDestroy = true) : TInterfacedObjectADC(AAutoDestroy) {}

    QString GetCode() override { return FCode; }
    QImage* GetQRCodeImg() override { return &FQRCodeImg; }
    QString GetQRCode() override { return FQRCode; }
    QString GetCodeTemplates() override { return FCodeTemplates; }
    QString GetFolders() override { return FFolders; }
    QString GetHistory() override { return FHistory; }
    QString GetMessageStr() override { return FMessageStr; }
    QString GetMessageURL() override { return FMessageURL; }
    QString GetURL() override { return FURL; }
    void SetURL(const QString& AValue) override { FURL = AValue; }
    QString GetSocialURL() override { return FSocialURL; }
    QString GetVersion() override { return FVersion; }
    QString GetURLIM() override;

    void SetCode(const QString& AValue) { FCode = AValue; }
    void SetCodeTemplates(const QString& AValue) { FCodeTemplates = AValue; }
    void SetFolders(const QString& AValue) { FFolders = AValue; }
    void SetHistory(const QString& AValue) { FHistory = AValue; }
    void SetMessageStr(const QString& AValue) { FMessageStr = AValue; }
    void SetMessageURL(const QString& AValue) { FMessageURL = AValue; }
    void SetVersion(const QString& AValue) { FVersion = AValue; }
    void SetQRCode(const QString& AValue) { FQRCode = AValue; }
    void SetSocialURL(const QString& AValue) { FSocialURL = AValue; }

    PXN_PERSISTENT

private:
    QString FCode;
    QString FCodeTemplates;
    QString FFolders;
    QString FHistory;
    QString FMessageStr;
    QString FMessageURL;
    QString FURL;
    QString FVersion;
    QString FQRCode;
    QImage FQRCodeImg;
    QString FSocialURL;
    QString FURLIM;
};

// The code templates of an answer cut into their four variants (blog, forum, messenger,
// wiki): "&gt;", "&lt;" and "&quot;" un-escaped (letter case ignored), then each variant taken
// after its "||" up to the next TAB; a variant without a TAB is the whole rest, repeated.
void SplitCodeTemplates(const QString& ATemplates, QString AParts[4]);

