// Editing with mouse, wheel and keys: hit test, cursor, drawing, moving and resizing, panning,
// drag zoom, selection, completion, recolouring and resizing of the selected objects.
#include "Pixaroon.Editors.Image.h"

#include "Pixaroon.Editors.Image.Objects.h"
#include "Pixaroon.Editors.Tools.Base.h"
#include "Utils.Logger.h"
#include "Utils.SysUtils.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

TShiftState ButtonsState(Qt::MouseButtons AButtons)
{
    TShiftState s = 0;
    if (AButtons & Qt::LeftButton)
        s |= ssLeft;
    if (AButtons & Qt::RightButton)
        s |= ssRight;
    if (AButtons & Qt::MiddleButton)
        s |= ssMiddle;
    return s;
}

// Cuts toward zero, so -0.4 becomes 0 while -1.4 becomes -1.
QPointF TruncPoint(const QPointF& P)
{
    return {std::trunc(P.x()), std::trunc(P.y())};
}

} // namespace

const TInputState& TImageEditor::InputState() const
{
    return FInput ? *FInput : TLiveInputState::Instance();
}

int TImageEditor::IndexOf(const TGraphicObj* AObject) const
{
    for (size_t i = 0; i < FGraphicObjectList.size(); ++i)
        if (FGraphicObjectList[i].get() == AObject)
            return int(i);
    return -1;
}

void TImageEditor::TakeOut(const TGraphicObjPtr& AObject)
{
    const int i = IndexOf(AObject.get());
    if (i >= 0)
        FGraphicObjectList.erase(FGraphicObjectList.begin() + i);
}

void TImageEditor::FireObjectListChange()
{
    if (OnObjectListChange)
        OnObjectListChange(this);
}

void TImageEditor::FireText()
{
    QString s;
    if (OnText)
        OnText(this, nullptr, s);
}

// ---------------------------------------------------------------- hit test and cursor

int TImageEditor::ObjectAtPoint(const QPointF& APoint, TShiftState AShift, int& AKnot) const
{
    // Nothing can be hit while an object is under construction. The search runs from the end of
    // the list; a knot of a selected object counts with any tool, a body only without a tool or
    // with Alt or Ctrl held.
    AKnot = -1;
    if (FGraphicObject)
        return -1;
    int result = -1;
    for (int i = int(FGraphicObjectList.size()) - 1; i >= 0 && result < 0; --i) {
        const TGraphicObjPtr& o = FGraphicObjectList[size_t(i)];
        if (o->Selected())
            AKnot = o->PtNearKnot(APoint);
        if (AKnot != -1
            || ((FGraphic == TGraphic::gtNone || (AShift & (ssAlt | ssCtrl))) && o->ContainsPoint(APoint)))
            result = i;
    }
    // A body hit must not hide a knot of the first selected object: if item 3 covers a knot of
    // selected item 1, the answer becomes item 1 with that knot.
    if (result >= 0 && AKnot == -1) {
        if (TGraphicObjPtr sel = SelectedObject()) {
            const int k = sel->PtNearKnot(APoint);
            if (k >= 0) {
                AKnot = k;
                result = IndexOf(sel.get());
            }
        }
    }
    return result;
}

void TImageEditor::UpdateCursor(int AIndex, int AKnot, TShiftState AShift)
{
    // The cursor shape is frozen during a left drag.
    if (FLeftBtnPressed)
        return;
    Qt::CursorShape c;
    if (AIndex < 0 && !FGraphicObject)
        c = Qt::ArrowCursor;
    else if (AKnot >= 0)
        c = Qt::SizeAllCursor;
    else if ((AShift & ssAlt) && !FGraphicObject)
        c = Qt::DragCopyCursor;
    else
        c = Qt::PointingHandCursor;
    if (cursor().shape() != c)
        setCursor(c);
}

