/*
 * Turns a mouse press and the moves after it into new rectangles for a control. beginDrag picks a
 * mode and a grab point and keeps them in DragState; dragTo reads that state on each move and
 * returns geometry for the caller to apply. The caller must clear the modes between drags, since a
 * size flag left over would count as chosen by the next press. turnedLine uses no drag state.
 */
#include "DesignSurfaceDrag.h"

#include <algorithm>

namespace DesignSurface {

// Zero and negative multiples count as steps: -8 passes, -3 does not.
bool isStep(int delta) { return delta % 4 == 0; }

Cursor beginDrag(DragState& state, Role role, bool verticalLine, int relevantType, int w, int h, int x, int y) {
  Cursor cursor = Cursor::Default;
  switch (role) {
    case Role::Caption:
      cursor = Cursor::SizeAll;
      state.moving = true;
      break;
    case Role::Line:
      state.sizingBoth = false;
      state.moving = false;
      if (!verticalLine && x > w - 4) {
        cursor = Cursor::SizeWE;
        state.sizingWidth = true;
        state.sizingHeight = false;
      } else if (verticalLine && y > h - 4) {
        cursor = Cursor::SizeNS;
        state.sizingHeight = true;
        state.sizingWidth = false;
      } else {
        cursor = Cursor::SizeAll;
        state.moving = true;
      }
      break;
    case Role::Input:
    case Role::Label:
      if (x > w - 4) {
        cursor = Cursor::SizeWE;
        // Type 3 is Check Box in DetailLayout's name table. It gets no width mode, so a press on
        // its right edge falls through to the move below, which also replaces this cursor.
        state.sizingWidth = relevantType != 3;
      }
      if (y > h - 4) {
        if (!state.sizingWidth) cursor = Cursor::SizeNS;
        // Type 1, Simple Text, is the one type with a free height. At the corner of a type 0
        // control the width mode and its cursor remain.
        state.sizingHeight = relevantType == 1;
      }
      if (state.sizingWidth && state.sizingHeight) {
        cursor = Cursor::SizeNWSE;
        state.sizingWidth = state.sizingHeight = false;
        state.sizingBoth = true;
      }
      if (!state.sizingWidth && !state.sizingHeight && !state.sizingBoth) {
        cursor = Cursor::SizeAll;
        state.moving = true;
      }
      break;
  }
  state.lastX = x;
  state.lastY = y;
  return cursor;
}

DragResult dragTo(DragState& state, Role role, int tag, const Rect& control, int x, int y, int boxWidth) {
  DragResult r;
  r.pressed = control;
  const int dx = x - state.lastX;
  const int dy = y - state.lastY;
  // x and y are relative to the control, which follows the pointer, so moving leaves the grab
  // point as it is. With lastX 10, x 18 takes left from 100 to 108, while x 16 (dx 6, no step)
  // leaves it at 100.
  if (state.moving) {
    int left = std::max(control.left + dx, 0);
    if (!isStep(dx)) left = control.left;
    left = std::min(left, boxWidth - control.width);
    int top = control.top + dy;
    if (!isStep(dy)) top = control.top;
    top = std::max(top, 0);
    r.pressed.left = left;
    r.pressed.top = top;
    if (role == Role::Caption) {
      r.partnerFollows = true;
      r.partnerTop = top - 3;
    } else if (role == Role::Input) {
      r.partnerFollows = true;
      r.partnerTop = top + 3;
    }
    state.movedIndex = tag;
    r.changed = true;
  }
  if (state.sizingWidth || state.sizingBoth) {
    const int width = std::max(control.width + dx, 2);
    if (isStep(dx)) {
      // The control's origin stays put while sizing, so the grab point must advance or the next
      // move would add the same dx again. Grabbed at 98, x 102 makes width 100 into 104 and lastX
      // 102.
      state.lastX = x;
      r.pressed.width = width;
    }
    state.movedIndex = tag;
    r.changed = true;
  }
  if (state.sizingHeight || state.sizingBoth) {
    const int height = std::max(control.height + dy, 2);
    if (isStep(dy)) {
      state.lastY = y;
      r.pressed.height = height;
    }
    state.movedIndex = tag;
    r.changed = true;
  }
  return r;
}

Rect turnedLine(const Rect& line, bool vertical) {
  // {100, 100, 150, 2} becomes {175, 25, 2, 150}, and the formula below turns that back into the
  // first.
  if (!vertical) return {line.left + line.width / 2, line.top - line.width / 2, 2, line.width};
  return {line.left - line.height / 2, line.top + line.height / 2, line.height, 2};
}

}  // namespace DesignSurface
