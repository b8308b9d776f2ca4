/*
 * Keeps the program's settings and the drawing tools' tuning values, and moves both between memory
 * and XML files. Each class describes its properties in a static table that the persistence engine
 * uses for reading, writing and defaults. Loading the settings screens the file, reads it,
 * converts values from earlier file versions and then fills empty passwords from the secret store;
 * a failed read ends in defaults. Saving hands the secrets to the store before the file is
 * written. A countdown thread shortens the life of the last folder and reports back through the
 * main thread.
 */
#include "Pixaroon.Classes.Config.h"

#include "Pixaroon.Classes.SecretStore.h"
#include "Pixaroon.Classes.ServiceSettings.h"
#include "Pixaroon.Intf.Localizer.h"
#include "Pixaroon.Intf.TextIds.h"
#include "Pixaroon.Platform.h"
#include "Pixaroon.Utils.OwnedFiles.h"
#include "Pixaroon.Utils.Security.h"
#include "Pixaroon.Utils.SysUtils.h"
#include "Utils.Logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

#include <cstdio>
#include <pwd.h>
#include <unistd.h>

namespace {

// Defaults for hot keys 1 to 10 at indexes 0 to 9, shared by ResetHotKeys and the settings table.
// LoadFromFile repeats the values for keys 5, 6 and 10 as plain numbers, so a change here does not
// reach it.
constexpr int BuiltInHotKeys[10] = {3159, 3137, 3142, 2392, 0, 2647, 0, 2383, 2625, 2382};
// Given to the table as the class version. Save puts the object's version into ReadVersion, and
// LoadFromFile compares that number with 2 and 5 to choose its conversions.
constexpr int ConfigVersion = 7;

// Milliseconds in one minute of the last folder's countdown. Atomic because it is set and read
// without a common lock.
std::atomic<int> GMinuteMs{60000};

// Guards GSystemLanguage. The mutex is not recursive and stays held while the replacement function
// runs, so that function must not call SetSystemLanguageForTesting.
std::mutex GSystemLanguageLock;
std::function<QString()> GSystemLanguage;

QString SystemLanguageCode()
{
    {
        std::lock_guard<std::mutex> g(GSystemLanguageLock);
        if (GSystemLanguage)
            return GSystemLanguage();
    }
    const QString name = QLocale::system().name(); // "ru_RU"
    // Keeps the part before the first underscore; a name without one comes back whole.
    return name.section(QLatin1Char('_'), 0, 0);
}

QString HomeFolder()
{
    QString home = qEnvironmentVariable("HOME");
    // HOME wins when it is set. The user database is only the fallback, and the result stays empty
    // when it has no entry for this user.
    if (home.isEmpty()) {
        if (const passwd* pw = getpwuid(getuid()))
            home = QString::fromLocal8Bit(pw->pw_dir);
    }
    return home;
}

void MakeFolder(const QString& APath)
{
    // Anything already at the path is left untouched. A failure below is only logged, so callers
    // carry on and meet the problem again when they write their file.
    if (QFileInfo::exists(APath))
        return;
    QString why;
    if (!EnsurePrivateFolder(APath, &why))
        GTLog(QStringLiteral("Folder not created: %s"), {why});
}

QString WithDelimiter(const QString& APath)
{
    // A path that already ends in a slash comes back as it is, so repeated calls do not double it.
    return APath.endsWith(QLatin1Char('/')) ? APath : APath + QLatin1Char('/');
}

// Delphi StrToIntDef: optional sign, decimal digits or "$"/"0x" hexadecimal.
int StrToIntDef(const QString& AText, int ADefault)
{
    QString t = AText;
    bool neg = false;
    // The sign is taken off first so that it can also stand before a hexadecimal number, as in
    // -$10, which gives -16.
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        neg = t[0] == QLatin1Char('-');
        t.remove(0, 1);
    }
    bool ok = false;
    qint64 v = 0;
    if (t.startsWith(QLatin1Char('$')))
        v = t.mid(1).toLongLong(&ok, 16);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = t.mid(2).toLongLong(&ok, 16);
    else if (!t.isEmpty() && t[0].isDigit())
        v = t.toLongLong(&ok, 10);
    // Tested before the sign is applied, so v is still a magnitude here. Empty text or a number
    // with junk behind it, such as 12x, leaves ok false and gives the default.
    if (!ok || v > 0xFFFFFFFFLL)
        return ADefault;
    if (neg)
        v = -v;
    if (v < INT_MIN || v > INT_MAX) {
        // $FFD60808 is 4292216840, above INT_MAX but within 32 bits, so it becomes -2750456, the
        // same bits read as a signed int. A value below INT_MIN, such as -$FFFFFFFF, takes the
        // default.
        if (v > INT_MAX && v <= 0xFFFFFFFFLL)
            return int(quint32(v)); // a hexadecimal 32-bit pattern
        return ADefault;
    }
    return int(v);
}

// The delimited text of a string list ("~" between items, quoted where needed).
QString DelimitedText(const QStringList& AItems)
{
    // One empty item needs explicit quotes, because an empty text reads back as a list with no
    // items.
    if (AItems.size() == 1 && AItems[0].isEmpty())
        return QStringLiteral("\"\"");
    QStringList out;
    // ParseDelimitedText ends a bare item at a blank or "~" and takes a leading quote as an
    // opening one, so items with such characters are quoted. The items a and b c give a~"b c".
    for (const QString& s : AItems) {
        bool quote = false;
        for (QChar c : s)
            if (c.unicode() <= 32 || c == QLatin1Char('~') || c == QLatin1Char('"')) {
                quote = true;
                break;
            }
        if (quote) {
            QString q = s;
            // Quotes inside the item are doubled so that the reader does not take them for the
            // closing one.
            q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            out << QLatin1Char('"') + q + QLatin1Char('"');
        } else {
            out << s;
        }
    }
    return out.join(QLatin1Char('~'));
}