void TImageEditor::enterEvent(QEnterEvent* AEvent)
{
    QWidget::enterEvent(AEvent);
    UpdateCursor(-1, -1, 0);
}

// ---------------------------------------------------------------- tools and objects

void TImageEditor::SetGraphic(TGraphic AValue)
{
    if (AValue == FGraphic)
        return;
    // Deselecting can also remove an empty text object and record its deletion, see
    // ApplyEmptyTextRule. Choosing the current tool again leaves the selection alone.
    if (SelectAll(false))
        update();
    FGraphic = AValue;
    UpdateCursor(-1, -1, 0);
}

// With several selected objects this is the one lowest in the list.
TGraphicObjPtr TImageEditor::SelectedObject() const
{
    for (const TGraphicObjPtr& o : FGraphicObjectList)
        if (o->Selected())
            return o;
    return nullptr;
}

void TImageEditor::CreateGraphicObject(TGraphic AGraphic)
{
    if (FGraphicObject)
        return;
    NewGraphicObject(AGraphic);
}

// Replaces a current object without asking; CreateGraphicObject checks for one first. Returns
// false when the kind yields no object, and then leaves FGraphicObject as it was.
bool TImageEditor::NewGraphicObject(TGraphic AGraphic)
{
    TGraphicObjPtr o = CreateObjectOfKind(AGraphic, this);
    if (!o)
        return false;
    FGraphicObject = o;
    o->OnComplete = [this](TGraphicObj*) { ObjectComplete(); };
    o->SetColor(FToolColor);
    o->SetSize(std::clamp(FToolSize, 1, 3));
    // The new object is not in the list yet, so it must already be in FGraphicObject to be
    // numbered with the others.
    if (AGraphic == TGraphic::gtNumber)
        ReAssignNumbers();
    return true;
}

bool TImageEditor::DropGraphicObject()
{
    const bool had = FGraphicObject != nullptr;
    FGraphicObject.reset();
    return had;
}

void TImageEditor::ApplyEmptyTextRule(const TGraphicObjPtr& AObject)
{
    // While a step is applied the selection follows the history and records nothing.
    if (FApplyingHistory || !IsRemovableEmptyText(*AObject))
        return;
    if (IndexOf(AObject.get()) < 0)
        return;
    // The step takes a shared reference, so the object outlives its removal from the list.
    FHistory->Add(THistoryAction::haObjectDel, AObject);
    TakeOut(AObject);
}

bool TImageEditor::SelectAll(bool AValue)
{
    bool changed = false;
    // ApplyEmptyTextRule may erase the current entry. Walking downwards leaves the indices still
    // to visit valid, and the extra bound check covers a list that shrank further; the local
    // pointer keeps the removed object alive.
    for (int i = int(FGraphicObjectList.size()) - 1; i >= 0; --i) {
        if (i >= int(FGraphicObjectList.size()))
            continue;
        TGraphicObjPtr o = FGraphicObjectList[size_t(i)];
        if (o->Selected() == AValue)
            continue;
        o->SetSelected(AValue);
        if (!AValue)
            ApplyEmptyTextRule(o);
        changed = true;
    }
    if (changed)
        FireObjectListChange();
    return changed;
}

void TImageEditor::SelectObject(int AIndex, TShiftState AShift)
{
    // Removing empty texts above AIndex does not shift it, and those below are reached after it
    // has been handled. Without Shift the object becomes the sole selection, with Shift its state
    // toggles and the others keep theirs; -1 without Shift clears the selection.
    for (int i = int(FGraphicObjectList.size()) - 1; i >= 0; --i) {
        if (i >= int(FGraphicObjectList.size()))
            continue;
        TGraphicObjPtr o = FGraphicObjectList[size_t(i)];
        if (i == AIndex) {
            o->SetSelected((AShift & ssShift) ? !o->Selected() : true);
        } else if (!(AShift & ssShift)) {
            o->SetSelected(false);
            ApplyEmptyTextRule(o);
        }
    }
    FireObjectListChange();
}

