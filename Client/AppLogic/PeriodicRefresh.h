// The main window's periodic refresh without its timer: a tick while the
// client is the active application fetches the profile from the server and
// has every view refresh itself, with one beep; a tick while another
// application is active only leaves the refresh pending, and the client's
// next activation runs it once.
#pragma once

#include <functional>

namespace AppLogic {

class PeriodicRefresh {
public:
  std::function<bool()> isActive;
  // A change block held open (a dialog editing inside one): the refresh
  // waits for the next tick, as if the client were inactive.
  std::function<bool()> isBusy;
  std::function<void()> beep;
  // The whole refresh: from the server, then every view.
  std::function<void()> refreshAll;

  void tick();
  void activated();
  bool pending() const { return fPending; }
  void clearPending() { fPending = false; }

private:
  bool fPending = false;
};

}  // namespace AppLogic
