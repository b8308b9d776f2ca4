/*
 * Contracts for settings that are loaded from and saved to storage, and for finding out which
 * sound inputs exist. Callers reach the user's settings through PXNConfig, a reference to the slot
 * in the application context, so the object must be put there before the first call through it.
 * From then on windows, logic and worker threads share that one object and exchange single values
 * with it through get and set pairs. The editor's tuning values are a separate object with its own
 * Load and Save, and its reads are mostly picked by a size step. The audio interface holds no
 * settings; it only reports devices, so that a stored device name can be compared with them.
 */
#pragma once
// The user's settings (IConfig, the process-wide PXNConfig) and the editor tuning settings.
// Every accessor takes the settings object's lock, so any thread may read and write values.

#include "Intf.Base.h"
#include "Pixaroon.Intf.Upload.h"
#include "Utils.Sync.h"

#include <QRectF>
#include <QString>
#include <QStringList>

// The lock covers one call at a time, and no Lock method is declared here for callers. A read
// followed by a write is therefore two steps: if two threads each read 4, add 1 and write back,
// the result is 5, not 6.
struct IConfig : virtual IInterface {
    virtual void Load() = 0;
    virtual void Save() = 0;

    virtual QString GetFileName() = 0;
    // The product folder (home + "Pixaroon"), with a trailing delimiter; created when missing.
    virtual QString GetPathAppData() = 0;
    // Unlike the product folder, this one can be changed at run time through SetPathTemp, so a
    // path kept from an earlier call may be out of date.
    virtual QString GetPathTemp() = 0;
    virtual void SetPathTemp(const QString& AValue) = 0;
    virtual void SetLanguage(int AValue) = 0;
    virtual int GetLanguage() = 0;
    virtual bool GetStartWithWindows() = 0;
    virtual void SetStartWithWindows(bool AValue) = 0;
    virtual bool GetShowDropBox() = 0;
    virtual void SetShowDropBox(bool AValue) = 0;
    virtual bool GetInstantUpload() = 0;
    virtual void SetInstantUpload(bool AValue) = 0;
    virtual bool GetSilentMode() = 0;
    virtual void SetSilentMode(bool AValue) = 0;
    virtual bool GetShowLinkWindow() = 0;
    virtual void SetShowLinkWindow(bool AValue) = 0;
    virtual bool GetAutoCheckUpdates() = 0;
    virtual void SetAutoCheckUpdates(bool AValue) = 0;
    virtual bool GetShortLinks() = 0;
    virtual void SetShortLinks(bool AValue) = 0;
    virtual bool GetShowHints() = 0;
    virtual void SetShowHints(bool AValue) = 0;
    virtual bool GetPlaySounds() = 0;
    virtual void SetPlaySounds(bool AValue) = 0;
    virtual bool GetSaveToDisc() = 0;
    virtual void SetSaveToDisc(bool AValue) = 0;
    virtual QString GetSaveFolder() = 0;
    virtual void SetSaveFolder(const QString& AValue) = 0;
    // Shares its codes with RunPublishAction, where 1 is desktop area, 2 window, 3 files, 4
    // clipboard and 5 video, and any other code publishes nothing. Renumbering one side without
    // the other would start the wrong action.
    virtual int GetTrayAction() = 0;
    virtual void SetTrayAction(int AValue) = 0;
    virtual bool GetDPIAware() = 0;
    virtual void SetDPIAware(bool AValue) = 0;
    virtual bool GetDPIScale() = 0;
    virtual void SetDPIScale(bool AValue) = 0;
    // Has no setter here, so code holding only this interface can read the value but not change
    // it.
    virtual bool GetPerMonitor() = 0;

    virtual bool GetShowAnonymAlert() = 0;
    virtual void SetShowAnonymAlert(bool AValue) = 0;
    virtual bool GetShowTutorial() = 0;
    virtual void SetShowTutorial(bool AValue) = 0;
    virtual bool GetShowEditImageTip() = 0;
    virtual void SetShowEditImageTip(bool AValue) = 0;
    // X and Y are read and written by separate calls, so a reader on another thread can get the
    // new X with the old Y.
    virtual int GetPosXDropBox() = 0;
    virtual void SetPosXDropBox(int AValue) = 0;
    virtual int GetPosYDropBox() = 0;
    virtual void SetPosYDropBox(int AValue) = 0;
    virtual int GetMenuHeight() = 0;
    virtual void SetMenuHeight(int AValue) = 0;

