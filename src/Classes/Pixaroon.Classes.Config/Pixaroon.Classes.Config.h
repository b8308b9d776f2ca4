/*
 * Declares the two settings objects of the program and the file helpers they share.
 * TPixaroonConfig keeps user choices, account, proxy, upload and last-used values in fields, and
 * offers them through IConfig; a second group of accessors gives the same values in the form the
 * file holds. Secrets take a separate path: a flag for each tells whether the secret store has the
 * value, in which case the file's entry stays empty. The link structure ties the last-folder
 * countdown to the settings without owning them. TPixaroonConfigDebug is independent of all this
 * and keeps its numbers in two indexed tables.
 */
#pragma once
// The settings object and its file Pixaroon.cfg, and the editor tuning settings
// (PixaroonDebug.cfg), both in the product folder.

#include "Classes.Base.h"
#include "Pixaroon.Classes.Upload.h"
#include "Pixaroon.Intf.Config.h"
#include "Utils.PersistObject.h"
#include "Utils.SysUtils.h"
#include "Utils.TimerThread.h"

#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

// The product folder: $HOME (else the account's home) joined with "Pixaroon", with a trailing
// delimiter; created with mode 0700 when missing.
QString PixaroonDataFolder();

// Moves an unreadable file aside (name + ".broken-<time>") so that a fresh one can be written;
// answers the new name (empty when it could not be moved).
QString MoveFileAside(const QString& AFileName);

// Writes AObject's XML into AFileName atomically with mode 0600.
void SaveOwnedXMLFile(TObject* AObject, const QString& AFileName);

// The user's settings, usable from several threads: accessors lock the object and hand out copies,
// so a caller never holds a reference into a field. A new setting needs its field, its accessor
// pair and, if it is to be saved, a place in the persisted forms.
class TPixaroonConfig : public TInterfacedObjectADC, public IConfig {
public:
    // Sets the file name, an upload server list and the countdown link; it does not read the file,
    // so Load has to follow.
    explicit TPixaroonConfig(bool AAutoDestroy = true);
    // Cuts the countdown link and cancels the countdown; nothing is saved here.
    ~TPixaroonConfig() override;

    // Test seams: the minutes of the last-folder countdown (ms per minute), the system's
    // language code ("ru", "en", ...).
    static void SetMinuteMsForTesting(int AMs);
    // The function is called under a lock and must not set another one from inside; an empty
    // function restores the system's answer.
    static void SetSystemLanguageForTesting(std::function<QString()> AProc);

    void Load() override;
    void Save() override;

    // Read without the lock, as the name is set in the constructor.
    QString GetFileName() override { return FFileName; }
    // Asking for the path may create the folder, since PixaroonDataFolder makes it when missing.
    QString GetPathAppData() override { return PixaroonDataFolder(); }
    // Answers a path with a trailing delimiter and creates the folder if needed; a blank setting
    // means "Temp" in the product folder.
    QString GetPathTemp() override;
    void SetPathTemp(const QString& AValue) override;
    // Ignored when the localizer is absent or does not know the ID; otherwise the localizer is
    // switched as well.
    void SetLanguage(int AValue) override;
    int GetLanguage() override;
    bool GetStartWithWindows() override;
    void SetStartWithWindows(bool AValue) override;
    bool GetShowDropBox() override;
    void SetShowDropBox(bool AValue) override;
    bool GetInstantUpload() override;
    void SetInstantUpload(bool AValue) override;
    bool GetSilentMode() override;
    void SetSilentMode(bool AValue) override;
    bool GetShowLinkWindow() override;
    void SetShowLinkWindow(bool AValue) override;
    bool GetAutoCheckUpdates() override;
    void SetAutoCheckUpdates(bool AValue) override;
    bool GetShortLinks() override;
    void SetShortLinks(bool AValue) override;
    bool GetShowHints() override;
    void SetShowHints(bool AValue) override;
    bool GetPlaySounds() override;
    void SetPlaySounds(bool AValue) override;
    bool GetSaveToDisc() override;
    void SetSaveToDisc(bool AValue) override;
    // Trimmed and given a trailing delimiter on reading.
    QString GetSaveFolder() override;
    void SetSaveFolder(const QString& AValue) override;
    int GetTrayAction() override;
    void SetTrayAction(int AValue) override;
    bool GetDPIAware() override;
    void SetDPIAware(bool AValue) override;
    bool GetDPIScale() override;
    void SetDPIScale(bool AValue) override;
    // Fixed answer: there is neither a field nor a setter behind it.
    bool GetPerMonitor() override { return true; }

