// The client frame through the real client and a shared server. Admin's
// Approvals view stays open while tina books hours from another client: the
// periodic refresh, set short through Options, brings them in without
// Refresh All, and Admin approves them there. Then, on Admin's own local
// project: a document window open over a log-out (its question answered)
// and the log-in after it, which restores the main window's layout; and the
// working-time dialog changed and cancelled. Pictures of each step are kept
// in the build folder.
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "ClientRun.h"
#include "DbTaskDocument.h"
#include "E2E/ClientProcess.h"
#include "ProfileSeed.h"
#include "_datetime.h"

namespace client_frame_e2e_tests {

using namespace ClientTest;
using Vexil::DateTime::GDateTime;

std::string isoDay(const GDateTime& day) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", day.year(), day.month(), day.day());
  return text;
}

std::string valueOf(const std::string& answer, const std::string& key) {
  std::smatch m;
  if (!std::regex_search(answer, m, std::regex(key + "=([0-9A-Fa-f]+)"))) return {};
  return m[1];
}

std::size_t countOf(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Waits (inotify on the file, bounded) until the log holds the line more
// than `seen` times.
bool waitForMoreLines(const std::string& log, const std::string& line, std::size_t seen, int ms) {
  const int fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (fd < 0) return false;
  ::inotify_add_watch(fd, log.c_str(), IN_MODIFY | IN_CLOSE_WRITE);
  const auto deadline = ServerTest::Clock::now() + std::chrono::milliseconds(ms);
  bool more = false;
  while (!(more = countOf(ServerTest::readFile(log), line) > seen)) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, ServerTest::msLeft(deadline)) <= 0) break;
    char events[4096];
    while (::read(fd, events, sizeof events) > 0) {
    }
  }
  ::close(fd);
  return more;
}

class ClientFrameE2e : public ::testing::Test {
protected:
  void SetUp() override {
    ServerTest::writeFile(admin.path("tolmclnt.trf"), std::string(kTraceLevels) + "MainDesktop=1\n");
    ASSERT_TRUE(folder.start(server));
    ASSERT_TRUE(server.waitReady()) << server.stderrText();
    ::setenv("TOLM_SERVER", ("127.0.0.1:" + std::to_string(folder.dataPort())).c_str(), 1);
    // A minute of the Options dialog's refresh interval lasts 1.5 s here.
    ::setenv("TOLM_TEST_MINUTE_MS", "1500", 1);
  }
  void TearDown() override {
    ::unsetenv("TOLM_SERVER");
    ::unsetenv("TOLM_TEST_MINUTE_MS");
    server.signal(SIGTERM);
    server.waitExit();
  }
  // Runs Admin's client with a script to its end.
  UiScriptTest::Finished runAdmin(const std::string& script, const std::string& step) {
    ServerTest::ChildProcess child;
    EXPECT_TRUE(startClient(admin, child, script, step));
    UiScriptTest::Finished f;
    f.exitCode = child.waitExit(kClientWaitMs);
    f.err = ServerTest::readFile(admin.path(step + ".out"));
    return f;
  }
  void keep(const std::string& shot) const {
    std::error_code ignored;
    std::filesystem::copy_file(admin.path(shot), std::string(TOLM_TEST_OUTPUT_DIR) + "/client_frame_" + shot,
                               std::filesystem::copy_options::overwrite_existing, ignored);
  }
  static std::string logIn(bool first, bool waitForMain = true) {
    return std::string("expect LoginForm\nset LoginForm.UserCb Admin\nclick LoginForm.BitBtn2\n") +
           (first ? "answer no profile Yes\n" : "") + (waitForMain ? "wait-for MainForm 60\n" : "");
  }
  // Protocol-level clients, one account each, on folders of their own.
  std::string ask(ServerTest::ClientProcess& c, const std::string& line) { return c.ask(line); }

  ServerTest::ServerFolder folder;
  ServerTest::ServerProcess server;
  ClientHome admin;
  Vexil::Testing::TempDir profiles{"clientframe"};
};

