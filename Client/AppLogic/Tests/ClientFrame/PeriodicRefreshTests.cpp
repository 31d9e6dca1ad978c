// The refresh timer's tick: while the client is active it beeps once and
// refreshes; while another application is active (or a change block is
// held open) it only leaves the refresh pending, and the next activation
// runs it once.
#include <gtest/gtest.h>

#include "PeriodicRefresh.h"

namespace {

struct Counted {
  bool active = true;
  bool busy = false;
  int beeps = 0;
  int refreshes = 0;
  AppLogic::PeriodicRefresh refresh;
  Counted() {
    refresh.isActive = [this] { return active; };
    refresh.isBusy = [this] { return busy; };
    refresh.beep = [this] { ++beeps; };
    refresh.refreshAll = [this] { ++refreshes; };
  }
};

TEST(PeriodicRefresh, ATickWhileActiveBeepsAndRefreshesAtOnce) {
  Counted c;
  c.refresh.tick();
  c.refresh.tick();
  EXPECT_EQ(c.refreshes, 2);
  EXPECT_EQ(c.beeps, 2);
  EXPECT_FALSE(c.refresh.pending());
  c.refresh.activated();
  EXPECT_EQ(c.refreshes, 2) << "an activation with nothing pending does nothing";
}

TEST(PeriodicRefresh, TicksWhileInactiveRefreshOnceAtTheNextActivation) {
  Counted c;
  c.active = false;
  c.refresh.tick();
  c.refresh.tick();
  EXPECT_EQ(c.refreshes, 0);
  EXPECT_EQ(c.beeps, 0);
  EXPECT_TRUE(c.refresh.pending());
  c.active = true;
  c.refresh.activated();
  c.refresh.activated();
  EXPECT_EQ(c.refreshes, 1);
  EXPECT_EQ(c.beeps, 1);
  EXPECT_FALSE(c.refresh.pending());
}

TEST(PeriodicRefresh, ATickDuringAHeldBlockWaitsForTheNextTick) {
  Counted c;
  c.busy = true;
  c.refresh.tick();
  EXPECT_EQ(c.refreshes, 0);
  c.busy = false;
  c.refresh.tick();
  EXPECT_EQ(c.refreshes, 1);
}

}  // namespace
