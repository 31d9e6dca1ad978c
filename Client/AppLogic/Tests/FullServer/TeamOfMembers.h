// A real server with members of a team, each with a project of its own
// (the members never wait for one another's locks) whose root task they
// add tasks under. The server's logs are shown when a test fails.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../Support/ClientsOnServer.h"

class TeamOfMembers : public ClientsOnServer {
protected:
  TeamOfMembers(const char* profilesName, int members) : ClientsOnServer(profilesName), fMembers(members) {}

  // The server runs: the administrator adds the members and their projects.
  void addMembers() {
    ClientProcess admin;
    ASSERT_EQ(start(admin, "admin", "Admin", "").rfind("OK account=", 0), 0u);
    ASSERT_EQ(admin.ask("fetch"), "OK first=1");
    for (int i = 0; i < fMembers; ++i) {
      const std::string account = ServerTest::answerField(admin.ask("add-account " + login(i) + " " + password(i)), "id");
      const std::string added = admin.ask("add-project Plans" + std::to_string(i) + " Root");
      projects.push_back(ServerTest::answerField(added, "project"));
      roots.push_back(ServerTest::answerField(added, "task"));
      ASSERT_FALSE(account.empty() || roots.back().empty()) << added;
      ASSERT_EQ(admin.ask("grant " + projects.back() + " " + account + " 2"), "OK");
    }
    quit(admin);
  }
  void TearDown() override {
    ClientsOnServer::TearDown();
    if (HasFailure())
      ADD_FAILURE() << "server logs:\n"
                    << ServerTest::readFile(folder.path("tolmsrv9x.~log"))
                    << ServerTest::readFile(folder.path("tolmsrv9x.log"));
  }

  static std::string login(int i) { return "member" + std::to_string(i); }
  static std::string password(int i) { return "secret" + std::to_string(i); }
  // Member i's client on the profile folder `profile`, logged in, what it
  // may read fetched.
  void startMember(ClientProcess& c, int i, const std::string& profile) {
    ASSERT_EQ(start(c, profile, login(i), password(i)).rfind("OK account=", 0), 0u);
    ASSERT_EQ(c.ask("fetch").rfind("OK", 0), 0u);
  }
  static std::uint64_t fileSize(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? std::uint64_t(st.st_size) : 0;
  }

  std::vector<std::string> projects, roots;

private:
  int fMembers;
};
