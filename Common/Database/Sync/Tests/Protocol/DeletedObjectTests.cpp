// Objects the server no longer has, answered "deleted" on a kept
// connection: the lock of their group (133), the undo of a check-out (134)
// and a put that names them (129). A change of the transaction's own is
// cancelled with the deleted-object text and the copy goes; unsent changes
// that only rode along are left out, the rest is sent, and the user hears
// which.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "ProtocolFixture.h"

using namespace SyncTest;

namespace DeletedObjectTests {

using Manager = SyncClientTransactMngr;
Manager& manager() { return Manager::instance(); }

using DeletedObject = ProtocolTest;

// What the refresh after a cancel asks, and its answers.
Wire refreshAfterCancel() { return Wire().u16(131).bytes(fetch128(0, false).b).u16(130); }
Wire refreshAnswers() { return Wire().u16(0).u16(0).stamp(40).u8(0).u16(0); }

class DeletedOwnChange;

struct OwnCase {
  const char* name;
  Bytes answers;   // before the refresh's
  Bytes requests;  // before the refresh's
  void (DeletedOwnChange::*body)();
};

void PrintTo(const OwnCase& k, std::ostream* out) { *out << k.name; }

class DeletedOwnChange : public ProtocolTest, public ::testing::WithParamInterface<OwnCase> {
public:
  void changeA() { change(aId, 5); }
  void undoA() { manager().undoCheckout(thing(aId)); }
};

TEST_P(DeletedOwnChange, IsCancelledWithTheDeletedTextAndTheCopyGoesOnAKeptConnection) {
  const OwnCase& k = GetParam();
  const std::int32_t cached = chain()->objectCount();
  peer.reply(Wire().bytes(k.answers).bytes(refreshAnswers().b));
  try {
    inBlock([&] { (this->*k.body)(); });
    ADD_FAILURE() << "the cancel must reach the caller";
  } catch (const Manager::ErrorDetected& e) {
    EXPECT_STREQ(e.message(), Manager::kObjectDeletedText);
  }
  EXPECT_EQ(peer.takeRequests(), Wire().bytes(k.requests).bytes(refreshAfterCancel().b).b);
  EXPECT_EQ(peer.connections, 1);
  EXPECT_EQ(thing(aId), nullptr);
  EXPECT_EQ(thing(bId)->fValue, 2u);
  EXPECT_EQ(chain()->objectCount(), cached - 1);
  chain()->checkIntegrity(true);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, DeletedOwnChange,
    ::testing::Values(OwnCase{"TheLockOfAGroupDeletedWithWhatItHeld", Wire().u16(3).b, lock133(kG).b,
                              &DeletedOwnChange::changeA},
                      OwnCase{"TheUndoOfACheckOut", Wire().u32(0).b, Wire().u16(134).u32(kA).b,
                              &DeletedOwnChange::undoA},
                      OwnCase{"APutNamingTheChangedObject", Wire().u16(0).u16(3).u32(kA).b,
                              Wire().bytes(lock133(kG).b).bytes(put129({kG}, {kA}).b).b,
                              &DeletedOwnChange::changeA}),
    [](const ::testing::TestParamInfo<OwnCase>& info) { return std::string(info.param.name); });

class DeletedNotSentRecorder : public Manager::SyncEventHandler {
public:
  void onSyncEvent(std::uint8_t code) override {
    if (code != EVC_SYNC_DELETED_NOT_SENT) return;
    notices.push_back(manager().deletedNotSent());
    // Told while the copies are still there.
    for (std::uint32_t id : manager().deletedNotSent()) present.push_back(manager().localStorage()->findObject(id));
    if (told) told();
  }
  std::vector<std::vector<std::uint32_t>> notices;
  std::vector<void*> present;
  std::function<void()> told;
};

// a and b were changed together under a held check-out and committed, not
// sent; a was deleted on the server since. b's next change is sent without
// a, in the same server transaction, and a's copy goes.
TEST_F(DeletedObject, UnsentChangesThatRodeAlongAreLeftOutTheRestIsSentAndTheUserTold) {
  inBlock([&] {
    thing(aId)->fValue = 7;
    thing(aId)->markModified();
    thing(bId)->fValue = 8;
    thing(bId)->markModified();
  });
  ASSERT_TRUE(peer.takeRequests().empty());
  const std::int32_t cached = chain()->objectCount();
  DeletedNotSentRecorder recorder;
  // b as sent: the copy of a leaves b's chain links changed afterwards.
  Bytes sentB;
  recorder.told = [&] { sentB = streamed(thing(bId)); };
  manager().syncEvent().attach(&recorder);
  peer.reply(Wire().u16(0).u16(3).u32(kA).u16(0).stamp(40).u16(0).u16(0));
  inBlock([&] { change(bId, 9); });
  manager().syncEvent().detach(&recorder);

  EXPECT_EQ(peer.takeRequests(), Wire()
                                     .bytes(lock133(kG).b)
                                     .bytes(put129({kG}, {kA, kB}).b)
                                     .bytes(put129({kG}, {kB}).b)
                                     .object(sentB)
                                     .u16(130)
                                     .b);
  ASSERT_EQ(recorder.notices.size(), 1u);
  EXPECT_EQ(recorder.notices[0], std::vector<std::uint32_t>{aId});
  EXPECT_NE(recorder.present[0], nullptr);
  EXPECT_EQ(thing(aId), nullptr);
  EXPECT_EQ(thing(bId)->fValue, 9u);
  EXPECT_EQ(thing(bId)->modificationElemId(), 0u);
  EXPECT_EQ(chain()->objectCount(), cached - 1);
  chain()->checkIntegrity(true);
  EXPECT_EQ(peer.connections, 1);
}

// Outside input: the answer must name an object the put named.
TEST_F(DeletedObject, ADeletedAnswerNamingAnObjectThePutDidNotNameBreaksTheProtocol) {
  peer.reply(Wire().u16(0).u16(3).u32(kB));
  EXPECT_THROW(inBlock([&] { change(aId, 5); }), Manager::ProtocolError);
  EXPECT_NE(thing(bId), nullptr);
  ASSERT_NE(thing(aId), nullptr);
  EXPECT_EQ(thing(aId)->fValue, 1u);
}

}  // namespace DeletedObjectTests
