// A guarded handler catches errors, never faults: a null write inside one
// ends the process with 255, the crash block in the log and the pending
// report marker for the next start.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "GuardedCall.h"
#include "PendingReport.h"
#include "Tests/Support/TempDir.h"
#include "_SyncAbort.h"
#include "_logstart.h"

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(GuardedCall, ErrorsAreReportedAndACancelIsSilent) {
  std::vector<std::string> shown;
  ClientProgram::setHandlerErrorReporter([&](const std::string& text) { shown.push_back(text); });
  ClientProgram::guarded([] { throw std::runtime_error("disk full"); });
  ClientProgram::guarded([] { throw UserAbort(); });
  ClientProgram::guarded([] { throw 42; });
  bool ran = false;
  ClientProgram::guarded([&] { ran = true; });
  ClientProgram::setHandlerErrorReporter(nullptr);
  EXPECT_TRUE(ran);
  EXPECT_EQ(shown, (std::vector<std::string>{"disk full", "An unexpected error occurred."}));
}

TEST(GuardedCall, ANullWriteEndsWith255AndLeavesAPendingReport) {
  GTEST_FLAG_SET(death_test_style, "fast");
  Vexil::Testing::TempDir dir("clientfault");
  const std::string reports = dir.path("BUGRPT");
  EXPECT_EXIT(
      {
        const std::string log = Vexil::Debug::startLog(dir.root(), "tolmclnt");
        PendingReport::install(reports, log);
        ClientProgram::guarded([] {
          volatile int* nowhere = nullptr;
          *nowhere = 1;
        });
        std::exit(0);
      },
      ::testing::ExitedWithCode(255), "");
  // The marker names the log and the fault; the next start reports it.
  const std::string marker = readFile(reports + "/" + PendingReport::kMarkerName);
  EXPECT_EQ(marker.rfind(dir.path("tolmclnt.log") + "\n", 0), 0u) << marker;
  EXPECT_NE(marker.find("Write Access Violation at address:"), std::string::npos) << marker;
  const std::string log = readFile(dir.path("tolmclnt.log"));
  EXPECT_NE(log.find("Fatal signal 11 (SIGSEGV), ACCESS_VIOLATION"), std::string::npos) << log;
}

}  // namespace
