#pragma once
// Timers on their own threads: a one-shot delay, a periodic timer and a countdown.
// A timer thread keeps itself alive while it runs; owners hold a TRef to cancel it or read
// it, and cancelling a timer that already ended is harmless.

#include "Classes.Base.h"
#include "Utils.Sync.h"

#include <atomic>
#include <functional>
#include <mutex>

class TCustomTimerThread;
using TTimerEvent = std::function<void(TCustomTimerThread* ASender)>;

class TCustomTimerThread : public TInterfacedObjectADC {
public:
    int GetInterval() const { return FInterval.load(); }
    void SetInterval(int AValue) { FInterval.exchange(AValue); }
    TTimerEvent GetOnTimer();
    void SetOnTimer(TTimerEvent AValue);

    // Wakes the thread; a waiting timer ends without calling its handler.
    void Cancel() { FCancelledEvent.SetEvent(); }
    // Asks the thread to end (also wakes it).
    void Terminate();
    bool Terminated() const { return FTerminated.load(); }
    bool Finished() const { return FFinished.load(); }

    // Cancels every running timer and waits (at most ATimeoutMs) until their threads ended.
    // Shut-down calls it so that no timer thread outlives the program's teardown.
    static bool StopAll(int ATimeoutMs = 5000);
    static int RunningCount();

    // Starts the thread once construction is complete.
    void AfterConstruction() override;

protected:
    TCustomTimerThread(int AInterval, TTimerEvent AOnTimer);
    virtual void Execute() = 0;
    void DoTimer();

    TEvent FCancelledEvent;

private:
    void Run();

    std::atomic<int> FInterval;
    TTimerEvent FOnTimer;
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FFinished{false};
};

// Calls its handler once after Interval ms unless cancelled first.
class TWaitThread : public TCustomTimerThread {
public:
    TWaitThread(int AInterval, TTimerEvent AOnTimer) : TCustomTimerThread(AInterval, std::move(AOnTimer)) {}
protected:
    void Execute() override;
};

// Calls its handler every Interval ms while Enabled; disabling or cancelling ends it.
class TTimerThread : public TCustomTimerThread {
public:
    TTimerThread(int AInterval, TTimerEvent AOnTimer, bool AEnabled)
        : TCustomTimerThread(AInterval, std::move(AOnTimer)), FEnabled(AEnabled) {}
    bool GetEnabled();
    void SetEnabled(bool AValue);
protected:
    void Execute() override;
private:
    bool FEnabled;
};

// Counts Countdown down by Interval each tick, calls its handler while Enabled, ends at 0.
class TCountdownThread : public TTimerThread {
public:
    TCountdownThread(int AInterval, int ACountdown, TTimerEvent AOnTimer, bool AEnabled)
        : TTimerThread(AInterval, std::move(AOnTimer), AEnabled), FCountdown(ACountdown) {}
    int GetCountdown() const { return FCountdown.load(); }
    void SetCountdown(int AValue) { FCountdown.exchange(AValue); }
protected:
    void Execute() override;
private:
    std::atomic<int> FCountdown;
};

// Creates a timer thread (it starts at once) and answers a reference to it. The caller's
// reference exists before the thread runs, so a timer that ends at once cannot free itself
// before its creator holds it.
template <class T, class... Args>
TRef<T> StartTimer(Args&&... AArgs)
{
    T* timer = new T(std::forward<Args>(AArgs)...);
    TRef<T> ref(timer);
    timer->AfterConstruction();
    return ref;
}
