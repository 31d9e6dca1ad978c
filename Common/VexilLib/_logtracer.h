// The file tracer: writes log lines with a time / location / thread / delta
// prefix into a text log, keeps each thread's breadcrumbs, and runs the
// assertion hook with the log closed.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "_debug.h"

namespace Vexil::Debug {

class LogToFileTracer : public DebugTracer {
public:
  // Called by assertionFailed with the log closed.
  using AssertionHook = void (*)(const char* file, int line, const char* expression, const char* message,
                                 const char* logFileName);
  // Microseconds on a monotonic scale.
  using MicrosClock = std::int64_t (*)();

  LogToFileTracer();

  void location(const char* file, int line) override;
  VEXIL_PRINTF_FORMAT(2, 3) void message(const char* format, ...) override;
  void endLine() override;
  void assertionFailed(const char* file, int line, const char* expression, const char* message) override;
  void closeLog() override;
  void reopenLog() override;
  void dtraceLocation(const char* file, int line) override;
  VEXIL_PRINTF_FORMAT(2, 3) void dtraceMessage(const char* format, ...) override;
  void dtraceEnter() override;
  void dtraceLeave() override;
  int dumpDTrace() override;

  ~LogToFileTracer() override;

  // Closes an open log, resolves the name to a full path and creates or
  // truncates the file (mode 0600). False when it cannot be opened: the
  // tracer then stays closed and skips every write.
  bool open(const char* name);
  void writeHeader();

  void setAssertionHook(AssertionHook hook);
  AssertionHook assertionHook() const;
  std::string fileName() const;
  bool isOpen() const;

  // Held around multi-line reports so no other thread's line comes between.
  std::recursive_mutex& lineLock() { return fLock; }

  // One breadcrumb: the caller's static file text, its line, the message and
  // the number of open DTraceScopes when the message was set.
  struct DTraceElem {
    const char* file;
    int line;
    std::string message;
    int depth;
  };
  // A thread's breadcrumbs and scope marks (breadcrumb counts at scope entry).
  struct DTraceInfo {
    std::vector<DTraceElem> elems;
    std::vector<int> marks;
  };

  // Tests inject a clock; null restores steady_clock.
  void setClock(MicrosClock clock);

  // Gives the calling thread a fresh breadcrumb list and drops it at the end
  // of the scope (worker threads that come and go).
  class ThreadRegistrar {
  public:
    ThreadRegistrar();
    ~ThreadRegistrar();
    ThreadRegistrar(const ThreadRegistrar&) = delete;
    ThreadRegistrar& operator=(const ThreadRegistrar&) = delete;
  };

private:
  void writeLineLocked(const std::string& text);

  mutable std::recursive_mutex fLock;
  AssertionHook fHook = nullptr;
  std::FILE* fFile = nullptr;
  std::string fFileName;
  MicrosClock fClock = nullptr;
  bool fHavePrevious = false;
  std::int64_t fPrevious = 0;
  std::uint64_t fSerial;
};

// The process's file tracer: closed and not current until the log start-up.
LogToFileTracer& fileTracer();

}  // namespace Vexil::Debug
