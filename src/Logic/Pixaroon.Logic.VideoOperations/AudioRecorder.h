#pragma once
// Sound capture into a WAV file: the sound module's capture on a thread of its own (its backend
// needs an event loop). The module is loaded with the first start. Every call is safe from any
// thread.

#include <QString>

#include <functional>
#include <memory>

class QObject;
class QThread;
class ISoundCapture;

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
    // Runs AWork on the thread and waits for it.
    void OnThread(const std::function<void()>& AWork) const;

    std::unique_ptr<QThread> FThread;
    std::unique_ptr<QObject> FContext; // lives on FThread, runs the work there
    ISoundCapture* FCapture = nullptr;  // made, used and deleted on FThread
};
