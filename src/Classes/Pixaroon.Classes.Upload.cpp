/*
 * Describes upload servers, the requests sent to them and the service's answer. TUploadServerList
 * holds the user's servers as list items and, apart from them, two built-in servers made from the
 * build's settings. A request keeps a reference to its server, and TUploadResponse takes its
 * fields from the answer's XML and derives one more link from the code templates. Servers and the
 * list lock themselves per call; FindItem is the exception and relies on its caller's lock.
 */
#include "Pixaroon.Classes.Upload.h"

#include "Pixaroon.Classes.ServiceSettings.h"
#include "Pixaroon.Utils.Security.h"

// ---------------------------------------------------------------- TUploadServer

TUploadServer::TUploadServer() : TInterfacedObjectADC(false) {}

// The false given to the base leaves the server's lifetime to its owner, the list or one of its
// two built-in members, while requests below pass true.
TUploadServer::TUploadServer(TUploadServerType AKind, const QString& AName, const QString& ABaseURL,
                             const QString& AURL, const QString& APath, const QString& AUser,
                             const QString& APassword, bool APassive)
    : TInterfacedObjectADC(false), FKind(AKind), FName(AName), FPassword(APassword), FPath(APath),
      FBaseURL(ABaseURL), FURL(AURL), FUserName(AUser), FPassive(APassive)
{
}

// The getters return copies made under the lock, so a caller can go on using a string while
// another thread sets a new one.
#define PXN_LOCKED_GET(Type, Name) \
    Type TUploadServer::Get##Name() { TLockGuard g(this); return F##Name; }
#define PXN_LOCKED_SET(Type, Name) \
    void TUploadServer::Set##Name(Type AValue) { TLockGuard g(this); F##Name = AValue; }

PXN_LOCKED_GET(TUploadServerType, Kind)
PXN_LOCKED_SET(TUploadServerType, Kind)
PXN_LOCKED_GET(QString, Name)
PXN_LOCKED_SET(const QString&, Name)
PXN_LOCKED_GET(QString, URL)
PXN_LOCKED_SET(const QString&, URL)
PXN_LOCKED_GET(QString, BaseURL)
PXN_LOCKED_SET(const QString&, BaseURL)
PXN_LOCKED_GET(QString, Path)
PXN_LOCKED_SET(const QString&, Path)
PXN_LOCKED_GET(QString, UserName)
PXN_LOCKED_SET(const QString&, UserName)
PXN_LOCKED_GET(QString, Password)
PXN_LOCKED_SET(const QString&, Password)
PXN_LOCKED_GET(bool, Passive)
PXN_LOCKED_SET(bool, Passive)
PXN_LOCKED_GET(bool, Checked)
PXN_LOCKED_SET(bool, Checked)
PXN_LOCKED_SET(bool, PasswordInStore)

#undef PXN_LOCKED_GET
#undef PXN_LOCKED_SET

QString TUploadServer::GetPasswordCrypted()
{
    TLockGuard g(this);
    // With the secret kept in the store, the saved settings get an empty password. FPassword
    // itself is untouched, so GetPassword still returns it for uploads. The flag therefore has to
    // be set before saving.
    if (FPasswordInStore)
        return QString();
    return EncodePassword(FPassword);
}

void TUploadServer::SetPasswordCrypted(const QString& AValue)
{
    TLockGuard g(this);
    // Replaces the password held in memory, and leaves FPasswordInStore as it was.
    FPassword = DecodePassword(AValue);
}

const TPersistClass& TUploadServer::PersistClass()
{
    using P = TPersistTable<TUploadServer>;
    using S = TUploadServer;
    // The password passes through this table only in its encoded form, under the key "Password";
    // the plain getter is not listed. PasswordInStore is not listed either, so it has to be set
    // again after loading.
    static const TPersistClass C = P::Class("Server", 1, {
        P::Prop("Kind", &S::GetKind, &S::SetKind, {"", "Kind", "", true}),
        P::Prop("Name", &S::GetName, &S::SetName, {"", "Name", "", true}),
        P::Prop("PasswordCrypted", &S::GetPasswordCrypted, &S::SetPasswordCrypted, {"", "Password", "", true}),
        P::Prop("Path", &S::GetPath, &S::SetPath, {"", "Path", "", true}),
        P::Prop("BaseURL", &S::GetBaseURL, &S::SetBaseURL, {"", "BaseURL", "", true}),
        P::Prop("Checked", &S::GetChecked, &S::SetChecked, {"", "Checked", "False", true}),
        P::Prop("URL", &S::GetURL, &S::SetURL, {"", "URL", "", true}),
        P::Prop("UserName", &S::GetUserName, &S::SetUserName, {"", "UserName", "", true}),
        P::Prop("Passive", &S::GetPassive, &S::SetPassive, {"", "Passive", "False", true}),
    });
    return C;
}