// Ends a construction, move or resize. A new object with an empty area is dropped, a crop frame
// never enters the list, and others are appended. The add step is recorded after AfterComplete
// accepted the object, so a refused one leaves no such step.
void TImageEditor::ObjectComplete()
{
    int index = -1;
    FModified = true;
    // This reference keeps the object alive once FGraphicObject is reset, also when its own
    // OnComplete callback led here.
    TGraphicObjPtr obj = FGraphicObject;
    if (!obj)
        return;
    if (FGraphicMode == TGraphicMode::gmNew) {
        if (obj->EmptyArea()) {
            FGraphicObject.reset();
        } else if (FGraphic != TGraphic::gtCrop) {
            FGraphicObjectList.push_back(obj);
            index = int(FGraphicObjectList.size()) - 1;
        }
    } else {
        index = IndexOf(obj.get());
    }
    // The crop frame stays current, since MouseUp takes the rectangle to cut from it and then
    // drops it.
    if (FGraphic != TGraphic::gtCrop)
        FGraphicObject.reset();
    if (index >= 0) {
        if (!obj->AfterComplete()) {
            TakeOut(obj);
        } else if (FGraphicMode == TGraphicMode::gmNew) {
            obj->SetSelected(true);
            FHistory->Add(THistoryAction::haObjectAdd, obj);
            if (FGraphic == TGraphic::gtNumber)
                ReAssignNumbers();
        }
    }
    FireObjectListChange();
    FireText();
    update();
}

void TImageEditor::ReAssignNumbers()
{
    RenumberObjects(FGraphicObjectList, FGraphicObject);
}

void TImageEditor::SetToolColor(TAlphaColor AValue)
{
    if (AValue == FToolColor)
        return;
    FToolColor = AValue;
    for (const TGraphicObjPtr& o : FGraphicObjectList) {
        if (o->Selected() && o->Completed() && o->Color() != AValue) {
            // The step clones the object, so it must come before the new colour. Each changed
            // object gets its own step: three selected objects of which one already has the colour
            // give two.
            FHistory->Add(THistoryAction::haObjectSnapshot, o);
            o->SetColor(AValue);
            FModified = true;
        }
    }
    update();
}

void TImageEditor::SetToolSize(int AValue)
{
    if (AValue == FToolSize)
        return;
    FToolSize = AValue;
    for (const TGraphicObjPtr& o : FGraphicObjectList) {
        if (o->Selected() && o->Completed() && o->Size() != AValue) {
            FHistory->Add(THistoryAction::haObjectSnapshot, o);
            o->SetSize(AValue);
            FModified = true;
        }
    }
    UpdateCursor(-1, -1, 0);
    update();
}

// ---------------------------------------------------------------- mouse

void TImageEditor::mousePressEvent(QMouseEvent* AEvent)
{
    MouseDown(AEvent->button(), ShiftStateOf(AEvent->modifiers()) | ButtonsState(AEvent->buttons()),
              AEvent->position());
    AEvent->accept();
}

void TImageEditor::mouseMoveEvent(QMouseEvent* AEvent)
{
    MouseMove(ShiftStateOf(AEvent->modifiers()) | ButtonsState(AEvent->buttons()), AEvent->position());
    AEvent->accept();
}

void TImageEditor::mouseReleaseEvent(QMouseEvent* AEvent)
{
    MouseUp(AEvent->button(), ShiftStateOf(AEvent->modifiers()) | ButtonsState(AEvent->buttons()),
            AEvent->position());
    AEvent->accept();
}

