/*
 * Derives one running state from the enabled flag and the interval, and tells the backend to
 * restart or stop when either is set.
 */
#include "IdleTimer.h"

namespace Transport {

void IdleTimer::setEnabled(bool on) {
  // Switching on a timer that is already on does not restart its countdown, whereas setInterval
  // does so even with the same value.
  if (fEnabled == on) return;
  fEnabled = on;
  update();
}

void IdleTimer::setInterval(std::uint32_t ms) {
  fInterval = ms;
  update();
}

void IdleTimer::setBackend(Backend* backend) {
  // The old backend is stopped before it is dropped, as nothing could stop its countdown
  // afterwards.
  if (fBackend) fBackend->stop();
  fBackend = backend;
  update();
}

void IdleTimer::update() {
  if (!fBackend) return;
  if (running())
    fBackend->restart(fInterval);
  else
    fBackend->stop();
}

void IdleTimer::fire() {
  // The state is checked again, so a late call after switching off does nothing.
  if (running() && fHandler) fHandler();
}

}  // namespace Transport
