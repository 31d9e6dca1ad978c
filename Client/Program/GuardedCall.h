// Every handler of the client's windows runs through here: no exception
// crosses the window library's event loop. A cancelled operation (UserAbort)
// ends silently, and so does a failed assertion (its hook has reported it);
// any other error is logged and shown by the installed reporter. Faults (a
// bad memory access) are the crash handler's.
#pragma once

#include <functional>
#include <string>

namespace ClientProgram {

void guarded(const std::function<void()>& handler);

// Shows an error that ended a handler; the frame installs a message box.
using HandlerErrorReporter = std::function<void(const std::string& text)>;
void setHandlerErrorReporter(HandlerErrorReporter reporter);

// Wraps a handler for a signal or a hook.
template <class F>
auto guard(F f) {
  return [f = std::move(f)](auto&&...) { guarded(f); };
}

}  // namespace ClientProgram