    bool GetShowAnonymAlert() override;
    void SetShowAnonymAlert(bool AValue) override;
    bool GetShowTutorial() override;
    void SetShowTutorial(bool AValue) override;
    bool GetShowEditImageTip() override;
    void SetShowEditImageTip(bool AValue) override;
    // The position is kept within the desktop both when set and when read.
    int GetPosXDropBox() override;
    void SetPosXDropBox(int AValue) override;
    int GetPosYDropBox() override;
    void SetPosYDropBox(int AValue) override;
    int GetMenuHeight() override;
    void SetMenuHeight(int AValue) override;

    // AIndex runs from 1 to 10; outside it the getter answers -1 and the setter does nothing.
    int GetHotKeyValue(int AIndex) override;
    void SetHotKeyValue(int AIndex, int AValue) override;
    // The numbered accessors give each hot key its own name and only forward: hot key 1 is
    // FHotKeys[0], hot key 10 is FHotKeys[9].
    int GetHotKey1Value() override { return GetHotKeyValue(1); }
    void SetHotKey1Value(int AValue) override { SetHotKeyValue(1, AValue); }
    int GetHotKey2Value() override { return GetHotKeyValue(2); }
    void SetHotKey2Value(int AValue) override { SetHotKeyValue(2, AValue); }
    int GetHotKey3Value() override { return GetHotKeyValue(3); }
    void SetHotKey3Value(int AValue) override { SetHotKeyValue(3, AValue); }
    int GetHotKey4Value() override { return GetHotKeyValue(4); }
    void SetHotKey4Value(int AValue) override { SetHotKeyValue(4, AValue); }
    int GetHotKey5Value() override { return GetHotKeyValue(5); }
    void SetHotKey5Value(int AValue) override { SetHotKeyValue(5, AValue); }
    int GetHotKey6Value() override { return GetHotKeyValue(6); }
    void SetHotKey6Value(int AValue) override { SetHotKeyValue(6, AValue); }
    int GetHotKey7Value() override { return GetHotKeyValue(7); }
    void SetHotKey7Value(int AValue) override { SetHotKeyValue(7, AValue); }
    int GetHotKey8Value() override { return GetHotKeyValue(8); }
    void SetHotKey8Value(int AValue) override { SetHotKeyValue(8, AValue); }
    int GetHotKey9Value() override { return GetHotKeyValue(9); }
    void SetHotKey9Value(int AValue) override { SetHotKeyValue(9, AValue); }
    int GetHotKey10Value() override { return GetHotKeyValue(10); }
    void SetHotKey10Value(int AValue) override { SetHotKeyValue(10, AValue); }
    // The built-in hot-key set, straight into the fields.
    void ResetHotKeys();

    bool GetShowZoomTool() override;
    void SetShowZoomTool(bool AValue) override;
    bool GetShowSizePane() override;
    void SetShowSizePane(bool AValue) override;
    // The same list as GetUploadServerList, seen through its interface. Neither locks the
    // settings, because the list object stays the same from constructor to destructor; its items
    // need the list's own lock.
    TRef<IUploadServerList> GetUploadServers() override { return TRef<IUploadServerList>(FUploadServers.get()); }
    TRef<TUploadServerList> GetUploadServerList() { return FUploadServers.ref(); }
    int GetUploadQuality() override;
    void SetUploadQuality(int AValue) override;
    int GetUploadFormat() override;
    void SetUploadFormat(int AValue) override;
    void SetUploadFolders(const QString& AValue) override;
    QString GetUploadFolders() override;
    QString GetUploadYandexToken() override;
    void SetUploadYandexToken(const QString& AValue) override;
    double GetUploadYandexTokenExpire() override;
    void SetUploadYandexTokenExpire(double AValue) override;

