// A fatal signal in the running program: this test binary runs itself as a
// child that writes through a null pointer, which leaves the crash block in
// its log and the pending marker in BUGRPT and exits 255; a second child in
// the same data folder, the next start, shows the report's dialog through a
// UI script and removes the marker.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <csignal>
#include <unistd.h>

#include "BugAgent.h"
#include "BugAgentForms.h"
#include "PendingReport.h"
#include "Tests/Support/TempDir.h"
#include "Ui/Application.h"
#include "Ui/Script/UiAutomation.h"
#include "Ui/Tests/Script/SpawnedProgram.h"
#include "_debug.h"
#include "_logtracer.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kChildVariable = "TOLM_CRASH_REPORT_CHILD";
constexpr int kWaitMs = 120000;  // a loaded machine starts Qt slowly

std::string homeFolder() {
  const char* home = std::getenv("TOLM_HOME");
  return home ? home : "";
}

// A log that never takes a line, as when the faulting code held a lock the
// log's writer needs: every write waits on a pipe nobody writes to.
class StuckTracer final : public Vexil::Debug::DebugTracer {
public:
  StuckTracer() {
    if (::pipe(fPipe) != 0) fPipe[0] = -1;
  }
  void location(const char*, int) override { stuck(); }
  void message(const char*, ...) override { stuck(); }
  void endLine() override { stuck(); }
  void assertionFailed(const char*, int, const char*, const char*) override { stuck(); }
  void closeLog() override {}
  void reopenLog() override {}
  void dtraceLocation(const char*, int) override {}
  void dtraceMessage(const char*, ...) override {}
  void dtraceEnter() override {}
  void dtraceLeave() override {}
  int dumpDTrace() override { return 0; }

private:
  void stuck() {
    char c;
    while (fPipe[0] >= 0 && ::read(fPipe[0], &c, 1) != 0) {
    }
  }
  int fPipe[2] = {-1, -1};
};

// The child's side: "crash" faults, "stuck" faults with a log that hangs,
// "next" is the next start.
TEST(CrashReportChild, Run) {
  const char* role = std::getenv(kChildVariable);
  if (!role) GTEST_SKIP() << "runs only as the child of PendingReport tests";
  const std::string home = homeFolder();
  const std::string folder = home + "/BUGRPT";
  const std::string log = home + "/tolmclnt.log";
  if (std::string(role) == "crash") {
    static Vexil::Debug::LogToFileTracer tracer;
    ASSERT_TRUE(tracer.open(log.c_str()));
    Vexil::Debug::setCurrentTracer(&tracer);
    PendingReport::install(folder, log);
    volatile int* nowhere = nullptr;
    *nowhere = 42;
    FAIL() << "still running after the fault";
  }
  if (std::string(role) == "stuck") {
    static StuckTracer tracer;
    Vexil::Debug::setCurrentTracer(&tracer);
    PendingReport::install(folder, log);
    volatile int* nowhere = nullptr;
    *nowhere = 42;
    FAIL() << "still running after the fault";
  }
  Ui::ensureApplication();
  Ui::startUiAutomation();
  BugAgentFormDialogs dialogs;
  BugAgent agent(folder, dialogs);
  const bool ran = PendingReport::runPending(agent);
  std::printf("pending report shown: %d\n", ran ? 1 : 0);
  std::fflush(stdout);
  destroyBugAgentForms();
}

class PendingReportRun : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(fHome.ok() && fLogs.ok()); }

  UiScriptTest::Finished runChild(const char* role, const std::string& script = {}) {
    std::vector<std::string> add = {std::string(kChildVariable) + "=" + role, "TOLM_HOME=" + fHome.root(),
                                    "QT_QPA_PLATFORM=offscreen"};
    if (!script.empty()) {
      std::ofstream(fHome.path("script.txt")) << script;
      add.push_back("TOLM_UI_SCRIPT=" + fHome.path("script.txt"));
    }
    const auto env = UiScriptTest::environmentWith(
        {kChildVariable, "TOLM_HOME", "TOLM_UI_SCRIPT", "QT_QPA_PLATFORM", "GTEST_OUTPUT"}, add);
    return UiScriptTest::runProgram({"/proc/self/exe", "--gtest_filter=CrashReportChild.Run"}, env, fHome.root(),
                                    fLogs.root(), kWaitMs);
  }

  Vexil::Testing::TempDir fHome{"tolm-crash-home"}, fLogs{"tolm-crash-logs"};
};

TEST_F(PendingReportRun, AFaultLeavesAMarkerThatTheNextStartReports) {
  const std::string marker = fHome.path("BUGRPT/pending");
  const UiScriptTest::Finished crashed = runChild("crash");
  ASSERT_EQ(crashed.exitCode, std::optional<int>(255)) << crashed.err;
  ASSERT_TRUE(fs::exists(marker));
  EXPECT_EQ(fs::status(marker).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(fHome.path("BUGRPT")).permissions() & fs::perms::all, fs::perms::owner_all);
  std::ifstream in(marker);
  std::string logLine, textLine;
  std::getline(in, logLine);
  std::getline(in, textLine);
  EXPECT_EQ(logLine, fHome.path("tolmclnt.log"));
  EXPECT_EQ(textLine.rfind("Write Access Violation at address: ", 0), 0u) << textLine;
  EXPECT_NE(textLine.find(" caused by "), std::string::npos) << textLine;
  const std::string log = UiScriptTest::readWhole(fHome.path("tolmclnt.log"));
  EXPECT_NE(log.find("Call stack below"), std::string::npos) << log;

  const UiScriptTest::Finished next = runChild("next",
                                               "expect BugAgentAutoErrorForm\n"
                                               "click BugAgentAutoErrorForm.Button3\n"
                                               "expect BugAgentFinishedForm\n"
                                               "click BugAgentFinishedForm.Button1\n");
  ASSERT_EQ(next.exitCode, std::optional<int>(0)) << next.out << next.err;
  EXPECT_NE(next.out.find("pending report shown: 1"), std::string::npos) << next.out;
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_TRUE(fs::exists(fHome.path("BUGRPT/system.nfo")));
  EXPECT_FALSE(fs::exists(fHome.path("BUGRPT/bugrpt.vsa")));

  // A start without a marker shows nothing.
  const UiScriptTest::Finished quiet = runChild("next");
  ASSERT_EQ(quiet.exitCode, std::optional<int>(0)) << quiet.out << quiet.err;
  EXPECT_NE(quiet.out.find("pending report shown: 0"), std::string::npos) << quiet.out;
}

// The crash block hangs (the handler's alarm ends the process after 30 s):
// the marker was written before it, with the fault's bare address, so the
// next start still reports the fault.
TEST_F(PendingReportRun, AReportThatHangsStillLeavesItsMarker) {
  const UiScriptTest::Finished crashed = runChild("stuck");
  ASSERT_EQ(crashed.exitCode, std::optional<int>(128 + SIGALRM)) << crashed.err;
  std::ifstream in(fHome.path("BUGRPT/pending"));
  ASSERT_TRUE(in) << "no marker";
  std::string logLine, textLine;
  std::getline(in, logLine);
  std::getline(in, textLine);
  EXPECT_EQ(logLine, fHome.path("tolmclnt.log"));
  EXPECT_EQ(textLine.rfind("Write Access Violation at address: ", 0), 0u) << textLine;
  EXPECT_NE(textLine.find(" caused by 0x"), std::string::npos) << textLine;
}

}  // namespace
