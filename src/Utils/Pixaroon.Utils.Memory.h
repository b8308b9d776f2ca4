#pragma once
// Giving memory back after a capture: a screenshot's pictures are large, and glibc keeps freed
// heap pages for later unless asked to return them. Main thread.

#include <QImage>

class QObject;

// Counts AWindow (the capture overlay, an image or video editor) among the windows that keep
// screen pictures until it is destroyed; once the last of them is gone and the event loop has
// deleted what it was asked to, the allocator's free pages go back to the system.
void MarkPictureWindow(QObject* AWindow);
// The marked windows alive now.
int PictureWindowCount();

// Gives the allocator's free pages back to the system.
void ReturnFreeMemory();

// Fixes the allocator's thresholds for the whole process; called first thing in main(). glibc
// otherwise raises them to the size of the largest block freed: after one screen picture every
// later one stays in the heap once freed, and a worker thread's heap never shrinks again.
void SetAllocatorThresholds();

// An image of ASize and AFormat whose pixels are a mapping of their own, asked for as huge
// pages: a screen-sized picture then costs a few page faults instead of thousands, which on a
// virtual machine is most of the time of the first write into it. Freed with the last copy of
// the image. The pixels are not cleared. Any thread.
QImage FreshPicture(const QSize& ASize, QImage::Format AFormat);
