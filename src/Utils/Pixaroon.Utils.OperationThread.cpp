/*
 * Runs one job from start to end on a worker thread and turns its outcome into a result that other
 * threads can read. Execute calls the job, and Finish stores what ResultOf makes of the exit code
 * before the completion handler runs. Cancel can come from another thread meanwhile; it moves a
 * status the job can poll and sets an event it can wait on. FMonitor guards the texts, progress
 * and result.
 */
#include "Pixaroon.Utils.OperationThread.h"

#include "Pixaroon.Intf.Localizer.h"
#include "Pixaroon.Intf.TextIds.h"

TOperation::TOperation() = default;
TOperation::~TOperation() = default;

void TOperation::Execute()
{
    if (TMainThread::IsMainThread())
        return;
    FCancelStatus = GetInitialCancelStatus();
    // Stays -1 if the job raises, so ResultOf cannot take that end for a success.
    FExitCode = -1;
    {
        std::lock_guard<std::recursive_mutex> g(FMonitor);
        FFailure.clear();
    }
    try {
        DoOnExecute();
        FExitCode = DoExecute();
    } catch (const std::exception& E) {
        // An exception after a cancel counts as the cancel taking effect, so it leaves no error
        // text.
        const QString failure = WasCancelled() ? QString() : FailureText(E);
        {
            std::lock_guard<std::recursive_mutex> g(FMonitor);
            FFailure = failure;
        }
        // Completion is raised before the exception travels on, so OnComplete runs ahead of the
        // caller's handling of it.
        Finish();
        throw;
    } catch (...) {
        Finish();
        throw;
    }
    Finish();
}

void TOperation::Finish()
{
    const TOperationResult result = ResultOf(FExitCode);
    {
        std::lock_guard<std::recursive_mutex> g(FMonitor);
        FResult = result;
    }
    // Called without FMonitor held, so a handler may wait for a thread that reads this operation.
    DoComplete(FExitCode);
}

TOperationResult TOperation::ResultOf(int AExitCode)
{
    TOperationResult result;
    // Exit code 0 wins over a cancel: a job that finished anyway is a success.
    if (AExitCode == 0) {
        result.Kind = TOperationResult::orSuccess;
        result.Link = ResultLink();
    } else if (WasCancelled()) {
        result.Kind = TOperationResult::orCancelled;
    } else {
        result.Kind = TOperationResult::orFailed;
        std::lock_guard<std::recursive_mutex> g(FMonitor);
        result.Message = FInfo;
        result.Error = FFailure;
    }
    return result;
}

TOperationResult TOperation::GetResult()
{
    std::lock_guard<std::recursive_mutex> g(FMonitor);
    return FResult;
}

QString TOperation::FailureText(const std::exception& AException)
{
    return Localize(txtError) + QStringLiteral("\r\n\r\n") + ExceptionMessage(AException);
}

void TOperation::Cancel()
{
    Lock();
    if (FCancelStatus == csAbort) {
        FCancelledEvent.SetEvent();
        // Abort raises, so the lock has to be released first or FMonitor would stay held.
        Unlock();
        Abort();
    }
    // From csClear, the first call gives csEnough and the second csAbort; a third leaves through
    // Abort above.
    FCancelStatus = FCancelStatus == csClear ? csEnough : csAbort;
    FCancelledEvent.SetEvent();
    Unlock();
    Update();
}

void TOperation::Update()
{
    // Waits for the main thread, so don't call it with FMonitor held: a handler using the getters
    // there would deadlock.
    TMainThread::Sync([this] { DoStateChange(); });
}

void TOperation::ReportException(const std::exception& E) { DoException(E); }

void TOperation::ReportError(const QString& AErrorID, const QString& AErrorText) { DoError(AErrorID, AErrorText); }

// Measured against the initial status: an operation that starts at csEnough counts as cancelled
// once Cancel moves it to csAbort.
bool TOperation::WasCancelled() { return GetCancelStatus() != GetInitialCancelStatus(); }

TCancelStatus TOperation::GetCancelStatus()
{
    std::lock_guard<std::recursive_mutex> g(FMonitor);
    return FCancelStatus;
}

QString TOperation::GetName() { std::lock_guard<std::recursive_mutex> g(FMonitor); return FName; }
void TOperation::SetName(const QString& AValue) { std::lock_guard<std::recursive_mutex> g(FMonitor); FName = AValue; }
QString TOperation::GetCaption() { std::lock_guard<std::recursive_mutex> g(FMonitor); return FCaption; }
void TOperation::SetCaption(const QString& AValue) { std::lock_guard<std::recursive_mutex> g(FMonitor); FCaption = AValue; }
QString TOperation::GetInfo() { std::lock_guard<std::recursive_mutex> g(FMonitor); return FInfo; }
void TOperation::SetInfo(const QString& AValue) { std::lock_guard<std::recursive_mutex> g(FMonitor); FInfo = AValue; }
int TOperation::GetProgress() { std::lock_guard<std::recursive_mutex> g(FMonitor); return FProgress; }
void TOperation::SetProgress(int AValue) { std::lock_guard<std::recursive_mutex> g(FMonitor); FProgress = AValue; }

void TOperation::DoStateChange()
{
    if (OnStateChange)
        OnStateChange(this, FCaption, FInfo, FProgress);
}

void TOperation::DoOnExecute()
{
    if (OnExecute)
        OnExecute(this);
}

void TOperation::DoComplete(int AExitCode)
{
    if (OnComplete)
        OnComplete(this, AExitCode);
}

void TOperation::DoException(const std::exception& AException)
{
    if (OnException)
        OnException(this, AException);
}

void TOperation::DoError(const QString& AErrorID, const QString& AErrorText)
{
    if (OnError)
        OnError(this, AErrorID, AErrorText);
}