    // 1..10; any other index reads -1 and writes nothing.
    virtual int GetHotKeyValue(int AIndex) = 0;
    // Counting starts at 1: a loop over 0..9 would get -1 for its first pass and never reach the
    // tenth key.
    virtual void SetHotKeyValue(int AIndex, int AValue) = 0;
    virtual int GetHotKey1Value() = 0;
    virtual void SetHotKey1Value(int AValue) = 0;
    virtual int GetHotKey2Value() = 0;
    virtual void SetHotKey2Value(int AValue) = 0;
    virtual int GetHotKey3Value() = 0;
    virtual void SetHotKey3Value(int AValue) = 0;
    virtual int GetHotKey4Value() = 0;
    virtual void SetHotKey4Value(int AValue) = 0;
    virtual int GetHotKey5Value() = 0;
    virtual void SetHotKey5Value(int AValue) = 0;
    virtual int GetHotKey6Value() = 0;
    virtual void SetHotKey6Value(int AValue) = 0;
    virtual int GetHotKey7Value() = 0;
    virtual void SetHotKey7Value(int AValue) = 0;
    virtual int GetHotKey8Value() = 0;
    virtual void SetHotKey8Value(int AValue) = 0;
    virtual int GetHotKey9Value() = 0;
    virtual void SetHotKey9Value(int AValue) = 0;
    virtual int GetHotKey10Value() = 0;
    virtual void SetHotKey10Value(int AValue) = 0;

    virtual bool GetShowZoomTool() = 0;
    virtual void SetShowZoomTool(bool AValue) = 0;
    virtual bool GetShowSizePane() = 0;
    virtual void SetShowSizePane(bool AValue) = 0;
    // The lock is held only while the reference is handed out; whatever the caller then does with
    // the list runs outside it.
    virtual TRef<IUploadServerList> GetUploadServers() = 0;
    virtual int GetUploadQuality() = 0;
    virtual void SetUploadQuality(int AValue) = 0;
    virtual int GetUploadFormat() = 0;
    virtual void SetUploadFormat(int AValue) = 0;
    virtual void SetUploadFolders(const QString& AValue) = 0;
    virtual QString GetUploadFolders() = 0;
    virtual QString GetUploadYandexToken() = 0;
    virtual void SetUploadYandexToken(const QString& AValue) = 0;
    // Stored apart from the token itself, so after a renewal both setters have to be called, and
    // between the two calls a reader sees the new token with the old expiry.
    virtual double GetUploadYandexTokenExpire() = 0;
    virtual void SetUploadYandexTokenExpire(double AValue) = 0;

    // The proxy values are separate reads. Code that sets up a connection from them can mix old
    // and new values when the settings are changed in between.
    virtual bool GetProxyActive() = 0;
    virtual void SetProxyActive(bool AValue) = 0;
    virtual void SetProxyHost(const QString& AValue) = 0;
    virtual QString GetProxyHost() = 0;
    virtual void SetProxyPort(int AValue) = 0;
    virtual int GetProxyPort() = 0;
    virtual bool GetProxyAuthorization() = 0;
    virtual void SetProxyAuthorization(bool AValue) = 0;
    virtual void SetProxyUser(const QString& AValue) = 0;
    virtual QString GetProxyUser() = 0;
    virtual void SetProxyPassword(const QString& AValue) = 0;
    virtual QString GetProxyPassword() = 0;
    virtual bool GetPXNUserActive() = 0;
    // False also puts the sign-out login into the built-in HTTP server.
    virtual void SetPXNUserActive(bool AValue) = 0;
    virtual QString GetPXNUser() = 0;
    virtual void SetPXNUser(const QString& AValue) = 0;
    virtual QString GetPXNPassword() = 0;
    virtual void SetPXNPassword(const QString& AValue) = 0;

    // The last server is stored as its position in the whole server list plus 1 (0: the
    // built-in HTTP server), the numbering of the settings window's server page.
    virtual void SetLastServer(const TRef<IUploadServer>& AServer) = 0;
    virtual TRef<IUploadServer> GetLastServer() = 0;
    // Take off 1 before using this as a list position: 3 means position 2, and 0 means no list
    // entry at all. Since a position is stored and not an identity, removing a server that stands
    // earlier in the list makes the same number point at a different one.
    virtual int GetLastServerIndex() = 0;
    virtual void SetLastServerIndex(int AValue) = 0;
    virtual QString GetLastFolder() = 0;
    virtual void SetLastFolder(const QString& AValue) = 0;
    // Counts in minutes, like the setter. Writing a remainder back restarts the countdown, and a
    // remainder rounded down to 0 would keep the folder for good instead of forgetting it.
    virtual int GetLastFolderTimeLeft() = 0;
    // Restarts the countdown after which the last folder is forgotten (0: kept for good).
    virtual void SetLastFolderTimeLeft(int AMinutes) = 0;
    virtual int GetLastColor() = 0;
    virtual void SetLastColor(int AValue) = 0;
    // Clamped to 0..3.
    virtual int GetLastSize() = 0;
    // A stored 7 reads back as 3 and a stored -1 as 0, so the value read may differ from the one
    // written.
    virtual void SetLastSize(int AValue) = 0;
    virtual int GetLastTool() = 0;
    virtual void SetLastTool(int AValue) = 0;
    virtual double GetLastCheckUpdate() = 0;
    virtual void SetLastCheckUpdate(double AValue) = 0;
    // The number of a choice, not of days; GetLastExpireDays translates it. Storing 7 to mean a
    // week would give 0 days, because only 1..4 have a term, and a week is choice 2.
    virtual int GetLastExpire() = 0;
    virtual void SetLastExpire(int AValue) = 0;
    // 1 → 1, 2 → 7, 3 → 30, 4 → 90 days, anything else 0.
    virtual int GetLastExpireDays() = 0;
    virtual bool GetLastPackFiles() = 0;
    virtual void SetLastPackFiles(bool AValue) = 0;
    // Size and colour come back together through the reference parameters, so under the lock both
    // belong to the same SetToolState call, which two separate getters could not promise.
    virtual void GetToolState(int ATool, int& ASize, int& AColor) = 0;
    virtual void SetToolState(int ATool, int ASize, int AColor) = 0;

