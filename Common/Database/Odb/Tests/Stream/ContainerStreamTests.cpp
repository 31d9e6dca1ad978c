// Objects whose containers hold elements travel through real socket streams:
// client storage to server storage and back, within the client build and
// against the server build in a peer process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "ContainerObjects.h"
#include "StreamTestSupport.h"
#include "_OdbIdManager.h"
#include "_OdbSocketStream.h"

extern char** environ;

using namespace StreamTest;

namespace {

class ContainerStreams : public TwoStorages {
protected:
  // A second client storage that receives what the server sends.
  void SetUp() override {
    TwoStorages::SetUp();
    other = std::make_unique<OdbStorage>(Vexil::String::String(otherDir.path("store").c_str()), kMaxSize, true,
                                         kLockBudget);
    ASSERT_TRUE(other->open());
  }
  void TearDown() override {
    if (other) other->close();
    TwoStorages::TearDown();
  }

  Vexil::Testing::TempDir otherDir;
  std::unique_ptr<OdbStorage> other;
};

TEST_F(ContainerStreams, EveryContainerKindRoundTripsBetweenClientAndServerStorages) {
  const std::vector<OdbObject*> sent = makeContainerGraph(slave.get());
  const std::string expected = describeGraph(sent);
  SocketPair pair;
  ObjectSocketStream clientEnd(pair.a.get(), other.get());
  ObjectSocketStream serverEnd(pair.b.get(), master.get());

  sendObjects(clientEnd, sent);
  pair.a->flush();
  const std::vector<OdbObject*> atServer = receiveObjects(serverEnd, master.get());
  EXPECT_EQ(describeGraph(atServer), expected);
  for (const OdbObject* object : atServer) EXPECT_EQ(master->getIdKind(object->getId()), isGlobalId);
  ASSERT_EQ(master->commit(), 1);

  sendObjects(serverEnd, atServer);
  pair.b->flush();
  const std::vector<OdbObject*> back = receiveObjects(clientEnd, other.get());
  EXPECT_EQ(describeGraph(back), expected);
  EXPECT_EQ(other->commit(), 1);

  // The server's copy is updated in place from the client's unmodified
  // output: nothing is duplicated.
  sendObjects(clientEnd, sent);
  pair.a->flush();
  const std::vector<OdbObject*> again = receiveObjects(serverEnd, master.get());
  EXPECT_EQ(again, atServer);
  EXPECT_EQ(describeGraph(again), expected);
}

// The peer's exit code, waiting for as long as its own alarm allows.
int waitForExit(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(ContainerStreams, EveryContainerKindRoundTripsThroughAServerBuildStorage) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  // The peer finds its end at descriptor 3.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const int peerEnd = ::fcntl(fds[1], F_DUPFD_CLOEXEC, 10);
  ::close(fds[1]);
  ASSERT_GE(peerEnd, 10);
  posix_spawn_file_actions_adddup2(&actions, peerEnd, 3);
  std::string peerPath = ODB_STREAM_SERVER_PEER;
  char* program = peerPath.data();
  char fdArgument[] = "3";
  char* argv[] = {program, fdArgument, nullptr};
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(peerEnd);
  ASSERT_EQ(spawned, 0) << program;

  const std::vector<OdbObject*> sent = makeContainerGraph(slave.get());
  const std::string expected = describeGraph(sent);
  std::vector<OdbObject*> back;
  std::string atServer;
  {
    Vexil::Net::TCPDataSocket socket(new Vexil::Net::SocksSocketConnection(fds[0], nullptr, "server"));
    ObjectSocketStream stream(&socket, other.get());
    try {
      sendObjects(stream, sent);
      socket.flush();
      back = receiveObjects(stream, other.get());
      atServer = Vexil::String::toStdString(readString(stream));
    } catch (const OdbStreamError& e) {
      ADD_FAILURE() << e.what();
    }
  }
  EXPECT_EQ(waitForExit(pid), 0);
  EXPECT_EQ(atServer, expected);
  EXPECT_EQ(describeGraph(back), expected);
  for (const OdbObject* object : back) EXPECT_EQ(other->getIdKind(object->getId()), isGlobalId);
}

}  // namespace
