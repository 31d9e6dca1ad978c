/*
 * Turns code addresses into names and writes call stacks, on request or from the handler for fatal
 * signals. Addresses inside the executable are looked up in a text map file first and through
 * dladdr second; addresses above it go straight to dladdr. handleFatalSignal lets one thread
 * report, picks the log or standard error as a LineSink, writes the crash block there and ends the
 * process by the signal's default action. initialise() must run before an address is resolved, as
 * it fills gImage and gMapFile. A thread needs its own ensureAltSignalStack() call if its stack
 * overflow is to be reported.
 */
#include "_crashdiag.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "_debug.h"
#include "_logtracer.h"

// Everything reachable from the signal handler avoids the heap and stdio
// streams: files through open/read, texts in fixed buffers.

namespace Vexil::Debug {

namespace {

constexpr int kMaxFrames = 100;
constexpr std::size_t kLineSize = 4096;
constexpr const char* kStackBelow = "================== >> Call stack below";
constexpr const char* kStackEnd = "================== >> End call stack";
constexpr const char* kNoContext = "================== >> No context info. Cant show stack.";
constexpr const char* kNoMapFile = "NO MAP FILE!";

// Room for the longest path plus ".map" and the terminator. An empty string means there is no map:
// LineReader then opens nothing.
char gMapFile[PATH_MAX + 8];
bool gMapFileCustom = false;
ExecutableImage gImage;
std::once_flag gInitOnce;
// Atomic, so the handler can read a hook while another thread sets it. gFatalFirstHook runs before
// the report, gFatalHook after it.
std::atomic<FatalSignalHook> gFatalHook{nullptr};
std::atomic<FatalSignalHook> gFatalFirstHook{nullptr};

// Takes the span from the lowest to the highest loadable segment and adds the load bias to get
// run-time addresses. With segments at 0x0-0x5000 and 0x6000-0x7000 and a bias of 0x10000, the
// image is 0x10000 to 0x17000, end excluded.
int findExecutable(dl_phdr_info* info, std::size_t, void* data) {
  auto* image = static_cast<ExecutableImage*>(data);
  std::uintptr_t low = UINTPTR_MAX, high = 0;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD) continue;
    low = std::min<std::uintptr_t>(low, ph.p_vaddr);
    high = std::max<std::uintptr_t>(high, ph.p_vaddr + ph.p_memsz);
  }
  image->bias = info->dlpi_addr;
  if (low < high) {
    image->start = info->dlpi_addr + low;
    image->end = info->dlpi_addr + high;
  }
  return 1;  // the first object is the executable
}

void defaultMapFileName(char* out, std::size_t size) {
  char exe[PATH_MAX];
  // readlink() does not terminate its result, hence the byte kept free for the terminator. The
  // suffix is appended, not exchanged: "/opt/app" gives "/opt/app.map".
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) {
    out[0] = '\0';
    return;
  }
  exe[n] = '\0';
  std::snprintf(out, size, "%s.map", exe);
}

void initialise() {
  std::call_once(gInitOnce, [] {
    ::dl_iterate_phdr(findExecutable, &gImage);
    if (!gMapFileCustom) defaultMapFileName(gMapFile, sizeof gMapFile);
    // The first backtrace loads the unwinder, which allocates; not in a handler.
    void* probe[2];
    ::backtrace(probe, 2);
  });
}

void writeCallStackWriter(DebugTracer& tracer) { dumpCallStack(tracer); }

// Registers the stack writer while the globals are being built. It stands below gMapFile, gImage
// and gInitOnce because objects of one unit are initialised in the order of their definitions.
struct UnitInit {
  UnitInit() {
    initialise();
    setCallStackWriter(&writeCallStackWriter);
  }
} gUnitInit;

// Reads a text file line by line with read(2) through a fixed buffer.
class LineReader {
public:
  explicit LineReader(const char* path) : fFd(path && *path ? ::open(path, O_RDONLY | O_CLOEXEC) : -1) {}
  ~LineReader() {
    if (fFd >= 0) ::close(fFd);
  }
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  bool isOpen() const { return fFd >= 0; }

