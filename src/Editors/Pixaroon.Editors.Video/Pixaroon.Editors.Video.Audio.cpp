// The sound player over Qt Multimedia. A position set before the file is loaded is kept and
// applied once it is, since the player ignores it until then.

#include "Pixaroon.Editors.Video.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>

namespace {

class TMediaAudioPlayer final : public IVideoAudioPlayer {
public:
    void SetFileName(const QString& AFileName) override
    {
        FFileName = AFileName;
        if (AFileName.isEmpty()) {
            FPlayer.reset();
            FOutput.reset();
            return;
        }
        Ensure();
        FPlayer->setSource(QUrl::fromLocalFile(AFileName));
    }
    QString FileName() const override { return FFileName; }
    void SetPosition(qint64 AMs) override
    {
        if (!FPlayer)
            return;
        const auto s = FPlayer->mediaStatus();
        if (s == QMediaPlayer::LoadedMedia || s == QMediaPlayer::BufferedMedia || s == QMediaPlayer::EndOfMedia)
            FPlayer->setPosition(AMs);
        else
            FPendingPos = AMs;
    }
    void Play() override
    {
        if (FPlayer)
            FPlayer->play();
    }
    void Stop() override
    {
        if (FPlayer)
            FPlayer->pause();
    }

private:
    // The media back end is started only for a recording with sound.
    void Ensure()
    {
        if (FPlayer)
            return;
        FPlayer = std::make_unique<QMediaPlayer>();
        FOutput = std::make_unique<QAudioOutput>();
        FPlayer->setAudioOutput(FOutput.get());
        QObject::connect(FPlayer.get(), &QMediaPlayer::mediaStatusChanged, FPlayer.get(), [this](QMediaPlayer::MediaStatus S) {
            if ((S == QMediaPlayer::LoadedMedia || S == QMediaPlayer::BufferedMedia) && FPendingPos >= 0) {
                FPlayer->setPosition(FPendingPos);
                FPendingPos = -1;
            }
        });
    }

    std::unique_ptr<QAudioOutput> FOutput;
    std::unique_ptr<QMediaPlayer> FPlayer;
    QString FFileName;
    qint64 FPendingPos = -1;
};

} // namespace

std::unique_ptr<IVideoAudioPlayer> CreateMediaAudioPlayer() { return std::make_unique<TMediaAudioPlayer>(); }
