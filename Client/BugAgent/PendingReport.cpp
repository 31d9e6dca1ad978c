#include "PendingReport.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "BugAgent.h"
#include "Platform/_crashdiag.h"

namespace PendingReport {

namespace {

constexpr std::uint32_t kStackOverflow = 0xC00000FD;

// Filled before any fault; the handler only reads them.
char gFolder[PATH_MAX];
char gMarker[PATH_MAX + 16];
char gLog[PATH_MAX];
// The marker's lines naming the application object's files.
constexpr const char* kOptionLine = "option-database=";
constexpr const char* kProfileLine = "profile-database=";
char gOptionDatabase[PATH_MAX];
char gProfileDatabase[PATH_MAX];

std::uintptr_t faultPc(const void* context) {
#if defined(__x86_64__)
  return context ? std::uintptr_t(static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]) : 0;
#else
  (void)context;
  return 0;
#endif
}

bool faultWasWrite(const void* context) {
#if defined(__x86_64__)
  // The page-fault error code: bit 1 set for a write.
  return context && (static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_ERR] & 2) != 0;
#else
  (void)context;
  return false;
#endif
}

void writeAll(int fd, const char* text, std::size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, text, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    length -= std::size_t(n);
  }
}

// The fault's text as the reporter shows it, naming where it happened.
void faultText(char* text, std::size_t size, int sig, siginfo_t* info, void* context, const char* where) {
  const std::uint32_t code = Vexil::Debug::signalExceptionCode(sig, info, context);
  if (code == 0xC0000005) {
    std::snprintf(text, size, "%s Access Violation at address: 0x%016" PRIxPTR " caused by %s",
                  faultWasWrite(context) ? "Write" : "Read",
                  info ? reinterpret_cast<std::uintptr_t>(info->si_addr) : std::uintptr_t(0), where);
  } else {
    const char* name = Vexil::Debug::signalExceptionName(sig, info, context);
    if (!name) name = Vexil::Debug::signalName(sig);
    std::snprintf(text, size, "%scaused by %s", name ? name : "SIGNAL ", where);
  }
}

void writeMarker(const char* text) {
  ::mkdir(gFolder, 0700);
  const int fd = ::open(gMarker, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  writeAll(fd, gLog, std::strlen(gLog));
  writeAll(fd, "\n", 1);
  writeAll(fd, text, std::strlen(text));
  writeAll(fd, "\n", 1);
  for (const auto& [key, value] : {std::pair{kOptionLine, gOptionDatabase}, {kProfileLine, gProfileDatabase}})
    if (value[0] != '\0') {
      writeAll(fd, key, std::strlen(key));
      writeAll(fd, value, std::strlen(value));
      writeAll(fd, "\n", 1);
    }
  ::close(fd);
}

bool reported(int sig, siginfo_t* info, void* context) {
  // A stack overflow ends at once, as it always has; the log holds its block.
  return gMarker[0] != '\0' && Vexil::Debug::signalExceptionCode(sig, info, context) != kStackOverflow;
}

// Async-signal-safe, and waits for no lock: the marker with the bare address
// comes first, so a report that then hangs in the stack walk, the symbols or
// the log (a lock held by the interrupted code) and is ended by the alarm
// still leaves it for the next start.
void leaveFirstMarker(int sig, siginfo_t* info, void* context) {
  if (!reported(sig, info, context)) return;
  char where[32];
  std::snprintf(where, sizeof where, "0x%016" PRIxPTR, faultPc(context));
  char text[2048];
  faultText(text, sizeof text, sig, info, context, where);
  writeMarker(text);
}

// Once the crash block is in the log: the marker again, with the fault's
// place by name. Fixed buffers, open/write/close and _exit only.
void leavePendingReport(int sig, siginfo_t* info, void* context) {
  if (!reported(sig, info, context)) ::_exit(255);
  char where[1024];
  Vexil::Debug::symbolizeTo(where, sizeof where, reinterpret_cast<const void*>(faultPc(context)), false);
  char text[2048];
  faultText(text, sizeof text, sig, info, context, where);
  writeMarker(text);
  ::_exit(255);
}

}  // namespace

void install(const std::string& reportFolder, const std::string& logFile) {
  std::snprintf(gFolder, sizeof gFolder, "%s", reportFolder.c_str());
  std::snprintf(gLog, sizeof gLog, "%s", logFile.c_str());
  std::snprintf(gMarker, sizeof gMarker, "%s/%s", gFolder, kMarkerName);
  Vexil::Debug::installCrashHandlers();
  Vexil::Debug::setFatalSignalFirstHook(&leaveFirstMarker);
  Vexil::Debug::setFatalSignalHook(&leavePendingReport);
}

void recordSources(const CrashReportSources& sources) {
  std::snprintf(gOptionDatabase, sizeof gOptionDatabase, "%s", sources.optionDatabase.c_str());
  std::snprintf(gProfileDatabase, sizeof gProfileDatabase, "%s", sources.profileDatabase.c_str());
}

bool runPending(BugAgent& agent) {
  const std::string marker = agent.reportFolder() + "/" + kMarkerName;
  std::ifstream in(marker, std::ios::binary);
  if (!in) return false;
  std::string logFile;
  std::getline(in, logFile);
  // The fault's text, then the files the application object had open.
  CrashReportSources sources;
  std::string text, line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind(kOptionLine, 0) == 0) {
      sources.optionDatabase = line.substr(std::strlen(kOptionLine));
    } else if (line.rfind(kProfileLine, 0) == 0) {
      sources.profileDatabase = line.substr(std::strlen(kProfileLine));
    } else {
      if (!text.empty()) text += '\n';
      text += line;
    }
  }
  while (!text.empty() && text.back() == '\n') text.pop_back();
  in.close();
  // Gone before the dialogs: a report that fails itself does not come back forever.
  ::unlink(marker.c_str());
  agent.reportError(logFile, text, sources);
  return true;
}

}  // namespace PendingReport
