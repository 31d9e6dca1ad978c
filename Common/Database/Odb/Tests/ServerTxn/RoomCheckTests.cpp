// A put's check of the room left is answered while another thread holds the
// storage (a commit under way): the room the data file can still grow by is
// enough to know, and it is read without the storage's section.
#include <chrono>
#include <future>

#include "ServerTxnSupport.h"

namespace ServerTxnTest {
namespace {

using RoomCheck = ServerStorageTest;

TEST_F(RoomCheck, IsAnsweredWhileAnotherThreadHoldsTheStorage) {
  storage->lock().enter();
  auto answer = std::async(std::launch::async, [&] {
    Vexil::String::String why;
    return storage->hasRoomFor(64u << 10, why);
  });
  const bool answered = answer.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  storage->lock().leave();
  EXPECT_TRUE(answered);
  EXPECT_TRUE(answer.get());
}

}  // namespace
}  // namespace ServerTxnTest
