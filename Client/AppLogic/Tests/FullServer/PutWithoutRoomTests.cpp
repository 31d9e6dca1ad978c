// A put larger than the room left in a small, nearly full database: it
// passes the room check made before its images come (its size is not
// known then), and the database has no room for them. The put is refused
// in the words that name the database and what to do, as one refused
// before its images is; the server reads its images to their end, keeps
// nothing of them, and the member's session goes on: his next change is
// saved, and he never sees a lost connection.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "TeamOfMembers.h"

namespace {

constexpr std::uint64_t kKiB = 1u << 10;
// The database may grow to 8 MiB; a put needs 256 KiB of room before its
// images come (the server's test settings).
constexpr std::uint64_t kLimit = 8192 * kKiB;
constexpr std::uint64_t kHeadroom = 256 * kKiB;

class PutWithoutRoom : public TeamOfMembers {
protected:
  PutWithoutRoom() : TeamOfMembers("putwithoutroom", 1) {}

  void SetUp() override {
    ::setenv("TOLM_TEST_DATABASE_LIMIT", std::to_string(kLimit).c_str(), 1);
    ::setenv("TOLM_TEST_PUT_HEADROOM", std::to_string(kHeadroom).c_str(), 1);
    ClientsOnServer::SetUp();
    ::unsetenv("TOLM_TEST_DATABASE_LIMIT");
    ::unsetenv("TOLM_TEST_PUT_HEADROOM");
    addMembers();
  }
};

TEST_F(PutWithoutRoom, IsRefusedInWordsAndTheSessionGoesOn) {
  const std::string data = folder.path("tolm.odb");
  ClientProcess member;
  startMember(member, 0, login(0));
  ASSERT_FALSE(HasFatalFailure());
  const std::string root = roots[0];

  // Filled until less room is left than the next put takes, yet more than
  // a put must find before its images come.
  for (int n = 0; kLimit - fileSize(data) > 900 * kKiB; ++n) {
    ASSERT_LT(n, 40) << "the data file stays at " << fileSize(data) << " bytes";
    const std::string answer = member.ask("add-task " + root + " Fill" + std::to_string(n) + " notes=524288");
    ASSERT_EQ(answer.rfind("OK task=", 0), 0u) << answer;
  }

  const std::string refused = member.ask("add-task " + root + " Large notes=1000000");
  EXPECT_EQ(refused.rfind("ERR", 0), 0u) << refused;
  EXPECT_NE(refused.find("The server refused the change: The database " + data + " is full"), std::string::npos)
      << refused;
  EXPECT_NE(refused.find("Remove projects and other data you no longer need"), std::string::npos) << refused;
  EXPECT_EQ(refused.find("msg=55"), std::string::npos) << refused;

  // The session goes on: a small change is saved, nothing of the large one.
  const std::string next = member.ask("add-task " + root + " Small");
  ASSERT_EQ(next.rfind("OK task=", 0), 0u) << next;
  EXPECT_EQ(next.find("msg="), std::string::npos) << next;
  const std::string log = ServerTest::readFile(folder.path("tolmsrv9x.log"));
  EXPECT_NE(log.find("has no room in the database"), std::string::npos) << log;
  EXPECT_EQ(log.find("ended in request"), std::string::npos) << log;
  quit(member);

  ClientProcess reader;
  startMember(reader, 0, "reader");
  ASSERT_EQ(reader.ask("show " + projects[0]).rfind("OK", 0), 0u);
  const std::string subtasks = reader.ask("subtasks " + root);
  EXPECT_NE(subtasks.find(ServerTest::answerField(next, "task")), std::string::npos) << subtasks;
  quit(reader);
}

}  // namespace
