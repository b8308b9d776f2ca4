#pragma once
// Giving memory back after a capture: a screenshot's pictures are large, and glibc keeps freed
// heap pages for later unless asked to return them. Main thread.

#include <QImage>

#include <memory>

class QObject;

// Counts AWindow (the capture overlay, an image or video editor, a notice) among the passing
// windows that hold much memory until they are destroyed (screen pictures; the pixels Qt keeps
// per window); once the last of them is gone and the event loop has deleted what it was asked
// to, the allocator's free pages go back to the system.
void MarkPassingWindow(QObject* AWindow);
// The marked windows alive now.
int PassingWindowCount();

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

// Asks that the whole huge pages between AStart and AStart + ABytes become huge pages when first
// written. For pixels allocated elsewhere (a window's backing store) before anything is drawn
// into them; pages already written stay as they are. Any thread.
void PreferHugePages(const void* AStart, size_t ABytes);

// Pixels made ready ahead of their use, on a worker: a FreshPicture of the size asked whose
// pages have all been written once, so that filling it later costs no page faults. Main thread.
class TReadyPixels {
public:
    TReadyPixels() = default;
    TReadyPixels(const TReadyPixels&) = delete;
    TReadyPixels& operator=(const TReadyPixels&) = delete;
    ~TReadyPixels();
    // Starts making ASize of AFormat ready; nothing when a start is already pending.
    void Start(const QSize& ASize, QImage::Format AFormat);
    bool Started() const { return bool(FState); }
    // The worker is done: Take() answers at once.
    bool Ready() const;
    // The pixels, once the worker is done with them; a null image when nothing was started or
    // the worker had not begun yet (its turn is then given up). Waits only for a worker at work.
    QImage Take();

private:
    struct TState;
    std::shared_ptr<TState> FState;
};

// A picture of ASize and AFormat over the first bytes of APixels, rows packed, that keeps
// APixels alive; the whole huge pages of APixels past its end go back to the system. A null
// image when APixels is too small or of another depth.
QImage PictureWithin(const QImage& APixels, const QSize& ASize, QImage::Format AFormat);
