#pragma once
// Precompiled header: the heavy, stable headers every layer uses.
#include <QtCore>
#include <QtGui>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
