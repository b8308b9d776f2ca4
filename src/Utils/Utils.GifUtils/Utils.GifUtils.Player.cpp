/*
 * Plays a list of decoded GIF frames on a QLabel. Loading reads the frames and selects the first;
 * SetActiveFrameIndex then shows a frame and, while playing, arms the timer, whose timeout calls
 * DoNextFrame to select the following one. Playback thus runs as a chain of single shots, each as
 * long as its frame's own delay.
 */
#include "Utils.GifUtils.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QPixmap>

#include <QLabel>
#include <QTimer>

// ---------------------------------------------------------------- TGifPlayer

TGifPlayer::TGifPlayer(QObject* AOwner) : QObject(AOwner), FTimer(new QTimer(this))
{
    FTimer->setSingleShot(true);
    connect(FTimer, &QTimer::timeout, this, [this] { DoNextFrame(); });
}

TGifPlayer::~TGifPlayer()
{
    FTimer->stop();
}

template <class F>
void TGifPlayer::Load(F&& ARead)
{
    TGifReader reader;
    ARead(reader);
    FScreenWidth = reader.ScreenWidth();
    FScreenHeight = reader.ScreenHeight();
    SetActiveFrameIndex(0);
}

void TGifPlayer::LoadFromFile(const QString& AFileName)
{
    Load([&](TGifReader& R) { R.Read(AFileName, FGifFrameList); });
}

void TGifPlayer::LoadFromStream(QIODevice& AStream)
{
    Load([&](TGifReader& R) { R.Read(AStream, FGifFrameList); });
}

void TGifPlayer::LoadFromResById(int AResId)
{
    Load([&](TGifReader& R) { R.ReadRes(AResId, FGifFrameList); });
}

void TGifPlayer::LoadFromResByName(const QString& AResName)
{
    Load([&](TGifReader& R) { R.ReadRes(AResName, FGifFrameList); });
}

void TGifPlayer::SetImage(QLabel* AValue)
{
    FImage = AValue;
}

void TGifPlayer::SetSpeedup(float AValue)
{
    if (AValue == FSpeedup)
        return;
    // The floor keeps the division in SetActiveFrameIndex away from zero and negative values. A
    // timer already running keeps its interval; the new speed counts from the next frame shown.
    FSpeedup = AValue <= 0.001f ? 0.001f : AValue;
}

void TGifPlayer::SetActiveFrameIndex(int AValue)
{
    FActiveFrameIndex = AValue;
    if (FActiveFrameIndex < 0 || FActiveFrameIndex >= int(FGifFrameList.size()))
        FActiveFrameIndex = -1;
    if (FActiveFrameIndex >= 0) {
        const TGifFrameItem& frame = *FGifFrameList[size_t(FActiveFrameIndex)];
        if (FImage)
            FImage->setPixmap(QPixmap::fromImage(frame.FDisbitmap));
        // A frame without a delay gets 100 ms; at speed 2 that gives an interval of 50.
        const int t = frame.FTime == 0 ? 100 : frame.FTime;
        const float interval = float(t) / FSpeedup;
        // Compared as a float first, because converting a value beyond int is undefined.
        FInterval = interval >= float(INT_MAX) ? INT_MAX : std::max(3, int(interval));
        if (FPlaying)
            FTimer->start(FInterval);
    } else {
        if (FImage)
            FImage->setPixmap(QPixmap());
        // Nothing to show: no timer runs (a zero interval would spin), but the player stays
        // in its playing state and starts again when frames come.
        FInterval = 0;
        FTimer->stop();
    }
}

void TGifPlayer::Play()
{
    if (FPlaying)
        return;
    FPlaying = true;
    // Selecting the current frame again is what starts the timer, now that FPlaying is set.
    SetActiveFrameIndex(FActiveFrameIndex);
}

void TGifPlayer::Pause()
{
    FPlaying = false;
    FTimer->stop();
}

void TGifPlayer::stop()
{
    Pause();
    // Set directly, so the label keeps its picture until the next Play shows frame 0.
    FActiveFrameIndex = 0;
}

void TGifPlayer::DoNextFrame()
{
    if (!FPlaying)
        return;
    FTimer->stop();
    const int count = int(FGifFrameList.size());
    // After the last frame it wraps to 0; from -1 it also goes to 0.
    const int next = FActiveFrameIndex < count - 1 ? FActiveFrameIndex + 1 : 0;
    SetActiveFrameIndex(next); // starts the timer for this frame's own display time
}