// ---------------------------------------------------------------- TUploadServerList

TUploadServerList::TUploadServerList(bool AAutoDestroy) : TInterfacedObjectList<TUploadServer>(true, AAutoDestroy)
{
    // Read once here; a later change of the environment does not reach the built-in servers of an
    // existing list.
    const QString host = ServiceHost();
    TUploadServer* http = CreateObject<TUploadServer>(ustHTTP, QStringLiteral("Pixaroon"), QStringLiteral("https://"),
                                                      host + QStringLiteral("/upload/"), QString(), QString(),
                                                      QString(), false);
    // The constructor has no parameter for Checked, so the built-in servers are ticked by hand.
    http->SetChecked(true);
    // Held by a member and not added to the list, so FindByName, IndexOfServer and Delete do not
    // see the built-in servers, and an Add with the same name creates a separate item.
    FPixaroonHTTPServer.reset(http);
    TUploadServer* ftp = CreateObject<TUploadServer>(ustFTP, QStringLiteral("Pixaroon FTP"), QStringLiteral("ftp://"),
                                                     ServiceFTPHost(), QStringLiteral("/incoming/"), ServiceFTPUser(),
                                                     ServiceFTPPassword(), true);
    ftp->SetChecked(true);
    FPixaroonFTPServer.reset(ftp);
}

TUploadServerList::~TUploadServerList()
{
    FPixaroonHTTPServer.reset();
    FPixaroonFTPServer.reset();
}

TRef<IUploadServer> TUploadServerList::GetPixaroonHTTPServer() { return TRef<IUploadServer>(FPixaroonHTTPServer.get()); }

TRef<IUploadServer> TUploadServerList::GetPixaroonFTPServer() { return TRef<IUploadServer>(FPixaroonFTPServer.get()); }

TRef<IUploadServer> TUploadServerList::GetItem(int AIndex)
{
    TLockGuard g(this);
    // The lock is held until the reference exists, so another thread's Delete cannot remove the
    // item between lookup and reference.
    return TRef<IUploadServer>(TInterfacedObjectList<TUploadServer>::GetItem(AIndex));
}

// Takes no lock: call it with the list locked, as FindByName and Add do, and turn the bare pointer
// into a reference before unlocking. Names are compared without regard to ASCII case, and the
// first match wins.
TUploadServer* TUploadServerList::FindItem(const QString& AName)
{
    for (TUploadServer* s : *this)
        if (s && SameTextASCII(s->GetName(), AName))
            return s;
    return nullptr;
}

TRef<IUploadServer> TUploadServerList::FindByName(const QString& AName)
{
    TLockGuard g(this);
    return TRef<IUploadServer>(FindItem(AName));
}

TRef<IUploadServer> TUploadServerList::Add(TUploadServerType AKind, const QString& AName, const QString& ABaseURL,
                                           const QString& AURL, const QString& APath, const QString& AUser,
                                           const QString& APassword, bool APassive)
{
    // Covers both search and insertion; with a lock for each, two threads adding the same name
    // could both find nothing and append it twice.
    TLockGuard g(this);
    // A known name updates the existing object, so references already given out see the new
    // values. Its name keeps the old spelling: adding "HOME" when "Home" exists leaves "Home".
    // Checked and PasswordInStore also stay as they were.
    if (TUploadServer* s = FindItem(AName)) {
        s->SetKind(AKind);
        s->SetBaseURL(ABaseURL);
        s->SetURL(AURL);
        s->SetPath(APath);
        s->SetUserName(AUser);
        s->SetPassword(APassword);
        s->SetPassive(APassive);
        return TRef<IUploadServer>(s);
    }
    TUploadServer* s = CreateObject<TUploadServer>(AKind, AName, ABaseURL, AURL, APath, AUser, APassword, APassive);
    // The list owns the new server from here on; the caller gets a reference to the same object,
    // so later changes through it show in the list.
    TInterfacedObjectList<TUploadServer>::Add(s);
    return TRef<IUploadServer>(s);
}

void TUploadServerList::Delete(int AIndex)
{
    TLockGuard g(this);
    TInterfacedObjectList<TUploadServer>::Delete(AIndex);
}

int TUploadServerList::IndexOfServer(IUploadServer* AServer)
{
    TLockGuard g(this);
    // Null entries are counted too, so the result is the true list position and fits GetItem and
    // Delete. It holds only until the list next changes.
    int i = 0;
    for (TUploadServer* s : *this) {
        // The cast makes both sides pointers to the same interface part of the object, whose
        // address can differ from that of the TUploadServer itself.
        if (static_cast<IUploadServer*>(s) == AServer)
            return i;
        ++i;
    }
    return -1;
}