// Reads back what DelimitedText writes. Each round takes one quoted or bare item, then skips
// blanks and at most one "~". So a~~b gives a, an empty item and b, while a blank alone also
// separates: a b gives two items.
QStringList ParseDelimitedText(const QString& AText)
{
    QStringList items;
    const int n = AText.size();
    auto blank = [&](int i) { return i < n && AText[i].unicode() >= 1 && AText[i].unicode() <= 32; };
    int p = 0;
    while (blank(p))
        ++p;
    while (p < n) {
        QString s;
        if (AText[p] == QLatin1Char('"')) {
            ++p;
            while (p < n) {
                if (AText[p] == QLatin1Char('"')) {
                    // Two quotes in a row stand for one quote in the item, and a single one closes
                    // it. If the text ends before a closing quote, the item keeps what was
                    // gathered.
                    if (p + 1 < n && AText[p + 1] == QLatin1Char('"')) {
                        s += QLatin1Char('"');
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                s += AText[p++];
            }
        } else {
            const int start = p;
            while (p < n && AText[p].unicode() > 32 && AText[p] != QLatin1Char('~'))
                ++p;
            s = AText.mid(start, p - start);
        }
        items << s;
        while (blank(p))
            ++p;
        if (p < n && AText[p] == QLatin1Char('~')) {
            // A separator at the very end stands for an empty last item: a~ gives a and an empty
            // string. The loop would otherwise end without adding it.
            if (p + 1 >= n)
                items << QString();
            do
                ++p;
            while (blank(p));
        }
    }
    return items;
}

} // namespace

// The path ends in a slash, so callers append a file name directly. It is answered even when the
// folder could not be created.
QString PixaroonDataFolder()
{
    const QString folder = WithDelimiter(QDir(HomeFolder()).filePath(QStringLiteral("Pixaroon")));
    MakeFolder(folder);
    return folder;
}

QString MoveFileAside(const QString& AFileName)
{
    const QString aside = AFileName + QStringLiteral(".broken-") +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    // The new name stays in the same folder, and the time down to the millisecond keeps several
    // copies apart. QFile::rename does not overwrite an existing target; on failure the file stays
    // where it is and the answer is empty.
    if (QFile::rename(AFileName, aside)) {
        GTLog(QStringLiteral("Unreadable file %s moved aside to %s"), {AFileName, aside});
        return aside;
    }
    GTLog(QStringLiteral("Unreadable file %s could not be moved aside"), {AFileName});
    return QString();
}

void SaveOwnedXMLFile(TObject* AObject, const QString& AFileName)
{
    MakeFolder(QFileInfo(AFileName).absolutePath());
    QString why;
    // An existing file that may not be read is kept, since the write below would replace content
    // nobody has seen. The exception goes to the caller: FirstStart catches it, while the two Save
    // methods let it through.
    if (CheckOwnedFile(AFileName, -1, &why) == TOwnedFileState::NoAccess) {
        GTLog(QStringLiteral("Not saved, the file in its place may not be read: %s"), {why});
        throw EInOutError(Format(QStringLiteral("Cannot replace %s"), {why}));
    }
    TPersistObject::SaveFileAtomic(AFileName, TPersistObject::ToXMLBytes(AObject));
}

// Answers true only for a regular file within AMaxSize. A missing or unreadable file gives false
// and stays as it is. One that is not regular or is too large is moved aside, which frees the name
// for the next save.
bool PrepareOwnedFileLoad(const QString& AFileName, qint64 AMaxSize)
{
    RemoveLeftoverTemporaries(AFileName);
    QString why;
    switch (CheckOwnedFile(AFileName, AMaxSize, &why)) {
    case TOwnedFileState::Regular:
        return true;
    case TOwnedFileState::Missing:
        return false;
    case TOwnedFileState::NoAccess:
        GTLog(QStringLiteral("File left in place unread: %s"), {why});
        std::fprintf(stderr, "Pixaroon: cannot read %s\n", qPrintable(why));
        return false;
    case TOwnedFileState::NotRegular:
    case TOwnedFileState::TooLarge:
        GTLog(QStringLiteral("File not read: %s"), {why});
        MoveFileAside(AFileName);
        return false;
    }
    return false;
}

// ---------------------------------------------------------------- TPixaroonConfig

void TPixaroonConfig::SetMinuteMsForTesting(int AMs) { GMinuteMs = AMs > 0 ? AMs : 60000; }

void TPixaroonConfig::SetSystemLanguageForTesting(std::function<QString()> AProc)
{
    std::lock_guard<std::mutex> g(GSystemLanguageLock);
    GSystemLanguage = std::move(AProc);
}

TPixaroonConfig::TPixaroonConfig(bool AAutoDestroy)
    : TInterfacedObjectADC(AAutoDestroy), FCountdownLink(std::make_shared<TCountdownLink>())
{
    FUploadServers.reset(CreateObject<TUploadServerList>(false));
    // Set here because the settings table has no entry for this flag: it is not saved to the file,
    // and each new object starts with it on.
    FShowAnonymAlert = true;
    FFileName = PixaroonDataFolder() + QStringLiteral("Pixaroon.cfg");
    // Countdown ticks reach the settings through this link and hold no plain pointer to them,
    // which lets the destructor cut them off.
    FCountdownLink->Config = this;
}

TPixaroonConfig::~TPixaroonConfig()
{
    // The final save belongs to the shut-down, while the application still runs.
    {
        // A tick keeps this mutex for its whole call, so taking it waits for a tick in progress,
        // and later ones find Config null. This has to happen before any member is torn down.
        std::lock_guard<std::mutex> g(FCountdownLink->Mutex);
        FCountdownLink->Config = nullptr;
    }
    if (FCountdown)
        FCountdown->Cancel();
    FCountdown = nullptr;
    FUploadServers.reset();
}

// ----- load and save

void TPixaroonConfig::Load()
{
    {
        TLockGuard g(this);
        FPartnerCode.clear();
    }
    // A file that passes the screening but cannot be read is renamed, not deleted. That case and a
    // missing file both continue to FirstStart; only a complete load returns early.
    if (PrepareOwnedFileLoad(FFileName, MaxSettingsFileSize)) {
        try {
            LoadFromFile();
            return;
        } catch (const std::exception& E) {
            GTLogException(E, QStringLiteral(" TPixaroonConfig.Load "));
            MoveFileAside(FFileName);
            // The failed read may have filled these partly, so they are emptied before FirstStart
            // sets the defaults.
            FUploadServers->Clear();
            TLockGuard g(this);
            FLastToolStates.clear();
            FStoredSecrets.clear();
        }
    }
    FirstStart();
}

// Reads the file and turns stored forms into live ones. The order matters: the hexadecimal account
// is decoded first, because the secret store delivers plain values that must not be decoded again,
// and the HTTP server gets its login last.
void TPixaroonConfig::LoadFromFile()
{
    TPersistObject::FromXMLFile(this, FFileName);
    {
        TLockGuard g(this);
        const int v = FReadVersion;
        // The table's setters leave the account as hexadecimal text. A file of version 1, or one
        // saved while signed out, skips the decoding.
        if (v >= 2 && FPXNUserActive) {
            FPXNUser = HexToStr(FPXNUser);
            FPXNPassword = HexToStr(FPXNPassword);
        }
        // Replaces whatever the older file held with today's built-in keys: key 6 for version 2,
        // keys 5 and 10 for version 5 and below. A version 2 file passes both tests and gets all
        // three.
        if (v == 2)
            FHotKeys[5] = 2647;
        if (v <= 5) {
            FHotKeys[4] = 0;
            FHotKeys[9] = 2382;
        }
    }
    ApplyLoadedSecrets();
    // While the file was read, the account setters passed the still encoded name and password on
    // to the HTTP server. This replaces them with the final ones.
    SyncHTTPServerLogin();
}

void TPixaroonConfig::FirstStart()
{
    TPersistObject::SetDefault(this);
    // The comparison ignores case, and any language other than "ru" starts with 1033. SetLanguage
    // drops the number if the localizer does not list it, and the default from the line above then
    // stays.
    SetLanguage(SystemLanguageCode().compare(QStringLiteral("ru"), Qt::CaseInsensitive) == 0 ? 1049 : 1033);
    ResetHotKeys();
    SyncHTTPServerLogin();
    // A settings file that cannot be written (read-only home, a file left unread) does not stop the start.
    try {
        Save();
    } catch (const std::exception& E) {
        GTLogException(E, QStringLiteral(" TPixaroonConfig.FirstStart "));
    }
}

void TPixaroonConfig::Save()
{
    // Held for the whole save, so two threads cannot mix their store updates and file writes. The
    // mutex is not recursive, so nothing called from here may call Save.
    std::lock_guard<std::mutex> saving(FSaveMutex);
    MakeFolder(QFileInfo(FFileName).absolutePath());
    // The next load picks its conversions by this number, so the file has to carry the version of
    // the layout being written, not the one it was read with.
    SetReadVersion(TPersistObject::GetObjectVersion(this));
    // No account data is kept while signed out. The two setters also push their empty values to
    // the HTTP server, so the sync must follow to put the sign-out login back.
    if (!GetPXNUserActive()) {
        SetPXNUser(QString());
        SetPXNPassword(QString());
        SyncHTTPServerLogin();
    }
    // Has to precede the write: it sets the InStore flags, and the table's getters write an empty
    // password when its flag is set.
    SyncSecrets();
    SaveOwnedXMLFile(this, FFileName);
}

// The built-in HTTP server carries the account, or the sign-out login while signed out.
void TPixaroonConfig::SyncHTTPServerLogin()
{
    TRef<IUploadServer> http = FUploadServers->GetPixaroonHTTPServer();
    TLockGuard g(this);
    if (FPXNUserActive) {
        http->SetUserName(FPXNUser);
        http->SetPassword(FPXNPassword);
    } else {
        http->SetUserName(SignOutLogin());
        http->SetPassword(SignOutLogin());
    }
}

// ----- secrets at rest

namespace {
// The keys under which the store files each secret. After a change of key, a value saved under the
// old one is no longer found.
const QString AccountSecret = QStringLiteral("account");
const QString ProxySecret = QStringLiteral("proxy");
const QString YandexSecret = QStringLiteral("yandex");
// Stands before an encoded Yandex token in the file, so that the setter can tell it from a plain
// one.
const QString TokenMarker = QStringLiteral("~");
// Lower case makes the key independent of the name's letter case: My FTP and my ftp both give
// server/my ftp.
QString ServerSecret(const QString& AName) { return QStringLiteral("server/") + AName.toLower(); }
} // namespace

// Fills only the passwords the file left empty, so a value in the file wins over the store. Each
// value read is also noted in FStoredSecrets, which spares the next save from writing it again.
void TPixaroonConfig::ApplyLoadedSecrets()
{
    TRef<ISecretStore> store = CurrentSecretStore();
    {
        TLockGuard g(this);
        // SyncSecrets relies on this answer and does not ask the store again.
        FStoreChecked = true;
        FStoreAvailable = store && store->Available();
        FStoredSecrets.clear();
    }
    if (!FStoreAvailable)
        return;
    QString value;
    // Skipped while signed out, because Save blanks the account password in that state.
    if (GetPXNUserActive() && GetPXNPassword().isEmpty() && store->ReadSecret(AccountSecret, value)) {
        TLockGuard g(this);
        FPXNPassword = value;
        FStoredSecrets[AccountSecret] = value;
    }
    if (GetUploadYandexToken().isEmpty() && store->ReadSecret(YandexSecret, value)) {
        TLockGuard g(this);
        FUploadYandexToken = value;
        FStoredSecrets[YandexSecret] = value;
    }
    if (GetProxyPassword().isEmpty() && store->ReadSecret(ProxySecret, value)) {
        TLockGuard g(this);
        FProxyPassword = value;
        FStoredSecrets[ProxySecret] = value;
    }
    // Lock order: the settings before the server list, never the other way round.
    std::map<QString, QString> found;
    {
        TRef<TUploadServerList> servers = GetUploadServerList();
        TLockGuard lg(servers.get());
        for (TUploadServer* s : *servers) {
            const QString key = ServerSecret(s->GetName());
            if (s->GetPassword().isEmpty() && store->ReadSecret(key, value)) {
                s->SetPassword(value);
                // Collected here and copied to FStoredSecrets after the list's lock is released;
                // taking the settings lock at this point would reverse the order.
                found[key] = value;
            }
        }
    }
    TLockGuard g(this);
    for (const auto& [key, secret] : found)
        FStoredSecrets[key] = secret;
}

// Puts the passwords into the Secret Service (when there is one) before the file is written;
// a secret the store did not take stays in the file in its scrambled form.
void TPixaroonConfig::SyncSecrets()
{
    TRef<ISecretStore> store = CurrentSecretStore();
    // Applies when a save comes before any file was loaded, as on the first start.
    if (!FStoreChecked) {
        FStoreAvailable = store && store->Available();
        FStoreChecked = true;
    }
    if (!store || !FStoreAvailable) {
        {
            // Without a store the passwords have to go into the file. A flag still set from an
            // earlier save would make the getter write an empty value, and the password would be
            // lost.
            TLockGuard g(this);
            FPXNPasswordInStore = false;
            FProxyPasswordInStore = false;
            FYandexTokenInStore = false;
        }
        TRef<TUploadServerList> servers = GetUploadServerList();
        TLockGuard lg(servers.get());
        for (TUploadServer* s : *servers)
            s->SetPasswordInStore(false);
        return;
    }
    // The keys that still have a value. The clean-up loop at the end deletes stored secrets that
    // are not listed here.
    std::map<QString, QString> wanted;
    // Answers whether the store now holds AValue, which decides whether the file may leave it out.
    // An empty value gives false and is not listed, so a stored copy of it goes in the clean-up.
    auto put = [&](const QString& AKey, const QString& AValue) -> bool {
        if (AValue.isEmpty())
            return false;
        // Listed before the write is tried, so a failed update does not lead to the older stored
        // value being deleted. The file then carries the new value, and that one wins at the next
        // load.
        wanted[AKey] = AValue;
        auto it = FStoredSecrets.find(AKey);
        // An unchanged secret counts as stored without another call to the store, so a routine
        // save writes only what differs.
        if (it != FStoredSecrets.end() && it->second == AValue)
            return true;
        if (!store->WriteSecret(AKey, AValue))
            return false;
        FStoredSecrets[AKey] = AValue;
        return true;
    };
    // While signed out an empty value is passed, which removes the account's password from the
    // store.
    const bool account = put(AccountSecret, GetPXNUserActive() ? GetPXNPassword() : QString());
    const bool proxy = put(ProxySecret, GetProxyPassword());
    const bool yandex = put(YandexSecret, GetUploadYandexToken());
    {
        TRef<TUploadServerList> servers = GetUploadServerList();
        TLockGuard lg(servers.get());
        for (TUploadServer* s : *servers)
            s->SetPasswordInStore(put(ServerSecret(s->GetName()), s->GetPassword()));
    }
    // Secrets that are no longer wanted (signed out, server deleted or renamed) leave the store.
    for (auto it = FStoredSecrets.begin(); it != FStoredSecrets.end();) {
        // A key is forgotten only once the store confirms the deletion; otherwise it stays in the
        // map and the next save tries again.
        if (!wanted.count(it->first) && store->DeleteSecret(it->first))
            it = FStoredSecrets.erase(it);
        else
            ++it;
    }
    // The flags are set after the calls to the store are done, so the settings lock is not held
    // during them.
    TLockGuard g(this);
    FPXNPasswordInStore = account;
    FProxyPasswordInStore = proxy;
    FYandexTokenInStore = yandex;
}

// The token in its file form: empty when the store holds it or none is set, otherwise the encoded
// token behind the marker.
QString TPixaroonConfig::GetUploadYandexTokenStored()
{
    TLockGuard g(this);
    if (FYandexTokenInStore || FUploadYandexToken.isEmpty())
        return QString();
    return TokenMarker + EncodePassword(FUploadYandexToken);
}

void TPixaroonConfig::SetUploadYandexTokenStored(const QString& AValue)
{
    // Text without the marker is taken as a plain token, so a file holding one still loads. The
    // next save then moves it to the store or encodes it.
    SetUploadYandexToken(AValue.startsWith(TokenMarker) ? DecodePassword(AValue.mid(TokenMarker.size())) : AValue);
}

// ----- plain accessors

#define PXN_CFG(Type, Name)                                                                       \
    Type TPixaroonConfig::Get##Name() { TLockGuard g(this); return F##Name; }                     \
    void TPixaroonConfig::Set##Name(Type AValue) { TLockGuard g(this); F##Name = AValue; }
// Each use defines a getter and a setter that hold the lock for one read or one write only. A
// caller that needs several values to match has to take the object's lock around all the calls,
// which works because that lock is recursive.
#define PXN_CFG_STR(Name)                                                                         \
    QString TPixaroonConfig::Get##Name() { TLockGuard g(this); return F##Name; }                  \
    void TPixaroonConfig::Set##Name(const QString& AValue) { TLockGuard g(this); F##Name = AValue; }

PXN_CFG(bool, StartWithWindows)
PXN_CFG(bool, ShowDropBox)
PXN_CFG(bool, InstantUpload)
PXN_CFG(bool, SilentMode)
PXN_CFG(bool, ShowLinkWindow)
PXN_CFG(bool, AutoCheckUpdates)
PXN_CFG(bool, ShortLinks)
PXN_CFG(bool, ShowHints)
PXN_CFG(bool, PlaySounds)
PXN_CFG(bool, SaveToDisc)
PXN_CFG(int, TrayAction)
PXN_CFG(bool, DPIAware)
PXN_CFG(bool, DPIScale)
PXN_CFG(bool, ShowAnonymAlert)
PXN_CFG(bool, ShowTutorial)
PXN_CFG(bool, ShowEditImageTip)
PXN_CFG(int, MenuHeight)
PXN_CFG(bool, ShowZoomTool)
PXN_CFG(bool, ShowSizePane)
PXN_CFG(int, UploadQuality)
PXN_CFG(int, UploadFormat)
PXN_CFG_STR(UploadFolders)
PXN_CFG_STR(UploadYandexToken)
PXN_CFG(double, UploadYandexTokenExpire)
PXN_CFG(bool, ProxyActive)
PXN_CFG_STR(ProxyHost)
PXN_CFG(int, ProxyPort)
PXN_CFG(bool, ProxyAuthorization)
PXN_CFG_STR(ProxyUser)
PXN_CFG_STR(ProxyPassword)
PXN_CFG(int, LastServerIndex)
PXN_CFG(int, LastColor)
PXN_CFG(int, LastTool)
PXN_CFG(double, LastCheckUpdate)
PXN_CFG(int, LastExpire)
PXN_CFG(bool, LastPackFiles)
PXN_CFG(float, LastFPS)
PXN_CFG(int, LastVideoQuality)
PXN_CFG(int, LastVideoFormat)
PXN_CFG(int, LastAudioIn)
PXN_CFG(bool, LastShowMouse)
PXN_CFG(bool, LastShowCursor)
PXN_CFG(bool, LastShowKeys)
PXN_CFG(float, LastAccelerate)
PXN_CFG(bool, LastWithAudio)
PXN_CFG_STR(LastSavePath)
PXN_CFG(bool, CapturePinned)
PXN_CFG(int, ReadVersion)

void TPixaroonConfig::SetURLMyFiles(const QString& AValue) { TLockGuard g(this); FURLMyFiles = AValue; }
void TPixaroonConfig::SetURLAccount(const QString& AValue) { TLockGuard g(this); FURLAccount = AValue; }

#undef PXN_CFG
#undef PXN_CFG_STR

QRectF TPixaroonConfig::GetCaptureRect()
{
    // The rectangle is four numbers, and without the lock a reader could see half of a new one.
    TLockGuard g(this);
    return FCaptureRect;
}

void TPixaroonConfig::SetCaptureRect(const QRectF& AValue)
{
    TLockGuard g(this);
    FCaptureRect = AValue;
}

// ----- accessors with behaviour

QString TPixaroonConfig::GetPathTemp()
{
    QString path;
    {
        // Only the copy is made under the lock; the folder work below runs outside it. A blank
        // path means Temp under the application data, and the folder is created on demand, so
        // callers can write to the result at once.
        TLockGuard g(this);
        path = FPathTemp;
    }
    if (Trim(path).isEmpty())
        path = GetPathAppData() + QStringLiteral("Temp");
    path = WithDelimiter(path);
    MakeFolder(path);
    return path;
}

void TPixaroonConfig::SetPathTemp(const QString& AValue)
{
    TLockGuard g(this);
    FPathTemp = AValue;
}

QString TPixaroonConfig::GetSaveFolder()
{
    TLockGuard g(this);
    return WithDelimiter(Trim(FSaveFolder));
}

void TPixaroonConfig::SetSaveFolder(const QString& AValue)
{
    TLockGuard g(this);
    FSaveFolder = AValue;
}

int TPixaroonConfig::GetLanguage()
{
    TLockGuard g(this);
    return FLanguage;
}

void TPixaroonConfig::SetLanguage(int AValue)
{
    TRef<ILocalizer> localizer = GLocalizer.get();
    if (!localizer)
        return;
    TRef<ILanguageList> languages = localizer->GetLanguages();
    // Without a localizer, a language list or a match for the ID, the call changes nothing and the
    // last accepted language stays.
    if (!languages || !languages->FindByLocID(AValue))
        return;
    {
        TLockGuard g(this);
        FLanguage = AValue;
    }
    // Called after the lock is released, so whatever the localizer does in response does not run
    // under the settings lock.
    localizer->SetLocaleID(AValue);
}

int TPixaroonConfig::GetLastSize()
{
    TLockGuard g(this);
    // The field can hold any number the file gave, so the range is applied on reading: 7 gives 3
    // and -1 gives 0.
    return std::clamp(FLastSize, 0, 3);
}

void TPixaroonConfig::SetLastSize(int AValue)
{
    TLockGuard g(this);
    FLastSize = AValue;
}

// The desktop spans all screens; without screens (no windowing) nothing is clamped.
int TPixaroonConfig::ClampToDesktop(int AValue, bool AHorizontal)
{
    // Screens can be asked only in a GUI application and on its main thread; from elsewhere the
    // value passes through unchanged.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || !TMainThread::IsMainThread())
        return AValue;
    QRect desktop;
    for (QScreen* s : QGuiApplication::screens())
        desktop = desktop.united(s->geometry());
    if (desktop.isEmpty())
        return AValue;
    const int lo = AHorizontal ? desktop.x() : desktop.y();
    const int hi = AHorizontal ? desktop.x() + desktop.width() : desktop.y() + desktop.height();
    // The lower bound is applied last. On a desktop from 0 to 1920, 2500 gives 1920 and -50 gives
    // 0. A screen to the left of the main one makes lo negative, so negative positions are then
    // valid.
    return std::max(std::min(AValue, hi), lo);
}

int TPixaroonConfig::GetPosXDropBox()
{
    int v;
    {
        TLockGuard g(this);
        v = FPosXDropBox;
    }
    // Clamped again on reading because the screens may have changed since the position was stored.
    // The field itself keeps its value.
    return ClampToDesktop(v, true);
}

void TPixaroonConfig::SetPosXDropBox(int AValue)
{
    // Done before the lock is taken, so the screens are not queried under it.
    const int v = ClampToDesktop(AValue, true);
    TLockGuard g(this);
    FPosXDropBox = v;
}

int TPixaroonConfig::GetPosYDropBox()
{
    int v;
    {
        TLockGuard g(this);
        v = FPosYDropBox;
    }
    return ClampToDesktop(v, false);
}

void TPixaroonConfig::SetPosYDropBox(int AValue)
{
    const int v = ClampToDesktop(AValue, false);
    TLockGuard g(this);
    FPosYDropBox = v;
}

QString TPixaroonConfig::GetLastCheckUpdateStr() { return DateTimeToXMLStr(GetLastCheckUpdate()); }

void TPixaroonConfig::SetLastCheckUpdateStr(const QString& AValue)
{
    TDateTime v = 0;
    // An unreadable date becomes 0 here; an exception let out would make Load discard the whole
    // settings file.
    try {
        v = XMLStrToDateTime(AValue);
    } catch (const std::exception&) {
        v = 0;
    }
    SetLastCheckUpdate(v);
}

QStringList TPixaroonConfig::GetLastToolStates()
{
    TLockGuard g(this);
    return FLastToolStates;
}

QString TPixaroonConfig::GetLastToolStatesStr()
{
    TLockGuard g(this);
    return DelimitedText(FLastToolStates);
}

void TPixaroonConfig::SetLastToolStatesStr(const QString& AValue)
{
    TLockGuard g(this);
    FLastToolStates = ParseDelimitedText(AValue);
}

QString TPixaroonConfig::GetProxyPasswordCrypted()
{
    TLockGuard g(this);
    return FProxyPasswordInStore ? QString() : EncodePassword(FProxyPassword);
}

void TPixaroonConfig::SetProxyPasswordCrypted(const QString& AValue) { SetProxyPassword(DecodePassword(AValue)); }

QString TPixaroonConfig::GetLastAudioInName()
{
    QString stored;
    {
        TLockGuard g(this);
        stored = FLastAudioInName;
    }
    TRef<IPXNAudioDevicesService> audio = PlatformService<IPXNAudioDevicesService>();
    // Without the service, or when it cannot list the inputs, the stored name cannot be checked
    // and is answered as it is.
    if (!audio)
        return stored;
    QStringList names;
    QString defaultName;
    try {
        if (!audio->GetAudioInputs(names, defaultName))
            return stored;
    } catch (const std::exception& E) {
        GTLogException(E, QStringLiteral(" TPixaroonConfig.GetLastAudioInName "));
        return stored;
    }
    QString result = stored;
    // A device that is unplugged or was not chosen gives way to the system's default, and if that
    // has no name either, to the localized text. The field itself is not changed here.
    if (result.isEmpty() || !names.contains(result))
        result = defaultName;
    if (result.isEmpty())
        result = Localize(txtDefault);
    return result;
}

void TPixaroonConfig::SetLastAudioInName(const QString& AValue)
{
    // An empty choice is stored as the localized word for the default. Unless a device bears that
    // very name, GetLastAudioInName resolves it to the current default device.
    const QString v = AValue.isEmpty() ? Localize(txtDefault) : AValue;
    TLockGuard g(this);
    FLastAudioInName = v;
}

// ----- hot keys

int TPixaroonConfig::GetHotKeyValue(int AIndex)
{
    // Keys count from 1, so AIndex 6 reads element 5. The answer -1 marks an index out of range
    // and differs from 0, which the built-in keys also contain.
    if (AIndex < 1 || AIndex > 10)
        return -1;
    TLockGuard g(this);
    return FHotKeys[AIndex - 1];
}

void TPixaroonConfig::SetHotKeyValue(int AIndex, int AValue)
{
    // An index outside 1 to 10 is ignored, which keeps the write inside the array.
    if (AIndex < 1 || AIndex > 10)
        return;
    TLockGuard g(this);
    FHotKeys[AIndex - 1] = AValue;
}

void TPixaroonConfig::ResetHotKeys()
{
    TLockGuard g(this);
    std::copy(std::begin(BuiltInHotKeys), std::end(BuiltInHotKeys), FHotKeys);
}

// ----- tool states

void TPixaroonConfig::GetToolState(int ATool, int& ASize, int& AColor)
{
    TLockGuard g(this);
    const QString name = QString::number(ATool);
    for (const QString& line : std::as_const(FLastToolStates)) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0 || line.left(eq) != name)
            continue;
        const QString v = line.mid(eq + 1);
        // A line such as 4=2|-65536 holds the tool, its size and its colour. The size is the first
        // character alone and the colour starts at the third, so the size has to stay a single
        // digit. A part that cannot be read falls back to the last size or colour used.
        ASize = (!v.isEmpty() && v[0] >= QLatin1Char('0') && v[0] <= QLatin1Char('9')) ? v[0].unicode() - '0' : FLastSize;
        AColor = StrToIntDef(v.mid(2), FLastColor);
        return;
    }
    // No line exists for this tool yet, so it starts with the size and colour used last.
    ASize = FLastSize;
    AColor = FLastColor;
}

