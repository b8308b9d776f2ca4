#include "Pixaroon.Utils.Video.h"

#include <QIODevice>
#include <QtEndian>

namespace {

void AppendLength(QByteArray& AOut, qint64 AValue)
{
    char b[8];
    qToLittleEndian<qint64>(AValue, b);
    AOut.append(b, 8);
}

bool ReadLength(QIODevice& AFile, qint64& AValue)
{
    char b[8];
    if (AFile.read(b, 8) != 8)
        return false;
    AValue = qFromLittleEndian<qint64>(b);
    return true;
}

} // namespace

QByteArray EncodeFrameRecord(const QByteArray& APicture, const QByteArray* ACursor)
{
    QByteArray out;
    out.reserve(APicture.size() + 17 + (ACursor ? ACursor->size() : 0));
    AppendLength(out, APicture.size());
    out.append(APicture);
    out.append(char(ACursor ? 1 : 0));
    if (ACursor) {
        AppendLength(out, ACursor->size());
        out.append(*ACursor);
    }
    return out;
}

std::optional<TFrameRecord> ReadFrameRecord(QIODevice& AFile, qint64 AOffset)
{
    // A record cut short by a full disk or a crash must not turn into a huge allocation.
    const qint64 size = AFile.size();
    if (AOffset < 0 || AOffset > size - 9 || !AFile.seek(AOffset))
        return std::nullopt;
    qint64 n = 0;
    if (!ReadLength(AFile, n) || n < 0 || n > size - AOffset - 9)
        return std::nullopt;
    TFrameRecord rec;
    rec.Picture = AFile.read(n);
    char flag = 0;
    if (rec.Picture.size() != n || !AFile.getChar(&flag) || (flag != 0 && flag != 1))
        return std::nullopt;
    if (flag == 1) {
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
