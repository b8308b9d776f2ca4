// The fast PNG reader of the recording's frames: what it accepts is a picture of the kind it
// promises, with the pixels the general reader sees.
#include "FuzzSupport.h"
#include "Pixaroon.Utils.FastPng.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    const QByteArray bytes = FuzzBytes(AData, ASize);
    QImage fast;
    bool ok = false;
    FuzzGuard([&] { ok = LoadPngFast(bytes, fast); });
    if (!ok) {
        if (!fast.isNull())
            abort();
        return 0;
    }
    if (fast.isNull() || (fast.format() != QImage::Format_RGB32 && fast.format() != QImage::Format_ARGB32))
        abort();
    QImage general;
    if (general.loadFromData(bytes, "PNG") && general.size() == fast.size() &&
        general.convertToFormat(QImage::Format_ARGB32) != fast.convertToFormat(QImage::Format_ARGB32))
        abort();
    return 0;
}
