// A server that gives the block's transaction up again and again for other
// sessions' locks. While each run's refresh brings others' changes (their
// commits: the server gets on with their work), the block keeps running,
// however long past its busy time, and stores its change once it gets its
// turn; when no refresh brings any, the caller hears "busy" once the busy
// time and one run more are spent.
#include <gtest/gtest.h>

#include "ProtocolFixture.h"

using namespace SyncTest;

namespace BusyProgressTests {

using Manager = SyncClientTransactMngr;

using BusyProgress = ProtocolTest;

TEST_F(BusyProgress, OthersCommitsKeepTheBlockRunningPastItsBusyTime) {
  struct Case {
    const char* name;
    bool othersCommit;
    bool stored;
  };
  for (const Case& k : {Case{"others' changes come with every refresh", true, true},
                        Case{"no refresh brings a change", false, false}}) {
    SCOPED_TRACE(k.name);
    constexpr int kBusyRuns = 60;  // their pauses alone outlast the busy time
    // The first run's group lock is given up; every later run refreshes
    // and asks for the group first, given up again, then granted.
    peer.reply(Wire().u16(Manager::kBusyCode).u16(0));
    for (int run = 1; run <= kBusyRuns; ++run) {
      Wire refresh = Wire().u16(0).stamp(100 + std::uint64_t(run));
      if (k.othersCommit)
        refresh.u8(1).u32(kB).object(serverVersion(bId, [&](OdbObject* o) {
          static_cast<Thing*>(o)->fValue = 1000u + std::uint32_t(run);
        }));
      refresh.u8(0);
      peer.reply(refresh.u16(run < kBusyRuns ? Manager::kBusyCode : 0));
      if (run < kBusyRuns) peer.reply(Wire().u16(0));
    }
    peer.reply(Wire().u16(0).stamp(200).u16(0).u16(0));  // the put, the commit

    const std::uint32_t before = thing(aId)->fValue;
    bool busy = false;
    try {
      inBlock([&] { change(aId, before + 1); });
    } catch (const Manager::ErrorDetected& e) {
      busy = true;
      EXPECT_STREQ(e.message(), Manager::kServerBusyText);
    }
    EXPECT_EQ(busy, !k.stored);
    if (k.stored)
      EXPECT_GT(sleeper.totalMs, CurTransactBlock::kBusyBudgetMs) << "the pauses outlast the busy time";
    else
      EXPECT_LE(sleeper.totalMs, CurTransactBlock::kBusyBudgetMs);
    EXPECT_EQ(thing(aId)->fValue, k.stored ? before + 1 : before);
    EXPECT_FALSE(Manager::instance().isInTransaction());
    if (!k.stored) break;  // the rest of the script was never asked for
    peer.takeRequests();
    sleeper.totalMs = 0;
  }
}

}  // namespace BusyProgressTests
