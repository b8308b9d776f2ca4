// Real-time playback: the play timer shows the frame whose moment has come, skipping those
// already past, and the sound player follows the start and stop of playback.

#include "Pixaroon.Editors.Video.h"

#include <algorithm>
#include <cmath>

namespace {

// The rate a recording was made at; a rate that is not a positive number keeps the usual one.
constexpr double FallbackFPS = 25.0;

double SafeRate(double AValue, double AFallback) { return std::isfinite(AValue) && AValue > 0 ? AValue : AFallback; }

} // namespace

void TVideoEditor::Play()
{
    if (!FImageList || FrameCount() == 0)
        return;
    if (FPosition < FPosEnd || FPosStart >= FPosEnd) {
        FAudio->SetPosition(qint64(FrameTime(FPosition)));
    } else {
        SetPosition(FPosStart);
        FAudio->SetPosition(qint64(FrameTime(FPosStart)));
    }
    FLastFrameTime = Clock();
    const double fps = SafeRate(FImageList->GetFPS(), FallbackFPS);
    const double speed = SafeRate(FAccelerate, 1.0);
    const double interval = std::trunc(1000.0 / fps / speed);
    FPlayTimer.setInterval(int(std::clamp(interval, 1.0, 60000.0)));
    FWaitTimer.stop();
    FPlayTimer.start();
    if (FWithAudio)
        FAudio->Play();
}

void TVideoEditor::Pause()
{
    FPlayTimer.stop();
    FWaitTimer.stop();
    if (FWithAudio)
        FAudio->Stop();
}

void TVideoEditor::Stop()
{
    if (!FImageList)
        return;
    FPlayTimer.stop();
    FWaitTimer.stop();
    SetPosition(0);
}

void TVideoEditor::PlayTimerTick()
{
    // A frame waiting for its moment is shown by the wait timer.
    if (FWaitTimer.isActive() || FrameCount() == 0)
        return;
    const int n = FrameCount();
    const double speed = SafeRate(FAccelerate, 1.0);
    const qint64 elapsed = Clock() - FLastFrameTime - 1;
    auto span = [&](int AStep) {
        return double(qint64(FrameTime(std::min(FPosition + AStep, n - 1))) - qint64(FrameTime(FPosition))) / speed;
    };
    int step = 1;
    while (FPosition + step < n - 1 && double(elapsed) > span(step))
        ++step;
    const qint64 wait = qint64(std::trunc(span(step)));
    if (wait > elapsed) {
        FPendingStep = step;
        FWaitTimer.setInterval(int(std::min<qint64>(wait - elapsed, 60000)));
        FWaitTimer.start();
        return;
    }
    AdvanceBy(step);
}

void TVideoEditor::FinishWait()
{
    FWaitTimer.stop();
    if (FPendingStep > 0 && FPlayTimer.isActive())
        AdvanceBy(FPendingStep);
    FPendingStep = 0;
}

void TVideoEditor::AdvanceBy(int AStep)
{
    FLastFrameTime = Clock();
    // The loop switch wraps at the end of the kept range, not of the recording.
    if (FPosition + AStep >= FPosEnd && FReverce) {
        SetPosition(FPosStart);
        FAudio->SetPosition(qint64(FrameTime(FPosStart)));
    } else {
        SetPosition(FPosition + AStep);
        // Also when the range holds one frame and the position did not move.
        if (FPosition >= FPosEnd && !FReverce) {
            FAudio->Stop();
            FPlayTimer.stop();
        }
    }
}
