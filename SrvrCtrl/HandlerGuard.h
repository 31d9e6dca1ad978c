// Event handlers run through here: an exception ends in an error box, never
// in Qt's event loop.
#pragma once

#include <functional>

namespace Monitor {

void guarded(const std::function<void()>& handler);

// Wraps a handler for a signal or a hook.
template <class F>
auto guard(F f) {
  return [f = std::move(f)](auto&&...) { guarded(f); };
}

}  // namespace Monitor