    bool GetProxyActive() override;
    void SetProxyActive(bool AValue) override;
    void SetProxyHost(const QString& AValue) override;
    QString GetProxyHost() override;
    void SetProxyPort(int AValue) override;
    int GetProxyPort() override;
    bool GetProxyAuthorization() override;
    void SetProxyAuthorization(bool AValue) override;
    void SetProxyUser(const QString& AValue) override;
    QString GetProxyUser() override;
    void SetProxyPassword(const QString& AValue) override;
    QString GetProxyPassword() override;
    bool GetPXNUserActive() override;
    // False also replaces the login on the built-in HTTP server; true changes only the flag.
    void SetPXNUserActive(bool AValue) override;
    QString GetPXNUser() override;
    // Also sets the user name on the built-in HTTP server, as SetPXNPassword does with the
    // password.
    void SetPXNUser(const QString& AValue) override;
    QString GetPXNPassword() override;
    void SetPXNPassword(const QString& AValue) override;

    // Null or an unknown server selects the built-in HTTP server; a server object outside the list
    // is matched by name.
    void SetLastServer(const TRef<IUploadServer>& AServer) override;
    TRef<IUploadServer> GetLastServer() override;
    int GetLastServerIndex() override;
    void SetLastServerIndex(int AValue) override;
    QString GetLastFolder() override;
    void SetLastFolder(const QString& AValue) override;
    int GetLastFolderTimeLeft() override;
    // Stores the minutes and restarts the countdown. With 0 or less the countdown just stops and
    // the folder stays; it is cleared only when a countdown runs out.
    void SetLastFolderTimeLeft(int AMinutes) override;
    int GetLastColor() override;
    void SetLastColor(int AValue) override;
    // Answers 0 to 3, whatever is stored.
    int GetLastSize() override;
    void SetLastSize(int AValue) override;
    int GetLastTool() override;
    void SetLastTool(int AValue) override;
    double GetLastCheckUpdate() override;
    void SetLastCheckUpdate(double AValue) override;
    int GetLastExpire() override;
    void SetLastExpire(int AValue) override;
    // The choice of GetLastExpire as days: 1, 7, 30 or 90, and 0 for any other value.
    int GetLastExpireDays() override;
    bool GetLastPackFiles() override;
    void SetLastPackFiles(bool AValue) override;
    // Both results are always filled: from the tool's own entry, or from the last size and colour
    // when it has none.
    void GetToolState(int ATool, int& ASize, int& AColor) override;
    void SetToolState(int ATool, int ASize, int AColor) override;

    float GetLastFPS() override;
    void SetLastFPS(float AValue) override;
    int GetLastVideoQuality() override;
    void SetLastVideoQuality(int AValue) override;
    int GetLastVideoFormat() override;
    void SetLastVideoFormat(int AValue) override;
    // Asks the system for its inputs, so the answer may differ from the stored name when that
    // device is gone.
    QString GetLastAudioInName() override;
    void SetLastAudioInName(const QString& AValue) override;
    int GetLastAudioIn() override;
    void SetLastAudioIn(int AValue) override;
    bool GetLastShowMouse() override;
    void SetLastShowMouse(bool AValue) override;
    bool GetLastShowCursor() override;
    void SetLastShowCursor(bool AValue) override;
    bool GetLastShowKeys() override;
    void SetLastShowKeys(bool AValue) override;
    float GetLastAccelerate() override;
    void SetLastAccelerate(float AValue) override;
    bool GetLastWithAudio() override;
    void SetLastWithAudio(bool AValue) override;
    QString GetLastSavePath() override;
    void SetLastSavePath(const QString& AValue) override;

    QString GetURLMyFiles() override;
    void SetURLMyFiles(const QString& AValue) override;
    QString GetURLAccount() override;
    void SetURLAccount(const QString& AValue) override;
    QString GetPartnerCode() override;
    // Ready for a query, such as "code=abc", or empty without a partner code.
    QString GetPartnerCodeParam() override;
    bool GetCapturePinned() override;
    void SetCapturePinned(bool AValue) override;
    QRectF GetCaptureRect() override;
    void SetCaptureRect(const QRectF& AValue) override;

