// A downloaded archive unpacked into a folder of its own.
#include "FuzzSupport.h"
#include "Pixaroon.Logic.WebOperations.h"

#include <QDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    const QString out = FuzzHome() + QStringLiteral("/unpack");
    QDir(out).removeRecursively();
    FuzzGuard([&] { ExtractZipData(FuzzBytes(AData, ASize), out); });
    return 0;
}
