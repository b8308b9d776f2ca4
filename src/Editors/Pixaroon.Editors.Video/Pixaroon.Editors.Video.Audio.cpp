// The sound player over Qt Multimedia. A position set before the file is loaded is kept and
// applied once it is, since the player ignores it until then.

#include "Pixaroon.Editors.Video.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QUrl>

namespace {

class TMediaAudioPlayer final : public IVideoAudioPlayer {
public:
    TMediaAudioPlayer()
    {
        FPlayer.setAudioOutput(&FOutput);
        QObject::connect(&FPlayer, &QMediaPlayer::mediaStatusChanged, &FPlayer, [this](QMediaPlayer::MediaStatus S) {
            if ((S == QMediaPlayer::LoadedMedia || S == QMediaPlayer::BufferedMedia) && FPendingPos >= 0) {
                FPlayer.setPosition(FPendingPos);
                FPendingPos = -1;
            }
        });
    }
    void SetFileName(const QString& AFileName) override
    {
        FFileName = AFileName;
        FPlayer.setSource(AFileName.isEmpty() ? QUrl() : QUrl::fromLocalFile(AFileName));
    }
    QString FileName() const override { return FFileName; }
    void SetPosition(qint64 AMs) override
    {
        if (FFileName.isEmpty())
            return;
        const auto s = FPlayer.mediaStatus();
        if (s == QMediaPlayer::LoadedMedia || s == QMediaPlayer::BufferedMedia || s == QMediaPlayer::EndOfMedia)
            FPlayer.setPosition(AMs);
        else
            FPendingPos = AMs;
    }
    void Play() override
    {
        if (!FFileName.isEmpty())
            FPlayer.play();
    }
    void Stop() override
    {
        if (!FFileName.isEmpty())
            FPlayer.pause();
    }

private:
    QMediaPlayer FPlayer;
    QAudioOutput FOutput;
    QString FFileName;
    qint64 FPendingPos = -1;
};

} // namespace

std::unique_ptr<IVideoAudioPlayer> CreateMediaAudioPlayer() { return std::make_unique<TMediaAudioPlayer>(); }
