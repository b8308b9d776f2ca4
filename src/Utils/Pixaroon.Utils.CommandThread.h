#pragma once
// A worker thread with a locked FIFO queue of commands, handed one at a time to OnCommand.

#include "Utils.Logger.h"
#include "Utils.Sync.h"
#include "Utils.SysUtils.h"

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <typeinfo>

template <class T>
class TCommandThread {
public:
    using TCommandEvent = std::function<void(TCommandThread* ASender, T* ACommand)>;

    // The worker starts with Start(); a derived class sets its handlers first.
    TCommandThread() = default;
    TCommandThread(const TCommandThread&) = delete;
    TCommandThread& operator=(const TCommandThread&) = delete;

    virtual ~TCommandThread()
    {
        // Derived destructors stop and wait first; this is the last guard.
        StopAndWait();
        ClearCommands();
    }

    void Start()
    {
        if (!FThread.joinable())
            FThread = std::thread([this] { Execute(); });
    }

    std::atomic<unsigned> DefaultWaitTimeout{1000};

    void SetOnCommand(TCommandEvent AHandler) { std::lock_guard<std::recursive_mutex> g(FLock); FOnCommand = std::move(AHandler); }
    void SetOnWaitTimeout(std::function<void()> AHandler) { std::lock_guard<std::recursive_mutex> g(FLock); FOnWaitTimeout = std::move(AHandler); }

    int Count()
    {
        std::lock_guard<std::recursive_mutex> g(FLock);
        return int(FCmdQueue.size());
    }

    bool Terminated() const { return FTerminated.load(); }

    virtual void SendCommand(T* ACmd)
    {
        std::lock_guard<std::recursive_mutex> g(FLock);
        FCmdQueue.push_back(ACmd);
        FCmdEvent.SetEvent();
    }

    // Queues ACmd only while the worker is idle; otherwise the command stays with the caller.
    virtual bool SendCommandIfIdle(T* ACmd)
    {
        std::lock_guard<std::recursive_mutex> g(FLock);
        if (FCmdEvent.IsSet())
            return false;
        FCmdQueue.push_back(ACmd);
        FCmdEvent.SetEvent();
        return true;
    }

    // ACmd takes the place of the first queued command of exactly its class, or goes last.
    virtual void SendExclusiveCommand(T* ACmd)
    {
        std::lock_guard<std::recursive_mutex> g(FLock);
        bool replaced = false;
        for (auto& c : FCmdQueue) {
            if (!replaced && typeid(*c) == typeid(*ACmd)) {
                delete c;
                c = ACmd;
                replaced = true;
            }
        }
        if (!replaced)
            FCmdQueue.push_back(ACmd);
        FCmdEvent.SetEvent();
    }

    virtual void Stop()
    {
        {
            std::lock_guard<std::recursive_mutex> g(FLock);
            FTerminated = true;
        }
        FCmdEvent.SetEvent();
    }

    // Stops the worker and waits for it; on the main thread the workers' Sync calls are served
    // meanwhile, so a worker blocked in one can finish.
    void StopAndWait()
    {
        Stop();
        if (!FThread.joinable())
            return;
        if (TMainThread::IsMainThread())
            TMainThread::WaitServing([this] { return FFinished.load(); });
        FThread.join();
    }

    void ClearCommands()
    {
        T* cmd = nullptr;
        while (PopCommand(cmd))
            delete cmd;
    }

    void Lock() { FLock.lock(); }
    void Unlock() { FLock.unlock(); }

protected:
    // Marks the thread terminated without waking it (Stop of a derived class does more first).
    void RequestTerminate()
    {
        std::lock_guard<std::recursive_mutex> g(FLock);
        FTerminated = true;
    }

    virtual bool PopCommand(T*& ACmd)
    {
        std::lock_guard<std::recursive_mutex> g(FLock);
        if (FCmdQueue.empty()) {
            ACmd = nullptr;
            return false;
        }
        ACmd = FCmdQueue.front();
        FCmdQueue.pop_front();
        return true;
    }

    virtual TWaitResult WaitForCommand(int ATimeout)
    {
        bool mustWait = false;
        {
            std::lock_guard<std::recursive_mutex> g(FLock);
            if (FCmdQueue.empty() && !FTerminated) {
                FCmdEvent.ResetEvent();
                mustWait = true;
            }
        }
        return mustWait ? FCmdEvent.WaitFor(ATimeout) : TWaitResult::wrSignaled;
    }

    virtual void Execute()
    {
        while (!FTerminated) {
            const TWaitResult r = WaitForCommand(int(DefaultWaitTimeout.load()));
            if (FTerminated)
                break;
            if (r == TWaitResult::wrSignaled) {
                T* cmd = nullptr;
                bool got;
                {
                    // Taken under the lock that Stop holds, so nothing queued starts after Stop.
                    std::lock_guard<std::recursive_mutex> g(FLock);
                    if (FTerminated)
                        break;
                    got = PopCommand(cmd);
                }
                if (got) {
                    TCommandEvent handler;
                    {
                        std::lock_guard<std::recursive_mutex> g(FLock);
                        handler = FOnCommand;
                    }
                    try {
                        if (handler)
                            handler(this, cmd);
                    } catch (const std::exception& E) {
                        GTLogException(E, QStringLiteral(" TCommandThread.Execute "));
                    } catch (...) {
                    }
                    delete cmd;
                }
            } else if (r == TWaitResult::wrTimeout) {
                std::function<void()> handler;
                {
                    std::lock_guard<std::recursive_mutex> g(FLock);
                    handler = FOnWaitTimeout;
                }
                try {
                    if (handler)
                        handler();
                } catch (const std::exception& E) {
                    GTLogException(E, QStringLiteral(" TCommandThread.Execute "));
                } catch (...) {
                }
            }
        }
        FFinished = true;
        TMainThread::Wake();
    }

    std::recursive_mutex FLock;

private:
    std::deque<T*> FCmdQueue;
    TEvent FCmdEvent;
    TCommandEvent FOnCommand;
    std::function<void()> FOnWaitTimeout;
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FFinished{false};
    std::thread FThread;
};