void TPixaroonConfig::SetToolState(int ATool, int ASize, int AColor)
{
    TLockGuard g(this);
    const QString name = QString::number(ATool);
    const QString value = QString::number(ASize) + QLatin1Char('|') + QString::number(AColor);
    // Rewrites the first line that carries this tool's number, so a tool does not gather several
    // lines. GetToolState stops at the first match too.
    for (QString& line : FLastToolStates) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0 && line.left(eq) == name) {
            line = name + QLatin1Char('=') + value;
            return;
        }
    }
    FLastToolStates << name + QLatin1Char('=') + value;
}

// ----- last server: its position in the whole list plus 1, 0 for the built-in HTTP server

void TPixaroonConfig::SetLastServer(const TRef<IUploadServer>& AServer)
{
    int index = 0;
    if (AServer) {
        TRef<TUploadServerList> servers = GetUploadServerList();
        int i = servers->IndexOfServer(AServer.get());
        // The object itself is looked for first. The search by name serves a server object that is
        // not in the list but shares a name with an entry. The built-in HTTP server is left out
        // because its number is 0.
        if (i < 0 && AServer.get() != servers->GetPixaroonHTTPServer().get()) {
            const QString name = AServer->GetName();
            TLockGuard lg(servers.get());
            int k = 0;
            for (TUploadServer* s : *servers) {
                if (SameTextASCII(s->GetName(), name)) {
                    i = k;
                    break;
                }
                ++k;
            }
        }
        // The first server in the list gives 1. For the built-in server or one that was not found,
        // i is -1 and the result is 0.
        index = i + 1;
    }
    SetLastServerIndex(index);
}

