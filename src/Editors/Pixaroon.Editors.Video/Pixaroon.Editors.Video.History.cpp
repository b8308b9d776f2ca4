// Edits across frames: filing the current frame's edits, replaying and reverting them when the
// frame changes, undo and redo across frames, numbering over the time line.

#include "Pixaroon.Editors.Video.h"

#include "Pixaroon.Editors.Tools.h"

#include <algorithm>

namespace {

// A history listing the same steps as AHistory at its position: the inherited undo and redo
// run on it while the steps stay where they are filed.
std::unique_ptr<THistory> SharedCopy(const THistory& AHistory)
{
    auto r = std::make_unique<THistory>();
    for (int i = 0; i < AHistory.Count(); ++i)
        r->Append(AHistory.ItemPtr(i));
    r->SetPosition(AHistory.Position());
    return r;
}

bool IsNumber(const TGraphicObjPtr& AObject) { return AObject && AObject->GraphicType() == TGraphic::gtNumber; }

// The numbers added (and removed again) by the done steps of AHistory, in order.
void CollectNumbers(THistory& AHistory, TGraphicObjectList& AList)
{
    TGraphicObjectList own;
    for (int i = 0; i <= AHistory.Position() && i < AHistory.Count(); ++i) {
        THistoryRec* r = AHistory.Item(i);
        if (r->Action() == THistoryAction::haObjectAdd && !r->ObjectsReal().empty() && IsNumber(r->ObjectsReal().front()))
            own.push_back(r->ObjectsReal().front());
        else if (r->Action() == THistoryAction::haObjectDel && !r->Objects().empty() && IsNumber(r->Objects().front())) {
            auto it = std::find(own.begin(), own.end(), r->Objects().front());
            if (it != own.end())
                own.erase(it);
        }
    }
    AList.insert(AList.end(), own.begin(), own.end());
}

} // namespace

void TVideoEditor::FileHistory()
{
    if (FHistory->Count() == 0)
        return;
    std::unique_ptr<THistory> filed = std::move(FHistory);
    FHistory = std::make_unique<THistory>();
    THistory& ref = *filed;
    FFramesHistory.Add(FPosition, std::move(filed));
    CarryOver(ref);
}

void TVideoEditor::CarryOver(THistory& AFiled)
{
    // Later frames' edits hold copies of these objects' states: they take the new ones, so
    // reverting a later edit comes back to the state made here.
    const int n = FrameCount();
    for (int j = FPosition + 1; j < n; ++j) {
        try {
            std::unique_ptr<THistory> later = FFramesHistory.ForFrame(j);
            if (later->Count() == 0)
                continue;
            for (int i = 0; i < AFiled.Count(); ++i) {
                THistoryRec* r = AFiled.Item(i);
                for (int s = 0; s < later->Count(); ++s) {
                    THistoryRec* rec = later->Item(s);
                    for (const TGraphicObjPtr& o : r->ObjectsReal()) {
                        auto& real = rec->ObjectsReal();
                        auto it = std::find(real.begin(), real.end(), o);
                        if (it == real.end())
                            continue;
                        const size_t k = size_t(it - real.begin());
                        if (k < rec->Objects().size() && rec->Objects()[k])
                            rec->Objects()[k]->Assign(*o);
                    }
                }
            }
        } catch (const std::exception&) {
            // One frame that cannot take the states does not stop the frame change.
        }
    }
}

void TVideoEditor::WalkTo(int AFrame)
{
    FWalking = true;
    const bool modified = FModified;
    try {
        if (AFrame > FPosition)
            for (int f = FPosition + 1; f <= AFrame; ++f)
                ApplyFrameHistory(f, true);
        else
            for (int f = FPosition; f > AFrame; --f)
                ApplyFrameHistory(f, false);
    } catch (...) {
        FWalking = false;
        FModified = modified;
        throw;
    }
    FWalking = false;
    // Replaying frames is not an edit: kept files stay reusable.
    FModified = modified;
}

void TVideoEditor::ApplyFrameHistory(int AFrame, bool ARedo)
{
    std::unique_ptr<THistory> frame = FFramesHistory.ForFrame(AFrame);
    if (frame->Count() == 0)
        return;
    const int pos = frame->Position();
    std::swap(FHistory, frame);
    try {
        if (ARedo) {
            FHistory->SetPosition(-1);
            while (FHistory->Position() < pos && FHistory->CanRedo())
                TImageEditor::Redo();
        } else {
            while (FHistory->CanUndo())
                TImageEditor::Undo();
        }
        FHistory->SetPosition(pos);
    } catch (...) {
        std::swap(FHistory, frame);
        throw;
    }
    std::swap(FHistory, frame);
}

// ---------------------------------------------------------------- undo and redo

bool TVideoEditor::GetCanUndo() const { return FHistory->CanUndo() || FFramesHistory.CanUndo(); }
bool TVideoEditor::GetCanRedo() const { return FHistory->CanRedo() || FFramesHistory.CanRedo(); }

void TVideoEditor::Undo()
{
    if (GetCanUndo())
        UndoRedo(false);
}

void TVideoEditor::Redo()
{
    if (GetCanRedo())
        UndoRedo(true);
}

void TVideoEditor::UndoRedo(bool ARedo)
{
    std::lock_guard<std::recursive_mutex> g(Monitor());
    if (ARedo ? FHistory->CanRedo() : FHistory->CanUndo()) {
        ARedo ? TImageEditor::Redo() : TImageEditor::Undo();
        return;
    }
    if (FHistory->Count() > 0)
        FileHistory();
    const THistoryVideo::TEntry e = ARedo ? FFramesHistory.Redo() : FFramesHistory.Undo();
    if (e.first < 0 || !e.second)
        return;
    auto applyStep = [&] {
        std::unique_ptr<THistory> step = SharedCopy(*e.second);
        std::swap(FHistory, step);
        FFiledHistory = true;
        try {
            ARedo ? TImageEditor::Redo() : TImageEditor::Undo();
        } catch (...) {
            FFiledHistory = false;
            e.second->SetPosition(FHistory->Position());
            std::swap(FHistory, step);
            throw;
        }
        FFiledHistory = false;
        e.second->SetPosition(FHistory->Position());
        std::swap(FHistory, step);
    };
    if (e.first == FPosition) {
        applyStep();
    } else if (e.first >= FPosStart && e.first <= FPosEnd) {
        SetPosition(e.first);
    } else {
        // A step outside the kept range cannot be shown: it is applied there and the view
        // stays, so repeated undos never stick on it.
        const int back = FPosition;
        SetPositionExternal(e.first);
        applyStep();
        SetPositionExternal(back);
    }
    ReAssignNumbers();
    update();
}

// ---------------------------------------------------------------- numbering

void TVideoEditor::ReAssignNumbers()
{
    if (FWalking)
        return;
    TGraphicObjectList order;
    for (int f = 0; f <= FPosition; ++f) {
        std::unique_ptr<THistory> h = FFramesHistory.ForFrame(f);
        CollectNumbers(*h, order);
    }
    if (!FFiledHistory)
        CollectNumbers(*FHistory, order);
    // Only numbers in the list count; a removed one may still be held by a step.
    int n = 0;
    for (const TGraphicObjPtr& o : order)
        static_cast<TGONumber*>(o.get())->SetNumber(++n);
    if (IsNumber(FGraphicObject) && std::find(order.begin(), order.end(), FGraphicObject) == order.end())
        static_cast<TGONumber*>(FGraphicObject.get())->SetNumber(n + 1);
}
