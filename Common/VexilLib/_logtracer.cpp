/*
 * Builds log lines in a buffer private to each thread and hands a finished line to the log file in
 * one write. location starts a line with the time, place, thread id and microseconds since the
 * previous location call, message adds text, and endLine writes it out. Breadcrumbs stay in a
 * per-thread list until dumpDTrace replays them through those same three calls. Both per-thread
 * stores carry the serial of the tracer they belong to, so one tracer never continues another's
 * text. The file, the clock and the previous time are shared by the threads and guarded by fLock.
 */
#include "_logtracer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdarg>
#include <ctime>
#include <filesystem>
#include <string_view>

#include "_sysinfo.h"

namespace Vexil::Debug {

namespace {

// Starts at 1 because an owner of 0 means that no tracer holds the line or list. Unlike an
// address, a serial does not come back after its tracer is destroyed.
std::atomic<std::uint64_t> gNextSerial{1};

// The line being assembled by this thread: location and message append, endLine
// writes it with one call under the tracer's lock, so lines of different
// threads never interleave.
struct ThreadLine {
  std::uint64_t owner = 0;
  std::string text;
};
thread_local ThreadLine tLine;

// Continues this thread's line for the tracer, or starts a new one.
void claimLine(std::uint64_t serial) {
  // Unfinished text of another tracer is dropped, not written.
  if (tLine.owner == serial) return;
  tLine.owner = serial;
  tLine.text.clear();
}

// Breadcrumbs are per thread; a failed assertion dumps only its own thread's.
struct ThreadCrumbs {
  std::uint64_t owner = 0;
  LogToFileTracer::DTraceInfo info;
};
thread_local ThreadCrumbs tCrumbs;

LogToFileTracer::DTraceInfo& crumbsOf(std::uint64_t serial) {
  if (tCrumbs.owner != serial) {
    tCrumbs.info.elems.clear();
    tCrumbs.info.marks.clear();
    tCrumbs.info.marks.reserve(50);
    tCrumbs.owner = serial;
  }
  return tCrumbs.info;
}

VEXIL_PRINTF_FORMAT(2, 0) void appendFormatV(std::string& out, const char* format, va_list args) {
  if (!format) return;
  va_list measure;
  // The arguments are walked twice, once to measure and once to write, and a va_list is good for
  // one walk only.
  va_copy(measure, args);
  int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length <= 0) return;
  std::size_t start = out.size();
  out.resize(start + static_cast<std::size_t>(length));
  // The extra byte is the terminating null, which lands on the string's own terminator: for "abc"
  // the string grows by 3 and the size passed is 4.
  std::vsnprintf(out.data() + start, static_cast<std::size_t>(length) + 1, format, args);
}

VEXIL_PRINTF_FORMAT(2, 3) void appendFormat(std::string& out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  appendFormatV(out, format, args);
  va_end(args);
}

std::int64_t steadyMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::tm localNow() {
  std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  return parts;
}

// Only text is lowered, and only its ASCII letters, so the suffix must be given in lower case.
bool endsWithNoCase(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char c = text[text.size() - suffix.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

// "..\\ODB\\_OdbVector.h" -> "_OdbVector.h"; "src/MainForm_.cpp" -> "MainForm_":
// headers keep their extension, implementation files show the bare name.
std::string_view locationName(const char* file) {
  std::string_view path(file ? file : "");
  std::size_t sep = path.find_last_of("\\/");
  if (sep != std::string_view::npos) path.remove_prefix(sep + 1);
  if (endsWithNoCase(path, ".cpp")) path.remove_suffix(4);
  return path;
}

int openLogFile(const std::string& name, int flags) {
  // O_RDWR is needed by the "w+" and "a+" streams that fdopen later puts on this descriptor.
  int fd = ::open(name.c_str(), flags | O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) fchmod(fd, 0600);  // an older file may have been created more open
  return fd;
}

// The absolute path lets reopenLog find the same file after a change of working directory. In
// /tmp, "logs\\..\\a.txt" becomes "/tmp/a.txt".
std::string fullPath(const char* name) {
  std::string text(name ? name : "");
  for (char& c : text)
    if (c == '\\') c = '/';
  std::error_code error;
  std::filesystem::path path = std::filesystem::absolute(std::filesystem::path(text), error);
  if (error) return text;
  return path.lexically_normal().string();
}

}  // namespace

LogToFileTracer::LogToFileTracer() : fSerial(gNextSerial.fetch_add(1)) {}

LogToFileTracer::~LogToFileTracer() {
  std::lock_guard guard(fLock);
  if (fFile) std::fclose(fFile);
  fFile = nullptr;
}

void LogToFileTracer::location(const char* file, int line) {
  std::tm now = localNow();
  unsigned threadId = static_cast<unsigned>(gettid());
  std::int64_t delta = 0;
  {
    // Reading the clock and storing it as the previous time form one step, so each delta counts
    // from the location call just before it, whichever thread made that.
    std::lock_guard guard(fLock);
    if (!fFile) return;
    std::int64_t micros = fClock ? fClock() : steadyMicros();
    if (fHavePrevious) delta = micros - fPrevious;
    fHavePrevious = true;
    fPrevious = micros;
  }
  // An injected clock may read less than the stored time.
  if (delta < 0) delta = 0;

  std::string where(locationName(file));
  appendFormat(where, ",%d", line);
  claimLine(fSerial);
  // Below 100000 the delta is shown in microseconds; from there on in milliseconds with a star.
  // 2500 gives "  2500 ", 250000 gives "000250*".
  if (delta < 100000)
    appendFormat(tLine.text, "%02d:%02d:%02d %-21s %04X |%6d | ", now.tm_hour, now.tm_min, now.tm_sec,
                 where.c_str(), threadId, static_cast<int>(delta));
  else
    appendFormat(tLine.text, "%02d:%02d:%02d %-21s %04X |%06d*| ", now.tm_hour, now.tm_min, now.tm_sec,
                 where.c_str(), threadId, static_cast<int>(std::min<std::int64_t>(delta / 1000, INT_MAX)));
}

void LogToFileTracer::message(const char* format, ...) {
  // A line already begun is continued without taking the lock; only a message with no location
  // before it has to ask whether the log is open.
  if (tLine.owner != fSerial) {
    if (!isOpen()) return;
    claimLine(fSerial);
  }
  va_list args;
  va_start(args, format);
  appendFormatV(tLine.text, format, args);
  va_end(args);
}

void LogToFileTracer::endLine() {
  bool mine = tLine.owner == fSerial;
  if (mine) tLine.text += '\n';
  std::lock_guard guard(fLock);
  // With no line of its own, the thread writes a bare line break.
  writeLineLocked(mine ? tLine.text : std::string("\n"));
  if (mine) {
    tLine.owner = 0;
    tLine.text.clear();
  }
}

// The caller must hold fLock.
void LogToFileTracer::writeLineLocked(const std::string& text) {
  if (!fFile) return;
  std::fwrite(text.data(), 1, text.size(), fFile);
  std::fflush(fFile);
}

void LogToFileTracer::assertionFailed(const char* file, int line, const char* expression, const char* message) {
  writeSystemInfo(*this);
  AssertionHook hook = assertionHook();
  if (!hook) return;
  std::string name = fileName();
  // fLock is free while the hook runs, so other threads carry on, but lines they end before
  // reopenLog are dropped.
  closeLog();
  try {
    hook(file, line, expression, message, name.c_str());
  } catch (...) {
    // The assertion's own exception follows; a failing hook must not replace it.
  }
  reopenLog();
}

void LogToFileTracer::closeLog() {
  std::lock_guard guard(fLock);
  if (fFile) std::fclose(fFile);
  fFile = nullptr;
}

void LogToFileTracer::reopenLog() {
  std::lock_guard guard(fLock);
  if (fFile || fFileName.empty()) return;
  int fd = openLogFile(fFileName, O_APPEND);
  if (fd < 0) return;
  // On success the stream owns the descriptor and fclose closes both; on failure it must be closed
  // by hand.
  fFile = fdopen(fd, "a+");
  if (!fFile) ::close(fd);
}

bool LogToFileTracer::open(const char* name) {
  std::lock_guard guard(fLock);
  if (fFile) std::fclose(fFile);
  fFile = nullptr;
  fFileName = fullPath(name);
  // The truncation has to happen here, since fdopen with "w+" does not empty the file.
  int fd = openLogFile(fFileName, O_TRUNC);
  if (fd < 0) return false;
  fFile = fdopen(fd, "w+");
  if (!fFile) ::close(fd);
  return fFile != nullptr;
}

void LogToFileTracer::writeHeader() {
  std::tm now = localNow();
  location(__FILE__, __LINE__);
  message("%s", std::string(71, '=').c_str());
  endLine();
  location(__FILE__, __LINE__);
  message("Started log to file at %04d/%02d/%02d %02d:%02d:%02d", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday,
          now.tm_hour, now.tm_min, now.tm_sec);
  endLine();
  location(__FILE__, __LINE__);
  message("CPU Speed %d Khz", cpuSpeedKhz());
  endLine();
  location(__FILE__, __LINE__);
  message("%s", std::string(72, '=').c_str());
  endLine();
  writeSystemInfo(*this);
}

void LogToFileTracer::setAssertionHook(AssertionHook hook) {
  std::lock_guard guard(fLock);
  fHook = hook;
}

LogToFileTracer::AssertionHook LogToFileTracer::assertionHook() const {
  std::lock_guard guard(fLock);
  return fHook;
}

std::string LogToFileTracer::fileName() const {
  // Returns a copy, as open may replace the name once the lock is released.
  std::lock_guard guard(fLock);
  return fFileName;
}

bool LogToFileTracer::isOpen() const {
  std::lock_guard guard(fLock);
  return fFile != nullptr;
}

void LogToFileTracer::setClock(MicrosClock clock) {
  std::lock_guard guard(fLock);
  fClock = clock;
}

void LogToFileTracer::dtraceLocation(const char* file, int line) {
  crumbsOf(fSerial).elems.push_back(DTraceElem{file, line, std::string(), 0});
}

void LogToFileTracer::dtraceMessage(const char* format, ...) {
  DTraceInfo& info = crumbsOf(fSerial);
  // A message with no location before it gets an empty place, so that back() has an element.
  if (info.elems.empty()) info.elems.push_back(DTraceElem{"", 0, std::string(), 0});
  DTraceElem& elem = info.elems.back();
  elem.message.clear();
  va_list args;
  va_start(args, format);
  appendFormatV(elem.message, format, args);
  va_end(args);
  elem.depth = static_cast<int>(info.marks.size());
}

void LogToFileTracer::dtraceEnter() {
  DTraceInfo& info = crumbsOf(fSerial);
  // With 2 breadcrumbs present the mark is 2; if the scope adds 3 more, dtraceLeave cuts the list
  // from 5 back to 2.
  info.marks.push_back(static_cast<int>(info.elems.size()));
}

void LogToFileTracer::dtraceLeave() {
  DTraceInfo& info = crumbsOf(fSerial);
  if (info.marks.empty()) return;  // unbalanced leave: nothing to drop
  std::size_t keep = static_cast<std::size_t>(info.marks.back());
  info.marks.pop_back();
  if (keep < info.elems.size()) info.elems.resize(keep);
}

int LogToFileTracer::dumpDTrace() {
  DTraceInfo& info = crumbsOf(fSerial);
  for (const DTraceElem& elem : info.elems) {
    location(elem.file, elem.line);
    // Depths 0 and 1 are not indented; depth 3 gives two spaces.
    if (elem.depth > 1) message("%s", std::string(static_cast<std::size_t>(elem.depth - 1), ' ').c_str());
    // Passed through "%s" so that a percent sign in the stored text is not read as a format.
    message("%s", elem.message.c_str());
    endLine();
  }
  return static_cast<int>(info.elems.size());
}

// The list itself is created on the thread's first breadcrumb.
LogToFileTracer::ThreadRegistrar::ThreadRegistrar() = default;

LogToFileTracer::ThreadRegistrar::~ThreadRegistrar() {
  tCrumbs.owner = 0;
  // Assigning a fresh object also gives back the vectors' memory, which the clear calls in
  // crumbsOf would keep.
  tCrumbs.info = DTraceInfo();
}

LogToFileTracer& fileTracer() {
  // Never destroyed: units that trace from their own exit code find it intact.
  // Every line is flushed, so nothing is lost by not closing it.
  static LogToFileTracer* tracer = new LogToFileTracer;
  return *tracer;
}

}  // namespace Vexil::Debug
