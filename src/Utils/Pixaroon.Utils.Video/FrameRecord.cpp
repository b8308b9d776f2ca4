/*
 * Writes and reads one frame's pictures as a length-prefixed record in a recording's data file.
 * Encoding wraps a memory buffer around the same writer that devices get, so both give identical
 * bytes. Reading compares each stored length with the file size before it allocates, and answers
 * nullopt when they do not fit.
 */
#include "Pixaroon.Utils.Video.h"

#include <QBuffer>
#include <QIODevice>
#include <QtEndian>

namespace {

bool ReadLength(QIODevice& AFile, qint64& AValue)
{
    char b[8];
    if (AFile.read(b, 8) != 8)
        return false;
    AValue = qFromLittleEndian<qint64>(b);
    return true;
}

} // namespace

bool WriteFrameRecord(QIODevice& ADevice, QByteArrayView APicture, const QByteArray* ACursor)
{
    // The lengths and the flag are written beside the pictures, which are not copied.
    char head[8];
    qToLittleEndian<qint64>(APicture.size(), head);
    char tail[9] = {char(ACursor ? 1 : 0)};
    if (ACursor)
        qToLittleEndian<qint64>(ACursor->size(), tail + 1);
    // Without a cursor only the flag byte goes out; the eight bytes behind it are not written.
    const qint64 tailSize = ACursor ? 9 : 1;
    return ADevice.write(head, 8) == 8 && ADevice.write(APicture.data(), APicture.size()) == APicture.size() &&
           ADevice.write(tail, tailSize) == tailSize && (!ACursor || ADevice.write(*ACursor) == ACursor->size());
}

QByteArray EncodeFrameRecord(const QByteArray& APicture, const QByteArray* ACursor)
{
    QByteArray out;
    // 17 is two 8-byte lengths and the flag: 100 picture and 20 cursor bytes make 137.
    out.reserve(APicture.size() + 17 + (ACursor ? ACursor->size() : 0));
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    WriteFrameRecord(buf, APicture, ACursor);
    return out;
}

std::optional<TFrameRecord> ReadFrameRecord(QIODevice& AFile, qint64 AOffset)
{
    // A record cut short by a full disk or a crash must not turn into a huge allocation.
    const qint64 size = AFile.size();
    if (AOffset < 0 || AOffset > size - 9 || !AFile.seek(AOffset))
        return std::nullopt;
    qint64 n = 0;
    // 9 is the length field plus the flag, the smallest possible record. Subtracting from the
    // size, not adding to n, keeps a huge n from overflowing.
    if (!ReadLength(AFile, n) || n < 0 || n > size - AOffset - 9)
        return std::nullopt;
    TFrameRecord rec;
    rec.Picture = AFile.read(n);
    char flag = 0;
    if (rec.Picture.size() != n || !AFile.getChar(&flag) || (flag != 0 && flag != 1))
        return std::nullopt;
    if (flag == 1) {
        // Start of the cursor length: offset 0 and n = 100 give 109.
        const qint64 at = AOffset + 8 + n + 1;
        qint64 m = 0;
        if (!ReadLength(AFile, m) || m < 0 || m > size - at - 8)
            return std::nullopt;
        rec.Cursor = AFile.read(m);
        if (rec.Cursor->size() != m)
            return std::nullopt;
    }
    return rec;
}
