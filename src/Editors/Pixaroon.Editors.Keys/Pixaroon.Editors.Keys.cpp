#include "Pixaroon.Editors.Keys.h"

#include <QKeyEvent>

TShiftState ShiftStateOf(Qt::KeyboardModifiers AModifiers)
{
    TShiftState s = 0;
    if (AModifiers & Qt::ShiftModifier)
        s |= ssShift;
    if (AModifiers & Qt::AltModifier)
        s |= ssAlt;
    if (AModifiers & Qt::ControlModifier)
        s |= ssCtrl;
    return s;
}

namespace {

quint16 NamedKeyCode(int AQtKey)
{
    switch (AQtKey) {
    case Qt::Key_Backspace: return vk::Back;
    case Qt::Key_Tab: case Qt::Key_Backtab: return vk::Tab;
    case Qt::Key_Return: case Qt::Key_Enter: return vk::Return;
    case Qt::Key_Shift: return vk::Shift;
    case Qt::Key_Control: return vk::Control;
    case Qt::Key_Alt: return vk::Menu;
    case Qt::Key_Escape: return vk::Escape;
    case Qt::Key_PageUp: return vk::Prior;
    case Qt::Key_PageDown: return vk::Next;
    case Qt::Key_End: return vk::End;
    case Qt::Key_Home: return vk::Home;
    case Qt::Key_Left: return vk::Left;
    case Qt::Key_Up: return vk::Up;
    case Qt::Key_Right: return vk::Right;
    case Qt::Key_Down: return vk::Down;
    case Qt::Key_Insert: return vk::Insert;
    case Qt::Key_Delete: return vk::Delete;
    default: break;
    }
    if (AQtKey >= Qt::Key_F1 && AQtKey <= Qt::Key_F24)
        return quint16(vk::F1 + (AQtKey - Qt::Key_F1));
    return 0;
}

quint16 KeypadCode(int AQtKey)
{
    switch (AQtKey) {
    case Qt::Key_Asterisk: return vk::Multiply;
    case Qt::Key_Plus: return vk::Add;
    case Qt::Key_Minus: return vk::Subtract;
    case Qt::Key_Slash: return vk::Divide;
    default: return 0;
    }
}

// Ctrl+C, X, V, Z and A keep their meanings inside a text (copy, cut, paste, undo, all).
bool IsTextShortcut(int AQtKey)
{
    return AQtKey == Qt::Key_C || AQtKey == Qt::Key_X || AQtKey == Qt::Key_V || AQtKey == Qt::Key_Z ||
           AQtKey == Qt::Key_A;
}

} // namespace

TKeyInfo TranslateKey(int AQtKey, Qt::KeyboardModifiers AModifiers, const QString& AText)
{
    TKeyInfo r;
    r.Shift = ShiftStateOf(AModifiers);
    if (const quint16 named = NamedKeyCode(AQtKey)) {
        r.Key = named;
        return r;
    }
    // One printable character; control characters (Ctrl+letter texts, DEL) are never typed.
    QChar ch;
    if (AText.size() == 1 && AText[0].unicode() >= 0x20 && AText[0].unicode() != 0x7F)
        ch = AText[0];
    if ((AModifiers & Qt::KeypadModifier) && KeypadCode(AQtKey)) {
        // The keypad operators keep their character so that a text box still types them.
        r.Key = KeypadCode(AQtKey);
        r.KeyChar = ch;
        return r;
    }
    if (r.Shift & (ssCtrl | ssAlt)) {
        // A shortcut: the key's code, no character.
        if (AQtKey >= Qt::Key_0 && AQtKey <= Qt::Key_9)
            r.Key = quint16(AQtKey);
        else if (AQtKey >= Qt::Key_A && AQtKey <= Qt::Key_Z && (r.Shift & ssAlt || IsTextShortcut(AQtKey)))
            r.Key = quint16(AQtKey);
        else if (AQtKey >= Qt::Key_A && AQtKey <= Qt::Key_Z)
            // Any other letter with Ctrl is a character typed with Control: it has no code, so
            // a text being edited ends its editing.
            r.KeyChar = QChar(char16_t((r.Shift & ssShift ? u'A' : u'a') + (AQtKey - Qt::Key_A)));
        else if (AQtKey == Qt::Key_Space)
            r.Key = vk::Space;
        return r;
    }
    r.KeyChar = ch;
    return r;
}

TKeyInfo TranslateKey(const QKeyEvent& AEvent)
{
    return TranslateKey(AEvent.key(), AEvent.modifiers(), AEvent.text());
}
