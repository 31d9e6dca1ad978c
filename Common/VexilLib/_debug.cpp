/*
 * Holds the process-wide state behind the trace macros: the current tracer, the optional
 * call-stack writer and the registry of per-file groups. Groups enter the registry when
 * constructed and leave it when destroyed, and readLevels sets the levels of those present at that
 * moment. The scope classes report to whichever tracer is current when they run.
 */
#include "_debug.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

#include "Platform/_ini.h"

namespace Vexil::Debug {

namespace {

// Constant initialisation makes these usable by constructors of static objects in other units,
// whatever order those run in.
constinit NullDebugTracer gNullTracer;
constinit std::atomic<DebugTracer*> gCurrentTracer{&gNullTracer};
constinit std::atomic<CallStackWriter> gCallStackWriter{nullptr};

// Every registered group. Created on the first registration and never
// destroyed, so groups of other units may unregister during exit in any order.
struct GroupRegistry {
  std::mutex lock;
  std::vector<DbgGroupRegister*> groups;
  // Counts up only, so a group's number is not reused after the group is gone.
  int registered = 0;
};

GroupRegistry& registry() {
  static GroupRegistry* instance = new GroupRegistry;
  return *instance;
}

// "dir\\sub/_vector.h" -> "_vector"; separators '\\', '/' and ':'.
std::string groupNameOf(const char* file) {
  std::string_view path(file ? file : "");
  std::size_t start = path.find_last_of("\\/:");
  std::string_view base = start == std::string_view::npos ? path : path.substr(start + 1);
  std::size_t dot = base.rfind('.');
  if (dot != std::string_view::npos) base = base.substr(0, dot);
  return std::string(base);
}

// atol semantics without the locale: optional sign, leading digits, else 0.
long parseDecimal(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  long value = 0;
  // With no digits or an out-of-range number, value keeps its 0; "12abc" gives 12.
  std::from_chars(s.data(), s.data() + s.size(), value);
  return value;
}

}  // namespace

DebugTracer& currentTracer() noexcept { return *gCurrentTracer.load(std::memory_order_acquire); }

void setCurrentTracer(DebugTracer* tracer) noexcept {
  // Release here pairs with acquire in currentTracer, so a thread that sees the new pointer also
  // sees the tracer fully constructed.
  gCurrentTracer.store(tracer ? tracer : &gNullTracer, std::memory_order_release);
}

void setCallStackWriter(CallStackWriter writer) noexcept { gCallStackWriter.store(writer); }

void writeCallStack(DebugTracer& tracer) {
  if (CallStackWriter writer = gCallStackWriter.load()) writer(tracer);
}

DbgGroupRegister::DbgGroupRegister(const char* file, int tag)
    : fName(groupNameOf(file)), fTag(static_cast<std::uint32_t>(tag)) {
  GroupRegistry& reg = registry();
  std::lock_guard guard(reg.lock);
  fNumber = reg.registered++;
  reg.groups.push_back(this);
}

DbgGroupRegister::~DbgGroupRegister() {
  GroupRegistry& reg = registry();
  std::lock_guard guard(reg.lock);
  std::erase(reg.groups, this);
}

void DbgGroupRegister::readLevels(const char* iniPath) {
  Platforms::IniDocument settings;
  if (iniPath && *iniPath) settings.load(iniPath);
  GroupRegistry& reg = registry();
  // Taken after the file is loaded, so registration does not wait on disk access. Groups
  // registered later stay at level 0 until the next call.
  std::lock_guard guard(reg.lock);
  for (DbgGroupRegister* group : reg.groups) {
    std::string value;
    bool found = settings.read("unit_debug_levels", group->fName, value);
    // A value of 2 lets VTRACE levels 1 and 2 through but not 3; -1 wraps to the largest unsigned
    // level and lets all three through.
    group->setLevel(found ? static_cast<std::uint32_t>(parseDecimal(value)) : 0);
  }
}

FuncExitTracer::FuncExitTracer(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The measuring pass uses up its argument list, so the second pass needs an unread one.
  va_list measure;
  va_copy(measure, args);
  int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length > 0) {
    fLabel.resize(static_cast<std::size_t>(length));
    std::vsnprintf(fLabel.data(), fLabel.size() + 1, format, args);
  }
  va_end(args);
}

FuncExitTracer::~FuncExitTracer() {
  try {
    DebugTracer& tracer = currentTracer();
    tracer.location("_debug.h", __LINE__);
    // Passing the label through "%s" keeps a percent sign in it from being read as a format.
    tracer.message("%s done.", fLabel.c_str());
    tracer.endLine();
  } catch (...) {
    // A destructor must not throw; the exit line is lost at worst.
  }
}

// Do not switch tracers while a scope is open, or enter and leave reach different ones.
DTraceScope::DTraceScope(const char*, int) { currentTracer().dtraceEnter(); }

DTraceScope::~DTraceScope() { currentTracer().dtraceLeave(); }

}  // namespace Vexil::Debug
