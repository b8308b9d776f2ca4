/*
 * Reads and writes the program's settings; simple values are copied in or out of their fields
 * under the object's lock, and two macros generate those pairs. Where a value depends on folders,
 * screens, the localizer or audio devices, that work is done outside the lock. Account changes are
 * also passed on to the built-in HTTP upload server. The last folder has a time limit: a countdown
 * thread queues its ticks to the main thread, which refreshes the minutes left and clears the
 * folder at the end. Methods ending in Stored, Crypted or Str deal with the forms meant for the
 * file.
 */
#include "Pixaroon.Classes.Config.Detail.h"


#include "Pixaroon.Classes.SecretStore.h"
#include "Pixaroon.Classes.ServiceSettings.h"
#include "Pixaroon.Intf.Localizer.h"
#include "Pixaroon.Intf.TextIds.h"
#include "Pixaroon.Platform.h"
#include "Pixaroon.Utils.Security.h"
#include "Pixaroon.Utils.SysUtils.h"
#include "Utils.Logger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

#include <pwd.h>
#include <unistd.h>

using namespace ConfigDetail;

// ---------------------------------------------------------------- TPixaroonConfig

void TPixaroonConfig::SetMinuteMsForTesting(int AMs) { GMinuteMs = AMs > 0 ? AMs : 60000; }

void TPixaroonConfig::SetSystemLanguageForTesting(std::function<QString()> AProc)
{
    std::lock_guard<std::mutex> g(GSystemLanguageLock);
    // An empty function brings the real system language back.
    GSystemLanguage = std::move(AProc);
}

TPixaroonConfig::TPixaroonConfig(bool AAutoDestroy)
    : TInterfacedObjectADC(AAutoDestroy), FCountdownLink(std::make_shared<TCountdownLink>())
{
    // FUploadServers owns the list until the destructor resets it; the account setters use it
    // without a null check.
    FUploadServers.reset(CreateObject<TUploadServerList>(false));
    FShowAnonymAlert = true;
    FFileName = PixaroonDataFolder() + QStringLiteral("Pixaroon.cfg");
    // No countdown can be running yet, so the link is filled without taking its mutex.
    FCountdownLink->Config = this;
}

TPixaroonConfig::~TPixaroonConfig()
{
    // The final save belongs to the shut-down, while the application still runs.
    {
        std::lock_guard<std::mutex> g(FCountdownLink->Mutex);
        // The link is cut before anything is torn down. A tick already inside OnLastFolderTime
        // holds the mutex and makes the destructor wait; a later one finds null and does nothing.
        FCountdownLink->Config = nullptr;
    }
    if (FCountdown)
        FCountdown->Cancel();
    FCountdown = nullptr;
    FUploadServers.reset();
}

// ----- plain accessors

#define PXN_CFG(Type, Name)                                                                       \
    Type TPixaroonConfig::Get##Name() { TLockGuard g(this); return F##Name; }                     \
    void TPixaroonConfig::Set##Name(Type AValue) { TLockGuard g(this); F##Name = AValue; }
// Strings need their own macro because their setters are declared with a const reference; PXN_CFG
// would generate a by-value setter that does not match the class.
#define PXN_CFG_STR(Name)                                                                         \
    QString TPixaroonConfig::Get##Name() { TLockGuard g(this); return F##Name; }                  \
    void TPixaroonConfig::Set##Name(const QString& AValue) { TLockGuard g(this); F##Name = AValue; }

// Each entry becomes a getter and a setter over the field of the same name: ShowHints gives
// GetShowHints and SetShowHints over FShowHints. Values are stored as given, without a range
// check, so a setting that needs a limit or a side effect must be written out by hand instead.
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
// Only the setters of the two page addresses are plain; their getters add the partner code and a
// default page.
void TPixaroonConfig::SetURLAccount(const QString& AValue) { TLockGuard g(this); FURLAccount = AValue; }

#undef PXN_CFG
#undef PXN_CFG_STR

QRectF TPixaroonConfig::GetCaptureRect()
{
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
        // The path is copied so that the folder is created without the settings being locked.
        TLockGuard g(this);
        path = FPathTemp;
    }
    // A path of blanks counts as unset and falls back to "Temp" inside the product folder.
    if (Trim(path).isEmpty())
        path = GetPathAppData() + QStringLiteral("Temp");
    path = WithDelimiter(path);
    // Done on every read, so a temporary folder deleted while the program runs is created again.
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
    // Trimming happens on reading; the field keeps the text as it was set.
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
    // Without a localizer, or with an ID its language list does not know, the old language stays
    // in force.
    TRef<ILocalizer> localizer = GLocalizer.get();
    if (!localizer)
        return;
    TRef<ILanguageList> languages = localizer->GetLanguages();
    if (!languages || !languages->FindByLocID(AValue))
        return;
    {
        TLockGuard g(this);
        FLanguage = AValue;
    }
    // Called after the lock is released, so the localizer does not run while the settings are
    // locked.
    localizer->SetLocaleID(AValue);
}

