#include "AudioRecorder.h"

#include "Pixaroon.Utils.WavWriter.h"
#include "Utils.Logger.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>
#include <QTimer>

class TAudioCapture : public QObject {
public:
    bool Start(const QString& AFileName, const QString& ADevice)
    {
        QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (!ADevice.isEmpty()) {
            device = QAudioDevice();
            for (const QAudioDevice& d : QMediaDevices::audioInputs())
                if (d.description() == ADevice)
                    device = d;
        }
        if (device.isNull())
            return false;
        QAudioFormat format;
        format.setSampleRate(44100);
        format.setChannelCount(qBound(1, device.preferredFormat().channelCount(), 2));
        format.setSampleFormat(QAudioFormat::Int16);
        if (!device.isFormatSupported(format))
            format = device.preferredFormat();
        TWavWriter::TSampleKind kind = TWavWriter::skInt16;
        switch (format.sampleFormat()) {
        case QAudioFormat::UInt8: kind = TWavWriter::skUInt8; break;
        case QAudioFormat::Int32: kind = TWavWriter::skInt32; break;
        case QAudioFormat::Float: kind = TWavWriter::skFloat; break;
        default: break;
        }
        if (!FWriter.Open(AFileName, format.sampleRate(), format.channelCount(), kind))
            throw EInOutError(QStringLiteral("Cannot create the file \"%1\"").arg(AFileName));
        FSource = std::make_unique<QAudioSource>(device, format);
        FInput = FSource->start();
        if (FInput)
            QObject::connect(FInput, &QIODevice::readyRead, this, [this] { Drain(); });
        // Some backends signal rarely: the source is also read at a steady pace.
        FPoll = std::make_unique<QTimer>();
        QObject::connect(FPoll.get(), &QTimer::timeout, this, [this] { Drain(); });
        FPoll->start(20);
        GTLog(QStringLiteral("Sound: %s, %d Hz, %d channels"),
              {device.description(), format.sampleRate(), format.channelCount()});
        return true;
    }
    void Drain()
    {
        if (!FInput)
            return;
        const QByteArray data = FInput->readAll();
        if (!data.isEmpty())
            FWriter.Write(data.constData(), data.size());
    }
    void Suspend()
    {
        Drain();
        if (FSource)
            FSource->suspend();
    }
    void Resume() { if (FSource) FSource->resume(); }
    void Stop()
    {
        Drain();
        FPoll.reset();
        if (FSource)
            FSource->stop();
        FInput = nullptr;
        FSource.reset();
        FWriter.Close();
    }
    bool Active() const { return FSource != nullptr; }

private:
    TWavWriter FWriter;
    std::unique_ptr<QAudioSource> FSource;
    QIODevice* FInput = nullptr; // the source's
    std::unique_ptr<QTimer> FPoll;
};

TAudioRecorder::TAudioRecorder() : FThread(std::make_unique<QThread>())
{
    FThread->start();
    FCapture = new TAudioCapture;
    FCapture->moveToThread(FThread.get());
}

TAudioRecorder::~TAudioRecorder()
{
    Stop();
    QMetaObject::invokeMethod(FCapture, [c = FCapture] { delete c; }, Qt::BlockingQueuedConnection);
    FThread->quit();
    FThread->wait();
}

bool TAudioRecorder::Start(const QString& AFileName, const QString& ADevice)
{
    bool ok = false;
    std::exception_ptr error;
    QMetaObject::invokeMethod(
        FCapture,
        [&] {
            try {
                ok = FCapture->Start(AFileName, ADevice);
            } catch (...) {
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (error)
        std::rethrow_exception(error);
    return ok;
}

void TAudioRecorder::Suspend() { QMetaObject::invokeMethod(FCapture, [c = FCapture] { c->Suspend(); }, Qt::BlockingQueuedConnection); }
void TAudioRecorder::Resume() { QMetaObject::invokeMethod(FCapture, [c = FCapture] { c->Resume(); }, Qt::BlockingQueuedConnection); }
void TAudioRecorder::Stop() { QMetaObject::invokeMethod(FCapture, [c = FCapture] { c->Stop(); }, Qt::BlockingQueuedConnection); }

bool TAudioRecorder::IsActive() const
{
    bool active = false;
    QMetaObject::invokeMethod(FCapture, [&] { active = FCapture->Active(); }, Qt::BlockingQueuedConnection);
    return active;
}
