// A GIF picture, read with and without composing the frames.
#include "FuzzSupport.h"
#include "Utils.GifUtils.h"

#include <QBuffer>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    QByteArray bytes = FuzzBytes(AData, ASize);
    FuzzGuard([&] {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        TGifReader reader;
        TGifFrameList frames;
        reader.Read(buffer, frames);
    });
    return 0;
}
