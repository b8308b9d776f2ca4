// Crop, picture resize, paste, duplicate and delete, and applying undo and redo steps.
#include "Pixaroon.Editors.Image.h"

#include "Pixaroon.Editors.Image.Objects.h"
#include "Pixaroon.Editors.Tools.Base.h"
#include "Pixaroon.Intf.TextIds.h"
#include "Pixaroon.Intf.Dialogs.h"
#include "Pixaroon.Utils.Graphics.h"
#include "Pixaroon.Intf.Localizer.h"
#include "Utils.Logger.h"
#include "Utils.SysUtils.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Both sides are checked before the product, and qint64 keeps W * H from overflowing as a 32-bit
// product could.
bool SizeAllowed(qint64 W, qint64 H)
{
    return W > 0 && H > 0 && W <= TImageEditor::MaxPictureSide && H <= TImageEditor::MaxPictureSide
           && W * H <= TImageEditor::MaxPicturePixels;
}

} // namespace

bool ClipboardHasImage()
{
    const QClipboard* cb = QGuiApplication::clipboard();
    const QMimeData* md = cb ? cb->mimeData() : nullptr;
    return md && md->hasImage();
}

bool TImageEditor::ClipboardAvailable() const
{
    return QGuiApplication::clipboard() != nullptr;
}

QString TImageEditor::ClipboardText() const
{
    const QClipboard* cb = QGuiApplication::clipboard();
    return cb ? cb->text() : QString();
}

void TImageEditor::SetClipboardText(const QString& AText)
{
    if (QClipboard* cb = QGuiApplication::clipboard())
        cb->setText(AText);
}

// ---------------------------------------------------------------- crop and resize

void TImageEditor::CropToRect(const QRectF& ARect)
{
    // The rectangle is in picture pixels and may have been dragged in any direction, so its edges
    // are put in order first.
    const QRectF r = ARect.normalized();
    // The edges are rounded, not the width: 10.4 to 20.6 becomes 10 to 21, which is 11 pixels,
    // while rounding the width of 10.2 would give 10.
    const qint64 l = RoundHalfEven(r.left()), t = RoundHalfEven(r.top());
    const qint64 w = RoundHalfEven(r.right()) - l, h = RoundHalfEven(r.bottom()) - t;
    // Leaving before the history call means a crop that rounds to nothing adds no undo step.
    if (w <= 0 || h <= 0)
        return;
    // The step must be recorded while the objects and the uncropped picture are still in place,
    // because both are replaced below.
    FHistory->Add(THistoryAction::haFullSnapshot, FGraphicObjectList, &Bitmap());
    FModified = true;
    // Completed objects are painted into the pixels here, which is why the list can be emptied
    // afterwards.
    QImage flat;
    GetAsBitmap(flat);
    QImage cut(int(w), int(h), QImage::Format_ARGB32_Premultiplied);
    cut.fill(Qt::transparent);
    {
        QPainter p(&cut);
        // Source mode copies alpha as it is instead of blending with what is already in the
        // target.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(QRectF(0, 0, double(w), double(h)), flat, r);
    }
    for (const TGraphicObjPtr& o : FGraphicObjectList)
        o->SetSelected(false);
    FGraphicObjectList.clear();
    // The result goes through Bitmap(), so a picture bound by pointer is cropped too.
    ApplyPicture(cut);
    FireObjectListChange();
}

// Returns true without an undo step when the size is unchanged, and false with nothing altered
// when there is no picture, the size is not allowed or memory runs out.
bool TImageEditor::ResizeImage(const QSize& ASize)
{
    // This is a reference to the live picture, so everything that needs the old pixels or size
    // must come before ApplyPicture.
    const QImage& old = Bitmap();
    if (ASize == old.size())
        return true;
    if (old.isNull() || !SizeAllowed(ASize.width(), ASize.height()))
        return false;
    QImage scaled(ASize, QImage::Format_ARGB32_Premultiplied);
    // QImage reports a failed allocation by being null. Testing it before the history call leaves
    // the editor untouched on failure.
    if (scaled.isNull())
        return false;
    scaled.fill(Qt::transparent);
    {
        QPainter p(&scaled);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.drawImage(QRectF(0, 0, ASize.width(), ASize.height()), old, QRectF(0, 0, old.width(), old.height()));
    }
    // The snapshot must hold the objects as they are before TranslateScale moves them.
    FHistory->Add(THistoryAction::haFullSnapshot, FGraphicObjectList, &old);
    FModified = true;
    // Width and height apart: annotations stay on what they mark when the proportions change.
    const double sx = double(ASize.width()) / old.width();
    const double sy = double(ASize.height()) / old.height();
    // Going from 800x600 to 400x600 gives sx 0.5 and sy 1, so objects move and shrink only
    // horizontally.
    for (const TGraphicObjPtr& o : FGraphicObjectList)
        o->TranslateScale(sx, sy);
    ApplyPicture(scaled);
    return true;
}

