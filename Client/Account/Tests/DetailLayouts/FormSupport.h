// Driving the designer's surface offscreen: mouse events sent to a control
// as the window system would (its own coordinates), and pictures of the
// forms kept in the build folder.
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <string>

namespace DetailLayoutTest {

inline void mouse(QWidget* w, QEvent::Type type, Qt::MouseButton button, QPoint at) {
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
  QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), type == QEvent::MouseMove ? Qt::NoButton : button,
                held, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}
inline void press(QWidget* w, QPoint at, Qt::MouseButton b = Qt::LeftButton) {
  mouse(w, QEvent::MouseButtonPress, b, at);
}
inline void moveTo(QWidget* w, QPoint at) { mouse(w, QEvent::MouseMove, Qt::LeftButton, at); }
inline void release(QWidget* w, QPoint at, Qt::MouseButton b = Qt::LeftButton) {
  mouse(w, QEvent::MouseButtonRelease, b, at);
}

// Saves a picture of the widget for a person to look at.
inline void keepPicture(QWidget* w, const std::string& name) {
#ifdef TOLM_TEST_OUTPUT_DIR
  w->grab().save(QString::fromStdString(std::string(TOLM_TEST_OUTPUT_DIR) + "/" + name));
#else
  (void)w;
  (void)name;
#endif
}

}  // namespace DetailLayoutTest