  // The next line without its line end, cut to fit `out`; false at the end.
  bool next(char* out, std::size_t size) {
    // A line longer than `out` is read to its end and the excess dropped, so the next call starts
    // on a new line. An empty line still returns true with an empty text, which lookupMap takes as
    // the end of a table. `size` must be at least 1.
    std::size_t used = 0;
    bool any = false;
    for (;;) {
      if (fPos == fLength) {
        if (!fill()) break;
      }
      any = true;
      char c = fBuffer[fPos++];
      if (c == '\n') break;
      if (c != '\r' && used + 1 < size) out[used++] = c;
    }
    out[used] = '\0';
    return any;
  }

private:
  bool fill() {
    if (fFd < 0) return false;
    ssize_t n;
    do n = ::read(fFd, fBuffer, sizeof fBuffer);
    while (n < 0 && errno == EINTR);
    if (n <= 0) return false;
    fPos = 0;
    fLength = static_cast<std::size_t>(n);
    return true;
  }

  int fFd;
  char fBuffer[kLineSize];
  std::size_t fPos = 0;
  std::size_t fLength = 0;
};

const char* skipBlanks(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

const char* skipToken(const char* p) {
  p = skipBlanks(p);
  while (*p && *p != ' ' && *p != '\t') ++p;
  return p;
}

// Moves `p` past the digits and stops at the first other character; false when there was no digit.
// "1A:" gives 26 and leaves `p` on the colon, which parseSegmentOffset then checks.
bool parseHex(const char*& p, std::uint64_t& value) {
  value = 0;
  const char* start = p;
  for (;; ++p) {
    int digit;
    if (*p >= '0' && *p <= '9') digit = *p - '0';
    else if (*p >= 'a' && *p <= 'f') digit = *p - 'a' + 10;
    else if (*p >= 'A' && *p <= 'F') digit = *p - 'A' + 10;
    else break;
    value = (value << 4) | static_cast<unsigned>(digit);
  }
  return p != start;
}

// " SSSS:OOOOOOOO" at the start of a line.
bool parseSegmentOffset(const char*& p, std::uint64_t& segment, std::uint64_t& offset) {
  p = skipBlanks(p);
  if (!parseHex(p, segment) || *p != ':') return false;
  ++p;
  return parseHex(p, offset);
}

void copyText(char* out, std::size_t size, const char* text, std::size_t length) {
  if (size == 0) return;
  if (length >= size) length = size - 1;
  std::memcpy(out, text, length);
  out[length] = '\0';
}

// The module column of a segment line: after the last path separator or
// colon, cut before " ACBP=".
void moduleText(char* out, std::size_t size, const char* rest) {
  const char* begin = rest;
  for (const char* p = rest; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') begin = p + 1;
  const char* end = std::strstr(begin, " ACBP=");
  copyText(out, size, begin, end ? static_cast<std::size_t>(end - begin) : std::strlen(begin));
}

struct MapHit {
  char module[256];
  char symbol[kLineSize];
  std::uint64_t distance;
};

enum class MapResult { NoFile, NotFound, Found };

// Publics strictly below the address, as for return addresses (a call that
// never returns may end its function, so its return address is the next
// function's start); `inclusive` also takes a public at the address itself,
// for the interrupted instruction of a signal context.
MapResult lookupMap(std::uintptr_t address, MapHit& hit, bool inclusive) {
  LineReader reader(gMapFile);
  if (!reader.isOpen()) return MapResult::NoFile;
  // Offsets in the map are compared with the address less the load bias. Adding 1 turns the strict
  // test below into "at or below": for a public at 0x1000 and an interrupted instruction at
  // 0x1000, d is 0x1001 and the public qualifies, while a return address of 0x1000 goes to the
  // public before it.
  const std::uint64_t d = address - gImage.bias + (inclusive ? 1 : 0);
  char line[kLineSize];

  bool inMap = false;
  while (reader.next(line, sizeof line))
    if (std::strstr(line, "Detailed map of segments")) {
      inMap = true;
      break;
    }
  if (!inMap) return MapResult::NotFound;

  hit.module[0] = '\0';
  // The segment whose start is nearest below the address names the module. An empty line ends the
  // table.
  std::uint64_t best = UINT64_MAX;
  while (reader.next(line, sizeof line) && line[0]) {
    const char* p = line;
    std::uint64_t segment, offset, length;
    if (!parseSegmentOffset(p, segment, offset)) continue;
    p = skipBlanks(p);
    if (!parseHex(p, length)) continue;
    for (int column = 0; column < 3; ++column) p = skipToken(p);
    p = skipBlanks(p);
    if (segment == 1 && offset < d && d - offset < best) {
      best = d - offset;
      moduleText(hit.module, sizeof hit.module, p);
    }
  }

  reader.next(line, sizeof line);
  reader.next(line, sizeof line);
  bool found = false;
  best = UINT64_MAX;
  while (reader.next(line, sizeof line) && line[0]) {
    const char* p = line;
    std::uint64_t segment, offset;
    if (!parseSegmentOffset(p, segment, offset)) continue;
    p = skipBlanks(p);
    if (segment == 1 && offset < d && d - offset < best) {
      best = d - offset;
      copyText(hit.symbol, sizeof hit.symbol, p, std::strlen(p));
      found = true;
    }
  }
  // Takes back the 1 added to d, so an instruction at the symbol's start reports distance 0.
  hit.distance = inclusive && found ? best - 1 : best;
  return found ? MapResult::Found : MapResult::NotFound;
}

const char* baseName(const char* path) {
  const char* base = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') base = p + 1;
  return base;
}

// Turns the result of snprintf, the length the full text would have, into the length stored. With
// a 16-byte buffer and a 40-character text it returns 15; on an encoding error the buffer becomes
// empty.
std::size_t finish(char* buffer, std::size_t size, int written) {
  if (written < 0) {
    if (size) buffer[0] = '\0';
    return 0;
  }
  return std::min(static_cast<std::size_t>(written), size ? size - 1 : 0);
}

std::size_t hexAddress(char* buffer, std::size_t size, std::uintptr_t address) {
  return finish(buffer, size, std::snprintf(buffer, size, "%08" PRIXPTR "h", address));
}

// Where output goes: the tracer, or a file descriptor when there is no log.
class LineSink {
public:
  virtual void line(const char* text) = 0;

protected:
  ~LineSink() = default;
};

class TracerSink final : public LineSink {
public:
  explicit TracerSink(DebugTracer& tracer) : fTracer(tracer) {}
  void line(const char* text) override {
    fTracer.location(__FILE__, __LINE__);
    // The text goes through "%s" since a symbol may contain a percent sign.
    fTracer.message("%s", text);
    fTracer.endLine();
  }

private:
  DebugTracer& fTracer;
};

class FdSink final : public LineSink {
public:
  explicit FdSink(int fd) : fFd(fd) {}
  void line(const char* text) override {
    writeAll(text, std::strlen(text));
    writeAll("\n", 1);
  }

private:
  void writeAll(const char* data, std::size_t length) {
    while (length > 0) {
      ssize_t n = ::write(fFd, data, length);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      data += n;
      length -= static_cast<std::size_t>(n);
    }
  }
  int fFd;
};

std::size_t symbolizeAt(char* buffer, std::size_t size, const void* address, bool symbolOnly, bool inclusive);

void writeFrame(LineSink& sink, void* pc, bool interrupted) {
  char symbol[kLineSize];
  symbolizeAt(symbol, sizeof symbol, pc, false, interrupted);
  char text[kLineSize + 128];
  int used = 0;
  Dl_info info{};
  if (::dladdr(pc, &info) && info.dli_fname && *info.dli_fname)
    used = std::snprintf(text, sizeof text, "%-20s!", baseName(info.dli_fname));
  if (used < 0) used = 0;
  std::snprintf(text + used, sizeof text - static_cast<std::size_t>(used), "%-70s [%016" PRIxPTR "]", symbol,
                reinterpret_cast<std::uintptr_t>(pc));
  sink.line(text);
}

// `interrupted`: frames[0] is the instruction a signal interrupted, not a
// return address.
void writeFrames(LineSink& sink, void* const* frames, int count, bool interrupted) {
  sink.line(kStackBelow);
  for (int i = 0; i < count && i < kMaxFrames; ++i) writeFrame(sink, frames[i], interrupted && i == 0);
  sink.line(kStackEnd);
}

std::uintptr_t contextPc(const void* context) {
  return static_cast<std::uintptr_t>(static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
}

std::uintptr_t contextSp(const void* context) {
  return static_cast<std::uintptr_t>(static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_RSP]);
}

// The frames from the interrupted instruction on: the handler's own frames
// and the signal trampoline are left out.
void writeContextStack(LineSink& sink, const void* context) {
  if (!context) {
    sink.line(kStackBelow);
    sink.line(kNoContext);
    return;
  }
  // The extra entries are for the frames of the handler and the signal trampoline, which come
  // before the interrupted instruction and are cut off below.
  void* frames[kMaxFrames + 32];
  int count = ::backtrace(frames, kMaxFrames + 31);
  void* const pc = reinterpret_cast<void*>(contextPc(context));
  for (int i = 0; i < count; ++i)
    if (frames[i] == pc) {
      writeFrames(sink, frames + i, count - i, true);
      return;
    }
  // The unwinder did not pass the signal frame: show the instruction alone.
  writeFrames(sink, &pc, 1, true);
}

// Must stay out of line and be called directly by a public entry, since exactly two frames are
// left out. With two frames or fewer only the two marker lines are written.
__attribute__((noinline)) void writeCurrentStack(LineSink& sink) {
  void* frames[kMaxFrames + 3];
  int count = ::backtrace(frames, kMaxFrames + 3);
  // Leave out this function and the public entry that called it.
  const int skip = count > 2 ? 2 : count;
  writeFrames(sink, frames + skip, count - skip, false);
}

struct StatusName {
  std::uint32_t code;
  const char* name;
};

constexpr StatusName kStatusNames[] = {
    {0xC0000006, "IN_PAGE_ERROR"},
    {0xC0000008, "INVALID_HANDLE"},
    {0xC0000017, "NO_MEMORY"},
    {0xC000001D, "ILLEGAL_INSTRUCTION"},
    {0xC0000025, "NONCONTINUABLE_EXCEPTION"},
    {0xC0000026, "INVALID_DISPOSITION"},
    {0xC000008C, "ARRAY_BOUNDS_EXCEEDED"},
    {0xC000008D, "FLOAT_DENORMAL_OPERAND"},
    {0xC000008E, "FLOAT_DIVIDE_BY_ZERO"},
    {0xC000008F, "FLOAT_INEXACT_RESULT"},
    {0xC0000090, "FLOAT_INVALID_OPERATION"},
    {0xC0000091, "FLOAT_OVERFLOW"},
    {0xC0000092, "FLOAT_STACK_CHECK"},
    {0xC0000093, "FLOAT_UNDERFLOW"},
    {0xC0000094, "INTEGER_DIVIDE_BY_ZERO"},
    {0xC0000095, "INTEGER_OVERFLOW"},
    {0xC0000096, "PRIVILEGED_INSTRUCTION"},
    {0xC00000FD, "STACK_OVERFLOW"},
    {0xC000013A, "CONTROL_C_EXIT"},
    {0xC00002B4, "FLOAT_MULTIPLE_FAULTS"},
    {0xC00002B5, "FLOAT_MULTIPLE_TRAPS"},
    {0xC00002C0, "ILLEGAL_VLM_REFERENCE"},
    {0xC00002C9, "REG_NAT_CONSUMPTION"},
};

constexpr std::uint32_t kAccessViolation = 0xC0000005;
constexpr std::uint32_t kStackOverflow = 0xC00000FD;
// A fault this close to the stack pointer is taken for a stack overflow.
constexpr std::uintptr_t kStackGuardReach = 64 * 1024;

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// Thread id of the thread that writes the report, 0 before the first fatal signal. It is not
// reset, so there is one report per process.
std::atomic<pid_t> gReporter{0};

// Alternate signal stack of one thread, released when the thread ends.
struct AltStack {
  void* base = nullptr;
  std::size_t size = 0;
  // The kernel must be told to stop using the stack before its memory goes; otherwise a later
  // signal on this thread would run on unmapped pages. A null base means this code gave the thread
  // no stack.
  ~AltStack() {
    if (!base) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    ::sigaltstack(&off, nullptr);
    ::munmap(base, size);
  }
};
thread_local AltStack tAltStack;

void takeDefaultAction(int sig) {
  // The default action is set first; with handleFatalSignal still installed, the raised signal
  // would only come back to it.
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(sig, &action, nullptr);
  // Pending while the handler runs; delivered (and fatal) when it returns. A
  // hardware fault also recurs when the instruction is restarted.
  ::raise(sig);
}

// Holds the file tracer's line lock for the whole block, but gives up
// waiting after a while: the thread holding it may be the one that is stuck.
class ReportLock {
public:
  // The lock belongs to the file tracer; for another tracer nothing is taken. 200 tries with
  // pauses of 5 ms wait about one second, after which the report is written without the lock.
  explicit ReportLock(DebugTracer& tracer) : fTracer(dynamic_cast<LogToFileTracer*>(&tracer)) {
    if (!fTracer) return;
    for (int i = 0; i < 200; ++i) {
      if (fTracer->lineLock().try_lock()) {
        fLocked = true;
        return;
      }
      timespec pause{0, 5 * 1000 * 1000};
      ::nanosleep(&pause, nullptr);
    }
  }
  ~ReportLock() {
    if (fLocked) fTracer->lineLock().unlock();
  }
  ReportLock(const ReportLock&) = delete;
  ReportLock& operator=(const ReportLock&) = delete;

private:
  LogToFileTracer* fTracer;
  bool fLocked = false;
};

void writeCrashBlock(LineSink& sink, int sig, const siginfo_t* info, const void* context) {
  const char* name = signalName(sig);
  const char* exception = signalExceptionName(sig, info, context);
  char signalText[32];
  if (!name) {
    std::snprintf(signalText, sizeof signalText, "signal %d", sig);
    name = signalText;
  }
  char text[512];
  std::snprintf(text, sizeof text, "!!! Fatal signal %d (%s), %s at 0x%016" PRIxPTR ", fault address 0x%016" PRIxPTR,
                sig, name, exception ? exception : name, context ? contextPc(context) : 0,
                info ? reinterpret_cast<std::uintptr_t>(info->si_addr) : 0);
  sink.line(text);
  writeContextStack(sink, context);
}

}  // namespace

namespace {

// Below the executable the result is the bare address in hex. Inside it, the map is asked first,
// then dladdr, and kNoMapFile is the answer when neither has a symbol. Above it, dladdr alone
// decides, with hex as the last resort. Returns the length stored, which may be cut to fit.
std::size_t symbolizeAt(char* buffer, std::size_t size, const void* address, bool symbolOnly, bool inclusive) {
  initialise();
  const auto a = reinterpret_cast<std::uintptr_t>(address);
  if (a < gImage.start) return hexAddress(buffer, size, a);

  const bool inExecutable = a < gImage.end;
  if (inExecutable) {
    MapHit hit;
    MapResult result = lookupMap(a, hit, inclusive);
    if (result == MapResult::Found) {
      if (symbolOnly) return finish(buffer, size, std::snprintf(buffer, size, "%s", hit.symbol));
      return finish(buffer, size,
                    std::snprintf(buffer, size, "%s: %s+%" PRIX64, hit.module, hit.symbol, hit.distance));
    }
  }

  Dl_info info{};
  if (::dladdr(address, &info) && info.dli_fname) {
    const char* symbol = info.dli_sname;
    if (symbol || !inExecutable) {
      if (symbolOnly) return finish(buffer, size, std::snprintf(buffer, size, "%s", symbol ? symbol : ""));
      std::uintptr_t from = reinterpret_cast<std::uintptr_t>(symbol ? info.dli_saddr : info.dli_fbase);
      return finish(buffer, size,
                    std::snprintf(buffer, size, "%s: %s+%" PRIXPTR, baseName(info.dli_fname), symbol ? symbol : "",
                                  a - from));
    }
  }
  if (inExecutable) return finish(buffer, size, std::snprintf(buffer, size, "%s", kNoMapFile));
  return hexAddress(buffer, size, a);
}

}  // namespace

// Treats the address as a return address: in the map, a function's own start address resolves to
// the public before it.
std::size_t symbolizeTo(char* buffer, std::size_t size, const void* address, bool symbolOnly) {
  return symbolizeAt(buffer, size, address, symbolOnly, false);
}

String::String symbolize(const void* address, bool symbolOnly) {
  // A map hit fits whole: at most 255 characters of module, 4095 of symbol, 3 of punctuation and
  // 16 hex digits make 4369, below the 4396 bytes here.
  char text[kLineSize + 300];
  std::size_t length = symbolizeTo(text, sizeof text, address, symbolOnly);
  return String::String(std::string_view(text, length));
}

void dumpStack(DebugTracer& tracer, const void* context) {
  TracerSink sink(tracer);
  writeContextStack(sink, context);
}

void dumpStack(const siginfo_t*, const void* context) { dumpStack(currentTracer(), context); }

// Calls writeCurrentStack itself, as the overload below does, instead of one overload calling the
// other: a further frame would break the count of two that are left out.
__attribute__((noinline)) void dumpCallStack(DebugTracer& tracer) {
  TracerSink sink(tracer);
  writeCurrentStack(sink);
}

__attribute__((noinline)) void dumpCallStack() {
  TracerSink sink(currentTracer());
  writeCurrentStack(sink);
}

const char* exceptionName(std::uint32_t code) {
  for (const StatusName& entry : kStatusNames)
    if (entry.code == code) return entry.name;
  return nullptr;
}

const char* signalName(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    case SIGTRAP: return "SIGTRAP";
    case SIGSYS: return "SIGSYS";
    default: return nullptr;
  }
}

