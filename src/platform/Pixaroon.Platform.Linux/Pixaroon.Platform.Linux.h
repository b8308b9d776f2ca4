#pragma once
// The platform services of Linux, one unit per service in this folder, and their registration.

#include "Pixaroon.Platform.Linux.AppService.h"

// The application service alone; the start-up tests the single-instance lock with it before
// the GUI application exists.
TRef<IPXNAppService> CreateAppService();

// Registers the platform services of this system (start-up, before the application object
// handles any event).
void RegisterPlatformServices();
void UnregisterPlatformServices();
