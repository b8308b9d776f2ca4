// The settings file (XML) read into the settings object.
#include "FuzzSupport.h"
#include "Pixaroon.Classes.Config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    FuzzHome();
    TRef<TPixaroonConfig> cfg = Create<TPixaroonConfig>();
    FuzzGuard([&] { TPersistObject::FromXMLBytes(cfg.get(), FuzzBytes(AData, ASize)); });
    return 0;
}