// Maps a signal to the Windows status code for the same kind of failure, 0 when there is none, as
// for SIGABRT. Without `info` the detail code is 0, so SIGILL falls to ILLEGAL_INSTRUCTION and
// SIGFPE to 0.
std::uint32_t signalExceptionCode(int sig, const siginfo_t* info, const void* context) {
  const int code = info ? info->si_code : 0;
  switch (sig) {
    case SIGSEGV: {
      if (info && context) {
        auto fault = reinterpret_cast<std::uintptr_t>(info->si_addr);
        std::uintptr_t sp = contextSp(context);
        // Distance in either direction, without unsigned wrap-around. With the stack pointer at
        // 0x7000 and a fault at 0x6F00 the gap is 0x100, less than 64 KiB, so it counts as an
        // overflow. A fault at address 0 is never taken for one.
        std::uintptr_t gap = fault > sp ? fault - sp : sp - fault;
        if (fault != 0 && gap < kStackGuardReach) return kStackOverflow;
      }
      return kAccessViolation;
    }
    case SIGBUS: return 0xC0000006;
    case SIGILL: return code == ILL_PRVOPC || code == ILL_PRVREG ? 0xC0000096 : 0xC000001D;
    case SIGFPE:
      switch (code) {
        case FPE_INTDIV: return 0xC0000094;
        case FPE_INTOVF: return 0xC0000095;
        case FPE_FLTDIV: return 0xC000008E;
        case FPE_FLTOVF: return 0xC0000091;
        case FPE_FLTUND: return 0xC0000093;
        case FPE_FLTRES: return 0xC000008F;
        case FPE_FLTINV: return 0xC0000090;
        case FPE_FLTSUB: return 0xC000008C;
        default: return 0;
      }
    default: return 0;
  }
}

