// A server whose main database reached its size limit (a test build's
// limit of a few megabytes) and from which the administrator then removed
// projects: it starts again, its start's collection frees their room, and
// new projects take it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "../Support/ClientsOnServer.h"

using ServerTest::answerField;
using ServerTest::readFile;
using ServerTest::ServerProcess;

namespace {

class FullServer : public ClientsOnServer {
protected:
  FullServer() : ClientsOnServer("fullserver") {}
  void SetUp() override {
    ::setenv("TOLM_TEST_DATA_LIMIT_MB", "24", 1);
    ClientsOnServer::SetUp();
  }
  void TearDown() override {
    ClientsOnServer::TearDown();
    ::unsetenv("TOLM_TEST_DATA_LIMIT_MB");
    if (HasFailure()) ADD_FAILURE() << "server log:\n" << readFile(folder.path("tolmsrv9x.log"));
  }
  // Projects of a megabyte each until the server refuses one: their ids;
  // the refusal's answer in `refused`.
  std::vector<std::string> fill(ClientProcess& admin, const std::string& prefix, std::string& refused) {
    std::vector<std::string> added;
    for (int i = 0; i < 64; ++i) {
      const std::string answer = admin.ask("add-large-project " + prefix + std::to_string(i) + " 16 64");
      if (answer.rfind("OK project=", 0) != 0 || answer.find(" msg=") != std::string::npos) {
        refused = answer;
        break;
      }
      added.push_back(answerField(answer, "project"));
    }
    return added;
  }
};

TEST_F(FullServer, StartsAfterProjectsWereRemovedAndTheirRoomIsUsedAgain) {
  ClientProcess a;
  ASSERT_EQ(start(a, "a", "Admin", "").rfind("OK account=", 0), 0u);
  ASSERT_EQ(a.ask("fetch"), "OK first=1");
  std::string refused;
  const std::vector<std::string> projects = fill(a, "Full", refused);
  ASSERT_GE(projects.size(), 8u) << refused;
  EXPECT_NE(refused.find("is full"), std::string::npos) << refused;
  // All but the first go.
  for (std::size_t i = 1; i < projects.size(); ++i) ASSERT_EQ(a.ask("remove-project " + projects[i]), "OK");
  quit(a);

  ServerProcess second;
  restart(server, second);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(readFile(folder.path("tolmsrv9x.log")).find("Aborting"), std::string::npos);

  // The room the removed projects held takes as many again.
  ClientProcess b;
  ASSERT_EQ(start(b, "b", "Admin", "").rfind("OK account=", 0), 0u);
  ASSERT_EQ(b.ask("fetch"), "OK first=1");
  std::string refusedAgain;
  const std::vector<std::string> again = fill(b, "Again", refusedAgain);
  EXPECT_GE(again.size() + 1, projects.size() - 1) << refusedAgain;
  EXPECT_NE(refusedAgain.find("is full"), std::string::npos) << refusedAgain;
  quit(b);
  second.signal(SIGTERM);
  EXPECT_EQ(second.waitExit(), 0);
}

}  // namespace
