/*
 * Loads and saves the program's settings as an XML file in the data folder, and keeps passwords
 * and the Yandex token in a secret store when one is available. Load checks the file, reads it
 * through the property table, converts older versions and then fills in secrets from the store; if
 * that is impossible, FirstStart sets defaults and tries to write a new file. Save works the other
 * way: secrets go to the store first, because the outcome decides what the file has to carry.
 * FStoredSecrets links both directions by remembering what the store is known to hold.
 */
#include "Pixaroon.Classes.Config.Detail.h"


#include "Pixaroon.Classes.SecretStore.h"
#include "Pixaroon.Classes.ServiceSettings.h"
#include "Pixaroon.Intf.Localizer.h"
#include "Pixaroon.Intf.TextIds.h"
#include "Pixaroon.Platform.h"
#include "Pixaroon.Utils.OwnedFiles.h"
#include "Pixaroon.Utils.SaveFailures.h"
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

using namespace ConfigDetail;

QString PixaroonDataFolder()
{
    // Callers append a bare file name to the result, so the trailing delimiter is part of the
    // contract. The folder is created on the way, which means asking for the path has a side
    // effect.
    const QString folder = WithDelimiter(QDir(HomeFolder()).filePath(QStringLiteral("Pixaroon")));
    MakeFolder(folder);
    return folder;
}

QString MoveFileAside(const QString& AFileName)
{
    // The suffix goes down to milliseconds, so files set aside one after another get different
    // names and earlier copies are kept.
    const QString aside = AFileName + QStringLiteral(".broken-") +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    // QFile::rename does not overwrite an existing target. Failure is only logged and reported as
    // an empty string, and the file then stays where it was.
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
    // A file that exists but may not be read could hold settings the user still needs, so it is
    // not replaced. The failure is logged, reported and thrown, and callers must expect
    // EInOutError. Other states go on to the write.
    if (CheckOwnedFile(AFileName, -1, &why) == TOwnedFileState::NoAccess) {
        GTLog(QStringLiteral("Not saved, the file in its place may not be read: %s"), {why});
        ReportSaveFailure(AFileName, why);
        throw EInOutError(Format(QStringLiteral("Cannot replace %s"), {why}));
    }
    // The XML is complete in memory before SaveFileAtomic starts, so an exception while
    // serialising leaves the existing file as it was.
    TPersistObject::SaveFileAtomic(AFileName, TPersistObject::ToXMLBytes(AObject));
}

// Returns true only for a regular file that passed the check. For every other state the caller
// must carry on without the file, but what happens to it differs: a missing or inaccessible one is
// left alone, while one that is too large or not regular is moved aside.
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
        // Also goes to stderr, so someone starting the program from a terminal sees why the
        // settings were not used.
        std::fprintf(stderr, "Pixaroon: cannot read %s\n", qPrintable(why));
        return false;
    case TOwnedFileState::NotRegular:
    case TOwnedFileState::TooLarge:
        GTLog(QStringLiteral("File not read: %s"), {why});
        // Moving it aside frees the name, so a later save can create a fresh file there while the
        // old content is kept.
        MoveFileAside(AFileName);
        return false;
    }
    // Reached only if the state is none of the values listed in the switch; the file is then
    // treated as not loadable.
    return false;
}

// ----- load and save

void TPixaroonConfig::Load()
{
    {
        // The inner block releases the lock before the file is touched.
        TLockGuard g(this);
        FPartnerCode.clear();
    }
    // A successful read returns from inside the block. Everything else, whether a missing file, a
    // rejected one or an exception during reading, ends in FirstStart.
    if (PrepareOwnedFileLoad(FFileName, MaxSettingsFileSize)) {
        try {
            LoadFromFile();
            return;
        } catch (const std::exception& E) {
            GTLogException(E, QStringLiteral(" TPixaroonConfig.Load "));
            // The bad file has to be out of the way before FirstStart saves, or the defaults would
            // replace it and its content would be lost.
            MoveFileAside(FFileName);
            // Reading may have stopped halfway, so servers, tool states and remembered secrets
            // from the failed attempt are dropped before defaults are applied.
            FUploadServers->Clear();
            TLockGuard g(this);
            FLastToolStates.clear();
            FStoredSecrets.clear();
        }
    }
    FirstStart();
}