TRef<IUploadServer> TPixaroonConfig::GetLastServer()
{
    const int k = GetLastServerIndex();
    TRef<TUploadServerList> servers = GetUploadServerList();
    TLockGuard lg(servers.get());
    // A number past the end, as after servers were deleted, selects the built-in server. The list
    // stays locked so that it cannot shrink between the check and the access.
    if (k >= 1 && k <= servers->Count())
        return servers->GetItem(k - 1);
    return servers->GetPixaroonHTTPServer();
}

// ----- last folder and its countdown

QString TPixaroonConfig::GetLastFolder()
{
    TLockGuard g(this);
    return FLastFolder;
}

void TPixaroonConfig::SetLastFolder(const QString& AValue)
{
    TLockGuard g(this);
    FLastFolder = AValue;
}

int TPixaroonConfig::GetLastFolderTimeLeft()
{
    TLockGuard g(this);
    return FLastFolderTimeLeft;
}

void TPixaroonConfig::SetLastFolderTimeLeft(int AMinutes)
{
    TLockGuard g(this);
    FLastFolderTimeLeft = AMinutes;
    // The old countdown stops before a new one starts, so only one is current. Ticks it has
    // already queued are sorted out in OnLastFolderTime.
    if (FCountdown) {
        FCountdown->Cancel();
        FCountdown = nullptr;
    }
    if (AMinutes > 0) {
        const int minute = GMinuteMs.load();
        // Weak, so that a running timer or a queued tick does not keep the link alive after the
        // settings are gone.
        std::weak_ptr<TCountdownLink> link = FCountdownLink;
        // The product is formed in 64 bits and capped at INT_MAX: with 60000 ms to the minute,
        // 35791 minutes still fit an int and 35792 do not.
        FCountdown = StartTimer<TCountdownThread>(
            minute, int(std::min<qint64>(qint64(AMinutes) * minute, INT_MAX)),
            [link](TCustomTimerThread* ASender) {
                // On the countdown's thread: nothing here touches the settings.
                if (!QCoreApplication::instance() || QCoreApplication::closingDown())
                    return;
                const int remaining = static_cast<TCountdownThread*>(ASender)->GetCountdown();
                // The queued call holds a reference to its timer. The timer's address therefore
                // cannot be reused by a newer countdown before OnLastFolderTime compares the two.
                TRef<TCustomTimerThread> sender(ASender);
                TMainThread::ForceQueue([link, remaining, sender]() {
                    std::shared_ptr<TCountdownLink> l = link.lock();
                    if (!l)
                        return;
                    // Held until the tick is done, so the destructor cannot go past its own lock
                    // on this mutex while the settings are in use here.
                    std::lock_guard<std::mutex> g(l->Mutex);
                    if (l->Config)
                        l->Config->OnLastFolderTime(remaining, sender.get());
                });
            },
            true);
    }
}

