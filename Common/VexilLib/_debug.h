// Debug tracing: the tracer interface every unit writes its log lines and
// breadcrumbs through, the per-file trace groups and their levels, and the
// statement macros.
//
// A trace line is three calls on the current tracer: location, message,
// endLine. VTRACE makes them after testing the file's group level, so a
// statement below the level costs one comparison. Breadcrumbs (DTRACE) are
// kept in memory per thread and written only when an assertion fails.
#pragma once

#include <cstdint>
#include <string>

#define VEXIL_PRINTF_FORMAT(fmtIndex, firstArg) __attribute__((format(printf, fmtIndex, firstArg)))

namespace Vexil::Debug {

// The abstract tracer. The eleven operations keep their slot order; message
// texts are printf formats, so callers pass data through "%s".
class DebugTracer {
public:
  constexpr DebugTracer() = default;
  DebugTracer(const DebugTracer&) = delete;
  DebugTracer& operator=(const DebugTracer&) = delete;

  virtual void location(const char* file, int line) = 0;
  VEXIL_PRINTF_FORMAT(2, 3) virtual void message(const char* format, ...) = 0;
  virtual void endLine() = 0;
  virtual void assertionFailed(const char* file, int line, const char* expression, const char* message) = 0;
  virtual void closeLog() = 0;
  virtual void reopenLog() = 0;
  virtual void dtraceLocation(const char* file, int line) = 0;
  VEXIL_PRINTF_FORMAT(2, 3) virtual void dtraceMessage(const char* format, ...) = 0;
  virtual void dtraceEnter() = 0;
  virtual void dtraceLeave() = 0;
  // Returns the number of breadcrumbs written.
  virtual int dumpDTrace() = 0;

  virtual ~DebugTracer() = default;
};

// The tracer in place until start-up installs the file tracer: ignores everything.
class NullDebugTracer final : public DebugTracer {
public:
  constexpr NullDebugTracer() = default;
  void location(const char*, int) override {}
  VEXIL_PRINTF_FORMAT(2, 3) void message(const char*, ...) override {}
  void endLine() override {}
  void assertionFailed(const char*, int, const char*, const char*) override {}
  void closeLog() override {}
  void reopenLog() override {}
  void dtraceLocation(const char*, int) override {}
  VEXIL_PRINTF_FORMAT(2, 3) void dtraceMessage(const char*, ...) override {}
  void dtraceEnter() override {}
  void dtraceLeave() override {}
  int dumpDTrace() override { return 0; }
};

// The process-wide current tracer; the null tracer until start-up replaces it.
DebugTracer& currentTracer() noexcept;
// Null restores the null tracer. The tracer must outlive its time as current.
void setCurrentTracer(DebugTracer* tracer) noexcept;

// Writes the calling thread's call stack to a tracer. The crash-diagnostics
// unit installs the writer; with none installed nothing is written.
using CallStackWriter = void (*)(DebugTracer& tracer);
void setCallStackWriter(CallStackWriter writer) noexcept;
void writeCallStack(DebugTracer& tracer);

// The trace group of one source file. Its name is the file's base name cut
// at its last dot; its level comes from the trace-settings file.
class DbgGroupRegister {
public:
  DbgGroupRegister(const char* file, int tag);
  ~DbgGroupRegister();
  DbgGroupRegister(const DbgGroupRegister&) = delete;
  DbgGroupRegister& operator=(const DbgGroupRegister&) = delete;

  // Sets every registered group's level from section "unit_debug_levels" of
  // the ini file (key = group name); groups without a key, or a missing
  // file, get level 0.
  static void readLevels(const char* iniPath = "");

  // Relaxed atomic access: levels are set at start-up while other threads may
  // already trace.
  std::uint32_t getLevel() const noexcept { return __atomic_load_n(&fLevel, __ATOMIC_RELAXED); }
  void setLevel(std::uint32_t level) noexcept { __atomic_store_n(&fLevel, level, __ATOMIC_RELAXED); }
  const std::string& name() const noexcept { return fName; }
  int number() const noexcept { return fNumber; }

private:
  std::string fName;
  int fNumber;
  std::uint32_t fLevel = 0;
  std::uint32_t fReserved = 0;
  std::uint32_t fTag;
};

// Logs "<label> done." when the scope ends, whatever the group's level.
class FuncExitTracer {
public:
  VEXIL_PRINTF_FORMAT(2, 3) explicit FuncExitTracer(const char* format, ...);
  ~FuncExitTracer();
  FuncExitTracer(const FuncExitTracer&) = delete;
  FuncExitTracer& operator=(const FuncExitTracer&) = delete;

private:
  std::string fLabel;
};

// Breadcrumbs left inside the scope are dropped when it ends.
class DTraceScope {
public:
  DTraceScope(const char* file, int line);
  ~DTraceScope();
  DTraceScope(const DTraceScope&) = delete;
  DTraceScope& operator=(const DTraceScope&) = delete;
};

}  // namespace Vexil::Debug

#define VEXIL_DEBUG_CAT2(a, b) a##b
#define VEXIL_DEBUG_CAT(a, b) VEXIL_DEBUG_CAT2(a, b)

// Defines the trace group of the including source file (use once, in a .cpp).
#define VEXIL_TRACE_GROUP() \
  namespace { ::Vexil::Debug::DbgGroupRegister vexilDbgGroup(__FILE__, 0); }

// VTRACE(level, format, ...): one log line of this file's group at level 1..3.
#define VTRACE_GROUP(group, level, ...)                          \
  do {                                                           \
    if ((group).getLevel() > static_cast<std::uint32_t>((level) - 1)) { \
      ::Vexil::Debug::DebugTracer& vexilTracer_ = ::Vexil::Debug::currentTracer(); \
      vexilTracer_.location(__FILE__, __LINE__);                 \
      vexilTracer_.message(__VA_ARGS__);                         \
      vexilTracer_.endLine();                                    \
    }                                                            \
  } while (0)
#define VTRACE(level, ...) VTRACE_GROUP(vexilDbgGroup, level, __VA_ARGS__)

// DTRACE(format, ...): leaves a breadcrumb on the calling thread.
#define DTRACE(...)                                                          \
  do {                                                                       \
    ::Vexil::Debug::DebugTracer& vexilTracer_ = ::Vexil::Debug::currentTracer(); \
    vexilTracer_.dtraceLocation(__FILE__, __LINE__);                         \
    vexilTracer_.dtraceMessage(__VA_ARGS__);                                 \
  } while (0)

// Opens a breadcrumb scope until the end of the enclosing block.
#define DTRACE_SCOPE() \
  ::Vexil::Debug::DTraceScope VEXIL_DEBUG_CAT(vexilDTraceScope_, __LINE__)(__FILE__, __LINE__)
