/*
 * Writes sound data behind a 44-byte WAV header whose two size fields start as placeholders. Open
 * writes the header, Write appends and counts the bytes, and Close goes back to fill in the sizes
 * from that count.
 */
#include "Pixaroon.Utils.WavWriter.h"

#include <QtEndian>

namespace {

void Put16(QByteArray& A, quint16 V) { char b[2]; qToLittleEndian(V, b); A.append(b, 2); }
void Put32(QByteArray& A, quint32 V) { char b[4]; qToLittleEndian(V, b); A.append(b, 4); }

} // namespace

bool TWavWriter::Open(const QString& AFileName, int ASampleRate, int AChannels, TSampleKind AKind)
{
    // Finishes a file still open from before, while FDataSize still describes it.
    Close();
    // Indexed by TSampleKind, so the order must match the enum.
    static const int bits[] = {8, 16, 32, 32};
    const int bps = bits[AKind];
    // 16-bit stereo gives 4 bytes per sample frame, at 44100 Hz 176400 bytes per second.
    const int align = AChannels * bps / 8;
    QByteArray h;
    h.append("RIFF", 4);
    Put32(h, 36);
    h.append("WAVEfmt ", 8);
    Put32(h, 16);
    Put16(h, AKind == skFloat ? 3 : 1);
    Put16(h, quint16(AChannels));
    Put32(h, quint32(ASampleRate));
    Put32(h, quint32(ASampleRate * align));
    Put16(h, quint16(align));
    Put16(h, quint16(bps));
    h.append("data", 4);
    Put32(h, 0);
    FFile.setFileName(AFileName);
    FDataSize = 0;
    if (!FFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    if (FFile.write(h) != h.size() || !FFile.flush()) {
        FFile.close();
        return false;
    }
    return true;
}

bool TWavWriter::Write(const char* AData, qint64 ASize)
{
    if (!FFile.isOpen())
        return false;
    // RIFF sizes are 32-bit: stop before the header could no longer describe the data.
    if (FDataSize + ASize > 0xFFFFFFFFLL - 36)
        return false;
    // A partial write still counts, so the header matches what reached the file.
    const qint64 n = FFile.write(AData, ASize);
    if (n > 0)
        FDataSize += n;
    return n == ASize;
}

void TWavWriter::Close()
{
    if (!FFile.isOpen())
        return;
    // An odd data chunk gets its pad byte.
    if (FDataSize & 1)
        FFile.write("\0", 1);
    char b[4];
    // The RIFF size includes the pad byte, the data size does not: 5 data bytes give 42 and 5.
    qToLittleEndian(quint32(36 + FDataSize + (FDataSize & 1)), b);
    FFile.seek(4);
    FFile.write(b, 4);
    qToLittleEndian(quint32(FDataSize), b);
    FFile.seek(40);
    FFile.write(b, 4);
    FFile.close();
}
