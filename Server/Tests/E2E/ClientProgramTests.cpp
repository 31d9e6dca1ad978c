// The test client's own contract: refusals answer "ERR" lines and leave the
// client, and an open transaction, as they were; a text keeps its spaces;
// the end of input ends the client; a server that is not there or a wrong
// password is its first line.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include "ClientProcess.h"
#include "DataClient.h"
#include "_SyncBlob.h"

namespace {

using namespace ServerTest;

TEST(ClientProgram, RefusalsAnswerErrLinesAndTheClientGoesOn) {
  ServerFolder folder;
  std::uint32_t alice = 0, group = 0, blob = 0, notBlob = 0;
  ASSERT_TRUE(seedMaster(folder.root(), [&](Vexil::Odb::OdbStorage& storage, TolmServer::MasterDatabase& database) {
    alice = addAccount(database, "alice", "a-secret");
    group = (new (&storage) Vexil::Sync::SyncGroupId)->getId();
    auto* content = new (&storage) Vexil::Sync::SyncBlob(group);
    blob = content->getId();
    keepSeeded(storage, content);
    auto* note = new (&storage) Notification(group);
    notBlob = note->getId();
    listNotification(storage, alice, note);
  }));
  ServerProcess server;
  ASSERT_TRUE(folder.start(server));
  ASSERT_TRUE(server.waitReady()) << server.stderrText();
  Vexil::Testing::TempDir dir("e2eclient");

  ClientProcess client;
  ASSERT_TRUE(client.start(dir.path("c"), folder.dataPort(), "alice", "a-secret"));
  ASSERT_EQ(client.readLine(), "READY " + hexId(alice));
  const std::string B = hexId(blob);
  struct Case {
    std::string command;
    std::string answer;
  };
  const Case cases[] = {
      {"", "ERR empty command"},
      {"frobnicate", "ERR unknown command frobnicate"},
      {"get " + B, "ERR no blob object " + B},  // not fetched yet
      {"fetch " + B, "OK pieces=0 ids=" + hexId(group) + "," + B + "," + hexId(notBlob)},
      {"get " + hexId(notBlob), "ERR no blob object " + hexId(notBlob)},
      {"get zz", "ERR bad number zz"},
      {"get", "ERR usage: get"},
      {"fill " + B + " 10", "ERR usage: fill"},
      {"commit", "ERR no transaction"},
      {"put", "ERR no transaction"},
      {"begin", "OK"},
      {"begin", "ERR a transaction is open"},
      {"root", "ERR root inside a transaction"},
      {"set " + B + " kept?", "OK"},
      {"poke " + B + " 99 beyond", "ERR offset beyond the content"},
      {"rollback", "OK"},
      {"get " + B, "OK text="},
      {"set " + B + " two words", "OK"},
      {"get " + B, "OK text=two words"},
      // Changes after a put inside one transaction go on changing the
      // content that was sent.
      {"begin", "OK"},
      {"set " + B + " sent", "OK"},
      {"put", "OK"},
      {"set " + B + " after the put", "OK"},
      {"set " + B + " and again", "OK"},
      {"commit", "OK"},
      {"get " + B, "OK text=and again"},
  };
  for (const Case& c : cases) EXPECT_EQ(client.ask(c.command), c.answer) << c.command;

  // The end of input ends the client.
  client.closeInput();
  EXPECT_EQ(client.waitExit(), 0);

  // First lines of clients that cannot begin.
  ClientProcess wrongPassword;
  ASSERT_TRUE(wrongPassword.start(dir.path("w"), folder.dataPort(), "alice", "wrong"));
  EXPECT_EQ(wrongPassword.readLine(), "ERR log-in refused, status 5");
  EXPECT_EQ(wrongPassword.waitExit(), 1);
  ClientProcess noServer;
  const std::uint16_t closedPort = freeLoopbackPort();
  ASSERT_TRUE(noServer.start(dir.path("n"), closedPort, "alice", "a-secret"));
  EXPECT_EQ(noServer.readLine(), "ERR cannot connect to 127.0.0.1:" + std::to_string(closedPort));
  EXPECT_EQ(noServer.waitExit(), 1);
}

// A server that takes the connection and drops it before answering the
// log-in: the client says so on its first line and ends.
TEST(ClientProgram, ALogInThatTheServerDropsIsItsFirstLine) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  Vexil::Testing::TempDir dir("e2eclient");
  ClientProcess client;
  ASSERT_TRUE(client.start(dir.path("c"), ntohs(address.sin_port), "alice", "a-secret"));
  const int taken = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(taken, 0);
  ::close(taken);
  ::close(listener);
  const std::string first = client.readLine().value_or("(no answer)");
  EXPECT_EQ(first.rfind("ERR log-in failed: ", 0), 0u) << first;
  EXPECT_EQ(client.waitExit(), 1);
}

}  // namespace
