#include "AudioRecorder.h"

#include "Pixaroon.Utils.WavWriter.h"
#include "Utils.Logger.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>

// Receives the source's data and hands it to the WAV writer.
class TWavSink : public QIODevice {
public:
    explicit TWavSink(TWavWriter* AWriter) : FWriter(AWriter) {}
protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* AData, qint64 ASize) override
    {
        FWriter->Write(AData, ASize);
        return ASize;
    }
private:
    TWavWriter* FWriter;
};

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
        FSink = std::make_unique<TWavSink>(&FWriter);
        FSink->open(QIODevice::WriteOnly);
        FSource = std::make_unique<QAudioSource>(device, format);
        FSource->start(FSink.get());
        GTLog(QStringLiteral("Sound: %s, %d Hz, %d channels"),
              {device.description(), format.sampleRate(), format.channelCount()});
        return true;
    }
    void Suspend() { if (FSource) FSource->suspend(); }
    void Resume() { if (FSource) FSource->resume(); }
    void Stop()
    {
        if (FSource)
            FSource->stop();
        FSource.reset();
        FSink.reset();
        FWriter.Close();
    }
    bool Active() const { return FSource != nullptr; }

private:
    TWavWriter FWriter;
    std::unique_ptr<TWavSink> FSink;
    std::unique_ptr<QAudioSource> FSource;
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
