/*
 * Keeps one global clock pointer, with a steady_clock reader standing in while it is null; scoped
 * replacements save and restore that pointer, so nested ones must end in reverse order.
 */
#include "Clock.h"

#include <chrono>

namespace Ui {

namespace {

class SteadyClock final : public Clock {
public:
  std::int64_t milliseconds() const override {
    using namespace std::chrono;
    return duration_cast<std::chrono::milliseconds>(steady_clock::now().time_since_epoch()).count();
  }
};

SteadyClock gSteady;
Clock* gClock = nullptr;

}  // namespace

Clock::~Clock() = default;

Clock& monotonicClock() { return gClock ? *gClock : gSteady; }
void setMonotonicClock(Clock* c) { gClock = c; }

ScopedClock::ScopedClock(Clock& c) : fPrevious(gClock) { gClock = &c; }
ScopedClock::~ScopedClock() { gClock = fPrevious; }

}  // namespace Ui