// Main thread, one tick of the countdown.
void TPixaroonConfig::OnLastFolderTime(int ARemainingMs, TCustomTimerThread* ASender)
{
    {
        TLockGuard g(this);
        if (FCountdown.get() != ASender)
            return; // a tick of a countdown that has been replaced
    }
    if (ARemainingMs <= 0) {
        SetLastFolder(QString());
        TLockGuard g(this);
        // Drops only the reference kept by the settings; the queued call still holds the timer
        // while this runs.
        FCountdown = nullptr;
    }
    TLockGuard g(this);
    // Whole minutes, rounded down: 599999 ms at 60000 each give 9. The field is written directly
    // because SetLastFolderTimeLeft would start a new countdown.
    FLastFolderTimeLeft = ARemainingMs / GMinuteMs.load();
}

int TPixaroonConfig::GetLastExpireDays()
{
    // The setting is the number of a choice, not of days: 3, the table's default, means 30 days.
    // Values outside 1 to 4 give 0.
    switch (GetLastExpire()) {
    case 1: return 1;
    case 2: return 7;
    case 3: return 30;
    case 4: return 90;
    default: return 0;
    }
}

// ----- account

bool TPixaroonConfig::GetPXNUserActive()
{
    TLockGuard g(this);
    return FPXNUserActive;
}

void TPixaroonConfig::SetPXNUserActive(bool AValue)
{
    TLockGuard g(this);
    FPXNUserActive = AValue;
    // Signing out changes the HTTP server's login at once. Signing in passes nothing on here; the
    // name and password reach the server through their own setters or SyncHTTPServerLogin.
    if (!AValue) {
        TRef<IUploadServer> http = FUploadServers->GetPixaroonHTTPServer();
        http->SetUserName(SignOutLogin());
        http->SetPassword(SignOutLogin());
    }
}

QString TPixaroonConfig::GetPXNUser()
{
    TLockGuard g(this);
    return FPXNUser;
}

void TPixaroonConfig::SetPXNUser(const QString& AValue)
{
    TLockGuard g(this);
    FPXNUser = AValue;
    // Passed on even while signed out, so code that blanks the account afterwards needs
    // SyncHTTPServerLogin to restore the sign-out login.
    FUploadServers->GetPixaroonHTTPServer()->SetUserName(AValue);
}

QString TPixaroonConfig::GetPXNPassword()
{
    TLockGuard g(this);
    return FPXNPassword;
}

