// The first connection of a new installation, without a window: show the
// dialog, try, and show it again after a failure until the user cancels.
#pragma once

#include <functional>
#include <string>

namespace FirstConnection {

struct Steps {
  // The dialog; true for "Connect".
  std::function<bool()> showDialog;
  // One attempt: stores host and port, connects, logs in, fetches the
  // initial database, marks the first connection done. Throws on failure.
  std::function<void()> attempt;
  std::function<void(const std::string&)> log;
};

// True once an attempt succeeded; false when the user cancelled. A user's
// abort (working off-line included) shows the dialog again silently; any
// other error of the system is shown in an error box first.
bool run(const Steps& steps);

}  // namespace FirstConnection
