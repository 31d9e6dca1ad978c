// Base of the owner-drawn controls that are not grids (the Gantt chart, the
// progress text, the banner). The control paints its whole face into a back
// buffer that is the screen's copy: feedback such as XOR rubber bands is drawn
// into the buffer between paints, and a full repaint clears it. Its window is
// made on demand, so the control also runs without a display.
#pragma once

#include <memory>
#include <vector>

#include "Bitmap.h"
#include "Cursor.h"
#include "Geometry.h"
#include "Keyboard.h"

class QWidget;

namespace Ui {

class Canvas;
class CustomControlWidget;

class CustomControl {
public:
  explicit CustomControl(QWidget* parent = nullptr);
  virtual ~CustomControl();
  CustomControl(const CustomControl&) = delete;
  CustomControl& operator=(const CustomControl&) = delete;

  QWidget* widget();
  bool hasWidget() const { return fWidget != nullptr; }

  Size clientSize() const;
  // The size used while the control has no window.
  void setClientSize(Size s);

  // Paints the whole face into the back buffer and shows it.
  void repaint();
  // Shows the back buffer's rectangle again (after drawing into it directly).
  void updateRect(const Rect& r);
  // A canvas on the back buffer, for feedback drawn between paints.
  std::unique_ptr<Canvas> bufferCanvas();
  const Bitmap& buffer() const { return fBuffer; }

  void setCursor(Cursor c);
  // Limits the window to a polygon (none: the whole rectangle).
  void setMask(const std::vector<Point>& polygon);
  bool enabled() const { return fEnabled; }
  void setEnabled(bool on);
  void setFocus();

protected:
  virtual void paint(Canvas& canvas) = 0;
  virtual void mouseDown(MouseButton button, ShiftState shift, int x, int y) { (void)button, (void)shift, (void)x, (void)y; }
  virtual void mouseMove(ShiftState shift, int x, int y) { (void)shift, (void)x, (void)y; }
  virtual void mouseUp(MouseButton button, ShiftState shift, int x, int y) { (void)button, (void)shift, (void)x, (void)y; }
  virtual void dblClick() {}
  virtual void keyDown(int& key, ShiftState shift) { (void)key, (void)shift; }
  virtual void resized() {}

private:
  friend class CustomControlWidget;
  void fitBuffer();

  CustomControlWidget* fWidget = nullptr;
  QWidget* fParent = nullptr;
  Bitmap fBuffer;
  Size fClientSize{100, 100};
  bool fEnabled = true;
};

}  // namespace Ui
