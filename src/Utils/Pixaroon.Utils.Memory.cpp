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

void SetAllocatorThresholds()
{
    // A picture of 512x512 and up gets a mapping of its own, gone when it is freed; smaller
    // blocks reuse the heap. A heap's free top above the trim size goes back at once.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 20);
}
