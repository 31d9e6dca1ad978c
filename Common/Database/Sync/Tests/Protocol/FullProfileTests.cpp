// A profile at the size it may grow to: a fetch that brings more than fits
// ends with the words that name the database, never as an invalid response;
// the connection goes (its reply was left unread) and the profile is as it
// was.
#include <gtest/gtest.h>

#include "ProtocolFixture.h"
#include "_OdbStorageFull.h"

using namespace SyncTest;

namespace {

class FullProfile : public ProtocolTest {
protected:
  FullProfile() { sizeLimit = 1u << 20; }
  // Takes every free block, pieces of every size class included.
  void fill() {
    inBlock([&] {
      for (std::uint32_t size = 4096; size >= 8; size -= 8) {
        try {
          while (storage->allocateRawData(size)) {
          }
        } catch (const Vexil::Odb::OdbStorageFullError&) {
          // The next size class may still fit.
        }
      }
    });
  }
};

TEST_F(FullProfile, AFetchOfMoreThanFitsIsToldInWords) {
  const Bytes newThing = withId(serverVersion(aId, [](OdbObject*) {}), 0x08000700);
  fill();
  const std::uint64_t stamp = cache()->timeStamp().value();
  peer.reply(Wire().u16(0).stamp(80).u8(1).u32(0x08000700).object(newThing).u8(0));
  try {
    inBlock([&] { SyncClientTransactMngr::instance().refresh(); });
    ADD_FAILURE() << "the fetch went through";
  } catch (const Vexil::Odb::OdbStorageFullError& e) {
    const std::string text = e.what();
    EXPECT_NE(text.find(storePath() + ".odb is full"), std::string::npos) << text;
  } catch (const std::exception& e) {
    ADD_FAILURE() << "told otherwise: " << e.what();
  }
  EXPECT_EQ(peer.closes, 1);
  EXPECT_EQ(storage->findObject(0x08000700), nullptr);
  EXPECT_EQ(cache()->timeStamp().value(), stamp);
  EXPECT_FALSE(SyncClientTransactMngr::instance().isInTransaction());
}

}  // namespace
