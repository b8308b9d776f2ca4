/*
 * Runs work from other threads on the main thread and holds the process-wide context. Calls go
 * into one mutex-guarded queue, and ProcessPending takes them out in posting order, started by the
 * Qt event loop or by WaitServing. The same condition variable tells a waiting main thread of new
 * calls and a worker in Sync that its call is done.
 */
#include "Utils.Sync.h"

#include "Pixaroon.Intf.Config.h"
#include "Pixaroon.Intf.Forms.h"
#include "Pixaroon.Platform.h"
#include "Pixaroon.Intf.Localizer.h"
#include "Pixaroon.Intf.Pixaroon.h"
#include "Utils.Logger.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <deque>
#include <exception>
#include <memory>
#include <thread>

void TEvent::SetEvent()
{
    {
        std::lock_guard<std::mutex> g(FMutex);
        FSet = true;
    }
    FCond.notify_all();
}

void TEvent::ResetEvent()
{
    std::lock_guard<std::mutex> g(FMutex);
    FSet = false;
}

bool TEvent::IsSet() const
{
    std::lock_guard<std::mutex> g(FMutex);
    return FSet;
}

// The predicate covers an event set before the wait and spurious wake-ups. A limit of 0 only tests
// the state, and a successful wait leaves the event set.
TWaitResult TEvent::WaitFor(int ATimeoutMs)
{
    std::unique_lock<std::mutex> l(FMutex);
    if (ATimeoutMs < 0) {
        FCond.wait(l, [this] { return FSet; });
        return TWaitResult::wrSignaled;
    }
    return FCond.wait_for(l, std::chrono::milliseconds(ATimeoutMs), [this] { return FSet; })
        ? TWaitResult::wrSignaled
        : TWaitResult::wrTimeout;
}

namespace {

const std::thread::id gMainThreadId = std::this_thread::get_id();

struct TPendingCall {
    std::function<void()> Proc;
    bool Waited = false;
    // Guarded by the dispatcher's mutex. Error is written before this turns true, so the waiter
    // reads Error only after seeing it.
    bool Done = false;
    std::exception_ptr Error;
};

struct TDispatcher {
    std::mutex Mutex;
    std::condition_variable Cond; // signalled on a new call and on a finished one
    std::deque<std::shared_ptr<TPendingCall>> Calls;
    unsigned WakeCount = 0;
};

TDispatcher& Dispatcher()
{
    static TDispatcher* d = new TDispatcher; // never destroyed: workers may still post at exit
    return *d;
}

void Post(const std::shared_ptr<TPendingCall>& ACall)
{
    TDispatcher& d = Dispatcher();
    {
        std::lock_guard<std::mutex> g(d.Mutex);
        d.Calls.push_back(ACall);
    }
    d.Cond.notify_all();
    // The notification reaches a main thread blocked in WaitServing, the queued event one in the
    // event loop. Without an application object the call stays queued until something runs
    // ProcessPending.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [] { TMainThread::ProcessPending(); }, Qt::QueuedConnection);
}

} // namespace

bool TMainThread::IsMainThread() { return std::this_thread::get_id() == gMainThreadId; }

void TMainThread::Sync(const std::function<void()>& AProc)
{
    if (IsMainThread()) {
        AProc();
        return;
    }
    // A worker holding an object lock here deadlocks as soon as the main thread needs it.
    if (ObjectLocksHeld() != 0)
        qFatal("TMainThread::Sync: a worker waits for the main thread holding %d object lock(s)", ObjectLocksHeld());
    auto call = std::make_shared<TPendingCall>();
    call->Proc = AProc;
    call->Waited = true;
    Post(call);
    TDispatcher& d = Dispatcher();
    std::unique_lock<std::mutex> l(d.Mutex);
    d.Cond.wait(l, [&] { return call->Done; });
    if (call->Error)
        std::rethrow_exception(call->Error);
}

// An exception of AProc reaches the caller when it runs inline, but is dropped when the call is
// posted.
void TMainThread::Queue(std::function<void()> AProc)
{
    if (IsMainThread()) {
        AProc();
        return;
    }
    ForceQueue(std::move(AProc));
}

void TMainThread::ForceQueue(std::function<void()> AProc)
{
    auto call = std::make_shared<TPendingCall>();
    call->Proc = std::move(AProc);
    Post(call);
}

bool TMainThread::ProcessPending()
{
    if (!IsMainThread())
        return false;
    TDispatcher& d = Dispatcher();
    bool ran = false;
    for (;;) {
        std::shared_ptr<TPendingCall> call;
        {
            std::lock_guard<std::mutex> g(d.Mutex);
            if (d.Calls.empty())
                break;
            // Taken out before it runs, and run without the lock, so the call may post more calls
            // or re-enter ProcessPending. Calls added meanwhile run in this same loop.
            call = d.Calls.front();
            d.Calls.pop_front();
        }
        ran = true;
        try {
            call->Proc();
        } catch (...) {
            if (call->Waited)
                call->Error = std::current_exception();
            // a queued call's exception has nobody to go to; it must not reach the event loop
        }
        {
            // Setting Done under the mutex keeps the waiter from missing the notification between
            // its test and its sleep.
            std::lock_guard<std::mutex> g(d.Mutex);
            call->Done = true;
        }
        d.Cond.notify_all();
    }
    return ran;
}

bool TMainThread::WaitServing(const std::function<bool()>& ADone, int ATimeoutMs)
{
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(ATimeoutMs < 0 ? 0 : ATimeoutMs);
    TDispatcher& d = Dispatcher();
    for (;;) {
        ProcessPending();
        if (ADone())
            return true;
        if (ATimeoutMs >= 0 && clock::now() >= deadline)
            return ADone();
        std::unique_lock<std::mutex> l(d.Mutex);
        const unsigned wake = d.WakeCount;
        // ADone may turn true with no Wake, or just before the count is read, so the wait is cut
        // into slices and the test repeated.
        auto slice = std::chrono::milliseconds(50);
        // The cast cuts fractions: 0.6 ms left would become 0 and make the loop spin, so one is
        // added.
        if (ATimeoutMs >= 0)
            slice = std::min(slice, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()) +
                                        std::chrono::milliseconds(1));
        d.Cond.wait_for(l, slice, [&] { return !d.Calls.empty() || d.WakeCount != wake; });
    }
}

// Change what ADone reads before calling this, or the loop may test the old state and sleep again.
void TMainThread::Wake()
{
    TDispatcher& d = Dispatcher();
    {
        std::lock_guard<std::mutex> g(d.Mutex);
        ++d.WakeCount;
    }
    d.Cond.notify_all();
}

// ---------------------------------------------------------------- TAppContext

TAppContext::TAppContext() : FForms(std::make_unique<TAppForms>()), FPlatform(new TPlatformServices) {}

TAppContext::~TAppContext() = default;

TAppForms& TAppContext::Forms() { return *FForms; }

TPlatformServices& TAppContext::Platform() { return *FPlatform; }

void TAppContext::TearDown()
{
    TransferThread.clear();
    ServiceThread.clear();
    Engine.clear();
    VideoThread.clear();
    // The forms and platform objects are emptied but not deleted, so Forms() and Platform() still
    // return valid references afterwards.
    FForms->Clear();
    Config.clear();
    FPlatform->Clear();
    Localizer.clear();
    Logger.clear();
}

TAppContext& AppContext()
{
    static TAppContext* context = new TAppContext;
    return *context;
}
