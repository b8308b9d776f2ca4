/*
 * Records edits as steps that share or clone the edited objects and may hold a picture, in memory
 * or in a temporary file. THistory keeps them in a list whose position is the index of the last
 * done step, -1 when there is none. Undo and Redo move the position and hand back a step, and
 * applying it is left to the caller. THistoryVideo keeps such lists under consecutive keys and
 * picks the one to step.
 */
#include "Pixaroon.Editors.History.h"

#include "Pixaroon.Editors.Tools.Base.h"

#include <QDir>
#include <QTemporaryFile>

#include <stdexcept>

// ---------------------------------------------------------------- THistoryPicture

qsizetype THistoryPicture::SpillBytes = 4 * 1024 * 1024;
// A 4000 x 3000 picture with 4 bytes per pixel takes 48,000,000 bytes: eight fit this budget of
// 402,653,184, a ninth goes to a file.
qsizetype THistoryPicture::InMemoryBudget = 384 * 1024 * 1024;

namespace {
// Bytes of step pictures held in memory (main thread only).
qsizetype GInMemoryBytes = 0;
} // namespace

THistoryPicture::THistoryPicture(const QImage& AImage)
    : FSize(AImage.size()), FFormat(AImage.format()), FBytesPerLine(AImage.bytesPerLine())
{
    if (AImage.sizeInBytes() >= SpillBytes && GInMemoryBytes + AImage.sizeInBytes() > InMemoryBudget) {
        auto file = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/pixaroon-undo-XXXXXX"));
        if (file->open()) {
            const qint64 n = AImage.sizeInBytes();
            // The flush brings out a write error that buffering would hide; on failure the picture
            // is kept in memory below.
            if (file->write(reinterpret_cast<const char*>(AImage.constBits()), n) == n && file->flush()) {
                FFile = std::move(file);
                return;
            }
        }
    }
    // A deep copy, so later painting on the source cannot reach the step; the destructor takes its
    // size off again.
    FImage = AImage.copy();
    GInMemoryBytes += FImage.sizeInBytes();
}

THistoryPicture::~THistoryPicture()
{
    GInMemoryBytes -= FImage.sizeInBytes();
}

QImage THistoryPicture::Image() const
{
    if (!FFile)
        return FImage;
    QImage img(FSize, FFormat);
    // The file holds raw rows, which fit only an image with the same row length; otherwise, as
    // after a short read, the result is a null image.
    if (img.isNull() || img.bytesPerLine() != FBytesPerLine)
        return {};
    FFile->seek(0);
    const qint64 n = img.sizeInBytes();
    if (FFile->read(reinterpret_cast<char*>(img.bits()), n) != n)
        return {};
    return img;
}

// ---------------------------------------------------------------- THistoryRec

THistoryRec::THistoryRec(THistoryAction AAction, const TGraphicObjectList& AObjects, const QImage* ABmp)
    : FAction(AAction)
{
    if (AAction == THistoryAction::haObjectAdd)
        throw std::logic_error("Use THistoryRec(AAction, AObject)");
    for (const TGraphicObjPtr& o : AObjects) {
        if ((AAction == THistoryAction::haObjectDel || AAction == THistoryAction::haObjectSnapshot)
            && !o->Selected())
            continue;
        Take(o);
    }
    if (ABmp)
        FBitmap = std::make_unique<THistoryPicture>(*ABmp);
}

THistoryRec::THistoryRec(THistoryAction AAction, const TGraphicObjPtr& AObject) : FAction(AAction)
{
    if (!AObject)
        throw std::logic_error("THistoryRec without an object");
    if (AAction == THistoryAction::haObjectAdd)
        FObjectsReal.push_back(AObject);
    else
        Take(AObject);
}

// A delete step holds the object itself. Other steps store the live object and a clone of its
// present state at the same index of both lists, so they must be taken before the change.
void THistoryRec::Take(const TGraphicObjPtr& AObject)
{
    if (FAction == THistoryAction::haObjectDel) {
        FObjects.push_back(AObject);
        return;
    }
    FObjectsReal.push_back(AObject);
    FObjects.push_back(AObject->Clone());
}

