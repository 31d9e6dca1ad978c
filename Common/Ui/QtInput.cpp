/*
 * Translates Qt's key, mouse button and modifier values into the library's own, and its cursor
 * choices into Qt's shapes. The functions keep no state and do not depend on one another. A
 * button, key or cursor without a case falls to a fixed default: the left button, code 0 or the
 * arrow.
 */
#include "QtInput.h"

namespace Ui {

// Modifiers not tested here, such as Meta or the keypad flag, are dropped.
ShiftState toShiftState(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
  ShiftState s = 0;
  if (modifiers & Qt::ShiftModifier) s |= ssShift;
  if (modifiers & Qt::ControlModifier) s |= ssCtrl;
  if (modifiers & Qt::AltModifier) s |= ssAlt;
  if (buttons & Qt::LeftButton) s |= ssLeft;
  if (buttons & Qt::RightButton) s |= ssRight;
  if (buttons & Qt::MiddleButton) s |= ssMiddle;
  return s;
}

MouseButton toMouseButton(Qt::MouseButton b) {
  switch (b) {
    case Qt::RightButton: return MouseButton::Right;
    case Qt::MiddleButton: return MouseButton::Middle;
    // Side buttons and Qt::NoButton end up here too, so the result alone does not prove a left
    // click.
    default: return MouseButton::Left;
  }
}

int toVirtualKey(const QKeyEvent* e) {
  int k = e->key();
  if (k >= Qt::Key_A && k <= Qt::Key_Z) return 'A' + (k - Qt::Key_A);
  // Keypad digits share these Qt values, so they give the same codes as the top row.
  if (k >= Qt::Key_0 && k <= Qt::Key_9) return '0' + (k - Qt::Key_0);
  if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return Keys::F1 + (k - Qt::Key_F1);
  switch (k) {
    case Qt::Key_Backspace: return Keys::Back;
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Key_Backtab; the direction survives only in the event's shift
    // modifier.
    case Qt::Key_Backtab: return Keys::Tab;
    case Qt::Key_Return:
    case Qt::Key_Enter: return Keys::Return;
    case Qt::Key_Shift: return Keys::Shift;
    case Qt::Key_Control: return Keys::Control;
    case Qt::Key_Alt: return Keys::Menu;
    case Qt::Key_Escape: return Keys::Escape;
    case Qt::Key_Space: return Keys::Space;
    case Qt::Key_PageUp: return Keys::Prior;
    case Qt::Key_PageDown: return Keys::Next;
    case Qt::Key_End: return Keys::End;
    case Qt::Key_Home: return Keys::Home;
    case Qt::Key_Left: return Keys::Left;
    case Qt::Key_Up: return Keys::Up;
    case Qt::Key_Right: return Keys::Right;
    case Qt::Key_Down: return Keys::Down;
    case Qt::Key_Insert: return Keys::Insert;
    case Qt::Key_Delete: return Keys::Delete;
    case Qt::Key_Menu: return Keys::Apps;
    case Qt::Key_Asterisk: return Keys::Multiply;
    // Both plus keys have one Qt value; only the keypad modifier separates them, as with minus
    // below.
    case Qt::Key_Plus: return (e->modifiers() & Qt::KeypadModifier) ? Keys::Add : 0xBB;
    case Qt::Key_Minus: return (e->modifiers() & Qt::KeypadModifier) ? Keys::Subtract : 0xBD;
    default: return 0;
  }
}

Qt::CursorShape toQtCursor(Cursor c) {
  switch (c) {
    case Cursor::IBeam: return Qt::IBeamCursor;
    case Cursor::SizeWE: return Qt::SizeHorCursor;
    case Cursor::SizeNS: return Qt::SizeVerCursor;
    case Cursor::SizeAll: return Qt::SizeAllCursor;
    case Cursor::SizeNWSE: return Qt::SizeFDiagCursor;
    case Cursor::SizeNESW: return Qt::SizeBDiagCursor;
    case Cursor::Hand: return Qt::PointingHandCursor;
    case Cursor::Wait: return Qt::WaitCursor;
    case Cursor::Drag: return Qt::DragMoveCursor;
    default: return Qt::ArrowCursor;
  }
}

}  // namespace Ui