// ---------------------------------------------------------------- paste

void TImageEditor::PasteImage()
{
    // A failed clipboard read leaves a null picture, which the overload below rejects, so the user
    // gets the same message for each kind of failure.
    QImage img;
    try {
        TBitmapFHelper::LoadFromClipboard(img);
    } catch (const std::exception& e) {
        GTLogException(e, QStringLiteral(" TImageEditor.PasteImage "));
        img = QImage();
    }
    PasteImage(img);
}

// The exceptions thrown by DoPasteImage end here, as a log entry and, if a dialog service exists,
// a message box.
void TImageEditor::PasteImage(const QImage& ABitmap)
{
    try {
        DoPasteImage(ABitmap);
    } catch (const std::exception& e) {
        GTLogException(e, QStringLiteral(" TImageEditor.PasteImage "));
        if (IPXNDialogService* dialogs = GetDialogService())
            dialogs->MessageBox(Localize(txtCantPasteImage), window(), TDlgPlacement::Centred);
    }
    update();
}

void TImageEditor::DoPasteImage(const QImage& ABitmap)
{
    const int w = Bitmap().width(), h = Bitmap().height();
    const int aw = ABitmap.width(), ah = ABitmap.height();
    // Bad input is refused before anything changes, so the exception needs no rollback.
    if (ABitmap.isNull() || !SizeAllowed(aw, ah))
        throw Exception(QStringLiteral("The picture is empty or too large"));
    if (aw > w || ah > h) {
        IPXNDialogService* dialogs = GetDialogService();
        // Without a dialog service nobody answers: Cancel.
        const int answer = dialogs ? dialogs->ConfirmBigImage() : 2;
        // The answer 6 grows the picture, 7 pastes without growing it, and other values leave
        // before anything is recorded or changed.
        if (answer == 6) {
            // Each side grows only as far as needed: pasting 300x50 on a 100x100 picture gives
            // 300x100, with the old pixels at offset 100, 0.
            const int nw = std::max(w, aw), nh = std::max(h, ah);
            // Two allowed pictures can still combine into one that is too large, such as a very
            // wide one with a very tall one, so the grown size is checked again.
            if (!SizeAllowed(nw, nh))
                throw Exception(QStringLiteral("The grown picture would be too large"));
            const int ox = aw > w ? (aw - w) / 2 : 0;
            const int oy = ah > h ? (ah - h) / 2 : 0;
            QImage grown(nw, nh, QImage::Format_ARGB32_Premultiplied);
            if (grown.isNull())
                throw Exception(QStringLiteral("Out of memory for the grown picture"));
            // The margins around the old picture become opaque white.
            grown.fill(0xFFFFFFFF);
            {
                QPainter p(&grown);
                p.setCompositionMode(QPainter::CompositionMode_Source);
                p.drawImage(QPointF(ox, oy), Bitmap());
            }
            // Growing records a step of its own ahead of the object add below. It must precede
            // ApplyPicture and the offset loop, which change what it has to save.
            FHistory->Add(THistoryAction::haFullSnapshot, FGraphicObjectList, &Bitmap());
            ApplyPicture(grown);
            // The objects shift by the same offset as the old pixels, so they stay on what they
            // mark.
            for (const TGraphicObjPtr& o : FGraphicObjectList)
                o->TranslateOffset(QPointF(ox, oy));
        } else if (answer != 7) {
            return;
        }
    }
    const QPointF c(std::trunc(width() / 2.0), std::trunc(height() / 2.0));
    // The centre of the control is mapped and clamped to the picture before half the pasted size
    // is taken off, so the corner itself may be negative: centre 50 with a picture 300 wide gives
    // -100.
    const QPointF p = ClientToBitmap(c, true, true) - QPointF(aw / 2, ah / 2);
    // Everything is deselected first so that the pasted object ends up as the only selected one.
    SelectAll(false);
    TGraphicObjPtr o = CreateImageObject(this, ABitmap, p);
    FGraphicObjectList.push_back(o);
    FHistory->Add(THistoryAction::haObjectAdd, o);
    o->SetSelected(true);
    FModified = true;
    FireObjectListChange();
    update();
}

