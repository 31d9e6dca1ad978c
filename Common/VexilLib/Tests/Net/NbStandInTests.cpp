#include <gtest/gtest.h>

#include <spawn.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "NetTestSupport.h"
#include "Platform/_nbstandin.h"
#include "_nettrans.h"

extern char** environ;

using namespace NetTest;
namespace NetBios = Vexil::Platforms::NetBios;
using Vexil::Net::NBClientSocket;
using Vexil::Net::NBSocketAddress;
using Vexil::Net::SocksDataSocket;
using Vexil::Net::SocksSocketConnection;
using Vexil::Net::Str;

namespace nb_stand_in_tests {

// When set, it holds the listener's name and makes the client case run; when unset, that case is
// skipped.
constexpr const char* kChildNameVar = "NET_TRANSPORT_NB_CHILD";
// Both processes build the expected bytes from this count and pattern seed 5, so the two sides
// must change together.
constexpr int kChildBytes = 3000;

std::string name16(const char* text, std::uint8_t number) {
  unsigned char name[16];
  NetBios::makeName(text, number, name);
  // The explicit length keeps zero bytes in the name, where a plain C string would stop.
  return std::string(reinterpret_cast<char*>(name), 16);
}

// The pointer lives only as long as the string. A temporary from name16 lasts to the end of the
// full call expression, which is enough for the uses here.
const unsigned char* raw(const std::string& name) { return reinterpret_cast<const unsigned char*>(name.data()); }

// A private runtime folder of the test's own, inherited by child processes.
class NetBiosTest : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp writes the final name into this array, so it cannot be a string literal.
    char templ[] = "/tmp/nbtestXXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    fRoot = templ;
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    // Kept apart from the value, because an unset variable and an empty one must be restored
    // differently.
    fHadOld = old != nullptr;
    if (old) fOld = old;
    ::setenv("XDG_RUNTIME_DIR", fRoot.c_str(), 1);
  }
  void TearDown() override {
    if (fHadOld)
      ::setenv("XDG_RUNTIME_DIR", fOld.c_str(), 1);
    else
      ::unsetenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    // Errors go to ec and are ignored, since a test need not have created the folder.
    std::filesystem::permissions(fRoot + "/tolm-nb", std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(fRoot, ec);
  }

  std::string fRoot;
  std::string fOld;
  bool fHadOld = false;
};

}  // namespace nb_stand_in_tests
using namespace nb_stand_in_tests;

TEST(NetBiosNames, SocketFileNamesAreSafeAndDistinct) {
  // The file name is the text, a dot and the number as two hex digits, so 15 gives 0F. Dots in the
  // text become %2E, so "a.0F" with number 1 cannot collide with "a" and number 15, and %2F for a
  // slash keeps the file inside the folder.
  struct Case {
    const char* text;
    std::uint8_t number;
    const char* file;
  } cases[] = {
      {"SERVER", 15, "SERVER.0F"},
      {"my srv/../x", 0x20, "my%20srv%2F%2E%2E%2Fx.20"},
      {"ABCDEFGHIJKLMNOPQ", 0, "ABCDEFGHIJKLMNO.00"},  // 15 characters
      {"a.0F", 1, "a%2E0F.01"},
  };
  for (const auto& c : cases) EXPECT_EQ(NetBios::socketFileName(raw(name16(c.text, c.number))), c.file) << c.text;
}

TEST_F(NetBiosTest, RuntimeFolderIsPrivateAndRefusedWhenOpen) {
  std::string folder;
  ASSERT_TRUE(NetBios::runtimeFolder(folder));
  EXPECT_EQ(folder, fRoot + "/tolm-nb");
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // Opens the folder to other users; it is then refused although it was accepted a moment ago.
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  EXPECT_FALSE(NetBios::runtimeFolder(folder));
  NBSocketAddress address(Str("SRV"), 15);
  sockaddr_storage native;
  // Length 0 means there is no usable address.
  EXPECT_EQ(address.platformAddress().toNative(native), 0u);
}

