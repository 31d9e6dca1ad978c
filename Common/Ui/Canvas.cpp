/*
 * Holds the drawing state and builds lines and frames from the drawSegment that a subclass
 * supplies. State changes that the device must follow are passed on through the protected hooks.
 */
#include "Canvas.h"

namespace Ui {

Canvas::~Canvas() = default;

void Canvas::setBrush(const Brush& brush) {
  fBrush = brush;
  if (brush.style == BrushStyle::Solid) {
    fBackgroundMode = BackgroundMode::Opaque;
    fBackgroundColor = brush.color;
  } else {
    fBackgroundMode = BackgroundMode::Transparent;
  }
}

void Canvas::save() {
  fSaved.push_back({fPen, fBrush, fFont, fBackgroundMode, fBackgroundColor, fOrigin});
  saveDevice();
}

void Canvas::restore() {
  if (fSaved.empty()) return;
  // s points into the stack, so the entry is popped only after the last copy. The pen position is
  // not part of the state.
  const State& s = fSaved.back();
  fPen = s.pen;
  fBrush = s.brush;
  fFont = s.font;
  fBackgroundMode = s.backgroundMode;
  fBackgroundColor = s.backgroundColor;
  fOrigin = s.origin;
  fSaved.pop_back();
  restoreDevice();
}

void Canvas::setOrigin(Point p) {
  fOrigin = p;
  originChanged();
}

void Canvas::lineTo(int x, int y) {
  Point to{x, y};
  // A clear pen draws nothing but still moves the position.
  if (fPen.style != PenStyle::Clear) drawSegment(fPenPos, to);
  fPenPos = to;
}

void Canvas::polyline(const std::vector<Point>& points) {
  if (points.empty()) return;
  Point keep = fPenPos;
  moveTo(points[0].x, points[0].y);
  for (size_t i = 1; i < points.size(); ++i) lineTo(points[i].x, points[i].y);
  fPenPos = keep;
}

void Canvas::frame3D(Rect& r, Color topLeft, Color bottomRight, int width) {
  Pen saved = fPen;
  fPen.width = 1;
  fPen.style = PenStyle::Solid;
  // From exclusive edges to the last pixels: a 0..10 square with width 2 goes to 9, shrinks to
  // 2..7 and ends as 2..8.
  r.bottom -= 1;
  r.right -= 1;
  while (width-- > 0) {
    fPen.color = topLeft;
    polyline({{r.left, r.bottom}, {r.left, r.top}, {r.right, r.top}});
    fPen.color = bottomRight;
    // Ends at left - 1 because a segment omits its end pixel; otherwise the bottom-left corner
    // would keep the topLeft colour.
    polyline({{r.right, r.top}, {r.right, r.bottom}, {r.left - 1, r.bottom}});
    r = {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  }
  r.bottom += 1;
  r.right += 1;
  fPen = saved;
}

}  // namespace Ui
