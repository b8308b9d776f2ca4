// The recording's frame data files, read back record after record as the video editor does.
#include "FuzzSupport.h"
#include "Pixaroon.Utils.FastPng.h"
#include "Pixaroon.Utils.Video.h"

#include <QBuffer>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    QByteArray bytes = FuzzBytes(AData, ASize);
    QBuffer file(&bytes);
    file.open(QIODevice::ReadOnly);
    qint64 offset = 0;
    for (int i = 0; i < 64 && offset < bytes.size(); ++i) {
        std::optional<TFrameRecord> rec;
        FuzzGuard([&] { rec = ReadFrameRecord(file, offset); });
        if (!rec)
            break;
        // A record read is exactly the bytes that were there: nothing from past the file's end.
        const QByteArray again = EncodeFrameRecord(rec->Picture, rec->Cursor ? &*rec->Cursor : nullptr);
        if (offset + again.size() > bytes.size() || bytes.mid(offset, again.size()) != again)
            abort();
        QImage picture;
        FuzzGuard([&] { LoadPngFast(rec->Picture, picture); });
        offset += again.size();
    }
    return 0;
}