void TPixaroonConfig::SetPXNPassword(const QString& AValue)
{
    TLockGuard g(this);
    FPXNPassword = AValue;
    FUploadServers->GetPixaroonHTTPServer()->SetPassword(AValue);
}

// The file holds the account in hexadecimal form while signed in; the live values stay plain.
QString TPixaroonConfig::GetPXNUserStored()
{
    TLockGuard g(this);
    return FPXNUserActive ? StrToHex(FPXNUser) : QString();
}

// Stores the text as the file holds it. LoadFromFile undoes the hexadecimal form later, once the
// file's version and the signed-in state are known.
void TPixaroonConfig::SetPXNUserStored(const QString& AValue) { SetPXNUser(AValue); }

QString TPixaroonConfig::GetPXNPasswordCrypted()
{
    TLockGuard g(this);
    if (!FPXNUserActive || FPXNPasswordInStore)
        return QString();
    // Two layers that come off in separate places: SetPXNPasswordCrypted undoes the outer encoding
    // and LoadFromFile the hexadecimal one. A change to either has to be made on both sides.
    return EncodePassword(StrToHex(FPXNPassword));
}

void TPixaroonConfig::SetPXNPasswordCrypted(const QString& AValue) { SetPXNPassword(DecodePassword(AValue)); }

// ----- partner code and the account pages

QString TPixaroonConfig::GetPartnerCode()
{
    TLockGuard g(this);
    return FPartnerCode;
}

QString TPixaroonConfig::GetPartnerCodeParam()
{
    const QString code = GetPartnerCode();
    return code.isEmpty() ? QString() : Format(QStringLiteral("code=%s"), {code});
}

QString TPixaroonConfig::WithPartnerCode(const QString& AValue)
{
    const QString code = GetPartnerCode();
    // Joined with "&", so AValue is expected to have a query part already: with the code abc,
    // page?a=1 becomes page?a=1&code=abc.
    return code.isEmpty() ? AValue : Format(QStringLiteral("%s&code=%s"), {AValue, code});
}

QString TPixaroonConfig::GetURLMyFilesStored()
{
    QString v;
    {
        TLockGuard g(this);
        v = FURLMyFiles;
    }
    return WithPartnerCode(v);
}

QString TPixaroonConfig::GetURLAccountStored()
{
    QString v;
    {
        TLockGuard g(this);
        v = FURLAccount;
    }
    return WithPartnerCode(v);
}

QString TPixaroonConfig::GetURLMyFiles()
{
    const QString v = GetURLMyFilesStored();
    return v.isEmpty() ? QStringLiteral("http://") + ServiceHost() + QStringLiteral("/members.html") : v;
}

QString TPixaroonConfig::GetURLAccount()
{
    const QString v = GetURLAccountStored();
    return v.isEmpty() ? QStringLiteral("http://") + ServiceHost() + QStringLiteral("/account.html") : v;
}

// ----- the file's table

const TPersistClass& TPixaroonConfig::PersistClass()
{
    using P = TPersistTable<TPixaroonConfig>;
    using C = TPixaroonConfig;
    // The number is captured by value because the accessors run long after this call. Key 3
    // becomes HotKey3Value, kept as Value3 under HotKeys with the default 3142.
    auto hotKey = [](int i) {
        return P::Prop(QStringLiteral("HotKey%1Value").arg(i),
                       [i](C& c) { return c.GetHotKeyValue(i); },
                       [i](C& c, int v) { c.SetHotKeyValue(i, v); },
                       {QStringLiteral("HotKeys"), QStringLiteral("Value%1").arg(i), BuiltInHotKeys[i - 1], true});
    };
    // Built once on first use and shared by all objects, which the accessors receive as a
    // parameter. PathTemp and SaveFolder read their fields directly because the public getters
    // alter the value: GetPathTemp would write its fallback folder into the file. UploadServers
    // has no setter, so the list made in the constructor is not replaced through the table.
    static const TPersistClass T = P::Class("PixaroonConfig", ConfigVersion, {
        P::Prop("PathTemp", [](C& c) { TLockGuard g(&c); return c.FPathTemp; }, &C::SetPathTemp, {"General", "TempFolder", "", false}),
        P::Prop("ReadVersion", &C::GetReadVersion, &C::SetReadVersion, {"PixaroonConfig", "Version", "", true}),
        P::Prop("LastServerIndex", &C::GetLastServerIndex, &C::SetLastServerIndex, {"LastSelected", "Server", "0", true}),
        P::Prop("LastFolder", &C::GetLastFolder, &C::SetLastFolder, {"LastSelected", "Folder", "", true}),
        P::Prop("LastFolderTimeLeft", &C::GetLastFolderTimeLeft, &C::SetLastFolderTimeLeft,
                {QStringLiteral("LastSelected"), QStringLiteral("FolderTimeLeft"), 10, true}),
        P::Prop("LastSavePath", &C::GetLastSavePath, &C::SetLastSavePath, {"LastSelected", "SavePath", "", false}),
        P::Prop("LastAudioInName", &C::GetLastAudioInName, &C::SetLastAudioInName, {"LastSelected", "AudioInName", "", false}),
        P::Prop("LastAudioIn", &C::GetLastAudioIn, &C::SetLastAudioIn, {"LastSelected", "AudioIn", "0", true}),
        P::Prop("LastColor", &C::GetLastColor, &C::SetLastColor, {"LastSelected", "Color", "$FFD60808", true}),
        P::Prop("LastSize", &C::GetLastSize, &C::SetLastSize, {"LastSelected", "Size", "1", true}),
        P::Prop("LastTool", &C::GetLastTool, &C::SetLastTool, {"LastSelected", "Tool", "1", true}),
        P::Prop("LastExpire", &C::GetLastExpire, &C::SetLastExpire, {"LastSelected", "Expire", "3", true}),
        P::Prop("LastPackFiles", &C::GetLastPackFiles, &C::SetLastPackFiles, {"LastSelected", "PackFiles", "True", true}),
        P::Prop("LastToolStatesStr", &C::GetLastToolStatesStr, &C::SetLastToolStatesStr, {"LastSelected", "ToolStates", "", false}),
        P::Prop("LastFPS", &C::GetLastFPS, &C::SetLastFPS, {"Video", "FPS", "15", true}),
        P::Prop("LastVideoQuality", &C::GetLastVideoQuality, &C::SetLastVideoQuality, {"Video", "Quality", "15", true}),
        P::Prop("LastVideoFormat", &C::GetLastVideoFormat, &C::SetLastVideoFormat, {"Video", "Format", "0", true}),
        P::Prop("LastShowMouse", &C::GetLastShowMouse, &C::SetLastShowMouse, {"Video", "ShowMouse", "False", true}),
        P::Prop("LastShowCursor", &C::GetLastShowCursor, &C::SetLastShowCursor, {"Video", "ShowCursor", "True", true}),
        P::Prop("LastShowKeys", &C::GetLastShowKeys, &C::SetLastShowKeys, {"Video", "ShowKeys", "False", true}),
        P::Prop("LastAccelerate", &C::GetLastAccelerate, &C::SetLastAccelerate, {"Video", "Accelerate", "1", true}),
        P::Prop("LastWithAudio", &C::GetLastWithAudio, &C::SetLastWithAudio, {"Video", "WithAudio", "False", true}),
        P::Prop("Language", &C::GetLanguage, &C::SetLanguage, {"General", "Language", "$0409", true}),
        P::Prop("StartWithWindows", &C::GetStartWithWindows, &C::SetStartWithWindows, {"General", "StartWithWindows", "True", true}),
        P::Prop("ShowDropBox", &C::GetShowDropBox, &C::SetShowDropBox, {"General", "ShowDropBox", "True", true}),
        P::Prop("InstantUpload", &C::GetInstantUpload, &C::SetInstantUpload, {"General", "InstantUpload", "False", true}),
        P::Prop("SilentMode", &C::GetSilentMode, &C::SetSilentMode, {"General", "SilentMode", "False", true}),
        P::Prop("ShowLinkWindow", &C::GetShowLinkWindow, &C::SetShowLinkWindow, {"General", "ShowLinkWindow", "False", true}),
        P::Prop("AutoCheckUpdates", &C::GetAutoCheckUpdates, &C::SetAutoCheckUpdates, {"General", "AutoCheckUpdates", "True", true}),
        P::Prop("LastCheckUpdateStr", &C::GetLastCheckUpdateStr, &C::SetLastCheckUpdateStr, {"General", "LastCheckUpdate", "", true}),
        P::Prop("ShortLinks", &C::GetShortLinks, &C::SetShortLinks, {"General", "ShortLinks", "True", true}),
        P::Prop("ShowHints", &C::GetShowHints, &C::SetShowHints, {"General", "ShowHints", "True", true}),
        P::Prop("PlaySounds", &C::GetPlaySounds, &C::SetPlaySounds, {"General", "PlaySounds", "False", true}),
        P::Prop("SaveToDisc", &C::GetSaveToDisc, &C::SetSaveToDisc, {"General", "SaveToDisc", "False", true}),
        P::Prop("SaveFolder", [](C& c) { TLockGuard g(&c); return c.FSaveFolder; }, &C::SetSaveFolder, {"General", "SaveFolder", "", false}),
        P::Prop("TrayAction", &C::GetTrayAction, &C::SetTrayAction, {"General", "TrayAction", "0", true}),
        P::Prop("DPIAware", &C::GetDPIAware, &C::SetDPIAware, {"General", "DPIAware", "False", true}),
        P::Prop("DPIScale", &C::GetDPIScale, &C::SetDPIScale, {"General", "DPIScale", "False", true}),
        P::Prop("ShowTutorial", &C::GetShowTutorial, &C::SetShowTutorial, {"Tutorial", "ShowTutorial", "False", true}),
        P::Prop("ShowEditImageTip", &C::GetShowEditImageTip, &C::SetShowEditImageTip, {"Tutorial", "ShowEditImageTip", "False", true}),
        P::Prop("PosXDropBox", &C::GetPosXDropBox, &C::SetPosXDropBox, {"Screen", "PosXDropBox", "0", true}),
        P::Prop("PosYDropBox", &C::GetPosYDropBox, &C::SetPosYDropBox, {"Screen", "PosYDropBox", "0", true}),
        P::Prop("MenuHeight", &C::GetMenuHeight, &C::SetMenuHeight, {"Screen", "MenuHeight", "500", true}),
        hotKey(1), hotKey(2), hotKey(3), hotKey(4), hotKey(5),
        hotKey(6), hotKey(7), hotKey(8), hotKey(9), hotKey(10),
        P::Prop("ShowZoomTool", &C::GetShowZoomTool, &C::SetShowZoomTool, {"Capture", "ShowZoomTool", "True", true}),
        P::Prop("ShowSizePane", &C::GetShowSizePane, &C::SetShowSizePane, {"Capture", "ShowSizePane", "True", true}),
        P::Prop("UploadServers", &C::GetUploadServerList, nullptr, {"Upload", "UploadServers", "", false}),
        P::Prop("UploadQuality", &C::GetUploadQuality, &C::SetUploadQuality, {"Upload", "ImageQuality", "8", true}),
        P::Prop("UploadFormat", &C::GetUploadFormat, &C::SetUploadFormat, {"Upload", "ImageFormat", "0", true}),
        P::Prop("UploadFolders", &C::GetUploadFolders, &C::SetUploadFolders, {"Upload", "Folders", "", false}),
        P::Prop("UploadYandexToken", &C::GetUploadYandexTokenStored, &C::SetUploadYandexTokenStored, {"Upload", "YandexToken", "", true}),
        P::DateTime("UploadYandexTokenExpire", &C::GetUploadYandexTokenExpire, &C::SetUploadYandexTokenExpire,
                    {"Upload", "YandexTokenExpire", "0", true}),
        P::Prop("ProxyActive", &C::GetProxyActive, &C::SetProxyActive, {"Proxy", "Active", "False", true}),
        P::Prop("ProxyHost", &C::GetProxyHost, &C::SetProxyHost, {"Proxy", "Host", "", true}),
        P::Prop("ProxyPort", &C::GetProxyPort, &C::SetProxyPort, {"Proxy", "Port", "", true}),
        P::Prop("ProxyAuthorization", &C::GetProxyAuthorization, &C::SetProxyAuthorization, {"Proxy", "Authorization", "False", true}),
        P::Prop("ProxyUser", &C::GetProxyUser, &C::SetProxyUser, {"Proxy", "User", "", true}),
        P::Prop("ProxyPasswordCrypted", &C::GetProxyPasswordCrypted, &C::SetProxyPasswordCrypted, {"Proxy", "Password", "", true}),
        P::Prop("PXNUserActive", &C::GetPXNUserActive, &C::SetPXNUserActive, {1, "PixaroonUser", "Active", "False", true}),
        P::Prop("PXNUser", &C::GetPXNUserStored, &C::SetPXNUserStored, {2, "PixaroonUser", "User", "", true}),
        P::Prop("PXNPasswordCrypted", &C::GetPXNPasswordCrypted, &C::SetPXNPasswordCrypted, {3, "PixaroonUser", "Password", "", true}),
        P::Prop("URLMyFiles", &C::GetURLMyFilesStored, &C::SetURLMyFiles, {"PixaroonUser", "URLMyFiles", "", false}),
        P::Prop("URLAccount", &C::GetURLAccountStored, &C::SetURLAccount, {"PixaroonUser", "URLAccount", "", false}),
    });
    return T;
}

