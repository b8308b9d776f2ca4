#include "Pixaroon.Platform.Linux.h"

void RegisterPlatformServices()
{
    auto& reg = TPlatformServices::Current();
    reg.AddPlatformService<IPXNAppService>(TRef<IPXNAppService>(CreateObject<TPXNPlatformLinux>()));
}

void UnregisterPlatformServices()
{
    TPlatformServices::Current().Clear();
}