THistoryRec* THistoryRec::CreateRedoSnapshot(const TGraphicObjectList& AObjects, const QImage* ABmp)
{
    // Frees the old snapshot first, so its picture no longer counts against the budget when the
    // new one is stored.
    FRedoSnapshot.reset();
    FRedoSnapshot = std::make_unique<THistoryRec>(THistoryAction::haFullSnapshot, AObjects, ABmp);
    return FRedoSnapshot.get();
}

// ---------------------------------------------------------------- THistory

THistoryRec* THistory::Push(std::shared_ptr<THistoryRec> ARec)
{
    CutRedoTail();
    FItems.push_back(std::move(ARec));
    ++FPosition;
    return FItems.back().get();
}

THistoryRec* THistory::Add(THistoryAction AAction, const TGraphicObjectList& AObjects, const QImage* ABmp)
{
    return Push(std::make_shared<THistoryRec>(AAction, AObjects, ABmp));
}

THistoryRec* THistory::Add(THistoryAction AAction, const TGraphicObjPtr& AObject)
{
    return Push(std::make_shared<THistoryRec>(AAction, AObject));
}

void THistory::Append(const std::shared_ptr<THistoryRec>& ARec)
{
    FItems.push_back(ARec);
}

void THistory::CutRedoTail()
{
    while (int(FItems.size()) > FPosition + 1)
        FItems.pop_back();
}

THistoryRec* THistory::Undo()
{
    if (!CanUndo())
        return nullptr;
    // With three steps and position 2 this returns step 2 and leaves position 1; Redo increments
    // first and returns step 2 again.
    return FItems[size_t(FPosition--)].get();
}

THistoryRec* THistory::Redo()
{
    if (!CanRedo())
        return nullptr;
    return FItems[size_t(++FPosition)].get();
}

// ---------------------------------------------------------------- THistoryVideo

void THistoryVideo::Add(int AFrame, std::unique_ptr<THistory> AHistory)
{
    // Cutting may drop an emptied current visit and step FPosition back, so the new key must be
    // computed afterwards.
    CutRedoTail();
    ++FPosition;
    FItems[FPosition] = {AFrame, std::move(AHistory)};
}

void THistoryVideo::CutRedoTail()
{
    while (Count() - 1 > FPosition)
        FItems.erase(std::prev(FItems.end()));
    auto it = FItems.find(FPosition);
    if (it != FItems.end()) {
        it->second.second->CutRedoTail();
        if (it->second.second->Count() == 0) {
            FItems.erase(it);
            --FPosition;
        }
    }
}

bool THistoryVideo::CanUndo() const
{
    if (FPosition > 0)
        return true;
    auto it = FItems.find(FPosition);
    return it != FItems.end() && it->second.second->CanUndo();
}

bool THistoryVideo::CanRedo() const
{
    if (FPosition + 1 < Count())
        return true;
    auto it = FItems.find(FPosition);
    return it != FItems.end() && it->second.second->CanRedo();
}

// Picks the visit without stepping its list. At position 2 with nothing left to undo there, the
// position becomes 1 and visit 1 is returned.
THistoryVideo::TEntry THistoryVideo::Undo()
{
    if (!CanUndo())
        return {-1, nullptr};
    auto it = FItems.find(FPosition);
    if (it == FItems.end() || !it->second.second->CanUndo())
        it = FItems.find(--FPosition);
    if (it == FItems.end())
        return {-1, nullptr};
    return {it->second.first, it->second.second.get()};
}

THistoryVideo::TEntry THistoryVideo::Redo()
{
    if (!CanRedo())
        return {-1, nullptr};
    auto it = FItems.find(FPosition);
    if (it == FItems.end() || !it->second.second->CanRedo())
        it = FItems.find(++FPosition);
    if (it == FItems.end())
        return {-1, nullptr};
    return {it->second.first, it->second.second.get()};
}

// Collects the done steps of the visits up to FPosition, so undone edits are left out. The records
// are shared, not copied, and the result stands at its last step, or at -1 when empty.
std::unique_ptr<THistory> THistoryVideo::ForFrame(int AFrame) const
{
    auto r = std::make_unique<THistory>();
    for (int k = 0; k <= FPosition; ++k) {
        auto it = FItems.find(k);
        if (it == FItems.end() || it->second.first != AFrame)
            continue;
        const THistory& h = *it->second.second;
        for (int i = 0; i <= h.Position(); ++i)
            r->Append(h.ItemPtr(i));
    }
    r->SetPosition(r->Count() - 1);
    return r;
}
