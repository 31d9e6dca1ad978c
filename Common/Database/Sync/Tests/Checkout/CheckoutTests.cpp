// Check-out against a scripted server: check-out and check-in lock the
// object through the ordinary modification hook and send it at commit; a
// change of a held object talks to nobody; the undo takes the server's
// version (request 134). The group chain counts the current account's
// check-outs after every step.
#include <gtest/gtest.h>

#include "../Protocol/ProtocolFixture.h"
#include "_SyncCheckoutable.h"

SYNC_TEST_REGISTER_CLASSES()

namespace SyncTest {
ODB_REGISTER_CLASS_NAMED(Node, "SyncTestNode", "SyncObject", 0)
}  // namespace SyncTest

using namespace SyncTest;

namespace {

using Manager = SyncClientTransactMngr;
constexpr std::uint32_t kC = 0x08000020;
constexpr std::uint32_t kOther = 0x08000200;

class Checkout : public ProtocolTest {
protected:
  void SetUp() override {
    ProtocolTest::SetUp();
    SyncObject::setCheckoutHolderQuery(&SyncCheckoutable::checkoutHolderOf);
    inBlock([&] {
      auto* c = new (storage.get()) SyncCheckoutable;
      // Held by its creator before it has a group.
      EXPECT_TRUE(c->isCheckedOutByCurrentAccount());
      EXPECT_EQ(c->checkoutValue(), 0u);
      c->setGroupId(gId);
      cId = c->getId();
      storage->assignMaster(cId, kC);
    });
    ASSERT_EQ(checkouts(), 1);
  }
  void TearDown() override {
    ProtocolTest::TearDown();
    SyncObject::setCheckoutHolderQuery(&thingHolder);
  }

  SyncCheckoutable* c() { return static_cast<SyncCheckoutable*>(storage->findObject(cId)); }
  int checkouts() { return chain()->checkoutCount(); }

  // One transaction that locks the group (133), sends the object (129) and
  // commits (130); the bytes are checked.
  void lockedExchange(const std::function<void()>& body) {
    std::vector<std::uint64_t> skips;
    for (std::uint32_t i = 0; i < cache()->skipTimeStampCount(); ++i) skips.push_back(cache()->skipTimeStampAt(i).value());
    peer.reply(Wire().u16(0).u16(0).stamp(100 + ++sends).u16(0).u16(0));
    inBlock(body);
    const Bytes expected =
        Wire().bytes(lock133(kG, 4, skips).b).bytes(put129({kG}, {kC}).b).object(streamed(c())).u16(130).b;
    EXPECT_EQ(peer.takeRequests(), expected);
    chain()->checkIntegrity(true);
  }