const TPersistClass& TUploadServerList::PersistClass()
{
    using P = TPersistTable<TUploadServerList>;
    // No properties are listed, so the two built-in servers are not named in the saved form; the
    // constructor makes them afresh.
    static const TPersistClass C = P::Class("UploadServers", 1, {});
    return C;
}

// ---------------------------------------------------------------- requests

TCustomUpload::TCustomUpload(const TRef<IUploadServer>& AServer, const QString& ACaption, const QString& AFileType,
                             int AExpire, const QString& AFolder, const QString& APassword)
    : TInterfacedObjectADC(true), FFileTypeStr(AFileType), FCaption(ACaption), FServer(AServer), FFolder(AFolder),
      FExpire(AExpire), FPassword(APassword)
{
}

// A request destroys itself with its last reference, and through FServer it refers to its server
// rather than copying the settings. Changes made to the server before the upload are therefore
// seen by it.
TUploadFile::TUploadFile(const TRef<IUploadServer>& AServer, const QString& ACaption, const QString& AFilePath,
                         const QString& AFileType, const QString& AOrigName, int AExpire, const QString& AFolder,
                         const QString& APassword, const QString& ASocialURL)
    : TCustomUpload(AServer, ACaption, AFileType, AExpire, AFolder, APassword), FFilePath(AFilePath),
      FOrigName(AOrigName), FSocialURL(ASocialURL)
{
}

// ---------------------------------------------------------------- TUploadResponse

void SplitCodeTemplates(const QString& ATemplates, QString AParts[4])
{
    // Works on a copy, since each round below cuts off the part it has read.
    QString t = ATemplates;
    // Only these three entities are decoded, in any letter case; others such as &amp; stay as
    // text.
    t.replace(QStringLiteral("&gt;"), QStringLiteral(">"), Qt::CaseInsensitive);
    t.replace(QStringLiteral("&lt;"), QStringLiteral("<"), Qt::CaseInsensitive);
    t.replace(QStringLiteral("&quot;"), QStringLiteral("\""), Qt::CaseInsensitive);
    for (int i = 0; i < 4; ++i) {
        // Everything up to the first "||" is a label and is dropped: "A||x", "B||y", "C||z" and
        // "D||w" joined by tabs give x, y, z and w. The search covers all the remaining text, so a
        // part without its own bars is skipped together with the next label.
        const int bars = t.indexOf(QStringLiteral("||"));
        if (bars >= 0)
            t.remove(0, bars + 2);
        const int tab = t.indexOf(QLatin1Char('\t'));
        if (tab >= 0) {
            AParts[i] = t.left(tab);
            t.remove(0, tab + 1);
        } else {
            // The last part has no tab after it and takes the rest. The text is not cut here, so a
            // lone "A||x" fills all four parts with x.
            AParts[i] = t;
        }
    }
}

QString TUploadResponse::GetURLIM()
{
    QString parts[4];
    // Split again on each call, so the result follows the current templates; empty templates give
    // an empty link.
    SplitCodeTemplates(FCodeTemplates, parts);
    // Index 2 is the third template: z in the example of x, y, z and w.
    FURLIM = parts[2];
    return FURLIM;
}

const TPersistClass& TUploadResponse::PersistClass()
{
    using P = TPersistTable<TUploadResponse>;
    using R = TUploadResponse;
    // URLIM has no entry because it is not part of the answer; GetURLIM works it out from
    // CodeTemplates.
    static const TPersistClass C = P::Class("xml", 1, {
        P::Prop("Code", &R::GetCode, &R::SetCode, {"xml", "code", "", false}),
        P::Prop("CodeTemplates", &R::GetCodeTemplates, &R::SetCodeTemplates, {"xml", "codeTemplates", "", false}),
        P::Prop("Folders", &R::GetFolders, &R::SetFolders, {"xml", "folders", "", false}),
        P::Prop("History", &R::GetHistory, &R::SetHistory, {"xml", "history", "", false}),
        P::Prop("MessageStr", &R::GetMessageStr, &R::SetMessageStr, {"xml", "message", "", false}),
        P::Prop("MessageURL", &R::GetMessageURL, &R::SetMessageURL, {"xml", "messageurl", "", false}),
        P::Prop("URL", &R::GetURL, &R::SetURL, {"xml", "url", "", false}),
        P::Prop("Version", &R::GetVersion, &R::SetVersion, {"xml", "version", "", false}),
        P::Prop("QRCode", &R::GetQRCode, &R::SetQRCode, {"xml", "qrcode", "", false}),
        P::Prop("SocialURL", &R::GetSocialURL, &R::SetSocialURL, {"xml", "socialurl", "", false}),
    });
    return C;
}
