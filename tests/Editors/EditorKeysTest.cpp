// The key adapter: Qt key events into (key code, typed character, shift state).
#include "Pixaroon.Editors.Keys.h"

#include <gtest/gtest.h>

TEST(EditorKeys, TranslatesEventsIntoCodeCharacterAndShift)
{
    using M = Qt::KeyboardModifiers;
    struct Case { int Key; M Mods; QString Text; TKeyInfo Want; };
    const Case cases[] = {
        // Printable text without Ctrl or Alt is a character with no code.
        {Qt::Key_A, M(), "a", {0, QChar('a'), 0}},
        {Qt::Key_A, Qt::ShiftModifier, "A", {0, QChar('A'), ssShift}},
        {Qt::Key_BracketRight, M(), "]", {0, QChar(']'), 0}},
        {0x42A, M(), QString(QChar(0x44A)), {0, QChar(0x44A), 0}},
        {Qt::Key_Space, M(), " ", {0, QChar(' '), 0}},
        // Ctrl shortcuts: the key's code, no character, and exactly ssCtrl.
        {Qt::Key_Z, Qt::ControlModifier, "\x1a", {'Z', QChar(), ssCtrl}},
        {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, "\x1a", {'Z', QChar(), ssCtrl | ssShift}},
        {Qt::Key_V, Qt::ControlModifier, "\x16", {'V', QChar(), ssCtrl}},
        {Qt::Key_C, Qt::ControlModifier, "\x03", {'C', QChar(), ssCtrl}},
        {Qt::Key_X, Qt::ControlModifier, "\x18", {'X', QChar(), ssCtrl}},
        {Qt::Key_A, Qt::ControlModifier, "\x01", {'A', QChar(), ssCtrl}},
        {Qt::Key_3, Qt::ControlModifier, "3", {'3', QChar(), ssCtrl}},
        // Any other letter with Ctrl is a character typed with Control: no code.
        {Qt::Key_D, Qt::ControlModifier, "\x04", {0, QChar('d'), ssCtrl}},
        {Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier, "\x02", {0, QChar('B'), ssCtrl | ssShift}},
        // With Alt a letter stays a shortcut.
        {Qt::Key_B, Qt::AltModifier, "b", {'B', QChar(), ssAlt}},
        {Qt::Key_B, Qt::ControlModifier | Qt::AltModifier, "", {'B', QChar(), ssCtrl | ssAlt}},
        // Named keys carry their code and never a control character.
        {Qt::Key_Backspace, M(), "\x08", {vk::Back, QChar(), 0}},
        {Qt::Key_Return, M(), "\r", {vk::Return, QChar(), 0}},
        {Qt::Key_Enter, Qt::KeypadModifier | Qt::ControlModifier, "\r", {vk::Return, QChar(), ssCtrl}},
        {Qt::Key_Tab, M(), "\t", {vk::Tab, QChar(), 0}},
        {Qt::Key_Escape, M(), "\x1b", {vk::Escape, QChar(), 0}},
        {Qt::Key_Delete, Qt::ShiftModifier, "\x7f", {vk::Delete, QChar(), ssShift}},
        {Qt::Key_Left, Qt::AltModifier | Qt::ShiftModifier, "", {vk::Left, QChar(), ssAlt | ssShift}},
        {Qt::Key_PageDown, M(), "", {vk::Next, QChar(), 0}},
        {Qt::Key_F5, M(), "", {vk::F1 + 4, QChar(), 0}},
        {Qt::Key_Control, Qt::ControlModifier, "", {vk::Control, QChar(), ssCtrl}},
        // Keypad operators: their own codes; the character stays for text boxes.
        {Qt::Key_Asterisk, Qt::KeypadModifier, "*", {vk::Multiply, QChar('*'), 0}},
        {Qt::Key_Plus, Qt::KeypadModifier, "+", {vk::Add, QChar('+'), 0}},
        {Qt::Key_Minus, Qt::KeypadModifier, "-", {vk::Subtract, QChar('-'), 0}},
        {Qt::Key_Slash, Qt::KeypadModifier, "/", {vk::Divide, QChar('/'), 0}},
        // The same characters from the main keyboard are plain characters.
        {Qt::Key_Plus, Qt::ShiftModifier, "+", {0, QChar('+'), ssShift}},
        // The Super key is not a shortcut modifier inside the editor.
        {Qt::Key_A, Qt::MetaModifier, "a", {0, QChar('a'), 0}},
    };
    for (const Case& c : cases) {
        const TKeyInfo got = TranslateKey(c.Key, c.Mods, c.Text);
        EXPECT_EQ(got.Key, c.Want.Key) << c.Key << " " << c.Text.toStdString();
        EXPECT_EQ(got.KeyChar, c.Want.KeyChar) << c.Key << " " << c.Text.toStdString();
        EXPECT_EQ(got.Shift, c.Want.Shift) << c.Key << " " << c.Text.toStdString();
    }
}