    virtual float GetLastFPS() = 0;
    virtual void SetLastFPS(float AValue) = 0;
    virtual int GetLastVideoQuality() = 0;
    virtual void SetLastVideoQuality(int AValue) = 0;
    virtual int GetLastVideoFormat() = 0;
    virtual void SetLastVideoFormat(int AValue) = 0;
    virtual QString GetLastAudioInName() = 0;
    virtual void SetLastAudioInName(const QString& AValue) = 0;
    virtual int GetLastAudioIn() = 0;
    virtual void SetLastAudioIn(int AValue) = 0;
    virtual bool GetLastShowMouse() = 0;
    virtual void SetLastShowMouse(bool AValue) = 0;
    virtual bool GetLastShowCursor() = 0;
    virtual void SetLastShowCursor(bool AValue) = 0;
    virtual bool GetLastShowKeys() = 0;
    virtual void SetLastShowKeys(bool AValue) = 0;
    virtual float GetLastAccelerate() = 0;
    virtual void SetLastAccelerate(float AValue) = 0;
    virtual bool GetLastWithAudio() = 0;
    virtual void SetLastWithAudio(bool AValue) = 0;
    virtual QString GetLastSavePath() = 0;
    virtual void SetLastSavePath(const QString& AValue) = 0;

    // The stored page, else the service's own page.
    virtual QString GetURLMyFiles() = 0;
    // Storing what GetURLMyFiles answered can turn the fallback page into a stored one, after
    // which a change of the service's own page no longer shows.
    virtual void SetURLMyFiles(const QString& AValue) = 0;
    virtual QString GetURLAccount() = 0;
    virtual void SetURLAccount(const QString& AValue) = 0;
    virtual QString GetPartnerCode() = 0;
    virtual QString GetPartnerCodeParam() = 0;
    virtual bool GetCapturePinned() = 0;
    virtual void SetCapturePinned(bool AValue) = 0;
    // The rectangle travels as one value, so its position and size come from the same write.
    virtual QRectF GetCaptureRect() = 0;
    virtual void SetCaptureRect(const QRectF& AValue) = 0;
};

// The process-wide settings, set at start-up.
inline TGlobalRef<IConfig>& PXNConfig = AppContext().Config;

// Tuning values of the editor's drawing tools (file PixaroonDebug.cfg). Size steps are 1..3;
// any other step reads 0.
struct IDebugConfig : virtual IInterface {
    virtual void Load() = 0;
    virtual void Save() = 0;
    virtual int GetToolKnot() = 0;
    // The steps start at 1, while IConfig::GetLastSize can answer 0. Passing that 0 on gives a
    // line size of 0, so callers must allow for it.
    virtual int ToolLineSize(int ASize) = 0;
    virtual int ArrowToolSize(int ASize) = 0;
    virtual double BlurAmount(int ASize) = 0;
    virtual int MarkerToolSize(int ASize) = 0;
    virtual int GetTextToolBOW() = 0;
    virtual int GetTextToolEndEditKey() = 0;
    virtual int TextToolSize(int ASize) = 0;
    virtual int TextToolTextOffset(int ASize) = 0;
    virtual int GetTextToolAnchorOffset() = 0;
    virtual int GetTextToolRectWidth() = 0;
    virtual double GetTextToolOpacity() = 0;
    virtual QString GetTextToolFontName() = 0;
    virtual int TextToolBaseLine(int ASize) = 0;
    // The angle is chosen by the size step too. An answer of 0 can mean a step outside 1..3 as
    // well as a real angle of 0.
    virtual int NumberToolAngle(int ASize) = 0;
    virtual int GetColorBlack() = 0;
    virtual int GetColorGray() = 0;
    virtual int GetColorBlue() = 0;
    virtual int GetColorGreen() = 0;
    virtual int GetColorYellow() = 0;
    virtual int GetColorRed() = 0;
    virtual int GetToolDuplicateOffset() = 0;
};

// The audio input devices, as the platform layer reports them (registered in the platform
// services; without it the stored device name is used as it stands).
struct IPXNAudioDevicesService : virtual IInterface {
    // Answers false when the query failed; otherwise the capture devices' names and the
    // default input's name (empty when there is none).
    virtual bool GetAudioInputs(QStringList& ANames, QString& ADefaultName) = 0;
};