// ---------------------------------------------------------------- TPixaroonConfigDebug

namespace {

// Integer keys in table order: section, key, default.
struct TDebugInt {
    const char* Section;
    const char* Key;
    // The name of the property, which may differ from Key, the name in the file: KnotSize belongs
    // to ToolKnot.
    const char* Prop;
    // Kept as text, so that colours can be given in hexadecimal with a leading "$".
    const char* Def;
};

// An entry's position is also its index in FInts and has to agree with TDebugIntIndex. The entries
// numbered 1, 2 and 3 must stay next to each other in that order, because Step finds them by
// offset.
constexpr TDebugInt DebugInts[33] = {
    {"Tool", "KnotSize", "ToolKnot", "5"},
    {"Tool", "DuplicateOffset", "ToolDuplicateOffset", "10"},
    {"ToolLine", "Size1", "ToolLineSize1", "2"},
    {"ToolLine", "Size2", "ToolLineSize2", "6"},
    {"ToolLine", "Size3", "ToolLineSize3", "20"},
    {"ArrowTool", "Size1", "ArrowToolSize1", "11"},
    {"ArrowTool", "Size2", "ArrowToolSize2", "19"},
    {"ArrowTool", "Size3", "ArrowToolSize3", "42"},
    {"MarkerTool", "Size1", "MarkerToolSize1", "8"},
    {"MarkerTool", "Size2", "MarkerToolSize2", "16"},
    {"MarkerTool", "Size3", "MarkerToolSize3", "32"},
    {"TextTool", "BlackOrWhite", "TextToolBOW", "500"},
    {"TextTool", "EndEditKey", "TextToolEndEditKey", "13"},
    {"TextTool", "Size1", "TextToolSize1", "13"},
    {"TextTool", "Size2", "TextToolSize2", "18"},
    {"TextTool", "Size3", "TextToolSize3", "40"},
    {"TextTool", "TextOffset1", "TextToolTextOffset1", "5"},
    {"TextTool", "TextOffset2", "TextToolTextOffset2", "8"},
    {"TextTool", "TextOffset3", "TextToolTextOffset3", "15"},
    {"TextTool", "AnchorOffset", "TextToolAnchorOffset", "20"},
    {"TextTool", "RectWidth", "TextToolRectWidth", "100"},
    {"TextTool", "BaseLine1", "TextToolBaseLine1", "14"},
    {"TextTool", "BaseLine2", "TextToolBaseLine2", "20"},
    {"TextTool", "BaseLine3", "TextToolBaseLine3", "30"},
    {"NumberTool", "Angle1", "NumberToolAngle1", "30"},
    {"NumberTool", "Angle2", "NumberToolAngle2", "30"},
    {"NumberTool", "Angle3", "NumberToolAngle3", "30"},
    {"Colors", "Black", "ColorBlack", "$FF000000"},
    {"Colors", "Gray", "ColorGray", "$ffffffff"},
    {"Colors", "Blue", "ColorBlue", "$ff4a86e8"},
    {"Colors", "Green", "ColorGreen", "$ff1b7100"},
    {"Colors", "Yellow", "ColorYellow", "$ffff7800"},
    {"Colors", "Red", "ColorRed", "$ffd60808"},
};

// The first index of each group in DebugInts. diLine is 2 and diArrow is 5 because three line
// sizes lie between them. The colours without a number count on from diBlack, which makes diRed
// 32, the last index.
enum TDebugIntIndex {
    diKnot = 0, diDuplicate = 1, diLine = 2, diArrow = 5, diMarker = 8, diBOW = 11, diEndEdit = 12,
    diTextSize = 13, diTextOffset = 16, diAnchor = 19, diRectWidth = 20, diBaseLine = 21, diAngle = 24,
    diBlack = 27, diGray, diBlue, diGreen, diYellow, diRed
};

// Positions here are indexes into FFloats: 0 to 2 serve BlurAmount and 3 is the opacity.
constexpr TDebugInt DebugFloats[4] = {
    {"BlurTool", "Amoun1", "BlurAmount1", "0.5"},
    {"BlurTool", "Amoun2", "BlurAmount2", "1"},
    {"BlurTool", "Amoun3", "BlurAmount3", "2"},
    {"TextTool", "Opacity", "TextToolOpacity", "0.9"},
};

} // namespace