    // The persisted forms (the file's view of some values).
    int GetReadVersion();
    void SetReadVersion(int AValue);
    // The tool states as one line with "~" between them, for example "3=2|255~5=1|0"; the setter
    // takes such a line apart again.
    QString GetLastToolStatesStr();
    void SetLastToolStatesStr(const QString& AValue);
    QString GetLastCheckUpdateStr();
    // Text that is not a valid date sets 0 instead of throwing.
    void SetLastCheckUpdateStr(const QString& AValue);
    // Empty while the secret store holds the password.
    QString GetProxyPasswordCrypted();
    void SetProxyPasswordCrypted(const QString& AValue);
    // Hexadecimal while signed in, otherwise empty; the setter takes the text as it stands.
    QString GetPXNUserStored();
    void SetPXNUserStored(const QString& AValue);
    QString GetPXNPasswordCrypted();
    void SetPXNPasswordCrypted(const QString& AValue);
    // The cloud-disk token: in the Secret Service when there is one, else scrambled behind the
    // marker "~"; a plain token of an older file is read as it stands.
    QString GetUploadYandexTokenStored();
    void SetUploadYandexTokenStored(const QString& AValue);
    QString GetURLMyFilesStored();
    QString GetURLAccountStored();
    // A copy, so later changes to the tool states do not show in it.
    QStringList GetLastToolStates();

    PXN_PERSISTENT

private:
    void LoadFromFile();
    void FirstStart();
    void ApplyLoadedSecrets();
    void SyncSecrets();
    void SyncHTTPServerLogin();
    // Expects the milliseconds left and the countdown that sent the tick; a sender other than
    // FCountdown is ignored.
    void OnLastFolderTime(int ARemainingMs, TCustomTimerThread* ASender);
    // AHorizontal chooses between the desktop's x and y range. Reads no fields, so it is called
    // without the lock.
    int ClampToDesktop(int AValue, bool AHorizontal);
    QString WithPartnerCode(const QString& AValue);

    // The link from countdown ticks back to the settings; cut when the settings go.
    struct TCountdownLink {
        // Taken before the settings' own lock during a tick. Code that holds the settings' lock
        // must not wait for this one, or the two could block each other.
        std::mutex Mutex;
        // Null once the destructor has begun.
        TPixaroonConfig* Config = nullptr;
    };

    QString FFileName;
    std::mutex FSaveMutex;
    int FReadVersion = 0;
    bool FCapturePinned = false;
    QRectF FCaptureRect;
    // The constructor turns this on, so the alert is shown unless something switches it off.
    bool FShowAnonymAlert = false;
    QString FPartnerCode;
    // One entry per tool in the form tool=size|colour.
    QStringList FLastToolStates;
    // 0 stands for no known date.
    TDateTime FLastCheckUpdate = 0;
    // Plain text in memory, as is FPXNPassword; only the forms for the file are encoded.
    QString FProxyPassword;
    QString FPXNPassword;
    TOwnedRef<TUploadServerList> FUploadServers;
    // The current countdown, null when none runs. Ticks are compared with it to drop those of a
    // replaced one.
    TRef<TCountdownThread> FCountdown;
    // The only lasting owner of the link; the countdown's callback holds it weakly.
    std::shared_ptr<TCountdownLink> FCountdownLink;

