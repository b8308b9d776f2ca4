#pragma once
// A RIFF/WAVE file written as the sound arrives: the header's sizes are patched when the file
// is closed (also after a cancel), so the file is valid whatever ends the recording.

#include <QFile>
#include <QString>

class TWavWriter {
public:
    enum TSampleKind { skUInt8, skInt16, skInt32, skFloat };
    TWavWriter() = default;
    ~TWavWriter() { Close(); }
    TWavWriter(const TWavWriter&) = delete;
    TWavWriter& operator=(const TWavWriter&) = delete;

    bool Open(const QString& AFileName, int ASampleRate, int AChannels, TSampleKind AKind);
    bool Write(const char* AData, qint64 ASize);
    // Patches the sizes and closes; safe to call again.
    void Close();
    bool IsOpen() const { return FFile.isOpen(); }
    qint64 DataSize() const { return FDataSize; }

private:
    QFile FFile;
    qint64 FDataSize = 0;
};
