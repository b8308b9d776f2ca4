// The sound module: capture into WAV files and playback over Qt Multimedia. Built as
// libpxn_sound.so and loaded on first use; only its table is exported.
#include "Pixaroon.Intf.Sound.h"
#include "Pixaroon.Utils.WavWriter.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QAudioSource>
#include <QIODevice>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace {

// Records one input device into a WAV file. Start opens the writer and then the source, Drain
// moves what has arrived from one to the other, and Stop drains a last time and closes. A signal
// and a timer drive Drain, so the thread needs a running event loop.
class TAudioCapture final : public QObject, public ISoundCapture {
public:
    bool Start(const QString& AFileName, const QString& ADevice, QString& AError, QString& ADescription) override
    {
        QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (!ADevice.isEmpty()) {
            // A named device replaces the default altogether. If no description matches, the start
            // fails rather than recording from another input; of equal descriptions the last one
            // wins.
            device = QAudioDevice();
            for (const QAudioDevice& d : QMediaDevices::audioInputs())
                if (d.description() == ADevice)
                    device = d;
        }
        // This failure leaves AError untouched, unlike the one for the file.
        if (device.isNull())
            return false;
        QAudioFormat format;
        format.setSampleRate(44100);
        // Mono or stereo: 8 preferred channels become 2, and 0 becomes 1. If the device refuses
        // the format, its preferred one is taken whole, with its own channel count.
        format.setChannelCount(qBound(1, device.preferredFormat().channelCount(), 2));
        format.setSampleFormat(QAudioFormat::Int16);
        if (!device.isFormatSupported(format))
            format = device.preferredFormat();
        // The writer gets raw bytes, so the sample kind has to follow the format actually chosen.
        TWavWriter::TSampleKind kind = TWavWriter::skInt16;
        switch (format.sampleFormat()) {
        case QAudioFormat::UInt8: kind = TWavWriter::skUInt8; break;
        case QAudioFormat::Int32: kind = TWavWriter::skInt32; break;
        case QAudioFormat::Float: kind = TWavWriter::skFloat; break;
        default: break;
        }
        if (!FWriter.Open(AFileName, format.sampleRate(), format.channelCount(), kind)) {
            AError = QStringLiteral("Cannot create the file \"%1\"").arg(AFileName);
            return false;
        }
        FSource = std::make_unique<QAudioSource>(device, format);
        FInput = FSource->start();
        if (FInput)
            QObject::connect(FInput, &QIODevice::readyRead, this, [this] { Drain(); });
        // Some backends signal rarely: the source is also read at a steady pace.
        FPoll = std::make_unique<QTimer>();
        QObject::connect(FPoll.get(), &QTimer::timeout, this, [this] { Drain(); });
        FPoll->start(20);
        ADescription = QStringLiteral("%1, %2 Hz, %3 channels")
                           .arg(device.description())
                           .arg(format.sampleRate())
                           .arg(format.channelCount());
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
    void Suspend() override
    {
        // What was heard before the pause is written first.
        Drain();
        if (FSource)
            FSource->suspend();
    }
    void Resume() override
    {
        if (FSource)
            FSource->resume();
    }
    void Stop() override
    {
        // The order counts: the last bytes are read while the source lives, the timer goes, and
        // FInput is cleared before its owner is destroyed. The file is closed last.
        Drain();
        FPoll.reset();
        if (FSource)
            FSource->stop();
        FInput = nullptr;
        FSource.reset();
        FWriter.Close();
    }
    // Also true while suspended.
    bool IsActive() const override { return FSource != nullptr; }

private:
    TWavWriter FWriter;
    std::unique_ptr<QAudioSource> FSource;
    QIODevice* FInput = nullptr; // the source's
    std::unique_ptr<QTimer> FPoll;
};

// Plays a local file. A seek that comes before the media is ready waits in FPendingPos until the
// status handler applies it.
class TMediaPlayer final : public ISoundPlayer {
public:
    TMediaPlayer()
    {
        FPlayer.setAudioOutput(&FOutput);
        QObject::connect(&FPlayer, &QMediaPlayer::mediaStatusChanged, &FPlayer, [this](QMediaPlayer::MediaStatus S) {
            if ((S == QMediaPlayer::LoadedMedia || S == QMediaPlayer::BufferedMedia) && FPendingPos >= 0) {
                FPlayer.setPosition(FPendingPos);
                // Cleared, so a later status change does not jump back to the same place.
                FPendingPos = -1;
            }
        });
    }
    void SetSource(const QString& AFileName) override { FPlayer.setSource(QUrl::fromLocalFile(AFileName)); }
    void SetPosition(qint64 AMs) override
    {
        // At the end of the media a seek is carried out at once as well. Of several early seeks
        // the last one counts.
        const auto s = FPlayer.mediaStatus();
        if (s == QMediaPlayer::LoadedMedia || s == QMediaPlayer::BufferedMedia || s == QMediaPlayer::EndOfMedia)
            FPlayer.setPosition(AMs);
        else
            FPendingPos = AMs;
    }
    void Play() override { FPlayer.play(); }
    void Pause() override { FPlayer.pause(); }

private:
    // Declared before the player and so destroyed after it, since the player plays through it.
    QAudioOutput FOutput;
    QMediaPlayer FPlayer;
    qint64 FPendingPos = -1;
};

QStringList AudioInputs()
{
    // These descriptions are the names that TAudioCapture::Start looks for.
    QStringList names;
    for (const QAudioDevice& d : QMediaDevices::audioInputs())
        names << d.description();
    return names;
}

bool HasDefaultInput() { return !QMediaDevices::defaultAudioInput().isNull(); }
// Nothing in the module keeps or deletes the object.
ISoundCapture* CreateCapture() { return new TAudioCapture; }
ISoundPlayer* CreatePlayer() { return new TMediaPlayer; }

const TSoundModule Module{&AudioInputs, &HasDefaultInput, &CreateCapture, &CreatePlayer};

} // namespace

// C linkage leaves the symbol unmangled, so it can be looked up by this very name.
extern "C" __attribute__((visibility("default"))) const TSoundModule* PxnSoundModule() { return &Module; }
