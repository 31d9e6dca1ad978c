/*
 * Sets up a program's log and handles failed assertions. Start-up moves the old log aside, opens a
 * new one, makes its tracer current and gives it a hook. When called, that hook adds the call
 * stack to the log, then passes the text to the installed report.
 */
#include "_logstart.h"

#include <atomic>
#include <cstdio>
#include <filesystem>

#include "_sysinfo.h"

namespace Vexil::Debug {

namespace {
std::atomic<AssertionReport> gAssertionReport{nullptr};
}  // namespace

void setAssertionReport(AssertionReport report) noexcept { gAssertionReport.store(report); }

void onAssertionFailed(const char* file, int line, const char* expression, const char* message,
                       const char* logFileName) {
  char text[1024];
  // Text beyond 1023 characters is cut off.
  std::snprintf(text, sizeof text, "Assertion failed: %s, file %s, line %d. %s", expression ? expression : "",
                file ? file : "", line, message ? message : "");
  DebugTracer& tracer = currentTracer();
  tracer.reopenLog();
  writeCallStack(tracer);
  tracer.closeLog();
  // One load serves both the null test and the call, so a concurrent setAssertionReport cannot
  // change the pointer between them.
  if (AssertionReport report = gAssertionReport.load()) report(logFileName ? logFileName : "", text);
}

std::string executableDirectory() {
  std::filesystem::path exe(executablePath());
  return exe.empty() ? std::string(".") : exe.parent_path().string();
}

std::string startLog(const std::string& directory, const std::string& programName, LogToFileTracer::AssertionHook hook,
                     LogToFileTracer& tracer) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path dir = fs::absolute(fs::path(directory.empty() ? std::string(".") : directory), error).lexically_normal();
  fs::path logPath = dir / (programName + ".log");
  fs::path backupPath = dir / (programName + ".~log");
  fs::path levelsPath = dir / (programName + ".trf");

  if (fs::exists(logPath, error)) {
    fs::rename(logPath, backupPath, error);
    // When the rename fails, a copy still saves the old log before the open below; errors land in
    // the code, so start-up continues without a backup.
    if (error) fs::copy_file(logPath, backupPath, fs::copy_options::overwrite_existing, error);
  }
  DbgGroupRegister::readLevels(levelsPath.c_str());
  tracer.open(logPath.c_str());
  setCurrentTracer(&tracer);
  tracer.writeHeader();
  tracer.setAssertionHook(hook);
  return tracer.fileName();
}

}  // namespace Vexil::Debug