void TImageEditor::MouseDown(Qt::MouseButton AButton, TShiftState AShift, const QPointF& APos)
{
    try {
        // The pointer position is read anew here instead of using APos. A coordinate of -1 just
        // clears the selection and returns before the button flags and FSaveCursor change.
        const QPointF mb = GetMouseBitmapPos();
        if (mb.x() == -1 || mb.y() == -1) {
            SelectAll(false);
            return;
        }
        FLeftBtnPressed = AButton == Qt::LeftButton;
        FRightBtnPressed = AButton == Qt::RightButton;
        if (AButton == Qt::LeftButton && !FGraphicObject) {
            const QPointF p = TruncPoint(APos);
            int knot = -1;
            const int i = ObjectAtPoint(p, AShift, knot);
            bool grabbed = false;
            if (i >= 0) {
                TGraphicObjPtr o = FGraphicObjectList[size_t(i)];
                // A completed empty text is not grabbed, and as i is not negative no new object is
                // started on it either.
                if (!(o->GraphicType() == TGraphic::gtText && o->Completed() && o->Text().isEmpty())) {
                    grabbed = true;
                    TGraphicObjPtr target = o;
                    // Deselecting others may remove empty texts and shift the list, so from here
                    // on the object is followed by pointer, not by i.
                    if (o != SelectedObject()) {
                        FGraphic = TGraphic::gtNone;
                        SelectObject(i, 0);
                    }
                    // Alt drags a duplicate and leaves the original in place, except on a knot of
                    // the rectangle family, where the object itself is resized. Without a
                    // duplicate nothing is grabbed.
                    if ((AShift & ssAlt) && !(knot >= 0 && IsRectangleFamily(*o))) {
                        target = DuplicateSelectedObject(false);
                        if (!target)
                            grabbed = false;
                    }
                    if (grabbed) {
                        FGraphicObject = target;
                        target->OnComplete = [this](TGraphicObj*) { ObjectComplete(); };
                        target->DeleteRegion();
                        target->SetCompleted(false);
                        const QPointF b = ClientToBitmap(p, true, true);
                        if (knot == -1) {
                            FGraphicMode = TGraphicMode::gmMove;
                            target->SetMovePoint(b);
                        } else {
                            FGraphicMode = TGraphicMode::gmResize;
                            target->SetResizeKnot(knot);
                            // ClientToBitmap may answer the full width or height; the clamp brings
                            // that to the last pixel, 100 to 99 in a picture 100 wide.
                            const QSize sz = Bitmap().size();
                            target->SetLastPoint(QPointF(std::clamp(b.x(), 0.0, double(sz.width() - 1)),
                                                         std::clamp(b.y(), 0.0, double(sz.height() - 1))));
                        }
                        // Recorded before the first MouseMove of the drag, so the clone keeps the
                        // object from before the movement.
                        FHistory->Add(THistoryAction::haObjectSnapshot, target);
                    }
                }
            }
            if (!grabbed && i < 0 && FGraphic != TGraphic::gtNone) {
                // Read before SelectAll, which would lose it. If a balloon was selected,
                // FNewTextMove lets MouseUp treat a click without movement as leaving that balloon
                // rather than starting another.
                const TGraphicObjPtr prev = SelectedObject();
                if (SelectAll(false))
                    update();
                FNewTextMove = prev && prev->GraphicType() == TGraphic::gtTextBalloon;
                FGraphicMode = TGraphicMode::gmNew;
                CreateGraphicObject(FGraphic);
                if (FGraphicObject)
                    FGraphicObject->AddPoint(ClientToBitmap(p, true, true));
            } else if (!grabbed && i == -1 && FGraphic == TGraphic::gtNone) {
                SelectAll(false);
            }
        }
    } catch (const std::exception& e) {
        // A failure is logged and ends here, so it does not pass into Qt's event delivery; the
        // position is still saved for the next move.
        GTLogException(e, QStringLiteral(" TImageEditor.MouseDown "));
    }
    FSaveCursor = APos;
}

