#pragma once
// The platform services and their registry. Every caller looks a service up at the moment of
// use and skips its step when the service is not registered.

#include "Intf.Base.h"
#include "Utils.Sync.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <mutex>
#include <typeindex>

// Single instance, shut-down, restart, opening links and paths, the menu window.
struct IPXNAppService : virtual IInterface {
    // True when no other copy runs for this user. A false answer has already handed this
    // process's arguments to the running copy.
    virtual bool IsSingleInstance() = 0;
    // Makes this copy the one that later starts hand their arguments to.
    virtual void RegisterInstance() = 0;
    virtual void Shutdown() = 0;
    virtual void Restart() = 0;
    // A web link (http or https) handed to the system's opener; anything else is refused.
    virtual void OpenURL(const QString& AURL) = 0;
    // A file the program itself made or saved (an absolute path), handed to the opener as a file.
    virtual void OpenOwnFile(const QString& APath) = 0;
    virtual void ToggleMenu() = 0;
};

// The status item.
struct IPXNTrayService : virtual IInterface {
    virtual void CreateTrayIcon() = 0;
    // Any thread.
    virtual void StartAnimation() = 0;
    virtual void StopAnimation() = 0;
    // Detaches the item's click action (shut-down): a click afterwards does nothing.
    virtual void FreeTrayAction() = 0;
    // A recording whose window has left the screen is driven from the item: while AControls
    // holds a Stop, a click stops it and the item's menu offers Pause/Resume and Stop. Empty
    // controls give the item its own actions back. Answers whether a tray shows the item.
    struct TRecordingControls {
        std::function<void()> Stop;
        std::function<void()> PauseResume;
        std::function<bool()> Paused;
    };
    virtual bool SetRecordingControls(const TRecordingControls& AControls) = 0;
};

// User notifications; every call may come from any thread.
struct IPXNNotificationService : virtual IInterface {
    virtual void Initialize() = 0;
    virtual void ShowNotification(const QString& AText, const QString& AURL, const QString& ATitle, int AReserved) = 0;
    virtual void ShowText(const QString& AText) = 0;
    virtual void ShowWarning(const QString& AText) = 0;
};

// Start arguments and those that later starts hand over.
struct IPXNSendToService : virtual IInterface {
    virtual void RegisterServices() = 0;
    // The arguments of this process.
    virtual void ProcessParams() = 0;
    // Arguments that another start of the program forwarded (paths already absolute).
    virtual void ProcessArguments(const QStringList& AArgs) = 0;
};

// Links of the program's URL scheme.
struct IPXNOpenWithService : virtual IInterface {
    virtual void RegisterHandlers() = 0;
    // The account page opened a social sign-in in the browser: a key link is accepted for a while.
    virtual void SocialSignInOpened() = 0;
};

// Global hot keys.
struct IPXNHotKeysService : virtual IInterface {
    virtual void InstallHandler() = 0;
    virtual void RegisterAll(bool AFlag1, bool AFlag2) = 0;
    virtual void RegisterFromConfig() = 0;
    virtual bool RegisterHotKey(int AID, int AValue) = 0;
    virtual void UnregisterAll() = 0;
    virtual void ClearHotKey(int AID) = 0;
    virtual void UnregisterHotKey(int AID) = 0;
    // Whether a stored key byte names a key the service can grab.
    virtual bool IsKeyMapped(int AKey) = 0;
    // The key byte of a physical key (the key's unshifted symbol), 0 when it is not in the map.
    virtual int KeyOfScanCode(quint32 AScanCode) = 0;
};

// Window capture and the window list, for the engine's window publishing.
struct IPXNWindowCaptureService : virtual IInterface {
    // The frontmost ordinary application window, or 0.
    virtual quint64 GetFrontWindow() = 0;
    // The image of one window and its name; raises EOSError when it cannot be made.
    virtual QImage CaptureWindow(quint64 AWindow, QString& AName) = 0;
};

// Pictures of the screen at native pixels, for the capture overlay, the colour test window and
// the recording. Rectangles are in points (the windows' coordinates); raises EOSError with the
// system's error text when a picture cannot be made. Main thread.
struct IPXNScreenCaptureService : virtual IInterface {
    // The display under the pointer.
    virtual QImage CaptureDisplayUnderMouse() = 0;
    // The whole display that holds ARect: native pixels, and a copy scaled to the display's
    // size in points.
    virtual void CaptureDisplayOfRect(const QRect& ARect, QImage& AScaled, QImage& ANative) = 0;
    // ARect (points) as the screen shows it, with none of the window AWindow in it: the window
    // is shaped out of the area first. Parts off the screen are black.
    virtual QImage CaptureRectExcludingWindow(const QRectF& ARect, quint64 AWindow) = 0;
};

// The system clipboard, for the layers that must not touch it themselves (the engine and the
// web operations). Safe from any thread: a worker's call is served on the main thread.
struct IPXNClipboardService : virtual IInterface {
    virtual bool HasImage() = 0;
    // The clipboard's picture as 32-bit ARGB; null when it holds none.
    virtual QImage GetImage() = 0;
    virtual QString GetText() = 0;
    virtual void SetText(const QString& AText) = 0;
    virtual void SetImage(const QImage& AImage) = 0;
};

// The registry: one service object per interface, thread-safe (workers stop the tray
// animation and post notifications).
class TPlatformServices {
public:
    // The registry of the application context.
    static TPlatformServices& Current() { return AppContext().Platform(); }

    template <class I>
    void AddPlatformService(const TRef<I>& AService)
    {
        std::lock_guard<std::mutex> g(FLock);
        FServices[std::type_index(typeid(I))] = TRef<IInterface>(AService.get());
    }

    template <class I>
    void RemovePlatformService()
    {
        TRef<IInterface> old;
        {
            std::lock_guard<std::mutex> g(FLock);
            auto it = FServices.find(std::type_index(typeid(I)));
            if (it == FServices.end())
                return;
            old = it->second;
            FServices.erase(it);
        }
    }

    // The service, or nullptr when it is not registered.
    template <class I>
    TRef<I> GetPlatformService()
    {
        std::lock_guard<std::mutex> g(FLock);
        auto it = FServices.find(std::type_index(typeid(I)));
        if (it == FServices.end())
            return nullptr;
        return TRef<I>(dynamic_cast<I*>(it->second.get()));
    }

    template <class I>
    bool SupportsPlatformService(TRef<I>& AService)
    {
        AService = GetPlatformService<I>();
        return bool(AService);
    }

    // Releases every service (teardown), outside the lock: a destructor may look services up.
    void Clear()
    {
        std::map<std::type_index, TRef<IInterface>> old;
        {
            std::lock_guard<std::mutex> g(FLock);
            old.swap(FServices);
        }
    }

private:
    friend struct TAppContext;
    TPlatformServices() = default;
    std::mutex FLock;
    std::map<std::type_index, TRef<IInterface>> FServices;
};

// Shorthand: the registered service I, or nullptr.
template <class I>
TRef<I> PlatformService()
{
    return TPlatformServices::Current().GetPlatformService<I>();
}

// Runs AProc for an entry from the platform (hot key, status item, URL, forwarded arguments,
// menu buttons): an exception is logged with AContext and shown, and goes no further.
void PXNRunGuarded(const QString& AContext, const std::function<void()>& AProc);
