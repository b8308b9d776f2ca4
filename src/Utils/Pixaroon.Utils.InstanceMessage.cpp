/*
 * Packs an argument list into one length-prefixed message and unpacks it again. The encoder lets
 * QDataStream write the list, while the decoder walks the same layout by hand so that it can test
 * a length before reserving memory for it. The decoder keeps no state: it is called with the whole
 * buffer again as more bytes arrive.
 */
#include "Pixaroon.Utils.InstanceMessage.h"

#include <QDataStream>
#include <QIODevice>

QByteArray EncodeInstanceMessage(const QStringList& AArgs)
{
    QByteArray payload;
    {
        QDataStream out(&payload, QIODevice::WriteOnly);
        // Pins the layout, so it does not vary with the Qt version.
        out.setVersion(QDataStream::Qt_6_0);
        out << AArgs;
    }
    if (payload.size() > InstanceMessageMaxSize)
        return {};
    QByteArray frame;
    {
        QDataStream out(&frame, QIODevice::WriteOnly);
        // For the single argument "a" the payload is 4 bytes of count, 4 of length and 2 of text:
        // the prefix is 10 and the frame 14 bytes.
        out << quint32(payload.size());
    }
    return frame + payload;
}

TInstanceMessageState DecodeInstanceMessage(const QByteArray& ABuffer, QStringList& AArgs)
{
    AArgs.clear();
    if (ABuffer.size() > InstanceMessageMaxSize + 4)
        return TInstanceMessageState::Oversize;
    if (ABuffer.size() < 4)
        return TInstanceMessageState::Incomplete;
    const quint32 size = (quint32(uchar(ABuffer[0])) << 24) | (quint32(uchar(ABuffer[1])) << 16) |
                         (quint32(uchar(ABuffer[2])) << 8) | quint32(uchar(ABuffer[3]));
    if (size > InstanceMessageMaxSize)
        return TInstanceMessageState::Oversize;
    if (ABuffer.size() < qint64(size) + 4)
        return TInstanceMessageState::Incomplete;

    const QByteArray payload = ABuffer.mid(4, qsizetype(size));
    QDataStream in(payload);
    quint32 count = 0;
    in >> count;
    // Each string takes at least its 4-byte length, so a 12-byte payload claiming 1000 strings is
    // refused at once.
    bool ok = in.status() == QDataStream::Ok && count <= quint32(payload.size() / 4);
    QStringList args;
    for (quint32 i = 0; ok && i < count; ++i) {
        quint32 bytes = 0;
        in >> bytes;
        const qint64 left = payload.size() - in.device()->pos();
        if (in.status() != QDataStream::Ok) {
            ok = false;
            break;
        }
        // 0xFFFFFFFF is how the stream writes a null string: an empty argument.
        if (bytes == 0xFFFFFFFFu) {
            args << QString();
            continue;
        }
        // An odd length is no UTF-16.
        if (bytes % 2 != 0 || qint64(bytes) > left) {
            ok = false;
            break;
        }
        QByteArray raw(qsizetype(bytes), Qt::Uninitialized);
        in.readRawData(raw.data(), int(bytes));
        QString text(qsizetype(bytes / 2), Qt::Uninitialized);
        // Code units are big-endian: 00 41 is "A".
        for (qsizetype k = 0; k < text.size(); ++k)
            text[k] = QChar(ushort((uchar(raw[2 * k]) << 8) | uchar(raw[2 * k + 1])));
        args << text;
    }
    // One bad string discards those read before it.
    if (ok)
        AArgs = args;
    return TInstanceMessageState::Complete;
}
