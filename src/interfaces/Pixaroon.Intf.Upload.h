#pragma once
// The data of an upload: destinations (servers), requests, the service's answer, the upload
// history and the banner data of the account page.

#include "Intf.Base.h"

#include <QImage>
#include <QRect>
#include <QString>

enum TUploadServerType { ustHTTP, ustFTP };

// One destination. Every accessor runs under the server's own lock.
struct IUploadServer : virtual IInterface {
    virtual TUploadServerType GetKind() = 0;
    virtual void SetKind(TUploadServerType AValue) = 0;
    virtual QString GetName() = 0;
    virtual void SetName(const QString& AValue) = 0;
    virtual QString GetURL() = 0;
    virtual void SetURL(const QString& AValue) = 0;
    virtual QString GetBaseURL() = 0;
    virtual void SetBaseURL(const QString& AValue) = 0;
    virtual QString GetPath() = 0;
    virtual void SetPath(const QString& AValue) = 0;
    virtual QString GetUserName() = 0;
    virtual void SetUserName(const QString& AValue) = 0;
    // The plain password.
    virtual QString GetPassword() = 0;
    virtual void SetPassword(const QString& AValue) = 0;
    virtual bool GetPassive() = 0;
    virtual void SetPassive(bool AValue) = 0;
    virtual bool GetChecked() = 0;
    virtual void SetChecked(bool AValue) = 0;
};

// The user's servers in order, and the two built-in servers (never items, never saved).
// A server taken from the list stays usable while a reference to it is held, also after it
// was deleted from the list.
struct IUploadServerList : virtual IObjectList {
    virtual TRef<IUploadServer> GetPixaroonHTTPServer() = 0;
    virtual TRef<IUploadServer> GetPixaroonFTPServer() = 0;
    // Raises EListError for an index outside 0..Count-1.
    virtual TRef<IUploadServer> GetItem(int AIndex) = 0;
    // Updates the server of that name (letter case ignored; name and Checked stay) or appends
    // a new, unchecked one.
    virtual TRef<IUploadServer> Add(TUploadServerType AKind, const QString& AName, const QString& ABaseURL,
                                    const QString& AURL, const QString& APath, const QString& AUser,
                                    const QString& APassword, bool APassive) = 0;
    virtual void Delete(int AIndex) = 0;
    // The first item of that name (ASCII letter case ignored), or nullptr; the built-in servers
    // are not searched.
    virtual TRef<IUploadServer> FindByName(const QString& AName) = 0;
};

// What a publishing action hands to an upload operation. Read without locks.
struct ICustomUpload : virtual IInterface {
    virtual QString GetCaption() = 0;
    virtual QString GetFileTypeStr() = 0;
    virtual TRef<IUploadServer> GetServer() = 0;
    virtual QString GetFolder() = 0;
    // Days, 0 for none.
    virtual int GetExpire() = 0;
    virtual QString GetPassword() = 0;
};

struct IUploadFile : virtual ICustomUpload {
    // One path, or several separated by CR for a multi-file request.
    virtual QString GetFilePath() = 0;
    virtual void SetFilePath(const QString& AValue) = 0;
    virtual bool GetNeedExtract() = 0;
    virtual void SetNeedExtract(bool AValue) = 0;
    virtual QString GetOrigName() = 0;
    virtual void SetOrigName(const QString& AValue) = 0;
    virtual QString GetSocialURL() = 0;
};

// The service's XML answer to an upload or a reservation. No lock: filled by its operation,
// read after the operation completed.
struct IUploadResponse : virtual IInterface {
    virtual QString GetCode() = 0;
    // The QR-code picture itself, owned by the answer.
    virtual QImage* GetQRCodeImg() = 0;
    virtual QString GetQRCode() = 0;
    virtual QString GetCodeTemplates() = 0;
    virtual QString GetFolders() = 0;
    virtual QString GetHistory() = 0;
    virtual QString GetMessageStr() = 0;
    virtual QString GetMessageURL() = 0;
    virtual QString GetURL() = 0;
    virtual void SetURL(const QString& AValue) = 0;
    virtual QString GetSocialURL() = 0;
    virtual QString GetVersion() = 0;
    // The messenger variant of the code templates.
    virtual QString GetURLIM() = 0;
};

// One finished upload of the history.
struct IUploadHistoryRec : virtual IInterface {
    virtual QString GetURL() = 0;
    virtual QString GetCodeHTML() = 0;
    virtual QString GetCodeForum() = 0;
    virtual QString GetCodeIM() = 0;
    virtual QString GetCodeWiki() = 0;
    virtual QString GetCodeBlog() = 0;
    virtual double GetDateTime() = 0;
    // File name of the record's picture in the history folder.
    virtual QString GetThumb() = 0;
    virtual QString GetQRCode() = 0;
    virtual QString GetOrigName() = 0;
    virtual qint64 GetSize() = 0;
};

// The user's finished uploads, newest first, at most 1000 after an addition. A record taken
// from the list stays usable while a reference to it is held.
struct IUploadHistory : virtual IObjectList {
    virtual TRef<IUploadHistoryRec> GetItem(int AIndex) = 0;
    virtual TRef<IUploadHistoryRec> AddNewRec(double ADateTime, const QString& AUrl, const QString& ACodeHTML,
                                              const QString& AForum, const QString& ABlog, const QString& AIM,
                                              const QString& AWiki, const QString& AThumb, const QString& AQRCode,
                                              const QString& AOrigName, qint64 ASize) = 0;
    virtual TRef<IUploadHistoryRec> AddLink(const QString& AURL, const QString& AThumb, const QString& AQRCode,
                                            const QString& AOrigName, double ADateTime, qint64 ASize) = 0;
    virtual TRef<IUploadHistoryRec> AddFromResponse(const TRef<IUploadResponse>& AResponse, const QString& AThumb,
                                                    const QString& AQRCode, const QString& AOrigName,
                                                    double ADateTime, qint64 ASize) = 0;
    virtual void Load() = 0;
    virtual void Save() = 0;
};

// One clickable rectangle of the banner.
struct IPromoRect : virtual IInterface {};

struct IPromoMap : virtual IObjectList {
    // No lock; raises EListError for an index outside 0..Count-1.
    virtual TRef<IPromoRect> GetItem(int AIndex) = 0;
};

// The banner of the account page: picture, clickable map, storage figures, account links.
struct IPromoData : virtual IInterface {
    virtual QString GetImageURL() = 0;
    // The picture itself (not a copy); its device pixel ratio is the display scale.
    virtual QImage* GetImage() = 0;
    virtual void SetImage(const QImage& ABitmap) = 0;
    virtual TRef<IPromoMap> GetMap() = 0;
    // The link of the first rectangle holding the point, or the empty text.
    virtual QString GetURLAt(int X, int Y) = 0;
    virtual int GetSpaceTotal() = 0;
    virtual int GetSpaceUsed() = 0;
    virtual int GetSpaceLeft() = 0;
    virtual QString GetURLAccount() = 0;
    virtual QString GetURLMyFiles() = 0;
};
