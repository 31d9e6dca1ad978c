// The server at its bounds, run by scripts/capacity-run.sh (minutes, and up
// to a 2 GB data file: skipped unless TOLM_CAPACITY_RUN is set).
//
// Full: writers add large projects at once until the main database is
// full, projects are removed, the server stops and starts again, and the
// writers fill the room the removed projects held. Every connection the
// server ended is counted from its log.
//
// Asleep: a member's client holds a to-do's group and sleeps while the
// to-do moves out of it (a booking relists it with its approver), more
// objects move than the server's moves log keeps, and the server restarts;
// the client's next refresh brings the to-do in its new group with its
// booked time.
//
// Settings: TOLM_CAPACITY_LIMIT_MB (a test build's size limit; none: the
// format's), TOLM_CAPACITY_WRITERS (6), TOLM_CAPACITY_PROJECT ("32 256":
// tasks, kilobytes of notes each), TOLM_CAPACITY_REMOVE (100),
// TOLM_CAPACITY_MOVES (2048 after the to-do's own).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../Support/ClientsOnServer.h"

using ServerTest::answerField;
using ServerTest::readFile;
using ServerTest::ServerProcess;

namespace {

using Clock = std::chrono::steady_clock;

long setting(const char* name, long fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::atol(text) : fallback;
}

std::uint64_t fileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? std::uint64_t(st.st_size) : 0;
}

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

int countOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class CapacityRun : public ClientsOnServer {
protected:
  CapacityRun() : ClientsOnServer("capacity") {}
  void SetUp() override {
    if (!std::getenv("TOLM_CAPACITY_RUN")) GTEST_SKIP() << "run by scripts/capacity-run.sh";
    if (const long limit = setting("TOLM_CAPACITY_LIMIT_MB", 0))
      ::setenv("TOLM_TEST_DATA_LIMIT_MB", std::to_string(limit).c_str(), 1);
    // The collection's summary goes to the log, and what TOLM_CAPACITY_TRACE
    // adds ("DataServerLogic=1", say).
    const char* trace = std::getenv("TOLM_CAPACITY_TRACE");
    ServerTest::writeFile(folder.path("tolmsrv9x.trf"), "[unit_debug_levels]\n_OdbStorageImp=1\n" +
                                                          std::string(trace ? trace : "") + "\n");
    ClientsOnServer::SetUp();
  }
  void TearDown() override {
    ::unsetenv("TOLM_TEST_DATA_LIMIT_MB");
    if (!std::getenv("TOLM_CAPACITY_RUN")) return;
    ClientsOnServer::TearDown();
    // The last run's log and the one before it.
    if (const char* keep = std::getenv("TOLM_CAPACITY_KEEP_LOGS"))
      for (const char* log : {"tolmsrv9x.log", "tolmsrv9x.~log"})
        ServerTest::writeFile(std::string(keep) + "/" +
                                  ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" + log,
                              readFile(folder.path(log)));
  }
  std::string ask(ClientProcess& c, const std::string& line, int ms = 600000) {
    if (!c.send(line)) return "(not sent)";
    return c.readLine(ms).value_or("(no answer)");
  }

  struct Fill {
    std::vector<std::string> projects;
    int refused = 0;
    int disconnected = 0;
    std::vector<std::string> otherAnswers;
  };
  // Each writer adds projects until the server refuses one as full.
  Fill fill(std::vector<ClientProcess>& writers, const std::string& prefix) {
    Fill all;
    std::mutex lock;
    const std::string size = std::getenv("TOLM_CAPACITY_PROJECT") ? std::getenv("TOLM_CAPACITY_PROJECT") : "32 256";
    std::vector<std::thread> threads;
    for (std::size_t w = 0; w < writers.size(); ++w)
      threads.emplace_back([&, w] {
        for (int j = 0, others = 0; others < 5; ++j) {
          const std::string answer =
              ask(writers[w], "add-large-project " + prefix + std::to_string(w) + "x" + std::to_string(j) + " " + size);
          std::lock_guard guard(lock);
          if (answer.rfind("OK project=", 0) == 0 && answer.find(" msg=") == std::string::npos) {
            all.projects.push_back(answerField(answer, "project"));
            continue;
          }
          if (answer.find("is full") != std::string::npos) {
            ++all.refused;
            break;
          }
          if (answer.find("Disconnected") != std::string::npos) ++all.disconnected;
          all.otherAnswers.push_back(answer);
          ++others;
        }
      });
    for (std::thread& t : threads) t.join();
    return all;
  }
  void startWriters(std::vector<ClientProcess>& writers, const std::string& round) {
    for (std::size_t w = 0; w < writers.size(); ++w) {
      ASSERT_EQ(start(writers[w], round + std::to_string(w), "w" + std::to_string(w), "pw" + std::to_string(w))
                    .rfind("OK account=", 0),
                0u);
      ASSERT_EQ(ask(writers[w], "fetch"), "OK first=1");
    }
  }
  void quitAll(std::vector<ClientProcess>& clients) {
    for (ClientProcess& c : clients) quit(c);
  }
};