// ---------------------------------------------------------------- duplicate and delete

TGraphicObjPtr TImageEditor::DuplicateSelectedObject(bool AOffset)
{
    TGraphicObjPtr src = SelectedObject();
    if (!src)
        return nullptr;
    // An empty text is not copied. The caller gets the source itself back, so a non-null result
    // does not prove that a new object exists.
    if (src->GraphicType() == TGraphic::gtText && src->Text().isEmpty())
        return src;
    TGraphicObjPtr copy = src->Clone();
    // The copy belongs to this editor and counts as finished, which PaintObjects requires before
    // it paints an object.
    copy->SetParent(this);
    copy->SetCompleted(true);
    FGraphicObjectList.push_back(copy);
    FHistory->Add(THistoryAction::haObjectAdd, copy);
    SelectObject(IndexOf(copy.get()), 0);
    // Only a number object can disturb the numbering, so other kinds skip this.
    if (src->GraphicType() == TGraphic::gtNumber)
        ReAssignNumbers();
    if (AOffset) {
        const QRectF b = src->BoundsRect();
        const QPointF tl(std::trunc(b.left()), std::trunc(b.top()));
        const QPointF br(std::trunc(b.right()), std::trunc(b.bottom()));
        // The shift is made like a drag: the grab point is the source's top-left corner, and the
        // cursor then moves to that corner plus the offset.
        copy->SetMovePoint(tl);
        double dx = 5, dy = 5;
        // A copy that would pass the right edge goes left instead, or stays if there is no room:
        // in a picture 100 wide, a right edge at 98 would reach 103, so dx is -5 when the left
        // edge is at 5 or more.
        if (br.x() + 5 > Bitmap().width())
            dx = tl.x() >= 5 ? -5 : 0;
        // At the bottom edge the copy moves up only when it could not move sideways. Otherwise the
        // horizontal shift alone sets it apart from the source.
        if (br.y() + 5 > Bitmap().height())
            dy = (tl.y() >= 5 && dx == 0) ? -5 : 0;
        copy->TranslateCursor(tl + QPointF(dx, dy));
        FModified = true;
    }
    update();
    return copy;
}

void TImageEditor::DeleteGraphicObjects(TDeleteFlag ADeleteFlag)
{
    // Nothing is deleted during a mouse action, which may still be working on one of these
    // objects.
    if (FLeftBtnPressed || FRightBtnPressed)
        return;
    // The objects are gathered first because TakeOut changes the list that this loop walks. The
    // shared pointers also keep them alive meanwhile.
    TGraphicObjectList gone;
    for (const TGraphicObjPtr& o : FGraphicObjectList)
        if (ADeleteFlag == TDeleteFlag::dfAll || o->Selected())
            gone.push_back(o);
    // An empty step would throw the redo list away for nothing.
    if (!gone.empty()) {
        for (const TGraphicObjPtr& o : gone)
            o->SetSelected(true);
        FHistory->Add(THistoryAction::haObjectDel, gone);
        for (const TGraphicObjPtr& o : gone) {
            o->SetSelected(false);
            TakeOut(o);
        }
        // After dfAll no numbers are left in the list to close up.
        if (ADeleteFlag == TDeleteFlag::dfSelected)
            ReAssignNumbers();
    }
    FireObjectListChange();
    update();
}

// ---------------------------------------------------------------- undo and redo

bool TImageEditor::GetCanUndo() const
{
    return FHistory->CanUndo();
}

bool TImageEditor::GetCanRedo() const
{
    return FHistory->CanRedo();
}

