#include "Pixaroon.Utils.Memory.h"

#include <QObject>
#include <QTimer>

#include <malloc.h>

namespace {
int gPictureWindows = 0;
}

void MarkPictureWindow(QObject* AWindow)
{
    ++gPictureWindows;
    QObject::connect(AWindow, &QObject::destroyed, [] {
        if (--gPictureWindows == 0)
            // Queued: the windows' own deferred deletions and the caller's copies go first.
            QTimer::singleShot(0, [] {
                if (gPictureWindows == 0)
                    ReturnFreeMemory();
            });
    });
}

int PictureWindowCount() { return gPictureWindows; }

void ReturnFreeMemory() { malloc_trim(0); }