const char* signalExceptionName(int sig, const siginfo_t* info, const void* context) {
  std::uint32_t code = signalExceptionCode(sig, info, context);
  // kStatusNames has no entry for this code, so the name is given here.
  if (code == kAccessViolation) return "ACCESS_VIOLATION";
  return code ? exceptionName(code) : nullptr;
}

// Gives the calling thread a separate stack for signal handlers, without which a stack overflow
// could not be reported: the handler would have no room to run. A thread that already has an
// alternate stack keeps it, and a failure leaves the thread without one.
void ensureAltSignalStack() {
  stack_t current{};
  if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
  const std::size_t guard = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  std::size_t usable = 256 * 1024;
  long minimum = ::sysconf(_SC_SIGSTKSZ);
  if (minimum > 0 && static_cast<std::size_t>(minimum) > usable) usable = static_cast<std::size_t>(minimum);
  // One extra page at the low end, the side a stack grows towards. With 4096-byte pages and the
  // default size, 262144 + 4096 = 266240 bytes are mapped and the stack starts 4096 bytes in.
  const std::size_t size = usable + guard;
  void* base = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (base == MAP_FAILED) return;
  ::mprotect(base, guard, PROT_NONE);  // the alternate stack overflowing faults cleanly
  stack_t stack{};
  stack.ss_sp = static_cast<char*>(base) + guard;
  stack.ss_size = usable;
  if (::sigaltstack(&stack, nullptr) != 0) {
    ::munmap(base, size);
    return;
  }
  // Recorded only after sigaltstack() accepted the stack; from here on the destructor of tAltStack
  // owns the mapping.
  tAltStack.base = base;
  tAltStack.size = size;
}

