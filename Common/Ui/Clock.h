// A monotonic millisecond clock for the controls' short time guards (slow
// clicks, click lengths). 64 bits wide, so it never wraps; tests inject a fake.
#pragma once

#include <cstdint>

namespace Ui {

class Clock {
public:
  virtual ~Clock();
  virtual std::int64_t milliseconds() const = 0;
};

class FakeClock final : public Clock {
public:
  std::int64_t milliseconds() const override { return fNow; }
  void advance(std::int64_t ms) { fNow += ms; }
  void set(std::int64_t ms) { fNow = ms; }

private:
  std::int64_t fNow = 1000;
};

// The clock service; steady_clock unless replaced.
Clock& monotonicClock();
// Replaces the service (nullptr restores the steady clock); the caller keeps ownership.
void setMonotonicClock(Clock* c);

class ScopedClock {
public:
  explicit ScopedClock(Clock& c);
  ~ScopedClock();
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

private:
  Clock* fPrevious;
};

}  // namespace Ui
