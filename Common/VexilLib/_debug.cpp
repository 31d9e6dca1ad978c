#include "_debug.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <vector>

namespace Vexil::Debug {

namespace {

constinit NullDebugTracer gNullTracer;
constinit std::atomic<DebugTracer*> gCurrentTracer{&gNullTracer};
constinit std::atomic<CallStackWriter> gCallStackWriter{nullptr};

// Every registered group. Created on the first registration and never
// destroyed, so groups of other units may unregister during exit in any order.
struct GroupRegistry {
  std::mutex lock;
  std::vector<DbgGroupRegister*> groups;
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

bool equalNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trim(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// atol semantics without the locale: optional sign, leading digits, else 0.
long parseDecimal(std::string_view s) {
  s = trim(s);
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  long value = 0;
  std::from_chars(s.data(), s.data() + s.size(), value);
  return value;
}

// Minimal private-profile reader for one section: case-insensitive section and
// keys, ';' comment lines, trimmed, the first occurrence of a key wins.
// To be replaced by the platform layer's ini reader.
std::vector<std::pair<std::string, std::string>> readIniSection(const char* path, std::string_view section) {
  std::vector<std::pair<std::string, std::string>> entries;
  if (!path || !*path) return entries;
  std::ifstream in(path);
  bool inSection = false;
  std::string raw;
  while (std::getline(in, raw)) {
    std::string_view line = trim(raw);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      std::size_t close = line.find(']');
      inSection = close != std::string_view::npos && equalNoCase(trim(line.substr(1, close - 1)), section);
      continue;
    }
    if (!inSection) continue;
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = trim(line.substr(0, eq));
    bool known = std::any_of(entries.begin(), entries.end(), [&](const auto& e) { return equalNoCase(e.first, key); });
    if (!known) entries.emplace_back(std::string(key), std::string(trim(line.substr(eq + 1))));
  }
  return entries;
}

}  // namespace

DebugTracer& currentTracer() noexcept { return *gCurrentTracer.load(std::memory_order_acquire); }

void setCurrentTracer(DebugTracer* tracer) noexcept {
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
  auto entries = readIniSection(iniPath, "unit_debug_levels");
  GroupRegistry& reg = registry();
  std::lock_guard guard(reg.lock);
  for (DbgGroupRegister* group : reg.groups) {
    std::uint32_t level = 0;
    for (const auto& [key, value] : entries)
      if (equalNoCase(key, group->fName)) {
        level = static_cast<std::uint32_t>(parseDecimal(value));
        break;
      }
    group->setLevel(level);
  }
}

FuncExitTracer::FuncExitTracer(const char* format, ...) {
  va_list args;
  va_start(args, format);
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
    tracer.message("%s done.", fLabel.c_str());
    tracer.endLine();
  } catch (...) {
    // A destructor must not throw; the exit line is lost at worst.
  }
}

DTraceScope::DTraceScope(const char*, int) { currentTracer().dtraceEnter(); }

DTraceScope::~DTraceScope() { currentTracer().dtraceLeave(); }

}  // namespace Vexil::Debug
