/*
 * Skips callbacks that are not set, and remembers a held-back tick until an activation or later
 * tick runs it.
 */
#include "PeriodicRefresh.h"

namespace AppLogic {

void PeriodicRefresh::tick() {
  if ((isActive && !isActive()) || (isBusy && isBusy())) {
    fPending = true;
    return;
  }
  if (beep) beep();
  fPending = false;
  if (refreshAll) refreshAll();
}

void PeriodicRefresh::activated() {
  if (fPending) tick();
}

}  // namespace AppLogic
