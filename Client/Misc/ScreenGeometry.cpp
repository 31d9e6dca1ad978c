/*
 * Supplies the screen's rectangle, from a process-wide pin or from Qt, and the placement of
 * drop-downs that rests on it.
 */
#include "ScreenGeometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace ScreenGeometry {

namespace {
std::optional<Ui::Rect> gPinned;
}

Ui::Rect screenRect() {
  if (gPinned) return *gPinned;
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    if (QScreen* s = QGuiApplication::primaryScreen()) {
      QRect g = s->geometry();
      // QRect::right() is left + width - 1, so the exclusive right and bottom edges are summed
      // here.
      return {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
    }
  }
  return {0, 0, 1024, 768};
}

void setScreenRect(std::optional<Ui::Rect> r) { gPinned = r; }

Ui::Point toScreen(const QWidget* widget, Ui::Point p) {
  if (!widget) return p;
  QPoint g = widget->mapToGlobal(QPoint(p.x, p.y));
  return {g.x(), g.y()};
}

int dropDownTop(int belowTop, int aboveTop, int h) {
  // A form that would end exactly on the bottom edge already goes above.
  return belowTop + h >= screenRect().bottom ? aboveTop : belowTop;
}

}  // namespace ScreenGeometry
