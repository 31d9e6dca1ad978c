// A repeating timer on the main thread (QTimer underneath). Its event is an
// owner callback, empty at construction.
#pragma once

#include <functional>
#include <memory>

namespace Ui {

class Timer {
public:
  Timer();
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  int interval() const { return fInterval; }
  void setInterval(int ms);
  bool enabled() const { return fEnabled; }
  void setEnabled(bool on);

  // Runs the event as the timer would; tests use it instead of waiting.
  void fire();

  std::function<void()> OnTimer;

private:
  struct Impl;
  std::unique_ptr<Impl> fImpl;
  int fInterval = 1000;
  bool fEnabled = false;
};

}  // namespace Ui