void TImageEditor::MouseMove(TShiftState AShift, const QPointF& APos)
{
    try {
        const QPointF p = TruncPoint(APos);
        int knot = -1;
        const int i = ObjectAtPoint(p, AShift, knot);
        if (FGraphic != TGraphic::gtNone || FGraphicObject) {
            if (FGraphicObject) {
                // Moves that lag behind the pointer are dropped (whole pixels compared).
                if (mapToGlobal(p.toPoint()) == InputState().MouseScreenPos()) {
                    QPointF b = ClientToBitmap(p, true, true);
                    const QSize sz = Bitmap().size();
                    // The crop frame may reach the last column and row; other objects stay on pixels.
                    const int lim = (FGraphicMode == TGraphicMode::gmNew && FGraphic == TGraphic::gtCrop) ? 0 : 1;
                    // In a picture 100 wide the crop frame reaches x 100, other objects 99. The
                    // inner max keeps the upper bound at 0 or above for an empty picture, as
                    // std::clamp needs ordered bounds.
                    b = QPointF(std::clamp(b.x(), 0.0, double(std::max(0, sz.width() - lim))),
                                std::clamp(b.y(), 0.0, double(std::max(0, sz.height() - lim))));
                    switch (FGraphicMode) {
                    case TGraphicMode::gmNew:
                        // An accepted move makes the press a drag, so MouseUp no longer drops the
                        // new balloon.
                        FNewTextMove = false;
                        FGraphicObject->SetLastPoint(b);
                        break;
                    case TGraphicMode::gmMove: FGraphicObject->TranslateCursor(b); break;
                    case TGraphicMode::gmResize: FGraphicObject->Resize(b); break;
                    }
                    update();
                }
            } else if (FRightBtnPressed) {
                // A right drag zooms by the distance since the last event, upwards increasing it:
                // 50 pixels add 0.1 below a zoom of 1 and 0.5 from 1 on.
                const double d = FSaveCursor.y() - APos.y();
                SetZoom(GetZoom() + (FZoom < 1 ? d / 500 : d / 100));
            }
        }
        if (FGraphic == TGraphic::gtNone && !FGraphicObject) {
            if (AShift & ssLeft) {
                // The drag moves the scroll position by its share of the scroll range: 10 pixels
                // to the left in a control 500 wide with a range of 1000 add 20. The max prevents
                // a division by zero width.
                const int h = FHScroll.Current
                              + int(RoundHalfEven((FSaveCursor.x() - APos.x()) * (FHScroll.Max - FHScroll.Min)
                                                  / std::max(1, width())));
                const int v = FVScroll.Current
                              + int(RoundHalfEven((FSaveCursor.y() - APos.y()) * (FVScroll.Max - FVScroll.Min)
                                                  / std::max(1, height())));
                ScrollImage(h, v, true, true);
            } else if (AShift & ssRight) {
                const double d = FSaveCursor.y() - APos.y();
                SetZoom(GetZoom() + (FZoom < 1 ? d / 500 : d / 100));
            }
        }
        UpdateCursor(i, knot, AShift);
        if (FLeftBtnPressed || FGraphicObject || i != -1 || (FGraphic == TGraphic::gtCrop && !FGraphicObject))
            update();
    } catch (const std::exception& e) {
        GTLogException(e, QStringLiteral(" TImageEditor.MouseMove "));
    }
    FSaveCursor = APos;
}