int TPixaroonConfig::GetLastSize()
{
    TLockGuard g(this);
    // The limit applies to reading only: a stored 7 is answered as 3 and a stored -1 as 0, while
    // the field keeps its value.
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
    // The screens belong to the GUI application and are asked on the main thread only; in a
    // console program or on another thread the value passes unchanged.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || !TMainThread::IsMainThread())
        return AValue;
    QRect desktop;
    for (QScreen* s : QGuiApplication::screens())
        desktop = desktop.united(s->geometry());
    if (desktop.isEmpty())
        return AValue;
    const int lo = AHorizontal ? desktop.x() : desktop.y();
    // The upper bound is one past the last pixel. With two screens 1920 wide side by side from 0,
    // the range is 0 to 3840: 5000 becomes 3840 and -20 becomes 0.
    const int hi = AHorizontal ? desktop.x() + desktop.width() : desktop.y() + desktop.height();
    return std::max(std::min(AValue, hi), lo);
}

int TPixaroonConfig::GetPosXDropBox()
{
    int v;
    {
        TLockGuard g(this);
        v = FPosXDropBox;
    }
    // Clamped again on reading because the screens may have changed since the position was stored;
    // the field is not altered, so the old position returns with the old screens.
    return ClampToDesktop(v, true);
}

void TPixaroonConfig::SetPosXDropBox(int AValue)
{
    // Clamped before locking, so the screens are not queried under the lock.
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
    try {
        v = XMLStrToDateTime(AValue);
    } catch (const std::exception&) {
        // A date that cannot be parsed counts as 0, so damaged text in the file does not stop the
        // caller.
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
    // While the secret store holds the password, the file gets an empty value instead of the
    // encoded one.
    return FProxyPasswordInStore ? QString() : EncodePassword(FProxyPassword);
}

void TPixaroonConfig::SetProxyPasswordCrypted(const QString& AValue) { SetProxyPassword(DecodePassword(AValue)); }

QString TPixaroonConfig::GetLastAudioInName()
{
    // The stored name is the answer whenever the devices cannot be asked: no service, a refusal or
    // an exception.
    QString stored;
    {
        TLockGuard g(this);
        stored = FLastAudioInName;
    }
    TRef<IPXNAudioDevicesService> audio = PlatformService<IPXNAudioDevicesService>();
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
    // A device that is no longer present is replaced by the system's default input. The field is
    // left alone, so the chosen device is used again once it is back.
    if (result.isEmpty() || !names.contains(result))
        result = defaultName;
    // The system named no default either, so the localized word for it is shown.
    if (result.isEmpty())
        result = Localize(txtDefault);
    return result;
}

void TPixaroonConfig::SetLastAudioInName(const QString& AValue)
{
    // The text is looked up before locking; an empty name is stored as the localized default.
    const QString v = AValue.isEmpty() ? Localize(txtDefault) : AValue;
    TLockGuard g(this);
    FLastAudioInName = v;
}

// ----- hot keys

int TPixaroonConfig::GetHotKeyValue(int AIndex)
{
    // Hot keys are numbered from 1 to 10, while the array starts at 0; any other number is
    // answered with -1.
    if (AIndex < 1 || AIndex > 10)
        return -1;
    TLockGuard g(this);
    return FHotKeys[AIndex - 1];
}

void TPixaroonConfig::SetHotKeyValue(int AIndex, int AValue)
{
    if (AIndex < 1 || AIndex > 10)
        return;
    TLockGuard g(this);
    FHotKeys[AIndex - 1] = AValue;
}

void TPixaroonConfig::ResetHotKeys()
{
    TLockGuard g(this);
    // The copy does not check the target, so BuiltInHotKeys must not have more than the ten
    // entries of FHotKeys.
    std::copy(std::begin(BuiltInHotKeys), std::end(BuiltInHotKeys), FHotKeys);
}

// ----- tool states

void TPixaroonConfig::GetToolState(int ATool, int& ASize, int& AColor)
{
    TLockGuard g(this);
    const QString name = QString::number(ATool);
    for (const QString& line : std::as_const(FLastToolStates)) {
        // A line has the form tool=size|colour. From "3=2|255" tool 3 gets size 2 and colour 255.
        // Lines without "=" are passed over, and the first line for a tool wins.
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0 || line.left(eq) != name)
            continue;
        const QString v = line.mid(eq + 1);
        // The size is exactly one digit, since the colour is read from the third character on. A
        // missing or unreadable part falls back to the last size or colour used.
        ASize = (!v.isEmpty() && v[0] >= QLatin1Char('0') && v[0] <= QLatin1Char('9')) ? v[0].unicode() - '0' : FLastSize;
        AColor = StrToIntDef(v.mid(2), FLastColor);
        return;
    }
    ASize = FLastSize;
    AColor = FLastColor;
}

