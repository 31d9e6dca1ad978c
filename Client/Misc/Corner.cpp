/*
 * Ties the resizing of a dialog to mouse moves over a small child window. A left press stores the
 * grabbed point, and moves then change the owner's size by the distance from it until a button is
 * released. Painting also keeps the grip in place, as each paint moves it back into the corner.
 */
#include "Corner.h"

#include <QWidget>

#include "Ui/Canvas.h"
#include "Ui/Components.h"

TCorner::TCorner(QWidget* owner) : Ui::CustomControl(owner), fOwner(owner) {
  setClientSize({12, 12});
  Ui::registerComponent(widget(), "", "TCorner");
}

void TCorner::place() {
  Ui::Size s = clientSize();
  widget()->move(fOwner->width() - s.width - 8, fOwner->height() - s.height - 27);
}

void TCorner::paint(Ui::Canvas& canvas) {
  Ui::Size s = clientSize();
  // Mask and cursor are set once, on the first paint.
  if (fRegionPending) {
    fRegionPending = false;
    setMask({{s.width, 0}, {s.width, s.height}, {0, s.height}});
    setCursor(Ui::Cursor::SizeNWSE);
  }
  place();
  canvas.setBrush({Ui::Colors::clBtnFace, Ui::BrushStyle::Solid});
  canvas.fillRect({0, 0, s.width, s.height});
  for (int y = 0; y < s.height; y += 4) {
    canvas.setPen({Ui::Colors::clWhite});
    canvas.moveTo(s.width, y);
    canvas.lineTo(y, s.height);
    canvas.setPen({Ui::Colors::clGray});
    canvas.moveTo(s.width, y + 1);
    canvas.lineTo(y + 1, s.height);
    canvas.moveTo(s.width, y + 2);
    canvas.lineTo(y + 2, s.height);
  }
}

void TCorner::mouseDown(Ui::MouseButton button, Ui::ShiftState, int x, int y) {
  if (button != Ui::MouseButton::Left) return;
  fDragging = true;
  fPressX = x;
  fPressY = y;
}

void TCorner::mouseUp(Ui::MouseButton, Ui::ShiftState, int, int) { fDragging = false; }

void TCorner::mouseMove(Ui::ShiftState, int x, int y) {
  if (!fDragging || fOwner->isMaximized()) return;
  // x and y are relative to the grip: pressed at (5, 5) and moved to (9, 5), the owner grows by 4
  // in width.
  fOwner->resize(fOwner->width() + x - fPressX, fOwner->height() + y - fPressY);
}
