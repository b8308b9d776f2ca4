// Typing into a text object: the ordered key rules, caret moves, selection and clipboard.

#include "Pixaroon.Editors.Tools.Text.h"

namespace {

// Turns key presses into changes of text, caret and selection. KeyDown tries its rules in order:
// typed characters, the clipboard shortcuts, then caret and editing keys; true means the key was
// used, false leaves it to the caller. Positions count UTF-16 units, and single steps treat a CR
// LF or a surrogate pair as one character. An edit stores the text first and sets the caret
// second, because SetCaretPos ignores positions beyond the stored text.
constexpr TShiftState ModifierFlags = ssShift | ssAlt | ssCtrl | ssCommand;

bool IsCrLf(const QString& S, int APos)
{
    // APos can be negative, since StepLeft asks about the two units before the caret.
    return APos >= 0 && APos + 1 < S.size() && S.at(APos) == u'\r' && S.at(APos + 1) == u'\n';
}

bool IsSurrogatePair(const QString& S, int APos)
{
    return APos >= 0 && APos + 1 < S.size() && S.at(APos).isHighSurrogate() && S.at(APos + 1).isLowSurrogate();
}

// A character the box may hold as typed: control characters (Tab, Escape, Backspace, CR, DEL
// and the like) are keys, not text.
bool IsTypable(QChar C)
{
    const ushort u = C.unicode();
    return u >= 0x20 && !(u >= 0x7F && u <= 0x9F);
}

// The system clipboard speaks LF; the box keeps CR LF pairs.
QString ToClipboard(const QString& S)
{
    return QString(S).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

QString FromClipboard(const QString& S)
{
    QString T = S;
    // Pairs must be joined before single CRs are converted, or each CR LF would become two breaks.
    // A text mixing CR LF, CR and LF ends up with CR LF throughout.
    T.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    T.replace(u'\r', u'\n');
    T.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return T;
}

} // namespace

// Does not fit the box; the callers do that once their whole edit is done.
void TGOText::DeleteSelection()
{
    if (FSelection.IsEmpty())
        return;
    const int start = FSelection.SelStart;
    StoreText(QString(FText).remove(start, FSelection.Length()));
    SetCaretPos(start);
    FSelection.Clear(start);
}

void TGOText::InsertAtCaret(const QString& AText)
{
    const int room = MaxTextLength - int(FText.size());
    QString S = AText;
    if (S.size() > room) {
        S.truncate(std::max(room, 0));
        // The cut must not leave half a pair. With room for one unit, a pasted CR LF is cut to CR,
        // which is dropped too, so nothing is inserted.
        if (!S.isEmpty() && (S.back() == u'\r' || S.back().isHighSurrogate()))
            S.chop(1);
    }
    const int pos = FCaretPos;
    StoreText(QString(FText).insert(pos, S));
    SetCaretPos(pos + int(S.size()));
    FSelection.Clear(FCaretPos);
}

void TGOText::MoveCaret(int APos, bool AExtend)
{
    // An empty selection is first put at the caret, so extending starts there whatever position it
    // held before.
    if (FSelection.IsEmpty())
        FSelection.Clear(FCaretPos);
    SetCaretPos(APos);
    if (AExtend)
        FSelection.SetSelPos(FCaretPos);
    else
        FSelection.Clear(FCaretPos);
}

int TGOText::StepLeft(int APos) const
{
    if (APos <= 0)
        return 0;
    // In a text of a, CR, LF, b, the step from 3 goes to 1, across the whole break.
    if (IsCrLf(FText, APos - 2) || IsSurrogatePair(FText, APos - 2))
        return APos - 2;
    return APos - 1;
}

int TGOText::StepRight(int APos) const
{
    if (APos >= FText.size())
        return int(FText.size());
    if (IsCrLf(FText, APos) || IsSurrogatePair(FText, APos))
        return APos + 2;
    return APos + 1;
}

int TGOText::WordLeft() const
{
    // Moves at least one place, then back over separators and over the word before them. In "ab
    // cd" the caret goes from 5 to 3, then to 0.
    int c = std::max(FCaretPos - 1, 0);
    while (c > 0 && !FText.at(c - 1).isLetterOrNumber())
        --c;
    while (c > 0 && FText.at(c - 1).isLetterOrNumber())
        --c;
    return c;
}

int TGOText::WordRight() const
{
    const int n = int(FText.size());
    // Starting one place on keeps c - 1 a valid index. In "ab cd" the caret goes from 0 to 3, the
    // start of "cd", then to 5.
    int c = std::min(FCaretPos + 1, n);
    while (c < n && !FText.at(c - 1).isLetterOrNumber())
        ++c;
    while (c < n && FText.at(c - 1).isLetterOrNumber())
        ++c;
    return c;
}

int TGOText::LineUpDown(bool AUp) const
{
    const auto L = CreatePaintLayout();
    const auto Rects = L->RegionForRange(FCaretPos, 1);
    if (Rects.empty())
        return FCaretPos;
    const QRectF R = Rects.front();
    const QRectF T = L->TextRect();
    // Aims one line height above or below the caret at the same x. A target outside the laid-out
    // text leaves the caret where it is.
    const double y = AUp ? R.top() - R.height() : R.top() + R.height();
    if (AUp ? y >= T.top() : y <= T.bottom())
        return L->PositionAtPoint(QPointF(R.left(), y));
    return FCaretPos;
}

bool TGOText::KeyDown(quint16 AKey, QChar AKeyChar, TShiftState AShift)
{
    const TShiftState mods = AShift & ModifierFlags;
    const bool shift = mods & ssShift;
    const bool clipboard = FParent && FParent->ClipboardAvailable();

    if (mods & ssAlt)
        return false;
    // Characters with Ctrl or Command held are not typed; they fall through to the shortcuts
    // below.
    if (!AKeyChar.isNull() && IsTypable(AKeyChar) && (mods == 0 || mods == ssShift)) {
        DeleteSelection();
        // Read only now, because deleting the selection moves the caret. It also frees room, so
        // typing over a selection works in a full text.
        const int pos = FCaretPos;
        if (FText.size() < MaxTextLength) {
            SetText(QString(FText).insert(pos, AKeyChar));
            SetCaretPos(pos + 1);
            FSelection.Clear(FCaretPos);
        } else {
            UpdateTextBounds();
        }
        return true;
    }
    if (mods == ssCtrl && (AKey == vkC || AKey == vkX) && !FSelection.IsEmpty() && clipboard) {
        FParent->SetClipboardText(ToClipboard(FText.mid(FSelection.SelStart, FSelection.Length())));
        if (AKey == vkX) {
            DeleteSelection();
            UpdateTextBounds();
        }
        return true;
    }
    if (mods == ssCtrl && AKey == vkV && clipboard) {
        const QString clip = FParent->ClipboardText();
        if (!clip.isEmpty()) {
            DeleteSelection();
            InsertAtCaret(FromClipboard(clip));
            UpdateTextBounds();
            return true;
        }
    }
    // Typing and pasting come before this test because they must work in an empty box. All other
    // keys are declined there, Return included.
    if (FText.isEmpty())
        return false;

    switch (AKey) {
    case vkLeft:
        MoveCaret((mods & ssCtrl) ? WordLeft() : StepLeft(FCaretPos), shift);
        return true;
    case vkRight:
        MoveCaret((mods & ssCtrl) ? WordRight() : StepRight(FCaretPos), shift);
        return true;
    case vkUp:
    case vkDown:
        MoveCaret(LineUpDown(AKey == vkUp), shift);
        return true;
    case vkHome:
    case vkEnd:
        MoveCaret(AKey == vkHome ? 0 : int(FText.size()), shift);
        return true;
    case vkBack:
        if (!FSelection.IsEmpty()) {
            DeleteSelection();
        } else if (FCaretPos > 0) {
            // Right after a line break this removes both CR and LF.
            const int from = StepLeft(FCaretPos);
            StoreText(QString(FText).remove(from, FCaretPos - from));
            SetCaretPos(from);
        }
        UpdateTextBounds();
        return true;
    case vkDelete:
        if (mods == ssShift)
            return false; // the editor deletes the object
        if (!FSelection.IsEmpty()) {
            DeleteSelection();
        } else if (FCaretPos < FText.size()) {
            StoreText(QString(FText).remove(FCaretPos, StepRight(FCaretPos) - FCaretPos));
        }
        UpdateTextBounds();
        return true;
    case vkReturn:
        if (mods == ssCtrl) {
            SetSelected(false);
            return true;
        }
        // Only plain Return replaces the selection; with Shift the selected text stays and the
        // break goes in at the caret.
        if (mods == 0 && !FSelection.IsEmpty()) {
            DeleteSelection();
            SetText(FText);
        }
        {
            const int pos = FCaretPos;
            // A break needs two units: at a length of 9,999 nothing is inserted, yet the key
            // counts as used.
            if (FText.size() + 2 <= MaxTextLength) {
                SetText(QString(FText).insert(pos, QStringLiteral("\r\n")));
                SetCaretPos(pos + 2);
                FSelection.Clear(FCaretPos);
            }
        }
        UpdateTextBounds();
        return true;
    // A key without a code, whose character was not typed above, deselects the object just as
    // Ctrl+Return does.
    case 0:
        SetSelected(false);
        return true;
    default:
        return false;
    }
}
