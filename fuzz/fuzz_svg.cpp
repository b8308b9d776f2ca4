// An SVG glyph: the document reader and the path data on their own.
#include "FuzzSupport.h"
#include "FMX.Ext.SvgGlyph.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    const QString text = QString::fromUtf8(FuzzBytes(AData, ASize));
    FuzzGuard([&] { ParseSvgPathData(text); });
    for (TSvgReaderKind kind : {TSvgReaderKind::BitBtn, TSvgReaderKind::SpeedBtn, TSvgReaderKind::Simple})
        FuzzGuard([&] { ReadSvgGlyph(text, kind); });
    return 0;
}
