// The administrator deletes a group whose members are logged in and at
// work: the members' accounts go to the server with the deletion, every
// other profile sees them out of the group with no reference left to it,
// the members' sessions go on and their passwords stay. A member may not
// delete a group.
#include <gtest/gtest.h>

#include <string>

#include "../Support/TrustFixture.h"

namespace {

class GroupDeletion : public TrustFixture {
protected:
  GroupDeletion() : TrustFixture("groupdel") {}

  // Whether the account's stored references, as the client reads them
  // from the server now, name the object.
  bool names(ClientProcess& client, const std::string& account, const std::string& id) {
    const std::string refs = must(client, "refs " + account, "ids");
    return ("," + refs).find("," + id + ":") != std::string::npos;
  }
};

TEST_F(GroupDeletion, TheMembersLeaveTheGroupForEveryoneAndWorkOn) {
  const std::string crew = must(*admin, "add-group Crew", "group");
  ASSERT_FALSE(crew.empty());
  for (const char* login : {"mem", "mgr"}) must(*admin, "join-group " + ids[login] + " Crew");
  const std::string directory = must(*admin, "find Accounts", "ids");
  must(*admin, "start-task " + out + " 2026-12-01");
  must(as("mem"), "book " + memTodo + " 2026-12-03 30");
  for (const char* login : {"mem", "mgr", "eve"}) must(as(login), "refresh");
  ASSERT_TRUE(names(as("mem"), ids["mem"], crew));
  ASSERT_TRUE(names(as("eve"), ids["mgr"], crew));

  // A member's deletion is refused before anything is sent: the directory
  // is the administrator's.
  refused("mem", "detach " + directory + " " + crew, "Accounts: only an administrator");
  EXPECT_TRUE(names(*admin, ids["mem"], crew));

  // The administrator's new profile: what its first fetch brought.
  quit(*admin);
  admin = open("admin-again", "Admin", "");
  must(*admin, "detach " + directory + " " + crew);
  for (const char* login : {"mem", "mgr", "eve"}) {
    SCOPED_TRACE(login);
    must(as(login), "refresh");
    EXPECT_FALSE(names(as(login), ids["mem"], crew));
    EXPECT_FALSE(names(as(login), ids["mgr"], crew));
  }
  // Their sessions go on; their accounts, put back by the administrator's
  // client, keep their passwords; a new profile finds nothing of the group.
  must(as("mem"), "book " + memTodo + " 2026-12-04 60");
  for (const char* login : {"mem", "mgr", "eve"}) {
    quit(as(login));
    clients[login] = open(std::string("again-") + login, login, std::string("pw-") + login);
  }
  EXPECT_FALSE(names(as("eve"), ids["mem"], crew));
  EXPECT_FALSE(names(as("eve"), ids["mgr"], crew));
}

}  // namespace
