#include "Utils.TimerThread.h"

#include "Utils.Logger.h"

#include <condition_variable>
#include <set>
#include <thread>

namespace {

struct TTimerRegistry {
    std::mutex Mutex;
    std::condition_variable Cond;
    std::set<TCustomTimerThread*> Running;
    // Threads whose body has ended and whose object is being released: StopAll waits for them
    // too, without touching their objects.
    int Releasing = 0;
    bool Idle() const { return Running.empty() && Releasing == 0; }
};

TTimerRegistry& Registry()
{
    static TTimerRegistry* r = new TTimerRegistry; // outlives every timer thread
    return *r;
}

} // namespace

TCustomTimerThread::TCustomTimerThread(int AInterval, TTimerEvent AOnTimer)
    : TInterfacedObjectADC(true), FInterval(AInterval), FOnTimer(std::move(AOnTimer))
{
}

void TCustomTimerThread::AfterConstruction()
{
    TInterfacedObjectADC::AfterConstruction();
    // The running thread holds its own reference, so it lives until its body ends.
    TRef<TCustomTimerThread> self(this);
    {
        TTimerRegistry& r = Registry();
        std::lock_guard<std::mutex> g(r.Mutex);
        r.Running.insert(this);
    }
    std::thread([self]() mutable {
        self->Run();
        TTimerRegistry& r = Registry();
        // Out of the running set before the last reference goes: StopAll must never reach an
        // object that is being destroyed.
        {
            std::lock_guard<std::mutex> g(r.Mutex);
            r.Running.erase(self.get());
            ++r.Releasing;
        }
        self.reset();
        {
            std::lock_guard<std::mutex> g(r.Mutex);
            --r.Releasing;
        }
        r.Cond.notify_all();
    }).detach();
}

void TCustomTimerThread::Run()
{
    try {
        Execute();
    } catch (const std::exception& E) {
        GTLogException(E, QStringLiteral(" TCustomTimerThread.Execute "));
    } catch (...) {
    }
    FFinished = true;
}

TTimerEvent TCustomTimerThread::GetOnTimer()
{
    TLockGuard g(this);
    return FOnTimer;
}

void TCustomTimerThread::SetOnTimer(TTimerEvent AValue)
{
    TLockGuard g(this);
    FOnTimer = std::move(AValue);
}

void TCustomTimerThread::Terminate()
{
    FTerminated = true;
    FCancelledEvent.SetEvent();
}

void TCustomTimerThread::DoTimer()
{
    if (TTimerEvent handler = GetOnTimer())
        handler(this);
}

bool TCustomTimerThread::StopAll(int ATimeoutMs)
{
    TTimerRegistry& r = Registry();
    std::unique_lock<std::mutex> l(r.Mutex);
    for (TCustomTimerThread* t : r.Running)
        t->Terminate(); // still referenced by its own thread, so alive here
    auto allDone = [&] { return r.Idle(); };
    if (TMainThread::IsMainThread()) {
        // A handler may be waiting on the main thread: keep serving it.
        l.unlock();
        return TMainThread::WaitServing(
            [&] {
                std::lock_guard<std::mutex> g(r.Mutex);
                return r.Idle();
            },
            ATimeoutMs);
    }
    return r.Cond.wait_for(l, std::chrono::milliseconds(ATimeoutMs), allDone);
}

int TCustomTimerThread::RunningCount()
{
    TTimerRegistry& r = Registry();
    std::lock_guard<std::mutex> g(r.Mutex);
    return int(r.Running.size());
}

void TWaitThread::Execute()
{
    if (FCancelledEvent.WaitFor(GetInterval()) == TWaitResult::wrTimeout && !Terminated())
        DoTimer();
}

bool TTimerThread::GetEnabled()
{
    TLockGuard g(this);
    return FEnabled;
}

void TTimerThread::SetEnabled(bool AValue)
{
    TLockGuard g(this);
    if (FEnabled && !AValue) {
        FEnabled = false;
        FCancelledEvent.SetEvent();
    } else if (!FEnabled && AValue) {
        FEnabled = true;
        FCancelledEvent.ResetEvent();
    }
}

void TTimerThread::Execute()
{
    while (!Terminated()) {
        if (FCancelledEvent.WaitFor(GetInterval()) != TWaitResult::wrTimeout)
            break;
        if (GetEnabled())
            DoTimer();
    }
}

void TCountdownThread::Execute()
{
    while (!Terminated()) {
        if (FCancelledEvent.WaitFor(GetInterval()) != TWaitResult::wrTimeout)
            break;
        const int left = std::max(0, GetCountdown() - GetInterval());
        SetCountdown(left);
        if (GetEnabled())
            DoTimer();
        if (GetCountdown() <= 0)
            break;
    }
}
