// A web session has no credentials: it is served to this machine only (the
// whole 127/8 range and ::1), as an empty password is. Once through the
// handler with the peer address given, once through the real program in a
// network namespace where a peer really comes from another address.
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>

#include "../DataProtocol/DataProtocolSupport.h"
#include "../Process/ServerProcess.h"

namespace DataProtocolTest {

ODB_REGISTER_CLASS_NAMED(Item, "DataProtocolTestItem", "SyncObject", 1)

namespace {

const Wire kWebLogIn = Wire().u16(156).guid(guidOf(3)).u32(0);

class WebLogInPeer : public DataProtocolFixture {};

TEST_F(WebLogInPeer, RefusedFromAnotherMachineAndTakesNoSession) {
  const std::pair<const char*, const char*> peers[] = {
      {"10.1.2.3", "127.0.0.2"}, {"192.168.0.4", "::1"}, {"::ffff:10.0.0.1", "127.255.255.254"}};
  for (const auto& [outsidePeer, localPeer] : peers) {
    SCOPED_TRACE(outsidePeer);
    auto outside = connect(outsidePeer);
    outside->send(kWebLogIn);
    outside->expect(Wire().u16(6));
    // The refused peer holds no web session: this machine still gets one.
    auto local = connect(localPeer);
    local->send(kWebLogIn);
    local->expect(Wire().u16(0).guid(guidOf(0xDB)).guid(guidOf(0x5E)));
    local->close();
    outside->close();
  }
}

}  // namespace
}  // namespace DataProtocolTest

namespace ServerTest {
namespace {

constexpr const char* kNamespaceChild = "TOLM_NETNS_CHILD";
constexpr const char* kOutsideAddress = "10.200.0.1";

std::string firstExisting(std::initializer_list<const char*> paths) {
  for (const char* path : paths)
    if (::access(path, X_OK) == 0) return path;
  return {};
}

// Runs a helper program to its end; true when it exits with 0.
bool runs(std::vector<std::string> argv) {
  const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ChildProcess child;
  const bool started = child.spawn(std::move(argv), -1, devNull, devNull);
  ::close(devNull);
  return started && child.waitExit(kWaitMs) == 0;
}

std::optional<std::uint16_t> webLogIn(Connection& c) {
  const std::uint8_t certificate[16] = {};
  c.u16(156).raw(certificate, sizeof certificate).u32(0).send();
  return c.readU16();
}

// Inside the namespace: the loopback device carries a second, ordinary
// address; the server listens on every address.
void checkInsideTheNamespace() {
  const std::string ip = firstExisting({"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"});
  ASSERT_FALSE(ip.empty());
  ASSERT_TRUE(runs({ip, "link", "set", "lo", "up"}));
  ASSERT_TRUE(runs({ip, "addr", "add", std::string(kOutsideAddress) + "/32", "dev", "lo"}));
  ServerFolder folder;
  folder.set("TCP Server Service", "Listen Address", "0.0.0.0");
  ServerProcess server;
  ASSERT_TRUE(folder.start(server));
  ASSERT_TRUE(server.waitReady()) << server.stderrText();
  {
    Connection outside(folder.dataPort(), kOutsideAddress, kOutsideAddress);
    ASSERT_TRUE(outside.connected());
    EXPECT_EQ(webLogIn(outside), 6);
    // The same rule as an empty password.
    const std::uint8_t certificate[16] = {};
    outside.u16(151).text("Admin").text("").raw(certificate, sizeof certificate).u32(0).send();
    EXPECT_EQ(outside.readU16(), 5);
    Connection local(folder.dataPort());
    ASSERT_TRUE(local.connected());
    EXPECT_EQ(webLogIn(local), 0);
  }
  server.signal(SIGTERM);
  EXPECT_EQ(server.waitExit(), 0);
}

TEST(WebLogInFromAnotherAddress, IsRefusedByTheRealProgram) {
  if (::getenv(kNamespaceChild)) {
    checkInsideTheNamespace();
    return;
  }
  const std::string unshare = firstExisting({"/usr/bin/unshare", "/bin/unshare"});
  if (unshare.empty() || !runs({unshare, "-rn", "true"}))
    GTEST_SKIP() << "no network namespace can be made here (unshare -rn is missing or not permitted); "
                    "the handler test with a given peer address covers the rule";
  char self[PATH_MAX] = {};
  ASSERT_GT(::readlink("/proc/self/exe", self, sizeof self - 1), 0);
  ::setenv(kNamespaceChild, "1", 1);
  ChildProcess child;
  const bool started = child.spawn({unshare, "-rn", self, "--gtest_filter=WebLogInFromAnotherAddress.*"}, -1, -1, -1);
  ::unsetenv(kNamespaceChild);
  ASSERT_TRUE(started);
  EXPECT_EQ(child.waitExit(2 * kWaitMs), 0);
}

}  // namespace
}  // namespace ServerTest
