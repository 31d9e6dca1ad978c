// The ports the tests give their servers: no other process gets one this
// process holds, and the kernel never hands one out by itself, so a server
// that is down between two starts finds its port still free.
#include <gtest/gtest.h>

#include <set>

#include "ServerProcess.h"

namespace ServerTest {
namespace {

// What another process sees of the port's byte: true when it could take it.
bool takenElsewhere(int otherOpen, std::uint16_t port) {
  struct flock byte {};
  byte.l_type = F_WRLCK;
  byte.l_whence = SEEK_SET;
  byte.l_start = port;
  byte.l_len = 1;
  if (::fcntl(otherOpen, F_OFD_SETLK, &byte) != 0) return false;
  byte.l_type = F_UNLCK;
  ::fcntl(otherOpen, F_OFD_SETLK, &byte);
  return true;
}

TEST(ReservedPorts, AHeldPortIsRefusedToEveryOtherOpenOfTheFileAndLiesOutsideTheKernelsRange) {
  const auto [low, high] = ports_detail::ephemeralRange();
  std::set<std::uint16_t> held;
  for (int i = 0; i < 64; ++i) {
    const std::uint16_t port = freeLoopbackPort();
    ASSERT_NE(port, 0);
    EXPECT_TRUE(held.insert(port).second) << port << " handed out twice";
    EXPECT_TRUE(port < low || port > high) << port << " lies in " << low << "-" << high;
  }
  // Another process opens the file on its own, as this one does.
  const int other = ::open(ports_detail::lockFilePath().c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(other, 0);
  for (std::uint16_t port : held) EXPECT_FALSE(takenElsewhere(other, port)) << port;
  // A port nobody holds is there for the taking: the control case (tests
  // beside this one may hold some of those tried first).
  bool spareTaken = false;
  for (std::uint16_t spare = 20000; spare < 21000 && !spareTaken; ++spare)
    spareTaken = !held.count(spare) && takenElsewhere(other, spare);
  EXPECT_TRUE(spareTaken);
  ::close(other);
}

}  // namespace
}  // namespace ServerTest
