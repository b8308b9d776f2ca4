// The upload history file (XML).
#include "FuzzSupport.h"
#include "Pixaroon.Classes.UploadHistory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    FuzzHome();
    TRef<TUploadHistory> history = Create<TUploadHistory>();
    FuzzGuard([&] { TPersistObject::FromXMLBytes(history.get(), FuzzBytes(AData, ASize)); });
    return 0;
}
