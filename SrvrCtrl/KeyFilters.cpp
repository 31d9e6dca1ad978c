/*
 * Two event filters that install themselves on a widget, which also becomes their QObject parent
 * and so deletes them with it. Returning true swallows a key press, returning false hands it on;
 * events of other types pass untouched.
 */
#include "KeyFilters.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace Monitor {

DigitKeyFilter::DigitKeyFilter(QLineEdit* edit, bool allowBackspace) : QObject(edit), fAllowBackspace(allowBackspace) {
  edit->installEventFilter(this);
}

bool DigitKeyFilter::eventFilter(QObject*, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return false;
    case Qt::Key_Backspace: return !fAllowBackspace;
    default: break;
  }
  const QString text = key->text();
  if (text.isEmpty()) return false;  // arrows, Delete, Home and the like
  const QChar c = text.at(0);
  // The size test drops a press whose text starts with a digit but holds more characters.
  if (c >= QLatin1Char('0') && c <= QLatin1Char('9') && text.size() == 1) return false;
  // Other control characters pass where Backspace does.
  if (c.unicode() < 0x20 && fAllowBackspace) return false;
  return true;
}

EnterKeyHook::EnterKeyHook(QWidget* watched, std::function<void()> onEnter)
    : QObject(watched), fOnEnter(std::move(onEnter)) {
  watched->installEventFilter(this);
}

bool EnterKeyHook::eventFilter(QObject*, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const int key = static_cast<QKeyEvent*>(event)->key();
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
  fOnEnter();
  // The key stops here, so the press does not also reach a dialog's default button.
  return true;
}

}  // namespace Monitor