TEST_F(CapacityRun, Full) {
  const std::string data = folder.path("tolm.odb");
  const int writerCount = int(setting("TOLM_CAPACITY_WRITERS", 6));
  ClientProcess admin;
  const std::string loggedIn = start(admin, "admin", "Admin", "");
  ASSERT_EQ(loggedIn.rfind("OK account=", 0), 0u) << loggedIn;
  ASSERT_EQ(ask(admin, "fetch"), "OK first=1");
  for (int w = 0; w < writerCount; ++w) {
    const std::string id =
        answerField(ask(admin, "add-account w" + std::to_string(w) + " pw" + std::to_string(w)), "id");
    ASSERT_FALSE(id.empty());
    ASSERT_EQ(ask(admin, "set-account " + id + " 1 1"), "OK");
  }

  std::vector<ClientProcess> writers(static_cast<std::size_t>(writerCount));
  startWriters(writers, "first");
  ASSERT_FALSE(HasFatalFailure());
  auto began = Clock::now();
  const Fill first = fill(writers, "F");
  const double fillSeconds = secondsSince(began);
  const std::uint64_t fullSize = fileSize(data);
  quitAll(writers);
  std::printf("capacity: filled to %.1f MB by %d writers in %.0f s: %zu projects, %d refused as full, "
              "%d disconnected, %zu other answers\n",
              double(fullSize) / 1048576, writerCount, fillSeconds, first.projects.size(), first.refused,
              first.disconnected, first.otherAnswers.size());
  for (std::size_t i = 0; i < first.otherAnswers.size() && i < 5; ++i)
    std::printf("capacity:   %s\n", first.otherAnswers[i].substr(0, 300).c_str());
  EXPECT_EQ(first.disconnected, 0);
  EXPECT_EQ(first.refused, writerCount);

  // Removed as the main window's Remove Project does.
  const std::size_t removeCount =
      std::min<std::size_t>(std::size_t(setting("TOLM_CAPACITY_REMOVE", 100)), first.projects.size());
  began = Clock::now();
  ASSERT_EQ(ask(admin, "fetch"), "OK first=0");
  int removed = 0;
  for (std::size_t i = 0; i < removeCount; ++i) {
    const std::string answer = ask(admin, "remove-project " + first.projects[i]);
    if (answer == "OK")
      ++removed;
    else if (i - std::size_t(removed) < 3)
      std::printf("capacity:   remove-project: %s\n", answer.substr(0, 300).c_str());
  }
  quit(admin);
  std::printf("capacity: %d of %zu projects removed in %.0f s\n", removed, removeCount, secondsSince(began));
  EXPECT_EQ(removed, int(removeCount));

  const std::string firstLog = readFile(folder.path("tolmsrv9x.log"));
  std::printf("capacity: the first run's log: %d connections ended with a line, %d refusals for room\n",
              countOf(firstLog, "ended: ") + countOf(firstLog, "ended in request"),
              countOf(firstLog, "is full"));
  began = Clock::now();
  ServerProcess second;
  restart(server, second);
  ASSERT_FALSE(HasFatalFailure());
  const std::string secondLog = readFile(folder.path("tolmsrv9x.log"));
  const auto cleaned = secondLog.find("ODB: GC cleaned ");
  std::printf("capacity: stopped and started again in %.0f s; %s\n", secondsSince(began),
              cleaned == std::string::npos ? "no collection line"
                                           : secondLog.substr(cleaned, secondLog.find('\n', cleaned) - cleaned).c_str());

  startWriters(writers, "second");
  ASSERT_FALSE(HasFatalFailure());
  began = Clock::now();
  const Fill again = fill(writers, "A");
  quitAll(writers);
  std::printf("capacity: filled again in %.0f s: %zu projects where %d were removed; the data file %.1f MB "
              "(%.1f MB before), %d disconnected\n",
              secondsSince(began), again.projects.size(), removed, double(fileSize(data)) / 1048576,
              double(fullSize) / 1048576, again.disconnected);
  EXPECT_GE(again.projects.size() + std::size_t(writerCount), std::size_t(removed));
  EXPECT_EQ(again.disconnected, 0);
  second.signal(SIGTERM);
  EXPECT_EQ(second.waitExit(), 0);
}