void TImageEditor::MouseUp(Qt::MouseButton AButton, TShiftState AShift, const QPointF& APos)
{
    // The middle button resets the zoom and touches neither the object under construction nor the
    // button flags.
    if (AButton == Qt::MiddleButton) {
        SetZoom(1);
        return;
    }
    // Cleared before the work below, because UpdateCursor ignores calls while the left button
    // counts as pressed.
    if (AButton == Qt::LeftButton)
        FLeftBtnPressed = false;
    if (AButton == Qt::RightButton)
        FRightBtnPressed = false;
    try {
        // A scroll still waiting for its paint does not keep the object under construction.
        if (TGraphicObjPtr obj = FGraphicObject) {
            if (FGraphicMode == TGraphicMode::gmNew && AButton == Qt::LeftButton) {
                const QPointF b = ClientToBitmap(APos, true, true);
                if (FGraphic == TGraphic::gtCrop) {
                    // Without a recorded point the start falls back to the last point, giving an
                    // empty rectangle and no crop. Dragging left or up gives a negative width or
                    // height, which passes the test too.
                    const TPointList& pl = obj->PointList();
                    const QPointF a = pl.Count() > 0 ? pl[0] : obj->LastPoint();
                    const QRectF r(a, obj->LastPoint());
                    if (r.width() != 0 && r.height() != 0)
                        CropToRect(r);
                    DropGraphicObject();
                    FireText();
                } else if (obj->GraphicType() == TGraphic::gtPen || obj->GraphicType() == TGraphic::gtMarker) {
                    // Pen and marker objects end on release and are completed directly, without
                    // adding the release point.
                    obj->SetCompleted(true);
                    ObjectComplete();
                } else if (obj->GraphicType() == TGraphic::gtTextBalloon && obj->LastPoint() == b && FNewTextMove) {
                    // Nothing moved since the press that left another balloon, so the new one is
                    // discarded without a history step.
                    DropGraphicObject();
                    update();
                } else {
                    obj->AddPoint(b);
                }
                int knot = -1;
                const int i = ObjectAtPoint(TruncPoint(APos), AShift, knot);
                UpdateCursor(i, knot, 0);
            } else if (FGraphicMode == TGraphicMode::gmNew && AButton == Qt::RightButton) {
                // The right button cancels a new object; no step exists for it yet.
                DropGraphicObject();
            } else if (FGraphicMode != TGraphicMode::gmNew) {
                if (obj->GraphicType() == TGraphic::gtPen || obj->GraphicType() == TGraphic::gtMarker)
                    obj->SetCompleted(true);
                obj->DoComplete();
            }
        }
    } catch (const std::exception& e) {
        GTLogException(e, QStringLiteral(" TImageEditor.MouseUp "));
    }
    update();
    FSaveCursor = APos;
}

// ---------------------------------------------------------------- wheel

void TImageEditor::wheelEvent(QWheelEvent* AEvent)
{
    const QPoint a = AEvent->angleDelta();
    // With Alt or Shift some platforms report the vertical wheel as horizontal.
    const int delta = a.y() != 0 ? a.y() : a.x();
    if (delta != 0 && MouseWheel(ShiftStateOf(AEvent->modifiers()), delta))
        AEvent->accept();
    else
        AEvent->ignore();
}

bool TImageEditor::MouseWheel(TShiftState AShift, int AWheelDelta)
{
    const bool up = AWheelDelta > 0;
    // Held mouse buttons are masked out so that the comparisons below match exactly one modifier;
    // Shift with Ctrl, for example, falls through to vertical scrolling.
    const TShiftState mods = AShift & (ssShift | ssAlt | ssCtrl | ssCommand);
    if (mods == ssShift) {
        up ? ZoomIncRange() : ZoomDecRange();
    } else if (mods == ssAlt) {
        ScrollImage(FHScroll.Current + (up ? -HorzScroll.LargeInc : HorzScroll.LargeInc), 0, true, false);
    } else if (mods == ssCtrl && FGraphicObjectList.size() >= 2) {
        // FGOFrame keeps the object found at the first notch until a key is released. Searching
        // again at each notch could find its neighbour after the swap.
        TGraphicObjPtr o = FGOFrame;
        if (!o) {
            int knot = -1;
            const int i = ObjectAtPoint(GetMouseClientPos(), AShift, knot);
            if (i < 0)
                return false;
            o = FGraphicObjectList[size_t(i)];
        }
        FGOFrame = o;
        const int i = IndexOf(o.get());
        if (i >= 0) {
            // One notch moves the object one place, up towards the end of the list; at either end
            // the order stays, without wrapping. An object no longer in the list is left alone.
            const int j = up ? i + 1 : i - 1;
            if (j >= 0 && j < int(FGraphicObjectList.size()))
                std::swap(FGraphicObjectList[size_t(i)], FGraphicObjectList[size_t(j)]);
        }
    } else {
        ScrollImage(0, FVScroll.Current + (up ? -VertScroll.LargeInc : VertScroll.LargeInc), false, true);
    }
    update();
    return true;
}