TPixaroonConfigDebug::TPixaroonConfigDebug(bool AAutoDestroy) : TInterfacedObjectADC(AAutoDestroy)
{
    // Gives the values their table defaults at once, so the getters have something to answer
    // before Load is called.
    TPersistObject::SetDefault(this);
    FFileName = PixaroonDataFolder() + QStringLiteral("PixaroonDebug.cfg");
}

void TPixaroonConfigDebug::Load()
{
    // An existing file is not overwritten here, even when reading it fails: the error is logged
    // and the file stays for the user to correct.
    if (QFileInfo::exists(FFileName)) {
        try {
            TPersistObject::FromXMLFile(this, FFileName);
        } catch (const std::exception& E) {
            GTLogException(E, QStringLiteral("TPixaroonConfigDebug.Load"));
        }
        return;
    }
    TPersistObject::SetDefault(this);
    // With no file yet, the defaults are written out. An error from this save reaches the caller,
    // unlike in TPixaroonConfig::FirstStart.
    SaveOwnedXMLFile(this, FFileName);
}

void TPixaroonConfigDebug::Save() { SaveOwnedXMLFile(this, FFileName); }

int TPixaroonConfigDebug::GetInt(int AIndex)
{
    // The index is not checked, so callers have to pass one of the TDebugIntIndex values or a
    // position in DebugInts.
    TLockGuard g(this);
    return FInts[AIndex];
}

void TPixaroonConfigDebug::SetInt(int AIndex, int AValue)
{
    TLockGuard g(this);
    FInts[AIndex] = AValue;
}

double TPixaroonConfigDebug::GetFloat(int AIndex)
{
    TLockGuard g(this);
    return FFloats[AIndex];
}

void TPixaroonConfigDebug::SetFloat(int AIndex, double AValue)
{
    TLockGuard g(this);
    FFloats[AIndex] = AValue;
}

void TPixaroonConfigDebug::SetTextToolFontName(const QString& AValue)
{
    TLockGuard g(this);
    FTextToolFontName = AValue;
}

int TPixaroonConfigDebug::Step(const int* AValues, int ASize)
{
    // Sizes count from 1, and others give 0. ToolLineSize(2) arrives with a pointer to element 2
    // and reads element 3, which is Size2 with the default 6.
    if (ASize < 1 || ASize > 3)
        return 0;
    // Callers only work out the address; the value is read here, so this is where the lock is
    // needed.
    TLockGuard g(this);
    return AValues[ASize - 1];
}

int TPixaroonConfigDebug::GetToolKnot() { return GetInt(diKnot); }
int TPixaroonConfigDebug::GetToolDuplicateOffset() { return GetInt(diDuplicate); }
int TPixaroonConfigDebug::ToolLineSize(int ASize) { return Step(FInts + diLine, ASize); }
int TPixaroonConfigDebug::ArrowToolSize(int ASize) { return Step(FInts + diArrow, ASize); }
int TPixaroonConfigDebug::MarkerToolSize(int ASize) { return Step(FInts + diMarker, ASize); }
int TPixaroonConfigDebug::GetTextToolBOW() { return GetInt(diBOW); }
int TPixaroonConfigDebug::GetTextToolEndEditKey() { return GetInt(diEndEdit); }
int TPixaroonConfigDebug::TextToolSize(int ASize) { return Step(FInts + diTextSize, ASize); }
int TPixaroonConfigDebug::TextToolTextOffset(int ASize) { return Step(FInts + diTextOffset, ASize); }
int TPixaroonConfigDebug::GetTextToolAnchorOffset() { return GetInt(diAnchor); }
int TPixaroonConfigDebug::GetTextToolRectWidth() { return GetInt(diRectWidth); }
int TPixaroonConfigDebug::TextToolBaseLine(int ASize) { return Step(FInts + diBaseLine, ASize); }
int TPixaroonConfigDebug::NumberToolAngle(int ASize) { return Step(FInts + diAngle, ASize); }
int TPixaroonConfigDebug::GetColorBlack() { return GetInt(diBlack); }
int TPixaroonConfigDebug::GetColorGray() { return GetInt(diGray); }
int TPixaroonConfigDebug::GetColorBlue() { return GetInt(diBlue); }
int TPixaroonConfigDebug::GetColorGreen() { return GetInt(diGreen); }
int TPixaroonConfigDebug::GetColorYellow() { return GetInt(diYellow); }
int TPixaroonConfigDebug::GetColorRed() { return GetInt(diRed); }
// Index 3 is the opacity, which follows the three blur amounts in DebugFloats.
double TPixaroonConfigDebug::GetTextToolOpacity() { return GetFloat(3); }

double TPixaroonConfigDebug::BlurAmount(int ASize)
{
    // BlurAmount(1) reads element 0, with the default 0.5. The check also keeps size 4 from
    // reaching the opacity.
    if (ASize < 1 || ASize > 3)
        return 0;
    return GetFloat(ASize - 1);
}

QString TPixaroonConfigDebug::GetTextToolFontName()
{
    TLockGuard g(this);
    return FTextToolFontName;
}

const TPersistClass& TPixaroonConfigDebug::PersistClass()
{
    using P = TPersistTable<TPixaroonConfigDebug>;
    using D = TPixaroonConfigDebug;
    static const TPersistClass T = [] {
        std::vector<TPersistProperty> props;
        auto addInt = [&](int i) {
            // The reference d is used only while the entry is being built. The accessors outlive
            // this call, so they capture i by value.
            const TDebugInt& d = DebugInts[i];
            props.push_back(P::Prop(QString::fromUtf8(d.Prop), [i](D& c) { return c.GetInt(i); },
                                    [i](D& c, int v) { c.SetInt(i, v); }, {d.Section, d.Key, d.Def, true}));
        };
        auto addFloat = [&](int i) {
            const TDebugInt& d = DebugFloats[i];
            props.push_back(P::Prop(QString::fromUtf8(d.Prop), [i](D& c) { return c.GetFloat(i); },
                                    [i](D& c, double v) { c.SetFloat(i, v); }, {d.Section, d.Key, d.Def, true}));
        };
        // The order of the key table: tool, line, arrow, blur, marker, text, number, colours.
        for (int i = diKnot; i < diMarker; ++i)
            addInt(i);
        for (int i = 0; i < 3; ++i)
            addFloat(i);
        // Stops before the baselines so that the opacity and the font name come between them and
        // the other text values. The three integer loops together cover indexes 0 to 32 once each.
        for (int i = diMarker; i < diBaseLine; ++i)
            addInt(i);
        addFloat(3);
        props.push_back(P::Prop("TextToolFontName", &D::GetTextToolFontName, &D::SetTextToolFontName,
                                {"TextTool", "FontName", "Arial", true}));
        for (int i = diBaseLine; i <= diRed; ++i)
            addInt(i);
        return TPersistClass(TPersistObjectAttribute(1, QStringLiteral("PixaroonDebugConfig")), std::move(props), nullptr);
    }();
    return T;
}
