// TCorner: a 12 x 12 size grip in a dialog's lower-right corner; dragging
// it resizes the dialog. The window is masked to the grip's triangle.
#pragma once

#include "Ui/CustomControl.h"

class TCorner : public Ui::CustomControl {
public:
  // owner: the dialog it resizes, also its parent.
  explicit TCorner(QWidget* owner);

  // Moves the grip into the owner's corner.
  void place();

  void mouseDown(Ui::MouseButton button, Ui::ShiftState shift, int x, int y) override;
  void mouseMove(Ui::ShiftState shift, int x, int y) override;
  void mouseUp(Ui::MouseButton button, Ui::ShiftState shift, int x, int y) override;

protected:
  void paint(Ui::Canvas& canvas) override;

private:
  QWidget* fOwner;
  bool fDragging = false;
  int fPressX = 0;
  int fPressY = 0;
  bool fRegionPending = true;
};