TEST_F(NetBiosTest, OneListenerPerNameAndStaleFilesAreReplaced) {
  const std::string name = name16("LISTENER", 15);
  NetBios::NBListener first;
  ASSERT_TRUE(first.listen(raw(name)));
  NetBios::NBListener second;
  EXPECT_FALSE(second.listen(raw(name)));
  EXPECT_EQ(errno, EADDRINUSE);
  // With no client waiting, accept gives -2, which no descriptor can be.
  EXPECT_EQ(first.accept(0), -2);

  // A program that ended without removing its socket file.
  const std::string staleName = name16("STALE", 15);
  sockaddr_un address;
  socklen_t length = 0;
  ASSERT_TRUE(NetBios::socketAddress(raw(staleName), address, length));
  int fd = NetBios::createSocket();
  // bind creates the file, and closing the descriptor leaves it in place with nobody listening.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), length), 0);
  ::close(fd);
  ASSERT_TRUE(std::filesystem::exists(address.sun_path));
  NetBios::NBListener third;
  // Succeeds where the second listener failed, because no live listener holds this name.
  EXPECT_TRUE(third.listen(raw(staleName)));
  third.stop();
  EXPECT_FALSE(std::filesystem::exists(address.sun_path));
}

TEST_F(NetBiosTest, ConnectWithoutListenerFails) {
  NBClientSocket client(new NBSocketAddress(Str("NOBODY"), 15));
  client.connect();
  EXPECT_FALSE(client.isConnected());
}

// Parent listens; a child process (this program, running only the client
// case below) connects by name, sends 3000 bytes and waits for "done".
TEST_F(NetBiosTest, CarriesBytesBetweenTwoProcesses) {
  const std::string text = "NBT" + std::to_string(::getpid());
  NetBios::NBListener listener;
  ASSERT_TRUE(listener.listen(raw(name16(text.c_str(), 15))));

  ::setenv(kChildNameVar, text.c_str(), 1);
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=NetBiosChild.Client";
  char* argv[] = {self.data(), filter.data(), nullptr};
  pid_t child = 0;
  // The child gets its copy of the environment here, so the variable is needed only around this
  // call. Removing it afterwards keeps the client case skipped in the parent.
  int spawned = ::posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, environ);
  ::unsetenv(kChildNameVar);
  ASSERT_EQ(spawned, 0);

  int fd = listener.accept(10000);
  ASSERT_GE(fd, 0);
  SocksDataSocket server(new SocksSocketConnection(fd, nullptr, Str("local")));
  server.setTimeout(Vexil::DateTime::GTimeDuration::seconds(10));
  Bytes got;
  std::uint8_t buf[100];
  // A 100-byte buffer needs at least 30 reads for 3000 bytes; 200 rounds leave room for short
  // ones.
  for (int round = 0; round < 200 && got.size() < std::size_t(kChildBytes); ++round) {
    int r = server.read(buf, sizeof buf);  // smaller than the packets: nothing may be lost
    if (r <= 0) break;
    got.insert(got.end(), buf, buf + r);
  }
  EXPECT_EQ(got, pattern(kChildBytes, 5));
  EXPECT_EQ(server.write("done", 4), 4);
  // Without the flush the reply could stay buffered while the child waits for it.
  server.flush();
  EXPECT_EQ(server.read(buf, 1), 0);  // the child closed
  server.close();

  // A bounded wait for the child's exit: its process descriptor becomes
  // readable when it ends.
  const int exited = int(::syscall(SYS_pidfd_open, child, 0));
  ASSERT_GE(exited, 0);
  pollfd p{exited, POLLIN, 0};
  const bool ended = ::poll(&p, 1, 10000) == 1;
  ::close(exited);
  // waitpid has no time limit, so a child that is still running must be killed first. The checks
  // on its result come after it has been reaped.
  if (!ended) ::kill(child, SIGKILL);
  int status = -1;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(ended) << "the child did not end";
  ASSERT_TRUE(WIFEXITED(status)) << status;
  // The child exits with 0 only if its own assertions passed, so its failures show up here.
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The child's part of the test above; skipped when run on its own.
TEST(NetBiosChild, Client) {
  const char* text = std::getenv(kChildNameVar);
  if (!text) GTEST_SKIP() << "runs as the child of CarriesBytesBetweenTwoProcesses";
  NBClientSocket client(new NBSocketAddress(Str(text), 15));
  client.connect();
  ASSERT_TRUE(client.isConnected());
  auto* data = client.dataSocket();
  data->setTimeout(Vexil::DateTime::GTimeDuration::seconds(10));
  const Bytes bytes = pattern(kChildBytes, 5);
  ASSERT_EQ(data->write(bytes.data(), kChildBytes), kChildBytes);
  char reply[4] = {};
  int have = 0;
  for (int round = 0; round < 10 && have < 4; ++round) {
    int r = data->read(reply + have, 4 - have);  // flushes the rest first
    if (r <= 0) break;
    have += r;
  }
  // The reply has no terminating zero, so the string is built from the count received.
  EXPECT_EQ(std::string(reply, std::size_t(have)), "done");
  // This close is what ends the parent's last read with 0.
  client.disconnect();
  delete data;
}