// Replaces the tool's line or appends a new one, so a tool is not entered twice. ASize must be 0
// to 9, because GetToolState reads a single digit.
void TPixaroonConfig::SetToolState(int ATool, int ASize, int AColor)
{
    TLockGuard g(this);
    const QString name = QString::number(ATool);
    const QString value = QString::number(ASize) + QLatin1Char('|') + QString::number(AColor);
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
        // First the very object is looked for; if it is not in the list and is not the built-in
        // server either, a server with the same name is taken.
        int i = servers->IndexOfServer(AServer.get());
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
        // The second server of the list has i = 1 and is stored as 2. One not found has i = -1 and
        // becomes 0, the built-in server.
        index = i + 1;
    }
    SetLastServerIndex(index);
}

TRef<IUploadServer> TPixaroonConfig::GetLastServer()
{
    const int k = GetLastServerIndex();
    TRef<TUploadServerList> servers = GetUploadServerList();
    // The list stays locked from the count to the access, so it cannot shrink in between. An index
    // beyond its end, as after servers were removed, leads to the built-in server.
    TLockGuard lg(servers.get());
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
    // At most one countdown is current. The old one is cancelled and dropped first; ticks it has
    // already queued are turned away in OnLastFolderTime.
    if (FCountdown) {
        FCountdown->Cancel();
        FCountdown = nullptr;
    }
    if (AMinutes > 0) {
        const int minute = GMinuteMs.load();
        // The callback holds a weak link instead of the settings, so a running countdown neither
        // keeps them alive nor reaches them after their end.
        std::weak_ptr<TCountdownLink> link = FCountdownLink;
        // The total is computed in 64 bits and cut to an int: 60 minutes are 3600000 ms, while
        // anything above 35791 minutes is limited to INT_MAX ms.
        FCountdown = StartTimer<TCountdownThread>(
            minute, int(std::min<qint64>(qint64(AMinutes) * minute, INT_MAX)),
            [link](TCustomTimerThread* ASender) {
                // On the countdown's thread: nothing here touches the settings.
                if (!QCoreApplication::instance() || QCoreApplication::closingDown())
                    return;
                const int remaining = static_cast<TCountdownThread*>(ASender)->GetCountdown();
                // The reference keeps the thread object alive until the queued call has run;
                // otherwise a new countdown might get the same address and pass the check for a
                // replaced one.
                TRef<TCustomTimerThread> sender(ASender);
                TMainThread::ForceQueue([link, remaining, sender]() {
                    std::shared_ptr<TCountdownLink> l = link.lock();
                    if (!l)
                        return;
                    // Held during the whole call, so the settings cannot be destroyed in the
                    // middle of a tick.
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
    // Time is up: the folder is forgotten and the countdown released. SetLastFolder takes the lock
    // itself and is therefore called outside it.
    if (ARemainingMs <= 0) {
        SetLastFolder(QString());
        TLockGuard g(this);
        FCountdown = nullptr;
    }
    TLockGuard g(this);
    // Whole minutes, rounded down: 150000 ms left are 2 minutes, and 59999 ms are already 0.
    FLastFolderTimeLeft = ARemainingMs / GMinuteMs.load();
}

int TPixaroonConfig::GetLastExpireDays()
{
    // Translates the stored choice into days: 3 means 30 days. 0 and unknown values give 0.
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
    // Signing out replaces the server's login but keeps user and password in the settings. Setting
    // the flag to true does not restore the server's login; SetPXNUser and SetPXNPassword do that.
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
    // Passed on under the same lock, so the settings and the server change together.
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

// The hexadecimal form is not undone here: the text goes into the field and to the server as it
// was read.
void TPixaroonConfig::SetPXNUserStored(const QString& AValue) { SetPXNUser(AValue); }

QString TPixaroonConfig::GetPXNPasswordCrypted()
{
    TLockGuard g(this);
    // Signed out, or with the password in the secret store, nothing is written to the file.
    if (!FPXNUserActive || FPXNPasswordInStore)
        return QString();
    // Hexadecimal first, then encoded; SetPXNPasswordCrypted undoes the encoding only.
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
    // The code is added with "&", so the address must already have a query: "page?id=1" becomes
    // "page?id=1&code=abc".
    return code.isEmpty() ? AValue : Format(QStringLiteral("%s&code=%s"), {AValue, code});
}

QString TPixaroonConfig::GetURLMyFilesStored()
{
    QString v;
    {
        // Released before WithPartnerCode, which takes the lock itself through GetPartnerCode.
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
