/*
 * Fills the process-wide service registry with the Linux implementations of the platform
 * interfaces and empties it again on request. The application service may have been registered
 * earlier, so it alone is tested for before it is added. Two of the objects serve two interfaces
 * each, so whoever asks for either interface reaches the same instance and the state it keeps.
 */
#include "Pixaroon.Platform.Linux.h"
#include "XRecordSource.h"

#include "Pixaroon.Platform.Linux.Capture.h"
#include "Pixaroon.Platform.Linux.HotKeys.h"
#include "Pixaroon.Platform.Linux.Notifications.h"
#include "Pixaroon.Platform.Linux.Tray.h"
#include "Pixaroon.Platform.Linux.UrlScheme.h"
#include "Pixaroon.Utils.Clipboard.h"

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
    {
        // The local reference holds the object through both calls, while each interface gets a
        // counted reference of its own.
        TRef<TPXNSchemeLinux> scheme(CreateObject<TPXNSchemeLinux>());
        reg.AddPlatformService<IPXNSendToService>(TRef<IPXNSendToService>(scheme.get()));
        reg.AddPlatformService<IPXNOpenWithService>(TRef<IPXNOpenWithService>(scheme.get()));
    }
    reg.AddPlatformService<IPXNClipboardService>(CreateClipboardService());
    reg.AddPlatformService<IPXNTrayService>(TRef<IPXNTrayService>(CreateObject<TPXNTrayLinux>()));
    reg.AddPlatformService<IPXNNotificationService>(
        TRef<IPXNNotificationService>(CreateObject<TPXNNotificationsLinux>()));
    reg.AddPlatformService<IPXNHotKeysService>(TRef<IPXNHotKeysService>(CreateObject<TPXNHotKeysLinux>()));
    {
        // Window and screen capture share one object in the same way.
        TRef<TPXNCaptureLinux> capture(CreateObject<TPXNCaptureLinux>());
        reg.AddPlatformService<IPXNWindowCaptureService>(TRef<IPXNWindowCaptureService>(capture.get()));
        reg.AddPlatformService<IPXNScreenCaptureService>(TRef<IPXNScreenCaptureService>(capture.get()));
    }
}

void UnregisterPlatformServices()
{
    TPlatformServices::Current().Clear();
}
