#pragma once
// Loads the sound module (Qt Multimedia and the sound server's client) on first use.

#include "Pixaroon.Intf.Sound.h"

// The module's table, loaded once for the process from the program's folder (or the build's);
// nullptr, said once in the log, when it cannot be loaded: the program then records and plays
// no sound. Any thread.
const TSoundModule* SoundModule();