// ---------------------------------------------------------------- keys

void TImageEditor::keyPressEvent(QKeyEvent* AEvent)
{
    TKeyInfo k = TranslateKey(*AEvent);
    KeyDown(k.Key, k.KeyChar, k.Shift);
    AEvent->accept();
}

void TImageEditor::keyReleaseEvent(QKeyEvent* AEvent)
{
    TKeyInfo k = TranslateKey(*AEvent);
    KeyUp(k.Key, k.KeyChar, k.Shift);
    AEvent->accept();
}

void TImageEditor::ProcessKeyDown(quint16 AKey, QChar AKeyChar, TShiftState AShift)
{
    KeyDown(AKey, AKeyChar, AShift);
}

void TImageEditor::ProcessKeyUp(quint16 AKey, QChar AKeyChar, TShiftState AShift)
{
    KeyUp(AKey, AKeyChar, AShift);
}

// Runs the same path as a mouse drag, pretending to grab the object at its first point and drop it
// at that point plus the offset. An object without points stays put.
void TImageEditor::MoveObjectBy(const TGraphicObjPtr& AObject, const QPointF& AOffset)
{
    if (AObject->PointList().Count() < 1)
        return;
    const QPointF first = AObject->PointList()[0];
    AObject->SetMovePoint(first);
    AObject->TranslateCursor(first + AOffset);
}

