#include "Timer.h"

#include <QCoreApplication>
#include <QTimer>

namespace Ui {

struct Timer::Impl {
  QTimer timer;
};

Timer::Timer() = default;

Timer::~Timer() = default;

void Timer::setInterval(int ms) {
  fInterval = ms < 0 ? 0 : ms;
  if (fImpl) fImpl->timer.setInterval(fInterval);
}

void Timer::setEnabled(bool on) {
  fEnabled = on;
  if (!on) {
    if (fImpl) fImpl->timer.stop();
    return;
  }
  // Without an application object there is no event loop to run the timer.
  if (!QCoreApplication::instance()) return;
  if (!fImpl) {
    fImpl = std::make_unique<Impl>();
    QObject::connect(&fImpl->timer, &QTimer::timeout, [this] { fire(); });
  }
  fImpl->timer.start(fInterval);
}

void Timer::fire() {
  if (OnTimer) OnTimer();
}

}  // namespace Ui
