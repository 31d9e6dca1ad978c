// A receive straight into storage memory while another session commits: the
// receiving thread waits in the system call for the peer's bytes, and the
// other session's shared write makes the changed pages read-only again (all
// but those it keeps writable), the pages waited on among them. The kernel
// answers a copy into a read-only page with EFAULT instead of a fault: the
// receive must still deliver every byte.
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>

#include "ServerTxnSupport.h"
#include "_OdbSocketStream.h"
#include "_nettrans.h"

namespace ServerTxnTest {
namespace {

// Bounded: until the thread waits in a receive system call.
bool waitsInReceive(pid_t tid) {
  const std::string path = "/proc/self/task/" + std::to_string(tid) + "/syscall";
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    long number = -1;
    std::ifstream(path) >> number;
    if (number == SYS_recvfrom || number == SYS_recvmsg) return true;
    std::this_thread::yield();
  }
  return false;
}

class ReceiveDuringCommit : public ServerStorageTest {};

TEST_F(ReceiveDuringCommit, BytesWaitedForWhileAnotherSessionCommitsArriveWhole) {
  storage->commit();
  StorageThread receiver(*storage);
  // The receiver's new block, more pages than a shared write keeps
  // writable, changed and not committed. The receive goes to its end.
  constexpr std::uint32_t kBlock = 400 * 4096;
  constexpr std::uint32_t kBytes = 3 * 4096 + 100;
  char* target = receiver.call([&] {
    storage->beginTransaction();
    auto* block = static_cast<char*>(storage->allocateRawData(kBlock));
    std::memset(block, 1, kBlock);
    return block + kBlock - kBytes;
  });

  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  Vexil::Net::TCPDataSocket peer(new Vexil::Net::SocksSocketConnection(fds[0], nullptr, "client"));
  Vexil::Net::TCPDataSocket received(new Vexil::Net::SocksSocketConnection(fds[1], nullptr, "server"));
  std::atomic<pid_t> tid{0};
  auto receiving = receiver.post([&]() -> std::string {
    tid = pid_t(::syscall(SYS_gettid));
    Vexil::Odb::ObjectSocketStream in(&received, storage.get());
    try {
      in.read(target, kBytes);
    } catch (const std::exception& e) {
      return e.what();
    }
    return {};
  });
  while (!tid.load()) std::this_thread::yield();
  ASSERT_TRUE(waitsInReceive(tid.load()));

  // Another session commits meanwhile; then the bytes come.
  storage->beginTransaction();
  (new (storage.get()) TxnItem)->fValue = 7;
  ASSERT_EQ(storage->commit(), 1);
  const std::vector<char> sent = pattern(kBytes, 3);
  ASSERT_EQ(peer.write(sent.data(), int(sent.size())), int(sent.size()));
  peer.flush();

  EXPECT_EQ(receiving.get(), "") << "the receive failed";
  EXPECT_EQ(std::memcmp(target, sent.data(), kBytes), 0);
  EXPECT_EQ(receiver.call([&] { return storage->commit(); }), 1);
  storage->beginTransaction();
}

}  // namespace
}  // namespace ServerTxnTest
