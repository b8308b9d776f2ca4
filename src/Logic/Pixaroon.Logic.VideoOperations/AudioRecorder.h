#pragma once
// Sound capture into a WAV file: a QAudioSource on a thread of its own (its backend needs an
// event loop), written through TWavWriter. Every call is safe from any thread.

#include <QString>

#include <memory>

class QThread;
class TAudioCapture;

class TAudioRecorder {
public:
    TAudioRecorder();
    ~TAudioRecorder();
    TAudioRecorder(const TAudioRecorder&) = delete;
    TAudioRecorder& operator=(const TAudioRecorder&) = delete;

    // The input whose description is ADevice (empty: the system's default), 44.1 kHz 16-bit
    // where the device takes it. False when there is no such input.
    bool Start(const QString& AFileName, const QString& ADevice);
    void Suspend();
    void Resume();
    // Stops and completes the file (also after a cancel).
    void Stop();
    bool IsActive() const;

private:
    std::unique_ptr<QThread> FThread;
    TAudioCapture* FCapture = nullptr; // lives on FThread
};
