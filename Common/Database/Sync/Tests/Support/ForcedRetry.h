// A client transaction block made to fail once and run its body again, as
// a conflict on the server makes it: the first outermost block that ends
// while the retry is armed throws the retrying error, the block rolls back,
// `betweenAttempts` changes the storage as another user's change fetched by
// the refresh would, and the body runs a second time.
//
//   ForcedRetry retry([&] { /* another administrator's change */ });
//   commandUnderTest();
//   EXPECT_EQ(retry.retries(), 1);
#pragma once

#include <functional>

#include "_SyncClntTrnsMngr.h"

namespace SyncTest {

class ForcedRetry final : public Vexil::Sync::SyncClientTransactMngr::SyncEventHandler {
public:
  // Armed at once unless `armed` is false (then arm() it just before the
  // block meant, when other blocks end first).
  explicit ForcedRetry(std::function<void()> betweenAttempts = {}, bool armed = true)
      : fBetween(std::move(betweenAttempts)), fArmed(armed) {
    Vexil::Sync::SyncClientTransactMngr::instance().syncEvent().attach(this);
  }
  ~ForcedRetry() override { Vexil::Sync::SyncClientTransactMngr::instance().syncEvent().detach(this); }
  ForcedRetry(const ForcedRetry&) = delete;
  ForcedRetry& operator=(const ForcedRetry&) = delete;

  // Arms the retry again for the next block.
  void arm() { fArmed = true; }
  int retries() const { return fRetries; }

  void onSyncEvent(std::uint8_t code) override {
    using Vexil::Sync::SyncClientTransactMngr;
    if (code == Vexil::Sync::EVC_SYNC_BLOCK_END && fArmed) {
      fArmed = false;
      fRolling = true;
      throw SyncClientTransactMngr::ErrorDetected("forced retry", false, false, false);
    }
    if (code == Vexil::Sync::EVC_SYNC_AFTER_ROLLBACK && fRolling) {
      fRolling = false;
      ++fRetries;
      if (fBetween) fBetween();
    }
  }

private:
  std::function<void()> fBetween;
  bool fArmed;
  bool fRolling = false;
  int fRetries = 0;
};

}  // namespace SyncTest
