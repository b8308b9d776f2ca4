#pragma once
// Threads meeting the main thread: the manual-reset event, the main-thread dispatcher and
// the holders of process-wide references.
//
// The threads of the program and what runs on them:
// - main: the Qt event loop, every widget, QPixmap, the clipboard and the tray; start-up and
//   shut-down; the engine's operation events (start, state, completion) through Sync; the
//   platform entries (hot keys, URL scheme, later starts' arguments, signals).
// - transfer thread (TransferThread): uploads and downloads the user asked for, one at a time.
// - service thread (ServiceThread): talks with the service on its own (folders, update check,
//   ffmpeg download, discards).
// - video thread (VideoThread): recording conversions and video uploads.
// - timer threads (TCustomTimerThread): countdowns such as the last folder's; they call back on
//   their own thread.
// - short-lived helpers: the secret store's job threads, the logger's writer, test servers.
//
// Lock order (take a later one only while holding earlier ones, never the reverse):
//   engine -> settings -> lists (servers, history, languages) -> operation monitor ->
//   localizer -> logger.
// Leaf locks are never held while taking another: the holders below, the platform service
// registry, the dispatcher's queue, the tick source.
//
// No object lock is held across Sync: the main thread may need that lock to serve the call.
// Copy what the main thread needs, release the lock, then call. Debug builds stop the program
// when a worker calls Sync holding an object lock (ObjectLocksHeld, Intf.Lock.h).

#include "Intf.Base.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

enum class TWaitResult { wrSignaled, wrTimeout, wrAbandoned, wrError };

// Manual-reset event: stays set until reset.
class TEvent {
public:
    explicit TEvent(bool AInitialState = false) : FSet(AInitialState) {}
    void SetEvent();
    void ResetEvent();
    bool IsSet() const;
    // Waits at most ATimeoutMs (negative: without a limit).
    TWaitResult WaitFor(int ATimeoutMs);
private:
    mutable std::mutex FMutex;
    std::condition_variable FCond;
    bool FSet;
};

// Hands work from workers to the main thread (the thread that ran static initialisation,
// which is the thread of main() and of the QApplication).
class TMainThread {
public:
    static bool IsMainThread();
    // Runs AProc on the main thread and waits for it; on the main thread it runs inline.
    // An exception of AProc is rethrown in the calling worker.
    static void Sync(const std::function<void()>& AProc);
    // Runs AProc on the main thread later; on the main thread it runs inline.
    static void Queue(std::function<void()> AProc);
    // Always runs AProc later on the main thread, also when called from it.
    static void ForceQueue(std::function<void()> AProc);
    // Runs the pending calls; main thread only. Answers whether anything ran.
    static bool ProcessPending();
    // Main thread: waits until ADone answers true or ATimeoutMs passed (negative: no limit),
    // serving the workers' Sync and Queue calls meanwhile. Answers ADone().
    static bool WaitServing(const std::function<bool()>& ADone, int ATimeoutMs = -1);
    // Wakes a WaitServing loop so that it tests its condition again.
    static void Wake();
};

// A process-wide reference read from workers while shut-down clears it.
template <class T>
class TGlobalRef {
public:
    TRef<T> get() const { std::lock_guard<std::mutex> g(FMutex); return FRef; }
    void set(const TRef<T>& ARef)
    {
        TRef<T> old;
        {
            std::lock_guard<std::mutex> g(FMutex);
            old = FRef;
            FRef = ARef;
        }
        // the old object is released outside the lock: its destructor may log
    }
    void clear() { set(nullptr); }
    explicit operator bool() const { std::lock_guard<std::mutex> g(FMutex); return bool(FRef); }
private:
    mutable std::mutex FMutex;
    TRef<T> FRef;
};

// A process-wide object the context owns outright (the operation threads): readers get a
// counted copy under the lock, so shut-down can clear the holder while a reader still uses it.
// Cleared on the main thread: the object's end may wait for the main thread.
template <class T>
class TGlobalPtr {
public:
    std::shared_ptr<T> get() const { std::lock_guard<std::mutex> g(FMutex); return FPtr; }
    void set(std::shared_ptr<T> APtr)
    {
        std::shared_ptr<T> old;
        {
            std::lock_guard<std::mutex> g(FMutex);
            old = std::move(FPtr);
            FPtr = std::move(APtr);
        }
        // the old object ends outside the lock: a thread's end waits for its worker
    }
    void clear() { set(nullptr); }
    // The counted copy lives to the end of the caller's expression: Holder->Call() is safe.
    std::shared_ptr<T> operator->() const { return get(); }
    explicit operator bool() const { std::lock_guard<std::mutex> g(FMutex); return bool(FPtr); }
private:
    mutable std::mutex FMutex;
    std::shared_ptr<T> FPtr;
};

struct IGTLogger;
struct ILocalizer;
struct IConfig;
struct IPixaroon;
class TOperation;
class TWebOperation;
template <class T>
class TOperationThread;
struct TAppForms;
class TPlatformServices;

// The process-wide references in one place. main() fills them in the start-up order (logger,
// localizer, settings, platform services, forms, engine, operation threads) and empties them at
// shut-down; the names the code uses (GLogger, GLocalizer, PXNConfig, PXNEngine, TransferThread,
// ServiceThread, VideoThread, the form variables, TPlatformServices::Current()) are accessors over
// its members. Workers read them through the holders while shut-down clears them.
struct TAppContext {
    TAppContext();
    ~TAppContext();
    TGlobalRef<IGTLogger> Logger;
    TGlobalRef<ILocalizer> Localizer;
    TGlobalRef<IConfig> Config;
    TGlobalRef<IPixaroon> Engine;
    // Uploads and downloads the user asked for, one at a time.
    TGlobalPtr<TOperationThread<TWebOperation>> TransferThread;
    // The service's own requests (folders, update check, sign-in, downloads of tools).
    TGlobalPtr<TOperationThread<TWebOperation>> ServiceThread;
    // Recording conversions and video jobs.
    TGlobalPtr<TOperationThread<TOperation>> VideoThread;
    // The form variables and the makers of the windows (Pixaroon.Intf.Forms.h); main thread only.
    TAppForms& Forms();
    // The registry of the platform services (Pixaroon.Platform.h).
    TPlatformServices& Platform();
    // Empties everything in the fixed order: the transfer and service threads (their operations
    // still report to the engine), the engine, the video thread, the form variables, the
    // settings, the platform services, the localizer, the logger. Main thread only.
    void TearDown();
private:
    std::unique_ptr<TAppForms> FForms;
    std::unique_ptr<TPlatformServices> FPlatform;
};

// The context of this process; never destroyed (shut-down empties it explicitly, in order).
TAppContext& AppContext();