void installCrashHandlers() {
  initialise();
  setCallStackWriter(&writeCallStackWriter);
  ensureAltSignalStack();
  for (int sig : kFatalSignals) {
    struct sigaction current {};
    if (::sigaction(sig, nullptr, &current) != 0) continue;
    // SA_SIGINFO says which of the two handler fields is valid, so it is tested before
    // sa_sigaction is compared.
    const bool ours = (current.sa_flags & SA_SIGINFO) && current.sa_sigaction == &handleFatalSignal;
    if (!ours && current.sa_handler != SIG_DFL) continue;  // someone else's; it chains here
    struct sigaction action {};
    action.sa_sigaction = &handleFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    ::sigaction(sig, &action, nullptr);
  }
}

void handleFatalSignal(int sig, siginfo_t* info, void* context) {
  const int savedErrno = errno;
  const auto self = static_cast<pid_t>(::syscall(SYS_gettid));
  pid_t reporter = 0;
  // On failure the exchange stores the current owner in `reporter`. Equal to `self`, it means this
  // thread faulted again inside its own report.
  if (!gReporter.compare_exchange_strong(reporter, self)) {
    // Another thread reports and then ends the process; a fault while this
    // thread reports ends it at once.
    if (reporter != self)
      for (;;) ::pause();
    takeDefaultAction(sig);
    errno = savedErrno;
    return;
  }
  // A report that hangs (a lock held by the failed code) still ends.
  ::alarm(30);
  if (FatalSignalHook first = gFatalFirstHook.load()) first(sig, info, context);

  DebugTracer& tracer = currentTracer();
  const auto* fileLog = dynamic_cast<LogToFileTracer*>(&tracer);
  // A null tracer or a file tracer with no open file counts as no log, and the block then goes to
  // standard error.
  const bool haveLog = dynamic_cast<NullDebugTracer*>(&tracer) == nullptr && (!fileLog || fileLog->isOpen());
  FdSink console(STDERR_FILENO);
  if (haveLog) {
    char text[128];
    std::snprintf(text, sizeof text, "Fatal signal %d (%s); the call stack is in the log.", sig,
                  signalName(sig) ? signalName(sig) : "?");
    console.line(text);
    // If obtained, the lock is held to the end of this block, so that lines of other threads do
    // not mix into the report, and is released before the hook runs.
    ReportLock lock(tracer);
    TracerSink sink(tracer);
    writeCrashBlock(sink, sig, info, context);
  } else {
    writeCrashBlock(console, sig, info, context);
  }
  if (FatalSignalHook hook = gFatalHook.load()) hook(sig, info, context);
  takeDefaultAction(sig);
  errno = savedErrno;
}

void setFatalSignalHook(FatalSignalHook hook) { gFatalHook.store(hook); }
void setFatalSignalFirstHook(FatalSignalHook hook) { gFatalFirstHook.store(hook); }

void setMapFileName(const char* path) {
  initialise();
  // Null returns to the default beside the executable; a path too long for the buffer is cut.
  if (path) {
    std::snprintf(gMapFile, sizeof gMapFile, "%s", path);
    gMapFileCustom = true;
  } else {
    defaultMapFileName(gMapFile, sizeof gMapFile);
    gMapFileCustom = false;
  }
}

// Points to the shared buffer, so the text changes with the next setMapFileName call.
const char* mapFileName() {
  initialise();
  return gMapFile;
}

ExecutableImage executableImage() {
  initialise();
  return gImage;
}

}  // namespace Vexil::Debug