TEST_F(CapacityRun, Asleep) {
  ClientProcess admin;
  const std::string loggedIn = start(admin, "admin", "Admin", "");
  ASSERT_EQ(loggedIn.rfind("OK account=", 0), 0u) << loggedIn;
  ASSERT_EQ(ask(admin, "fetch"), "OK first=1");
  const std::string member = answerField(ask(admin, "add-account member m-secret"), "id");
  const std::string bob = answerField(ask(admin, "add-account bob b-secret"), "id");
  const std::string approverA = answerField(ask(admin, "add-account approverA a-secret"), "id");
  const std::string approverB = answerField(ask(admin, "add-account approverB a-secret"), "id");
  const std::string added = ask(admin, "add-project Asleep Work Other");
  const std::string project = answerField(added, "project");
  const std::string task = answerField(added, "task");
  const std::string other = answerField(added, "task2");
  ASSERT_FALSE(member.empty() || bob.empty() || approverB.empty() || other.empty()) << added;
  for (const std::string& account : {member, bob}) ASSERT_EQ(ask(admin, "grant " + project + " " + account + " 2"), "OK");
  ASSERT_EQ(ask(admin, "start-task " + task + " 2026-12-07"), "OK");
  const std::string todo = answerField(ask(admin, "add-todo " + task + " " + member), "todo");
  const std::string shuttled = answerField(ask(admin, "add-todo " + other + " " + member), "todo");
  ASSERT_FALSE(todo.empty() || shuttled.empty());

  // Bob's client holds the to-do's group, then sleeps.
  ClientProcess b;
  ASSERT_EQ(start(b, "bob", "bob", "b-secret").rfind("OK account=", 0), 0u);
  ASSERT_EQ(ask(b, "fetch"), "OK first=1");
  ASSERT_EQ(ask(b, "show " + todo).rfind("OK", 0), 0u);
  const std::string heldBefore = ask(b, "local-group " + todo) + " " + ask(b, "local-todos " + todo);
  quit(b);

  ClientProcess m;
  ASSERT_EQ(start(m, "member", "member", "m-secret").rfind("OK account=", 0), 0u);
  ASSERT_EQ(ask(m, "fetch"), "OK first=1");
  ASSERT_EQ(ask(m, "book " + todo + " 2026-12-08 90"), "OK");
  quit(m);
  ASSERT_EQ(ask(admin, "show " + todo).rfind("OK", 0), 0u);
  const std::string moved = ask(admin, "local-group " + todo) + " " + ask(admin, "local-todos " + todo);
  ASSERT_NE(answerField(moved, "group"), answerField(heldBefore, "group")) << moved;

  // More moves than the moves log keeps: another to-do listed with one
  // approver, then the other, again and again.
  const long moves = setting("TOLM_CAPACITY_MOVES", 2048);
  auto began = Clock::now();
  for (long i = 0; i < moves; ++i) {
    const std::string answer = ask(admin, "list-approval " + std::string(i % 2 ? approverB : approverA) + " " + shuttled);
    ASSERT_EQ(answer, "OK") << "move " << i;
  }
  quit(admin);
  std::printf("asleep: the to-do moved (%s -> %s), then %ld more moves in %.0f s\n",
              answerField(heldBefore, "group").c_str(), answerField(moved, "group").c_str(), moves,
              secondsSince(began));
  ServerProcess second;
  restart(server, second);
  ASSERT_FALSE(HasFatalFailure());

  // Bob wakes on the same profile.
  ClientProcess again;
  ASSERT_EQ(start(again, "bob", "bob", "b-secret").rfind("OK account=", 0), 0u);
  // The profile opens with a new root; its copies of the server's groups
  // and their stamp are those it slept with.
  ASSERT_EQ(ask(again, "fetch").rfind("OK first=", 0), 0u);
  const std::string heldAfter = ask(again, "local-group " + todo) + " " + ask(again, "local-todos " + todo);
  quit(again);
  std::printf("asleep: before the refresh bob held %s; after it %s; the server has %s\n", heldBefore.c_str(),
              heldAfter.c_str(), moved.c_str());
  EXPECT_EQ(heldAfter, moved);
  second.signal(SIGTERM);
  EXPECT_EQ(second.waitExit(), 0);
}

}  // namespace
