#pragma once
// The sound half of the program: Qt Multimedia and the sound server's client live in a module of
// their own (libpxn_sound.so beside the program), loaded by SoundModule() when a recording, its
// playback or the sound page first needs them, so that a program at rest maps neither.

#include <QString>
#include <QStringList>

// Sound from an input into a WAV file. Its calls come from one thread with an event loop.
class ISoundCapture {
public:
    virtual ~ISoundCapture() = default;
    // The input whose description is ADevice (empty: the system's default), 44.1 kHz 16-bit where
    // the device takes it. False when there is no such input, or with AError set when the file
    // cannot be made; ADescription names the input and format taken.
    virtual bool Start(const QString& AFileName, const QString& ADevice, QString& AError, QString& ADescription) = 0;
    virtual void Suspend() = 0;
    virtual void Resume() = 0;
    // Stops and completes the file.
    virtual void Stop() = 0;
    virtual bool IsActive() const = 0;
};

// Plays a sound file, for the video editor. Main thread.
class ISoundPlayer {
public:
    virtual ~ISoundPlayer() = default;
    virtual void SetSource(const QString& AFileName) = 0;
    // Taken once the file is loaded when it is not yet.
    virtual void SetPosition(qint64 AMs) = 0;
    virtual void Play() = 0;
    virtual void Pause() = 0;
};

struct TSoundModule {
    QStringList (*AudioInputs)();   // the inputs' descriptions
    bool (*HasDefaultInput)();
    ISoundCapture* (*CreateCapture)();
    ISoundPlayer* (*CreatePlayer)();
};

// The module's one exported function answers its table.
#define PXN_SOUND_MODULE_ENTRY "PxnSoundModule"
using TSoundModuleEntry = const TSoundModule* (*)();