void TPixaroonConfig::LoadFromFile()
{
    // Fills FReadVersion too, since the version is an ordinary property of the table; the
    // conversions below depend on it.
    TPersistObject::FromXMLFile(this, FFileName);
    {
        TLockGuard g(this);
        const int v = FReadVersion;
        // From version 2 on, the name and password of an active account need this extra decoding
        // step after the read. Signed-out settings skip it.
        if (v >= 2 && FPXNUserActive) {
            FPXNUser = HexToStr(FPXNUser);
            FPXNPassword = HexToStr(FPXNPassword);
        }
        // Replaces hot key slots from older files with the values BuiltInHotKeys has at the same
        // index. A version 2 file gets slots 5, 4 and 9 set, versions 3 to 5 get only 4 and 9, and
        // versions 6 and 7 keep all their keys.
        if (v == 2)
            FHotKeys[5] = 2647;
        if (v <= 5) {
            FHotKeys[4] = 0;
            FHotKeys[9] = 2382;
        }
    }
    // Must come before the server login is synchronised, because the account password may be in
    // the store only and the HTTP server would otherwise receive an empty one.
    ApplyLoadedSecrets();
    SyncHTTPServerLogin();
}

void TPixaroonConfig::FirstStart()
{
    // Has to run first, since it would undo the settings below: the table's default for both
    // tutorial flags is False.
    TPersistObject::SetDefault(this);
    // The file is written below, so the drop zone could no longer tell a first start: a new user
    // gets the introduction and the editor's tip now.
    SetShowTutorial(true);
    SetShowEditImageTip(true);
    // 1033 is the table's own default for Language, written there as $0409. Only a system language
    // of "ru", in any letter case, selects 1049.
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
    // Held for the whole save, so two threads cannot interleave their secret updates and file
    // writes.
    std::lock_guard<std::mutex> saving(FSaveMutex);
    MakeFolder(QFileInfo(FFileName).absolutePath());
    // Stamps the current version into the data about to be written. Without it the next load would
    // convert an already converted file again and reset the user's hot keys.
    SetReadVersion(TPersistObject::GetObjectVersion(this));
    // While signed out, no account name or password may stay in memory or reach the file, and the
    // HTTP server has to switch to the sign-out login.
    if (!GetPXNUserActive()) {
        SetPXNUser(QString());
        SetPXNPassword(QString());
        SyncHTTPServerLogin();
    }
    // Must precede the write: it sets the flags that tell whether a secret is held by the store or
    // still has to go into the file.
    SyncSecrets();
    SaveOwnedXMLFile(this, FFileName);
}

// The built-in HTTP server carries the account, or the sign-out login while signed out.
void TPixaroonConfig::SyncHTTPServerLogin()
{
    TRef<IUploadServer> http = FUploadServers->GetPixaroonHTTPServer();
    // Name and password are copied under one lock, so the server cannot get the name of one
    // account with the password of another.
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
const QString AccountSecret = QStringLiteral("account");
const QString ProxySecret = QStringLiteral("proxy");
const QString YandexSecret = QStringLiteral("yandex");
// Put in front of an encoded token in the file, so that the setter can tell it from a plain one.
const QString TokenMarker = QStringLiteral("~");
// The prefix keeps a server called "proxy" apart from the proxy password's own key. Lower case
// means that changing only the capitals of a name keeps the entry: "My FTP" and "my ftp" both give
// "server/my ftp".
QString ServerSecret(const QString& AName) { return QStringLiteral("server/") + AName.toLower(); }
} // namespace

void TPixaroonConfig::ApplyLoadedSecrets()
{
    TRef<ISecretStore> store = CurrentSecretStore();
    {
        TLockGuard g(this);
        // The result of this check is reused by SyncSecrets, so later saves do not ask the store
        // again.
        FStoreChecked = true;
        FStoreAvailable = store && store->Available();
        FStoredSecrets.clear();
    }
    if (!FStoreAvailable)
        return;
    QString value;
    // A secret is fetched only where the file left the field empty; a value in the file wins. Such
    // a value is not entered in FStoredSecrets, so the next save sees it as new and offers it to
    // the store.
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
        // Held for the whole loop so the list cannot change while its servers are visited. What
        // was read is collected in a local map, because FStoredSecrets belongs to the settings
        // lock.
        TLockGuard lg(servers.get());
        for (TUploadServer* s : *servers) {
            const QString key = ServerSecret(s->GetName());
            if (s->GetPassword().isEmpty() && store->ReadSecret(key, value)) {
                s->SetPassword(value);
                found[key] = value;
            }
        }
    }
    // The list lock has been released by now. Taking this lock inside the loop would reverse the
    // lock order and could deadlock with a thread that holds the settings and waits for the list.
    TLockGuard g(this);
    for (const auto& [key, secret] : found)
        FStoredSecrets[key] = secret;
}

