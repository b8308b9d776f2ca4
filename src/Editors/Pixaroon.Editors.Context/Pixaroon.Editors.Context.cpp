/*
 * Reads modifiers and pointer from Qt at each call, so the shared instance holds no state to
 * refresh.
 */
#include "Pixaroon.Editors.Context.h"

#include <QCursor>
#include <QGuiApplication>

Qt::KeyboardModifiers TLiveInputState::Modifiers() const
{
    return QGuiApplication::queryKeyboardModifiers();
}

QPoint TLiveInputState::MouseScreenPos() const
{
    return QCursor::pos();
}

TLiveInputState& TLiveInputState::Instance()
{
    static TLiveInputState state;
    return state;
}
