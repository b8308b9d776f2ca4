/*
 * Runs the sound module's capture on a worker thread: each call hands its work to a context object
 * living there and waits for it. FCapture is touched only inside such work, so it needs no lock.
 * Teardown has a fixed order: stop, delete the capture, delete the context, end the thread.
 */
#include "AudioRecorder.h"

#include "Pixaroon.Utils.SoundModule.h"
#include "Utils.Logger.h"
#include "Utils.SysUtils.h"

#include <QThread>

TAudioRecorder::TAudioRecorder() : FThread(std::make_unique<QThread>())
{
    FThread->start();
    FContext = std::make_unique<QObject>();
    FContext->moveToThread(FThread.get());
}

TAudioRecorder::~TAudioRecorder()
{
    Stop();
    // The capture's objects belong to the thread: they go there.
    OnThread([this] {
        delete FCapture;
        FCapture = nullptr;
    });
    QObject* context = FContext.release();
    QMetaObject::invokeMethod(context, [context] { delete context; }, Qt::BlockingQueuedConnection);
    FThread->quit();
    FThread->wait();
}

void TAudioRecorder::OnThread(const std::function<void()>& AWork) const
{
    // Blocking lets the work refer to the caller's locals. It must not be called from FThread
    // itself, which would wait for itself.
    QMetaObject::invokeMethod(FContext.get(), AWork, Qt::BlockingQueuedConnection);
}

bool TAudioRecorder::Start(const QString& AFileName, const QString& ADevice)
{
    const TSoundModule* module = SoundModule();
    if (!module)
        return false;
    bool ok = false;
    QString error, description;
    OnThread([&] {
        if (!FCapture)
            FCapture = module->CreateCapture();
        ok = FCapture->Start(AFileName, ADevice, error, description);
    });
    // Raised here, on the caller's thread, since an exception must not leave work run by the event
    // loop.
    if (!error.isEmpty())
        throw EInOutError(error);
    if (ok)
        GTLog(QStringLiteral("Sound: %s"), {description});
    return ok;
}

void TAudioRecorder::Suspend()
{
    OnThread([this] {
        if (FCapture)
            FCapture->Suspend();
    });
}

void TAudioRecorder::Resume()
{
    OnThread([this] {
        if (FCapture)
            FCapture->Resume();
    });
}

void TAudioRecorder::Stop()
{
    OnThread([this] {
        if (FCapture)
            FCapture->Stop();
    });
}

bool TAudioRecorder::IsActive() const
{
    bool active = false;
    OnThread([&] { active = FCapture && FCapture->IsActive(); });
    return active;
}
