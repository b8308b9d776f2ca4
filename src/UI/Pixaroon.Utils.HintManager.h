#pragma once
// The hint manager's former header name, kept so that code written against it still builds.
#include "Pixaroon.UI.HintManager.h"
