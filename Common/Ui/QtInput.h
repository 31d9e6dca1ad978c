// Qt input to the window library's input terms; implementation files only.
#pragma once

#include <QCursor>
#include <QKeyEvent>

#include "Cursor.h"
#include "DrawGrid.h"
#include "Keyboard.h"

namespace Ui {

ShiftState toShiftState(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);
MouseButton toMouseButton(Qt::MouseButton b);
// The virtual key code of a key event; 0 for keys without one.
int toVirtualKey(const QKeyEvent* e);
Qt::CursorShape toQtCursor(Cursor c);

}  // namespace Ui