void TImageEditor::KeyDown(quint16& AKey, QChar& AKeyChar, TShiftState AShift)
{
    if (AKey == vk::Shift || AKey == vk::Control || AKey == vk::Menu)
        return;
    int knot = -1;
    UpdateCursor(ObjectAtPoint(GetMouseClientPos(), AShift, knot), knot, AShift);
    const TGraphicObjPtr sel = SelectedObject();
    const bool textSel = sel && (sel->GraphicType() == TGraphic::gtText || sel->GraphicType() == TGraphic::gtTextBalloon);
    // A selected text or balloon sees the key before the shortcuts. Clearing key and character
    // through the references marks them as used.
    if (textSel && sel->KeyDown(AKey, AKeyChar, AShift)) {
        update();
        AKey = 0;
        AKeyChar = QChar();
        return;
    }
    // Comes after the text objects, so they can take Ctrl+V first. The modifier is read from the
    // input state, not from AShift.
    if (AKey == 'V' && InputState().IsCommandDown() && ClipboardHasImage()) {
        PasteImage();
        AKey = 0;
        AKeyChar = QChar();
        return;
    }
    // A character without a key code is mapped to the code its shortcut uses in the switch below.
    if (AKey == 0 && !AKeyChar.isNull()) {
        const char16_t c = AKeyChar.unicode();
        switch (c) {
        case u'/': AKey = vk::Divide; break;
        case u'+': AKey = vk::Add; break;
        case u'-': AKey = vk::Subtract; break;
        case u'*': AKey = vk::Multiply; break;
        case u' ': AKey = vk::Space; break;
        // The Cyrillic letters sit on the bracket keys of the Russian layout, so the shortcut
        // works there too. The selected object moves one place in the list, ] towards the end, and
        // stops at both ends.
        case u']': case u'\u044A': case u'\u042A':
        case u'[': case u'\u0445': case u'\u0425': {
            const bool raise = c == u']' || c == u'\u044A' || c == u'\u042A';
            if (sel) {
                const int i = IndexOf(sel.get());
                const int j = raise ? i + 1 : i - 1;
                if (j >= 0 && j < int(FGraphicObjectList.size()))
                    std::swap(FGraphicObjectList[size_t(i)], FGraphicObjectList[size_t(j)]);
            }
            update();
            return;
        }
        default: break;
        }
    }
    const TShiftState mods = AShift & (ssShift | ssAlt | ssCtrl | ssCommand);
    const bool ctrl = AShift & ssCtrl;
    switch (AKey) {
    case vk::Return:
        if (FGraphicObject) {
            FGraphicObject->DoComplete();
        } else if (sel && ctrl) {
            SelectAll(false);
            update();
            AKey = 0;
        }
        break;
    // Ctrl turns paging, End and Home from vertical to horizontal.
    case vk::Prior:
        ctrl ? ScrollImage(FHScroll.Current - HorzScroll.LargeInc, 0, true, false)
             : ScrollImage(0, FVScroll.Current - VertScroll.LargeInc, false, true);
        break;
    case vk::Next:
        ctrl ? ScrollImage(FHScroll.Current + HorzScroll.LargeInc, 0, true, false)
             : ScrollImage(0, FVScroll.Current + VertScroll.LargeInc, false, true);
        break;
    case vk::End:
        ctrl ? ScrollImage(FHScroll.Max, 0, true, false) : ScrollImage(0, FVScroll.Max, false, true);
        break;
    case vk::Home:
        ctrl ? ScrollImage(FHScroll.Min, 0, true, false) : ScrollImage(0, FVScroll.Min, false, true);
        break;
    case vk::Left: case vk::Up: case vk::Right: case vk::Down: {
        const int dx = AKey == vk::Left ? -1 : AKey == vk::Right ? 1 : 0;
        const int dy = AKey == vk::Up ? -1 : AKey == vk::Down ? 1 : 0;
        // With a text selected, moving needs Alt: Alt+Left moves by 1 and Shift+Alt+Left by 10,
        // against Left and Shift+Left for other objects. Plain arrows that the text did not take
        // do nothing.
        const TShiftState textAlt = textSel ? TShiftState(ssAlt) : TShiftState(0);
        if (mods == (ssShift | textAlt) && sel) {
            MoveObjectBy(sel, QPointF(dx * 10, dy * 10));
        } else if (mods == textAlt && sel) {
            MoveObjectBy(sel, QPointF(dx, dy));
        } else if (mods == ssCtrl || mods == (ssShift | ssCtrl)) {
            const bool large = mods & ssShift;
            if (dx)
                ScrollImage(FHScroll.Current + dx * (large ? HorzScroll.LargeInc : HorzScroll.SmallInc), 0, true, false);
            else
                ScrollImage(0, FVScroll.Current + dy * (large ? VertScroll.LargeInc : VertScroll.SmallInc), false, true);
        }
        break;
    }
    case vk::Delete: DeleteGraphicObjects(TDeleteFlag::dfSelected); break;
    case vk::Multiply: Fit(TFitMode::fmBest); break;
    case vk::Add: ZoomInc(); break;
    case vk::Subtract: ZoomDec(); break;
    case vk::Divide: SetZoom(1); break;
    default:
        // Ctrl+0 and Ctrl+1 both give 1, and Ctrl+5 gives 5; another modifier held as well
        // disables this.
        if (AKey >= '0' && AKey <= '9' && mods == ssCtrl)
            SetZoom(AKey <= '1' ? 1 : AKey - '0');
        break;
    }
    update();
}

void TImageEditor::KeyUp(quint16&, QChar&, TShiftState AShift)
{
    int knot = -1;
    UpdateCursor(ObjectAtPoint(GetMouseClientPos(), AShift, knot), knot, AShift);
    // Releasing a key, whichever it is, ends the hold that Ctrl with the wheel has on an object.
    FGOFrame.reset();
    update();
}
