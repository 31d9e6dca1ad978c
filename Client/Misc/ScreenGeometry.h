// Where drop-down forms may go: the screen's rectangle and a control's
// position on it. Tests pin the screen so that placement near its edges is
// checked without a display.
#pragma once

#include <optional>

#include "Ui/Geometry.h"

class QWidget;

namespace ScreenGeometry {

// The screen's rectangle (the pinned one, else the primary screen's, else 1024 x 768).
Ui::Rect screenRect();
// Pins the screen's rectangle; nullopt drops the pin.
void setScreenRect(std::optional<Ui::Rect> r);

// A point of widget's client area on the screen; without a widget the point itself.
Ui::Point toScreen(const QWidget* widget, Ui::Point p);

// The top of a drop-down of height h: belowTop when it ends above the
// screen's bottom edge, else aboveTop (the form then sits above its control).
int dropDownTop(int belowTop, int aboveTop, int h);

class Scoped {
public:
  explicit Scoped(Ui::Rect r) { setScreenRect(r); }
  ~Scoped() { setScreenRect(std::nullopt); }
  Scoped(const Scoped&) = delete;
  Scoped& operator=(const Scoped&) = delete;
};

}  // namespace ScreenGeometry
