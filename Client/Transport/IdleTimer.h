// The connection's idle timer. The connection only switches it on and off
// around its reads and writes; the frame runs it on its main-thread timer
// (IdleTimer::Backend) and calls fire() when it elapses. Tests call fire().
#pragma once

#include <cstdint>
#include <functional>

namespace Transport {

class IdleTimer {
public:
  // The frame's timer: told whenever the enabled state or the interval
  // changes, so it can (re)start or stop its countdown.
  class Backend {
  public:
    virtual ~Backend() = default;
    virtual void restart(std::uint32_t intervalMs) = 0;
    virtual void stop() = 0;
  };

  void setEnabled(bool on);
  bool enabled() const { return fEnabled; }
  // 0 switches the timer off whatever the enabled state says.
  void setInterval(std::uint32_t ms);
  std::uint32_t interval() const { return fInterval; }
  void setHandler(std::function<void()> handler) { fHandler = std::move(handler); }
  void setBackend(Backend* backend);

  // The countdown elapsed: runs the handler when the timer is on.
  void fire();
  bool running() const { return fEnabled && fInterval != 0; }

private:
  void update();

  bool fEnabled = false;
  std::uint32_t fInterval = 0;
  std::function<void()> fHandler;
  Backend* fBackend = nullptr;
};

}  // namespace Transport
