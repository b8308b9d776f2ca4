// The text codecs of stored values: hexadecimal, the base-64 style form, stored passwords,
// version texts and the date-time form.
#include "FuzzSupport.h"
#include "Pixaroon.Utils.IOUtils.h"
#include "Pixaroon.Utils.Security.h"
#include "Utils.PersistObject.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    const QString text = QString::fromUtf8(FuzzBytes(AData, ASize));
    FuzzGuard([&] { HexToStr(text); });
    FuzzGuard([&] { DecodePassword(text); });
    FuzzGuard([&] { DecodeStr64(text); });
    FuzzGuard([&] { StrToVersion(text); });
    FuzzGuard([&] {
        double v = 0;
        PersistStrToDateTime(text, v);
    });
    // What is encoded comes back unchanged.
    if (HexToStr(StrToHex(text)) != text || DecodePassword(EncodePassword(text)) != text)
        std::abort();
    return 0;
}