    QString FPathTemp;
    // 0 is the built-in HTTP server, n the list's item n - 1; it must be set anew when the order
    // of the list changes.
    int FLastServerIndex = 0;
    QString FLastFolder;
    // In whole minutes, refreshed by the countdown's ticks.
    int FLastFolderTimeLeft = 0;
    QString FLastSavePath;
    QString FLastAudioInName;
    int FLastAudioIn = 0;
    int FLastColor = 0;
    // May lie outside 0 to 3; GetLastSize limits it on reading.
    int FLastSize = 0;
    int FLastTool = 0;
    int FLastExpire = 0;
    bool FLastPackFiles = false;
    float FLastFPS = 0;
    int FLastVideoQuality = 0;
    int FLastVideoFormat = 0;
    bool FLastShowMouse = false;
    bool FLastShowCursor = false;
    bool FLastShowKeys = false;
    float FLastAccelerate = 0;
    bool FLastWithAudio = false;
    int FLanguage = 0;
    bool FStartWithWindows = false;
    bool FShowDropBox = false;
    bool FInstantUpload = false;
    bool FSilentMode = false;
    bool FShowLinkWindow = false;
    bool FAutoCheckUpdates = false;
    bool FShortLinks = false;
    bool FShowHints = false;
    bool FPlaySounds = false;
    bool FSaveToDisc = false;
    QString FSaveFolder;
    int FTrayAction = 0;
    bool FDPIAware = false;
    bool FDPIScale = false;
    bool FShowTutorial = false;
    bool FShowEditImageTip = false;
    int FPosXDropBox = 0;
    int FPosYDropBox = 0;
    int FMenuHeight = 0;
    // Position 0 holds hot key 1.
    int FHotKeys[10] = {};
    bool FShowZoomTool = false;
    bool FShowSizePane = false;
    int FUploadQuality = 0;
    int FUploadFormat = 0;
    QString FUploadFolders;
    QString FUploadYandexToken;
    double FUploadYandexTokenExpire = 0;
    bool FProxyActive = false;
    QString FProxyHost;
    int FProxyPort = 0;
    bool FProxyAuthorization = false;
    QString FProxyUser;
    // Decides whether user and password are given to the file at all.
    bool FPXNUserActive = false;
    QString FPXNUser;
    // The address as set, without the partner code, which is added on reading.
    QString FURLMyFiles;
    QString FURLAccount;

    // Secrets kept in the Secret Service: the values last written there (by key), and
    // whether the file's attribute stays empty because the store holds the value.
    std::map<QString, QString> FStoredSecrets;
    bool FStoreChecked = false;
    bool FStoreAvailable = false;
    bool FProxyPasswordInStore = false;
    // While true, GetPXNPasswordCrypted answers an empty text even when signed in.
    bool FPXNPasswordInStore = false;
    bool FYandexTokenInStore = false;
};

// The editor's tuning values, file PixaroonDebug.cfg. Nothing in the program creates it.
class TPixaroonConfigDebug : public TInterfacedObjectADC, public IDebugConfig {
public:
    explicit TPixaroonConfigDebug(bool AAutoDestroy = true);

    void Load() override;
    void Save() override;
    QString GetFileName() { return FFileName; }
    // The same folder as that of the main settings, created on demand.
    QString GetPathAppData() { return PixaroonDataFolder(); }

    int GetToolKnot() override;
    int ToolLineSize(int ASize) override;
    int ArrowToolSize(int ASize) override;
    double BlurAmount(int ASize) override;
    int MarkerToolSize(int ASize) override;
    int GetTextToolBOW() override;
    int GetTextToolEndEditKey() override;
    int TextToolSize(int ASize) override;
    int TextToolTextOffset(int ASize) override;
    int GetTextToolAnchorOffset() override;
    int GetTextToolRectWidth() override;
    double GetTextToolOpacity() override;
    QString GetTextToolFontName() override;
    int TextToolBaseLine(int ASize) override;
    int NumberToolAngle(int ASize) override;
    int GetColorBlack() override;
    int GetColorGray() override;
    int GetColorBlue() override;
    int GetColorGreen() override;
    int GetColorYellow() override;
    int GetColorRed() override;
    int GetToolDuplicateOffset() override;

    // Field access for the persistence (indexes of the integer and float tables).
    int GetInt(int AIndex);
    // AIndex is a position in the integer table, whose valid range is 0 to 32.
    void SetInt(int AIndex, int AValue);
    double GetFloat(int AIndex);
    // The float table has four places, 0 to 3.
    void SetFloat(int AIndex, double AValue);
    void SetTextToolFontName(const QString& AValue);

    PXN_PERSISTENT

private:
    int Step(const int* AValues, int ASize);
    QString FFileName;
    // All zero until values are set, as are the floats below.
    int FInts[33] = {};
    double FFloats[4] = {};
    QString FTextToolFontName;
};
