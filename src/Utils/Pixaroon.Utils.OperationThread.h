#pragma once
// Long jobs: TOperation runs once on an operation thread with progress, a two-step cancel, an
// exit code and its events; TOperationThread<T> runs queued operations one at a time.

#include "Pixaroon.Utils.CommandThread.h"

#include <functional>
#include <mutex>

enum TCancelStatus { csClear, csEnough, csAbort };

// How an operation ended: one value, made when it ends, that its completion handler reads.
struct TOperationResult {
    enum TKind { orSuccess, orCancelled, orFailed };
    TKind Kind = orSuccess;
    // Success: the link the operation produced (empty when it makes none).
    QString Link;
    // Failed: the operation's own account of the failure (its info line).
    QString Message;
    // Failed by an exception: what the user is told of it, after Message; empty when Message
    // already says it.
    QString Error;
    bool Succeeded() const { return Kind == orSuccess; }
    bool Cancelled() const { return Kind == orCancelled; }
    bool Failed() const { return Kind == orFailed; }
};

class TOperation;
using TOperationEvent = std::function<void(TOperation* AOperation)>;
using TOperationStateChangeEvent =
    std::function<void(TOperation* AOperation, const QString& ACaption, const QString& AInfo, int AProgress)>;
using TOperationCompleteEvent = std::function<void(TOperation* AOperation, int AExitCode)>;
using TOperationExceptionEvent = std::function<void(TOperation* AOperation, const std::exception& AException)>;
using TOperationErrorEvent =
    std::function<void(TOperation* AOperation, const QString& AErrorID, const QString& AErrorText)>;

class TOperation {
public:
    TOperation();
    virtual ~TOperation();
    TOperation(const TOperation&) = delete;
    TOperation& operator=(const TOperation&) = delete;

    // Runs the job; refuses (does nothing) on the main thread.
    void Execute();
    // First call: enough; second: abort; third: raises EAbort to the caller.
    virtual void Cancel();
    // Its thread ends with the program: the operation gives up at once and waits for nothing
    // more (no farewell to a server that may never answer).
    virtual void Abandon() { Cancel(); }
    // Raises OnStateChange on the main thread and waits for it.
    void Update();
    void ReportException(const std::exception& E);
    void ReportError(const QString& AErrorID, const QString& AErrorText);
    bool WasCancelled();
    virtual TCancelStatus GetInitialCancelStatus() { return csClear; }

    TCancelStatus GetCancelStatus();
    QString GetName();
    void SetName(const QString& AValue);
    QString GetCaption();
    void SetCaption(const QString& AValue);
    QString GetInfo();
    void SetInfo(const QString& AValue);
    int GetProgress();
    void SetProgress(int AValue);

    // The exit code of the last execution (0 before it); handlers get it through OnComplete.
    int GetExitCode() const { return FExitCode; }
    // What an end with AExitCode means now: cancelled when the user cancelled a job that did
    // not succeed, success with the link for 0, else failed with the info line and the error
    // of the exception the job raised, if any. Execute makes it before OnComplete.
    virtual TOperationResult ResultOf(int AExitCode);
    // The result of the last execution (made before OnComplete ran).
    TOperationResult GetResult();
    // What the user is told of an exception a job raised.
    virtual QString FailureText(const std::exception& AException);
    // The worker executing the operation, or nullptr.
    const void* GetCurrentThread() const { return FCurrentThread.load(); }
    void SetCurrentThread(const void* AThread) { FCurrentThread = AThread; }
    // Set by every Cancel and never reset: a job may wait on it instead of sleeping.
    TEvent& CancelledEvent() { return FCancelledEvent; }

    TOperationEvent OnExecute;
    TOperationStateChangeEvent OnStateChange;
    TOperationCompleteEvent OnComplete;
    TOperationExceptionEvent OnException;
    TOperationErrorEvent OnError;

protected:
    virtual void DoStateChange();
    virtual void DoOnExecute();
    virtual void DoComplete(int AExitCode);
    virtual void DoException(const std::exception& AException);
    virtual void DoError(const QString& AErrorID, const QString& AErrorText);
    virtual int DoExecute() = 0;
    // The link of a successful end.
    virtual QString ResultLink() { return QString(); }

    // Records the result, then raises OnComplete.
    void Finish();

    void Lock() { FMonitor.lock(); }
    void Unlock() { FMonitor.unlock(); }

    std::recursive_mutex FMonitor;

private:
    std::atomic<const void*> FCurrentThread{nullptr};
    TCancelStatus FCancelStatus = csClear;
    std::atomic<int> FExitCode{0};
    TEvent FCancelledEvent;
    // The text FailureText gave for the exception of the last execution.
    QString FFailure;
    TOperationResult FResult;
    QString FName;
    QString FCaption;
    QString FInfo;
    int FProgress = 0;
};

template <class T>
class TOperationThread : public TCommandThread<T> {
    using Base = TCommandThread<T>;
public:
    TOperationThread()
    {
        Base::SetOnCommand([this](TCommandThread<T>* ASender, T* ACmd) { DoCommand(ASender, ACmd); });
        Base::Start();
    }
    ~TOperationThread() override
    {
        Base::StopAndWait();
        Base::ClearCommands();
    }

    T* GetCurrentOperation()
    {
        std::lock_guard<std::recursive_mutex> g(Base::FLock);
        return FCurrentOperation;
    }

    // Runs AProc with the running operation (or nullptr) under the thread's lock, so the worker
    // cannot free it meanwhile. AProc must not wait for the main thread.
    template <class F>
    auto WithCurrentOperation(F AProc)
    {
        std::lock_guard<std::recursive_mutex> g(Base::FLock);
        return AProc(FCurrentOperation);
    }

    // Abandons the running operation (under the lock, so the worker cannot free it meanwhile),
    // then asks the worker to end. The thread counts as terminated before the cancel, so the
    // worker cannot start a queued command once the running one gives up. A cancel that raises
    // never leaves Stop.
    void Stop() override
    {
        {
            std::lock_guard<std::recursive_mutex> g(Base::FLock);
            Base::RequestTerminate();
            if (FCurrentOperation) {
                try {
                    FCurrentOperation->Abandon();
                } catch (const EAbort&) {
                } catch (const std::exception& E) {
                    GTLogException(E, QStringLiteral(" TOperationThread.Stop "));
                } catch (...) {
                }
            }
        }
        Base::Stop();
    }

protected:
    virtual void DoCommand(TCommandThread<T>* ASender, T* ACmd)
    {
        (void)ASender;
        if (!ACmd)
            return;
        {
            std::lock_guard<std::recursive_mutex> g(Base::FLock);
            FCurrentOperation = ACmd;
        }
        ACmd->SetCurrentThread(this);
        try {
            ACmd->Execute();
        } catch (const std::exception& E) {
            try {
                ACmd->ReportException(E);
            } catch (...) {
                GTLogException(E, QStringLiteral(" TOperationThread.ProcessCommand "));
            }
        } catch (...) {
        }
        ACmd->SetCurrentThread(nullptr);
        std::lock_guard<std::recursive_mutex> g(Base::FLock);
        FCurrentOperation = nullptr;
    }

private:
    T* FCurrentOperation = nullptr;
};
