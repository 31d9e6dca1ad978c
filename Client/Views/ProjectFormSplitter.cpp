/*
 * Turns a left-button drag on the bar into a fixed width or height for one control. A press has no
 * effect until setControl has named that control; it then records the start position and size,
 * each move resizes from those, and the release calls OnMoved once.
 */
#include "ProjectFormSplitter.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "Ui/Components.h"

TSplitter::TSplitter(QWidget* parent, std::string_view name, bool vertical, int thickness)
    : QWidget(parent), fVertical(vertical) {
  Ui::registerComponent(this, name, "TSplitter");
  if (vertical) {
    setFixedHeight(thickness);
    setCursor(Qt::SizeVerCursor);
  } else {
    setFixedWidth(thickness);
    setCursor(Qt::SizeHorCursor);
  }
}

void TSplitter::setControl(QWidget* control, bool controlBefore, int minimum) {
  fControl = control;
  fBefore = controlBefore;
  fMinimum = minimum;
}

void TSplitter::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !fControl) return;
  fDragging = true;
  const QPoint p = event->globalPosition().toPoint();
  fStartPos = fVertical ? p.y() : p.x();
  fStartSize = fVertical ? fControl->height() : fControl->width();
}

void TSplitter::mouseMoveEvent(QMouseEvent* event) {
  if (!fDragging) return;
  const QPoint p = event->globalPosition().toPoint();
  const int delta = (fVertical ? p.y() : p.x()) - fStartPos;
  // With a start size of 300 and a minimum of 100, a drag of +40 gives 340 for a control before
  // the bar and 260 for one after it; -250 on the former stops at 100.
  const int size = std::max(fMinimum, fStartSize + (fBefore ? delta : -delta));
  if (fVertical) fControl->setFixedHeight(size);
  else fControl->setFixedWidth(size);
}

void TSplitter::mouseReleaseEvent(QMouseEvent* event) {
  if (!fDragging || event->button() != Qt::LeftButton) return;
  fDragging = false;
  if (OnMoved) OnMoved();
}

void TSplitter::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), fVertical ? palette().window() : QBrush(Qt::black));
}
