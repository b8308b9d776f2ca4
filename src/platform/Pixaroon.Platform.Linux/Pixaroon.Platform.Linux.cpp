#include "Pixaroon.Platform.Linux.h"
#include "XRecordSource.h"

TRef<IPXNAppService> CreateAppService()
{
    return TRef<IPXNAppService>(CreateObject<TPXNPlatformLinux>());
}

void RegisterPlatformServices()
{
    auto& reg = TPlatformServices::Current();
    // The start-up may have registered the application service already (single-instance test).
    if (!reg.GetPlatformService<IPXNAppService>())
        reg.AddPlatformService<IPXNAppService>(CreateAppService());
    reg.AddPlatformService<IPXNRecordSourceService>(TRef<IPXNRecordSourceService>(CreateObject<TXRecordSourceService>()));
}

void UnregisterPlatformServices()
{
    TPlatformServices::Current().Clear();
}