  std::uint32_t cId = 0;
  int sends = 0;
};

TEST_F(Checkout, CheckinEndsTheHoldAndKeepsTheLastOwner) {
  bool done = false;
  lockedExchange([&] { done = c()->checkin(false); });
  EXPECT_TRUE(done);
  EXPECT_FALSE(c()->isCheckedOut());
  EXPECT_EQ(c()->ownerId(), kAccount);
  EXPECT_EQ(checkouts(), 0);
  // Checked in already.
  inBlock([&] { EXPECT_FALSE(c()->checkin(false)); });
  EXPECT_TRUE(peer.takeRequests().empty());
}

TEST_F(Checkout, CheckinKeepingSendsTheChangesAndKeepsTheHold) {
  lockedExchange([&] { EXPECT_TRUE(c()->checkin(true)); });
  EXPECT_TRUE(c()->isCheckedOutByCurrentAccount());
  EXPECT_EQ(checkouts(), 1);
}

TEST_F(Checkout, CheckoutAfterCheckinHoldsWithTheValue) {
  lockedExchange([&] { c()->checkin(false); });
  lockedExchange([&] { EXPECT_TRUE(c()->checkout(kAccount, 7)); });
  EXPECT_TRUE(c()->isCheckedOutByCurrentAccount());
  EXPECT_EQ(c()->checkoutValue(), 7u);
  EXPECT_EQ(checkouts(), 1);
  // Held: a second check-out changes nothing, whoever asks.
  inBlock([&] { EXPECT_FALSE(c()->checkout(kOther, 9)); });
  EXPECT_EQ(c()->ownerId(), kAccount);
  EXPECT_EQ(c()->checkoutValue(), 7u);
  EXPECT_TRUE(peer.takeRequests().empty());
}

TEST_F(Checkout, ChangeOfAHeldObjectSendsNoLockRequest) {
  inBlock([&] {
    c()->beginModify();
    c()->markModified();
  });
  EXPECT_TRUE(peer.takeRequests().empty());
  EXPECT_NE(c()->modificationElemId(), 0u);
  EXPECT_EQ(checkouts(), 1);
}

TEST_F(Checkout, AnotherAccountsHoldIsEndedOnlyByForce) {
  lockedExchange([&] { c()->checkin(false); });
  lockedExchange([&] { EXPECT_TRUE(c()->checkout(kOther, 3)); });
  // Another account's check-out is not counted as the current account's.
  EXPECT_EQ(checkouts(), 0);
  EXPECT_FALSE(c()->isCheckedOutByCurrentAccount());
  inBlock([&] { EXPECT_FALSE(c()->checkin(false)); });
  EXPECT_TRUE(peer.takeRequests().empty());
  EXPECT_TRUE(c()->isCheckedOut());
  lockedExchange([&] { EXPECT_TRUE(c()->overrideCheckin()); });
  EXPECT_FALSE(c()->isCheckedOut());
  EXPECT_EQ(checkouts(), 0);
}

TEST_F(Checkout, OverrideOfTheOwnHoldCountsItOut) {
  lockedExchange([&] { EXPECT_TRUE(c()->overrideCheckin()); });
  EXPECT_EQ(checkouts(), 0);
}

TEST_F(Checkout, UndoTakesTheServersVersion) {
  // The server's version: held by the same account, with another value.
  Bytes version = serverVersion(cId, [](OdbObject*) {});
  const std::size_t valueAt = 4 + std::strlen("SyncCheckoutable") + 4 + (SyncCheckoutableLayout::value - 12);
  version[valueAt] = 99;
  peer.reply(Wire().object(version).u16(0).stamp(120).u16(0).u16(0));
  inBlock([&] { EXPECT_TRUE(c()->undoCheckout()); });
  EXPECT_EQ(peer.takeRequests(),
            Wire().u16(134).u32(kC).bytes(put129({kG}, {kC}).b).object(streamed(c())).u16(130).b);
  EXPECT_FALSE(c()->isCheckedOut());
  EXPECT_EQ(c()->checkoutValue(), 99u);
  EXPECT_EQ(checkouts(), 0);
  chain()->checkIntegrity(true);
}

TEST_F(Checkout, UndoOfAnotherAccountsHoldChangesNothing) {
  lockedExchange([&] { c()->checkin(false); });
  lockedExchange([&] { c()->checkout(kOther, 3); });
  inBlock([&] { EXPECT_FALSE(c()->undoCheckout()); });
  EXPECT_TRUE(peer.takeRequests().empty());
  EXPECT_EQ(c()->ownerId(), kOther);
  EXPECT_TRUE(c()->isCheckedOut());
}

TEST_F(Checkout, ChangeOfAnObjectNotHeldAsksTheApplicationFirst) {
  lockedExchange([&] { c()->checkin(false); });
  EXPECT_THROW(inBlock([&] { c()->beginModify(); }), SyncCheckoutable::CantChangeNotCheckout);

  // The application checks the object out when asked.
  struct CheckoutOnAsk : Vexil::Odb::OdbEventHandler {
    int onOdbEvent(std::uint32_t, int code, std::intptr_t, std::intptr_t object) override {
      if (code != EVC_CHECKOUT_NEEDED) return -1;
      ++asked;
      reinterpret_cast<SyncCheckoutable*>(object)->checkout(kAccount, 0);
      return 0;
    }
    int asked = 0;
  } handler;
  storage->addEventHandler(&handler);
  lockedExchange([&] {
    c()->beginModify();
    c()->markModified();
  });
  storage->eventEvent().detach(&handler);
  EXPECT_EQ(handler.asked, 1);
  EXPECT_EQ(checkouts(), 1);
}

}  // namespace
