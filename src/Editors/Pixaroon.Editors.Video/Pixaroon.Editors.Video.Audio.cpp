// The sound player of the sound module. A position set before the file is loaded is kept by the
// module's player and applied once it is.

#include "Pixaroon.Editors.Video.h"
#include "Pixaroon.Utils.SoundModule.h"

namespace {

class TMediaAudioPlayer final : public IVideoAudioPlayer {
public:
    void SetFileName(const QString& AFileName) override
    {
        FFileName = AFileName;
        if (AFileName.isEmpty()) {
            FPlayer.reset();
            return;
        }
        // The media back end (and the module) is started only for a recording with sound.
        if (!FPlayer)
            if (const TSoundModule* module = SoundModule())
                FPlayer.reset(module->CreatePlayer());
        if (FPlayer)
            FPlayer->SetSource(AFileName);
    }
    QString FileName() const override { return FFileName; }
    void SetPosition(qint64 AMs) override
    {
        if (FPlayer)
            FPlayer->SetPosition(AMs);
    }
    void Play() override
    {
        if (FPlayer)
            FPlayer->Play();
    }
    void Stop() override
    {
        if (FPlayer)
            FPlayer->Pause();
    }

private:
    std::unique_ptr<ISoundPlayer> FPlayer;
    QString FFileName;
};

} // namespace

std::unique_ptr<IVideoAudioPlayer> CreateMediaAudioPlayer() { return std::make_unique<TMediaAudioPlayer>(); }
