// Key filters of the port fields: typed characters other than decimal digits
// are dropped. Enter, Escape and Tab still reach the dialog.
#pragma once

#include <QObject>
#include <functional>

class QLineEdit;
class QWidget;

namespace Monitor {

class DigitKeyFilter : public QObject {
public:
  // allowBackspace: Backspace passes as the other control keys do.
  DigitKeyFilter(QLineEdit* edit, bool allowBackspace);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  bool fAllowBackspace;
};

// Runs a handler when Enter or Return is pressed in the watched widget.
class EnterKeyHook : public QObject {
public:
  EnterKeyHook(QWidget* watched, std::function<void()> onEnter);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  std::function<void()> fOnEnter;
};

}  // namespace Monitor