TEST_F(ClientFrameE2e, ApprovalsRefreshLogoutWithADocumentAndTheWorkingTimeDialog) {
  const std::string today = isoDay(GDateTime::now());
  // Admin's set-up over the protocol: tina, a timesheet user, assigned to a
  // started task of a server project.
  std::string todo;
  {
    ServerTest::ClientProcess reader;
    ASSERT_TRUE(reader.start(profiles.path("setup"), folder.dataPort(), "Admin", ""));
    ASSERT_EQ(reader.readLine().value_or("").rfind("OK account=", 0), 0u);
    ASSERT_EQ(ask(reader, "fetch"), "OK first=1");
    const std::string tina = valueOf(ask(reader, "add-account tina t-secret"), "id");
    ASSERT_FALSE(tina.empty());
    ASSERT_EQ(ask(reader, "timesheet-user " + tina), "OK");
    const std::string made = ask(reader, "add-project Relocation Unpack");
    const std::string task = valueOf(made, "task");
    ASSERT_FALSE(task.empty()) << made;
    todo = valueOf(ask(reader, "add-todo " + task + " " + tina), "todo");
    ASSERT_FALSE(todo.empty());
    ASSERT_EQ(ask(reader, "start-task " + task + " " + today), "OK");
    ASSERT_EQ(ask(reader, "disconnect"), "OK");
    reader.closeInput();
    EXPECT_EQ(reader.waitExit(), 0);
  }

  // Admin's Approvals view is open, empty, with the refresh set to every
  // minute; tina books 2:30 today from her own client meanwhile.
  ServerTest::ChildProcess adminClient;
  ASSERT_TRUE(startClient(admin, adminClient,
                          logIn(true) +
                              // The project at hand, as its manager has it.
                              "action ProjectOpenAction\n"
                              "expect SelectProjectFrom\n"
                              "select SelectProjectFrom.PageControl TabSheet2\n"
                              "click SelectProjectFrom.ListView1 Relocation\n"
                              "click SelectProjectFrom.OpenBtn\n"
                              "wait-for ProjectForm 30\n"
                              "action ViewApprovalsAction\n"
                              "wait-for ApprovalsForm 30\n"
                              "action OptionsAction\n"
                              "expect OptionsForm\n"
                              "select OptionsForm.PageControl1 PreferencesSheet\n"
                              "check OptionsForm.RefreshNminutesCB 1\n"
                              "set OptionsForm.RefreshMinEdit 1\n"
                              "shot options.png\n"
                              "click OptionsForm.OkBtn\n"
                              "shot approvals_before.png\n"
                              "wait-file booked.flag 120\n"
                              // Enabled once the refresh has brought tina's row.
                              "shot approvals_refreshed.png\n"
                              "action ApproveWeekAction\n"
                              "shot approvals_approved.png\n"
                              "close ApprovalsForm\n"
                              "close MainForm\n",
                          "refresh"));
  ASSERT_TRUE(waitForFile(admin.root(), "approvals_before.png", kClientWaitMs)) << admin.log();
  {
    ServerTest::ClientProcess tina;
    ASSERT_TRUE(tina.start(profiles.path("tina"), folder.dataPort(), "tina", "t-secret"));
    ASSERT_EQ(tina.readLine().value_or("").rfind("OK account=", 0), 0u);
    ASSERT_EQ(ask(tina, "fetch"), "OK first=1");
    ASSERT_EQ(ask(tina, "book " + todo + " " + today + " 150"), "OK");
    ASSERT_EQ(ask(tina, "disconnect"), "OK");
    tina.closeInput();
    EXPECT_EQ(tina.waitExit(), 0);
  }
  // Two refresh ticks after the booking (the log may not hold the last
  // line yet); the script goes on once the second has ended.
  const std::string tick = "TMainForm::RefreshTimerTimer()";
  EXPECT_TRUE(waitForMoreLines(admin.path("tolmclnt.log"), tick, countOf(admin.log(), tick) + 1, kClientWaitMs));
  ServerTest::writeFile(admin.path("booked.flag"), "booked\n");
  const std::optional<int> refreshed = adminClient.waitExit(kClientWaitMs);
  for (const char* shot : {"options.png", "approvals_before.png", "approvals_refreshed.png", "approvals_approved.png"})
    keep(shot);
  const std::string refreshLog = admin.log();
  ASSERT_EQ(refreshed, 0) << ServerTest::readFile(admin.path("refresh.out")) << refreshLog;
  EXPECT_TRUE(contains(refreshLog, "TMainForm::RefreshTimerTimer()")) << refreshLog;
  EXPECT_FALSE(contains(refreshLog, "ACT: ----------------------- RefreshAction")) << "no Refresh All";
  {
    // Approved from the refreshed view: nothing of tina's waits any more.
    ServerTest::ClientProcess reader;
    ASSERT_TRUE(reader.start(profiles.path("check"), folder.dataPort(), "Admin", ""));
    ASSERT_EQ(reader.readLine().value_or("").rfind("OK account=", 0), 0u);
    ASSERT_EQ(ask(reader, "fetch"), "OK first=1");
    const std::string waiting = ask(reader, "approvals");
    EXPECT_EQ(waiting.find(todo + ":150"), std::string::npos) << waiting;
    ASSERT_EQ(ask(reader, "disconnect"), "OK");
    reader.closeInput();
    EXPECT_EQ(reader.waitExit(), 0);
  }

  // Admin's own project with a document kept in the database (no file),
  // its window saved on the desktop.
  ASSERT_TRUE(editProfile(admin.root(), "Admin", [](ClientDatabaseRoot& root) {
    Project* project = addLocalProject(root, "Notebook");
    auto* task = new (root.storage()) TaskTreeNode();
    project->taskTreeRoot()->addSubNode(task);
    task->setName("Draft");
    task->addDocument(new (root.storage()) TaskDocument(task, "Minutes", "Text", "", 0));
    saveProjectWindow(root, project);
  }));
  const UiScriptTest::Finished documents = runAdmin(
      logIn(false) +
          "wait-for ProjectForm 30\n"
          "menu View|Show Documents\n"
          // Draft's row, opened: its documents below it.
          "key ProjectForm.Grid Down\n"
          "key ProjectForm.Grid +\n"
          "shot documents_shown.png\n"
          "key ProjectForm.Grid Down\n"
          "shot document_row.png\n"
          "action EditDocumentA\n"
          "wait-for DocViewForm 30\n"
          // The seeded document holds no content yet: its first load says so.
          "answer corrupt OK\n"
          "shot document_window.png\n"
          // The document's own question, then the views close and the user
          // is logged out.
          "action LogoutAction\n"
          "answer * No\n"
          "shot logged_out.png\n"
          "action LoginAction\n" +
          logIn(false, false) +
          "wait-for ProjectForm 30\n"
          "shot logged_in_again.png\n"
          // Working time: the day's start moved on the Special Days page,
          // then Cancel; the dialog opens again on that page, the day's
          // start as it was.
          "action ChangeWorkingTimeAction\n"
          "expect ChangeWorkingTimeForm\n"
          "select ChangeWorkingTimeForm.PageControl1 TabSheet2\n"
          "set ChangeWorkingTimeForm.StartEdit1 10:00\n"
          "key ChangeWorkingTimeForm.StartEdit1 Tab\n"
          "shot working_time_changed.png\n"
          "click ChangeWorkingTimeForm.CancelBtn\n"
          "action ChangeWorkingTimeAction\n"
          "expect ChangeWorkingTimeForm\n"
          "shot working_time_again.png\n"
          "click ChangeWorkingTimeForm.CancelBtn\n"
          "close MainForm\n",
      "documents");
  for (const char* shot : {"documents_shown.png", "document_row.png", "document_window.png", "logged_out.png", "logged_in_again.png",
                           "working_time_changed.png", "working_time_again.png"})
    keep(shot);
  const std::string log = admin.log();
  ASSERT_TRUE(documents.exitCode) << documents.err;
  EXPECT_EQ(*documents.exitCode, 0) << documents.err << log;
  EXPECT_FALSE(contains(log, "mdiChild != 0")) << log;
  EXPECT_TRUE(contains(log, "layout restored")) << log;
  std::error_code ec;
  EXPECT_TRUE(!std::filesystem::exists(admin.path("BUGRPT"), ec) || std::filesystem::is_empty(admin.path("BUGRPT"), ec))
      << "a crash report was made";
}

}  // namespace client_frame_e2e_tests
