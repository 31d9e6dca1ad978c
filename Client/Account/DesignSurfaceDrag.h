// The mouse rules of the detail layout design surface, without widgets: the
// drag mode a left press chooses, the geometry each move gives, and the
// turn of a line about its middle. Coordinates are the pressed control's
// own; a "step" is a whole multiple of 4 pixels.
#pragma once

namespace DesignSurface {

enum class Cursor { Default, SizeAll, SizeWE, SizeNS, SizeNWSE };

// What the pressed control is on the surface.
enum class Role { Caption, Input, Line, Label };

struct Rect {
  int left = 0, top = 0, width = 0, height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct DragState {
  bool moving = false;
  bool sizingWidth = false;
  bool sizingHeight = false;
  bool sizingBoth = false;
  int lastX = 0;
  int lastY = 0;
  // The detail whose controls moved or changed size since the press; -1
  // for none and while a decoration is dragged.
  int movedIndex = -1;

  void clearModes() { moving = sizingWidth = sizingHeight = sizingBoth = false; }
};

// The relevant type of a press: the detail's type for its caption and input
// control, 8 for a text label (a line has its own rules).
constexpr int kLabelType = 8;

bool isStep(int delta);

// A left press at (x, y) on a w x h control: sets the drag mode and the
// grab point, answers the cursor to show while the button is held.
Cursor beginDrag(DragState& state, Role role, bool verticalLine, int relevantType, int w, int h, int x, int y);

struct DragResult {
  Rect pressed;
  // A caption and its input control move up and down together.
  bool partnerFollows = false;
  int partnerTop = 0;
  bool changed = false;
};

// A move to (x, y) while the button is held; tag: the control's detail
// index (-1 for a decoration); boxWidth: the surface's width, which a move
// to the right stops at.
DragResult dragTo(DragState& state, Role role, int tag, const Rect& control, int x, int y, int boxWidth);

// The line turned about its middle (halves truncated toward zero).
Rect turnedLine(const Rect& line, bool vertical);

}  // namespace DesignSurface
