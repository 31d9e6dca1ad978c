/*
 * Joins a control to a Qt widget that forwards its input. Painting runs one way: repaint fits the
 * buffer, lets the derived class draw into it and asks the widget to update, while paintEvent just
 * copies the buffer to the screen and never calls paint. The two objects point at each other, and
 * whichever goes first clears the other's pointer.
 */
#include "CustomControl.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QRegion>
#include <QWidget>

#include "QtCanvas.h"
#include "QtConvert.h"
#include "QtInput.h"

namespace Ui {

class CustomControlWidget final : public QWidget {
public:
  CustomControlWidget(CustomControl& control, QWidget* parent) : QWidget(parent), fControl(&control) {
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Tells Qt not to erase the background first, since paintEvent covers the widget with the
    // buffer.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }
  ~CustomControlWidget() override {
    // A Qt parent may delete the widget before the control goes; clearing the pointer keeps the
    // control's destructor from deleting it again.
    if (fControl) fControl->fWidget = nullptr;
  }
  void detach() { fControl = nullptr; }

protected:
  void paintEvent(QPaintEvent*) override {
    if (!fControl) return;
    QPainter p(this);
    p.drawImage(0, 0, fControl->fBuffer.image());
  }
  void resizeEvent(QResizeEvent*) override {
    if (!fControl) return;
    // The derived class adjusts its layout here, before repaint draws with it.
    fControl->resized();
    fControl->repaint();
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (!fControl) return;
    QPoint p = e->position().toPoint();
    fControl->mouseDown(toMouseButton(e->button()), toShiftState(e->modifiers(), e->buttons()), p.x(), p.y());
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    if (!fControl) return;
    QPoint p = e->position().toPoint();
    if (e->button() == Qt::LeftButton) fControl->dblClick();
    if (!fControl) return;
    fControl->mouseDown(toMouseButton(e->button()),
                        toShiftState(e->modifiers(), e->buttons()) | ssDouble, p.x(), p.y());
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!fControl) return;
    QPoint p = e->position().toPoint();
    fControl->mouseMove(toShiftState(e->modifiers(), e->buttons()), p.x(), p.y());
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (!fControl) return;
    QPoint p = e->position().toPoint();
    fControl->mouseUp(toMouseButton(e->button()), toShiftState(e->modifiers(), e->buttons()), p.x(), p.y());
  }
  void keyPressEvent(QKeyEvent* e) override {
    if (!fControl) return;
    int key = toVirtualKey(e);
    if (key) fControl->keyDown(key, toShiftState(e->modifiers(), Qt::NoButton));
  }

private:
  CustomControl* fControl;
};

CustomControl::CustomControl(QWidget* parent) : fParent(parent) {
  // Qt holds back a hidden widget's resize event until it is shown, so paint, still pure virtual
  // at this point, is not reached.
  if (parent) widget();
}

CustomControl::~CustomControl() {
  if (fWidget) {
    // The derived part is already destroyed here, so the widget must stop forwarding events before
    // it is deleted.
    fWidget->detach();
    delete fWidget;
  }
}

QWidget* CustomControl::widget() {
  if (!fWidget) {
    fWidget = new CustomControlWidget(*this, fParent);
    fWidget->resize(fClientSize.width, fClientSize.height);
    fWidget->setEnabled(fEnabled);
  }
  return fWidget;
}

Size CustomControl::clientSize() const {
  if (!fWidget) return fClientSize;
  return {fWidget->width(), fWidget->height()};
}

void CustomControl::setClientSize(Size s) {
  fClientSize = s;
  if (fWidget) fWidget->resize(s.width, s.height);
}

void CustomControl::fitBuffer() {
  Size s = clientSize();
  // The bitmap is left alone while the sizes match, which lets bufferCanvas draw on top of the
  // last painted face.
  if (fBuffer.width() != s.width || fBuffer.height() != s.height) fBuffer.setSize(s.width, s.height);
}

void CustomControl::repaint() {
  fitBuffer();
  {
    QtCanvas canvas(&fBuffer.image());
    paint(canvas);
  }
  if (fWidget) fWidget->update();
}

void CustomControl::updateRect(const Rect& r) {
  if (fWidget) fWidget->update(toQRect(r));
}

std::unique_ptr<Canvas> CustomControl::bufferCanvas() {
  fitBuffer();
  return fBuffer.canvas();
}

void CustomControl::setCursor(Cursor c) {
  if (fWidget) fWidget->setCursor(toQtCursor(c));
}

void CustomControl::setMask(const std::vector<Point>& polygon) {
  if (!fWidget) return;
  if (polygon.empty()) {
    fWidget->clearMask();
    return;
  }
  QPolygon q;
  for (const Point& p : polygon) q << QPoint(p.x, p.y);
  fWidget->setMask(QRegion(q));
}

void CustomControl::setEnabled(bool on) {
  fEnabled = on;
  if (fWidget) fWidget->setEnabled(on);
}

void CustomControl::setFocus() {
  if (fWidget) fWidget->setFocus(Qt::OtherFocusReason);
}

}  // namespace Ui
