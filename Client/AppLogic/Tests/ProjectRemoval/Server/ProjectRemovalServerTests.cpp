// Removing a server project from a profile that never loaded every account
// its access list names: a real server and two client processes.
#include <gtest/gtest.h>

#include "../../Support/ClientsOnServer.h"

using ServerTest::answerField;

namespace {

class ProjectRemovalOnServer : public ClientsOnServer {
protected:
  ProjectRemovalOnServer() : ClientsOnServer("removalclients") {}
};

TEST_F(ProjectRemovalOnServer, AListNamingAnAccountThisProfileNeverLoadedIsRemoved) {
  ClientProcess a;
  ASSERT_EQ(start(a, "a", "Admin", "").rfind("OK account=", 0), 0u);
  const std::string project = sharePlansWithBob(a).project;
  ASSERT_FALSE(project.empty());

  const std::string carol = answerField(a.ask("add-account carol c-secret"), "id");
  ASSERT_FALSE(carol.empty());
  EXPECT_EQ(a.ask("grant " + project + " " + carol + " 1"), "OK");

  // Bob's profile has never loaded carol's record. Only an administrator
  // may remove a server project: the server refuses bob's removal, after
  // the client did it without failing.
  ClientProcess b;
  const std::string login = start(b, "b", "bob", "b-secret");
  ASSERT_EQ(login.rfind("OK account=", 0), 0u) << login;
  EXPECT_EQ(b.ask("fetch"), "OK first=1");
  const std::string refused = b.ask("remove-project " + project);
  EXPECT_EQ(refused.find("Assertion"), std::string::npos) << refused;
  EXPECT_NE(ServerTest::readFile(folder.path("tolmsrv9x.log")).find("refused for account bob"), std::string::npos);
  EXPECT_EQ(refused.rfind("ERR", 0), 0u) << refused;
  // The administrator's removal passes: the server has it no more.
  EXPECT_EQ(a.ask("remove-project " + project), "OK");
  const std::string gone = a.ask("show " + project);
  EXPECT_EQ(gone.rfind("ERR", 0), 0u) << gone;
  quit(b);
  quit(a);
}

}  // namespace