void TImageEditor::Undo()
{
    THistoryRec* r = FHistory->Undo();
    if (!r)
        return;
    // The flag covers only the replay of the step. It is lowered before the renumbering and the
    // change event.
    FApplyingHistory = true;
    FModified = true;
    switch (r->Action()) {
    case THistoryAction::haObjectAdd:
        for (const TGraphicObjPtr& o : r->ObjectsReal())
            TakeOut(o);
        break;
    case THistoryAction::haObjectDel:
        // They come back on top, in their recorded order.
        for (const TGraphicObjPtr& o : r->Objects())
            FGraphicObjectList.push_back(o);
        // The references move from Objects to ObjectsReal, and Redo moves them back. Each
        // direction reads the list that the other filled, so the two must stay in step.
        r->ObjectsReal() = r->Objects();
        r->Objects().clear();
        break;
    case THistoryAction::haObjectSnapshot: {
        // The redo state has to be captured before Assign overwrites the live objects.
        r->CreateRedoSnapshot(FGraphicObjectList, nullptr);
        auto& real = r->ObjectsReal();
        // Both lists run in parallel: saved[i] is the old state of real[i]. Assigning into the
        // live object keeps its identity, so other references to it remain valid.
        auto& saved = r->Objects();
        for (size_t i = 0; i < real.size(); ++i)
            real[i]->Assign(*saved[i]);
        // The restored state can bring a selection with it, so it is passed through SelectObject.
        // Objects no longer in the list are skipped.
        for (const TGraphicObjPtr& o : real)
            if (o->Selected()) {
                const int idx = IndexOf(o.get());
                if (idx >= 0)
                    SelectObject(idx, 0);
            }
        break;
    }
    case THistoryAction::haFullSnapshot: {
        // The current picture goes into the redo snapshot as well, so this must come before
        // ApplyPicture below.
        r->CreateRedoSnapshot(FGraphicObjectList, &Bitmap());
        auto& real = r->ObjectsReal();
        auto& saved = r->Objects();
        // Each object is taken out and put back at its recorded index, which restores both missing
        // objects and the order: with A, C in the list and A, B, C recorded, B goes in at 1 and C
        // at 2. The min keeps the position within the list.
        for (size_t i = 0; i < real.size(); ++i) {
            real[i]->Assign(*saved[i]);
            TakeOut(real[i]);
            FGraphicObjectList.insert(FGraphicObjectList.begin() + std::min(i, FGraphicObjectList.size()), real[i]);
        }
        if (r->Bitmap())
            ApplyPicture(r->Bitmap()->Image());
        break;
    }
    }
    DeleteRegions();
    FApplyingHistory = false;
    // Objects may have come, gone or regained old numbers, so the sequence is rebuilt after every
    // step.
    ReAssignNumbers();
    FireObjectListChange();
    update();
}

void TImageEditor::Redo()
{
    THistoryRec* r = FHistory->Redo();
    if (!r)
        return;
    FApplyingHistory = true;
    FModified = true;
    const bool full = r->Action() == THistoryAction::haFullSnapshot;
    // Snapshot steps can be replayed only from the state that Undo captured just before it
    // reverted them.
    if ((full || r->Action() == THistoryAction::haObjectSnapshot) && r->RedoSnapshot()) {
        THistoryRec* s = r->RedoSnapshot();
        if (full && s->Bitmap())
            ApplyPicture(s->Bitmap()->Image());
        auto& real = s->ObjectsReal();
        auto& saved = s->Objects();
        // Only objects still in the list get their later state back. This loop adds none.
        for (size_t i = 0; i < real.size(); ++i)
            if (IndexOf(real[i].get()) >= 0)
                real[i]->Assign(*saved[i]);
        // Objects absent from the redo snapshot were removed by the step. A crop leaves an empty
        // list, so its snapshot holds no objects and redo empties the list again.
        if (full) {
            TGraphicObjectList keep;
            for (const TGraphicObjPtr& o : FGraphicObjectList)
                if (std::find(real.begin(), real.end(), o) != real.end())
                    keep.push_back(o);
            FGraphicObjectList.swap(keep);
        }
    }
    if (r->Action() == THistoryAction::haObjectAdd) {
        // The index check prevents the same object from entering the list twice.
        for (const TGraphicObjPtr& o : r->ObjectsReal())
            if (IndexOf(o.get()) < 0)
                FGraphicObjectList.push_back(o);
    } else if (r->Action() == THistoryAction::haObjectDel) {
        for (const TGraphicObjPtr& o : r->ObjectsReal())
            TakeOut(o);
        // This reverses the hand-over in Undo, so the next undo finds the deleted objects in
        // Objects again. The copy must come before the clear.
        r->Objects() = r->ObjectsReal();
        r->ObjectsReal().clear();
    }
    DeleteRegions();
    FApplyingHistory = false;
    ReAssignNumbers();
    FireObjectListChange();
    update();
}