// Puts the passwords into the Secret Service (when there is one) before the file is written;
// a secret the store did not take stays in the file in its scrambled form.
void TPixaroonConfig::SyncSecrets()
{
    TRef<ISecretStore> store = CurrentSecretStore();
    // On a first start no file was loaded, so ApplyLoadedSecrets has not run and the store has to
    // be checked here.
    if (!FStoreChecked) {
        FStoreAvailable = store && store->Available();
        FStoreChecked = true;
    }
    if (!store || !FStoreAvailable) {
        {
            TLockGuard g(this);
            // With every flag false, the secrets are written to the file instead; otherwise they
            // would be saved nowhere.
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
    std::map<QString, QString> wanted;
    // Returns true only when the store holds exactly this value, and the caller uses that as the
    // "in store" flag. An empty value returns false and is not marked as wanted, so an entry left
    // from earlier is deleted at the end.
    auto put = [&](const QString& AKey, const QString& AValue) -> bool {
        if (AValue.isEmpty())
            return false;
        // Recorded before the write is tried. If the write fails, the old entry is not deleted,
        // the new value goes into the file, and the next save tries again because FStoredSecrets
        // still differs.
        wanted[AKey] = AValue;
        auto it = FStoredSecrets.find(AKey);
        // Unchanged secrets are not written again, so an ordinary save causes no store writes.
        if (it != FStoredSecrets.end() && it->second == AValue)
            return true;
        if (!store->WriteSecret(AKey, AValue))
            return false;
        FStoredSecrets[AKey] = AValue;
        return true;
    };
    // Signed out counts as an empty password, which removes the account entry from the store.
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
        // Example: when server "Home" becomes "Work", the loop above writes "server/work", and
        // "server/home" is no longer wanted and is deleted here. An entry leaves the map only if
        // the store confirmed the deletion, so a failed one is tried again at the next save. erase
        // returns the next valid iterator.
        if (!wanted.count(it->first) && store->DeleteSecret(it->first))
            it = FStoredSecrets.erase(it);
        else
            ++it;
    }
    TLockGuard g(this);
    // The flags are published together, after all store calls are done, and apply to the file
    // write that follows.
    FPXNPasswordInStore = account;
    FProxyPasswordInStore = proxy;
    FYandexTokenInStore = yandex;
}

QString TPixaroonConfig::GetUploadYandexTokenStored()
{
    TLockGuard g(this);
    // An empty result means either no token or one held by the store. At the next load the empty
    // field makes ApplyLoadedSecrets look in the store.
    if (FYandexTokenInStore || FUploadYandexToken.isEmpty())
        return QString();
    return TokenMarker + EncodePassword(FUploadYandexToken);
}

void TPixaroonConfig::SetUploadYandexTokenStored(const QString& AValue)
{
    // A value without the marker is taken as a plain token, so files that hold one stay readable;
    // the next save puts it in the store or writes it encoded with the marker.
    SetUploadYandexToken(AValue.startsWith(TokenMarker) ? DecodePassword(AValue.mid(TokenMarker.size())) : AValue);
}

// ----- the file's table

const TPersistClass& TPixaroonConfig::PersistClass()
{
    using P = TPersistTable<TPixaroonConfig>;
    using C = TPixaroonConfig;
    // Hot keys count from 1 in the file but from 0 in the array of defaults: i = 6 gives
    // HotKey6Value, stored as Value6 in HotKeys, with BuiltInHotKeys[5] = 2647 as its default.
    auto hotKey = [](int i) {
        return P::Prop(QStringLiteral("HotKey%1Value").arg(i),
                       [i](C& c) { return c.GetHotKeyValue(i); },
                       [i](C& c, int v) { c.SetHotKeyValue(i, v); },
                       {QStringLiteral("HotKeys"), QStringLiteral("Value%1").arg(i), BuiltInHotKeys[i - 1], true});
    };
    // Built once, on the first call, and then shared. Secrets are listed through their Stored or
    // Crypted accessors rather than the plain ones, so the plain text does not go into the file.
    // TempFolder and SaveFolder read their fields directly under the lock instead of through a
    // getter. A new setting needs a row here to be saved at all.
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
