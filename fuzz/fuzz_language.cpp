// A language file.
#include "FuzzSupport.h"
#include "Pixaroon.Utils.Localizer.h"

#include <QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    const QString name = FuzzHome() + QStringLiteral("/fuzz.lng");
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly))
        return 0;
    f.write(reinterpret_cast<const char*>(AData), qint64(ASize));
    // Closing writes out the buffered bytes before ReadEntries opens the file by name. Each input
    // overwrites the one before.
    f.close();
    FuzzGuard([&] { TLocalizer::ReadEntries(name); });
    return 0;
}
