#pragma once
// Key events of the editor in the form its rules are written in: a Windows-style virtual key
// code, the typed character and the shift state. Ctrl is the shortcut key inside windows, so a
// Ctrl shortcut arrives as ssCtrl and every "exactly Ctrl" rule sees it unchanged. Of the
// letters only C, X, V, Z and A are shortcuts with Ctrl (they carry their code); any other
// Ctrl+letter is a character typed with Control (no code), as a text's editing rules expect.

#include "Pixaroon.Editors.Context.h"

#include <QChar>
#include <QString>
#include <Qt>

class QKeyEvent;


// Virtual key codes the editor and its objects test.
namespace vk {
inline constexpr quint16 Back = 8, Tab = 9, Return = 13, Shift = 16, Control = 17, Menu = 18,
                         Escape = 27, Space = 32, Prior = 33, Next = 34, End = 35, Home = 36,
                         Left = 37, Up = 38, Right = 39, Down = 40, Insert = 45, Delete = 46,
                         Multiply = 106, Add = 107, Subtract = 109, Divide = 111, F1 = 112;
}

struct TKeyInfo {
    quint16 Key = 0;
    QChar KeyChar;  // never a control character
    TShiftState Shift = 0;
    bool operator==(const TKeyInfo&) const = default;
};

// The shift flags of keyboard modifiers (the Super key is left out).
TShiftState ShiftStateOf(Qt::KeyboardModifiers AModifiers);
// The rule set in one place, for events and for tests.
TKeyInfo TranslateKey(int AQtKey, Qt::KeyboardModifiers AModifiers, const QString& AText);
TKeyInfo TranslateKey(const QKeyEvent& AEvent);
