#pragma once
// The clipboard service over Qt's clipboard: registered at start-up for the engine and the web
// operations, which reach the clipboard only through IPXNClipboardService.

#include "Pixaroon.Platform.h"

TRef<IPXNClipboardService> CreateClipboardService();
