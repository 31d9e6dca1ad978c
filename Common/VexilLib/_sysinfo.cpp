/*
 * Writes a block of key=value lines about the kernel, processor, memory and disks to a tracer, and
 * offers the executable's path and the processor clock as separate lookups. writeSystemInfo fixes
 * the order of the sections and hands its tracer to a helper for each larger one. Values come from
 * uname, sysconf, statvfs and text files under /proc, where procField finds the raw text and
 * parseU64 turns it into a number. SYSINFO_LINE uses a variable named tracer, so a function that
 * logs needs one in scope.
 */
#include "_sysinfo.h"

#include <sched.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <cstring>
#include <fstream>
#include <string_view>

#include "Platform/_platform.h"
#include "_debug.h"

// Keys and separators keep the wording of the block that support staff know;
// values come from the Linux counterparts, "n/a" where there is none.

#define SYSINFO_LINE(...)               \
  do {                                  \
    tracer.location(__FILE__, __LINE__); \
    tracer.message(__VA_ARGS__);        \
    tracer.endLine();                   \
  } while (0)

namespace Vexil::Debug {

namespace {

const char* const kNotAvailable = "n/a";

// The result is a view into the caller's buffer, which must outlive it. Text of blanks alone gives
// an empty view.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// Value of the first "key : value" line of a /proc text file; empty if absent.
std::string procField(const char* path, std::string_view key) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    // Whole keys are compared once the blanks before the colon are trimmed, so "model" does not
    // match the "model name" line.
    if (trim(std::string_view(line).substr(0, colon)) == key)
      return std::string(trim(std::string_view(line).substr(colon + 1)));
  }
  return {};
}

// Reads the leading digits and ignores what follows, so "16384 kB" gives 16384. Empty text or a
// number too large for 64 bits returns false and leaves value as it was.
bool parseU64(std::string_view text, std::uint64_t& value) {
  text = trim(text);
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end != text.data();
}

// A /proc/meminfo entry in bytes (the file counts in kB).
bool memInfoBytes(std::string_view key, std::uint64_t& bytes) {
  std::uint64_t kb = 0;
  if (!parseU64(procField("/proc/meminfo", key), kb)) return false;
  bytes = kb * 1024;
  return true;
}

std::string numberOrNa(bool known, std::uint64_t value) { return known ? std::to_string(value) : kNotAvailable; }

std::string cpuInfoNumber(std::string_view key) {
  std::uint64_t value = 0;
  bool known = parseU64(procField("/proc/cpuinfo", key), value);
  return numberOrNa(known, value);
}

// The GNU strerror_r may return the address of a constant string and leave buf unused, so the
// returned pointer is what gets copied.
std::string errorText(int error) {
  char buf[256];
  return std::string(strerror_r(error, buf, sizeof buf));
}

// "/opt/app/run" gives "/opt/app". "/run" gives "/", since cutting at position 0 would leave an
// empty string.
std::string directoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return path;
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

void writeOsVersion(DebugTracer& tracer) {
  utsname names{};
  if (uname(&names) != 0) {
    SYSINFO_LINE("GetVersionEx failed=%s", errorText(errno).c_str());
    return;
  }
  // "6.1.0-18-amd64" -> major 6, minor 1, build 0.
  unsigned parts[3] = {0, 0, 0};
  const char* p = names.release;
  const char* end = p + std::strlen(p);
  // Each round stores one number and steps over the dot after it. Anything else after the digits
  // ends the loop, and parts not reached stay 0: "5.15-rc1" gives 5, 15, 0.
  for (unsigned& part : parts) {
    auto [next, ec] = std::from_chars(p, end, part);
    if (ec != std::errc() || next == end || *next != '.') {
      p = next;
      break;
    }
    p = next + 1;
  }
  SYSINFO_LINE("dwMajorVersion=%u", parts[0]);
  SYSINFO_LINE("dwMinorVersion=%u", parts[1]);
  SYSINFO_LINE("dwBuildNumber=%u", parts[2]);
  SYSINFO_LINE("dwPlatformId=%s", names.sysname);
  SYSINFO_LINE("szCSDVersion=%s", names.version);
}

void writeSysInfo(DebugTracer& tracer) {
  utsname names{};
  // The view points into names, which therefore has to stay in scope while machine is compared.
  std::string_view machine = uname(&names) == 0 ? names.machine : "";
  // The numbering of the processor architecture and type that the keys stand for.
  const char* architecture = kNotAvailable;
  if (machine == "x86_64") architecture = "9";
  else if (machine == "aarch64") architecture = "12";
  else if (machine == "i386" || machine == "i686") architecture = "0";
  const char* processorType = machine == "x86_64" ? "8664" : kNotAvailable;
  long pageSize = sysconf(_SC_PAGESIZE);

  std::uint64_t minAddress = 0;
  std::ifstream minFile("/proc/sys/vm/mmap_min_addr");
  std::string minText;
  bool haveMin = static_cast<bool>(std::getline(minFile, minText)) && parseU64(minText, minAddress);

  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  std::string mask = kNotAvailable;
  // Pid 0 asks for the calling thread's own affinity. CPUs 0 to 3 give F; CPUs numbered 64 and up
  // have no bit in this mask.
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) {
    std::uint64_t bits = 0;
    for (int i = 0; i < 64; ++i)
      if (CPU_ISSET(i, &cpus)) bits |= std::uint64_t{1} << i;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%" PRIX64, bits);
    mask = buf;
  }

  // wProcessorRevision is model in the high byte, stepping in the low byte.
  std::string revision = kNotAvailable;
  std::uint64_t model = 0, stepping = 0;
  // Both fields must parse, or the line says n/a. Model 85 with stepping 7 gives 85 * 256 + 7 =
  // 21767.
  if (parseU64(procField("/proc/cpuinfo", "model"), model) && parseU64(procField("/proc/cpuinfo", "stepping"), stepping))
    revision = std::to_string(((model & 0xFF) << 8) | (stepping & 0xFF));

  SYSINFO_LINE("wProcessorArchitecture=%s", architecture);
  SYSINFO_LINE("dwPageSize=%ld", pageSize);
  // The do/while form of SYSINFO_LINE makes it a single statement, which is what lets it stand in
  // these unbraced branches.
  if (haveMin)
    SYSINFO_LINE("lpMinimumApplicationAddress=%p", reinterpret_cast<void*>(static_cast<std::uintptr_t>(minAddress)));
  else
    SYSINFO_LINE("lpMinimumApplicationAddress=%s", kNotAvailable);
  SYSINFO_LINE("lpMaximumApplicationAddress=%s", kNotAvailable);
  SYSINFO_LINE("dwActiveProcessorMask=%sh", mask.c_str());
  SYSINFO_LINE("dwNumberOfProcessors=%ld", sysconf(_SC_NPROCESSORS_ONLN));
  SYSINFO_LINE("dwProcessorType=%s", processorType);
  SYSINFO_LINE("dwAllocationGranularity=%ld", pageSize);
  SYSINFO_LINE("wProcessorLevel=%s", cpuInfoNumber("cpu family").c_str());
  SYSINFO_LINE("wProcessorRevision=%s", revision.c_str());
}

void writeMemoryStatus(DebugTracer& tracer) {
  std::uint64_t total = 0, avail = 0, commitLimit = 0, committed = 0;
  bool haveTotal = memInfoBytes("MemTotal", total);
  bool haveAvail = memInfoBytes("MemAvailable", avail);
  // Both entries are required because the available figure further down is their difference.
  bool haveCommit = memInfoBytes("CommitLimit", commitLimit) && memInfoBytes("Committed_AS", committed);
  bool haveLoad = haveTotal && haveAvail && total > 0 && avail <= total;
  // The inner test guards the division, because the argument is evaluated even when numberOrNa
  // discards it. With 16000 total and 4000 available the load is 12000 * 100 / 16000 = 75.
  SYSINFO_LINE("dwMemoryLoad=%s", numberOrNa(haveLoad, haveLoad ? (total - avail) * 100 / total : 0).c_str());
  SYSINFO_LINE("dwTotalPhys=%s", numberOrNa(haveTotal, total).c_str());
  SYSINFO_LINE("dwAvailPhys=%s", numberOrNa(haveAvail, avail).c_str());
  // Commit limit and what is left of it: the nearest thing to the page file.
  SYSINFO_LINE("dwTotalPageFile=%s", numberOrNa(haveCommit, commitLimit).c_str());
  // Linux can have more committed than the limit. The comparison then gives 0, where the unsigned
  // subtraction would wrap to a huge number.
  SYSINFO_LINE("dwAvailPageFile=%s",
               numberOrNa(haveCommit, commitLimit > committed ? commitLimit - committed : 0).c_str());
  SYSINFO_LINE("dwTotalVirtual=%s", kNotAvailable);
  SYSINFO_LINE("dwAvailVirtual=%s", kNotAvailable);
}

}  // namespace

std::string executablePath() { return String::toStdString(Platforms::Win32Platform::getModuleFileName()); }

int cpuSpeedKhz() {
  // Computed once, by the first caller, and kept for the life of the process, so later frequency
  // changes do not show.
  static const int khz = [] {
    std::string text(trim(procField("/proc/cpuinfo", "cpu MHz")));
    double mhz = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), mhz);
    (void)end;
    // The upper bound keeps the product below 1e9, which fits an int. Adding 0.5 rounds to the
    // nearest kHz: 2400.1236 MHz becomes 2400124.
    return ec == std::errc() && mhz > 0 && mhz < 1e6 ? static_cast<int>(mhz * 1000 + 0.5) : 0;
  }();
  return khz;
}

void logDiskSpace(DebugTracer& tracer, const char* directory) {
  SYSINFO_LINE("DIR=%s", directory ? directory : "");
  struct statvfs fs {};
  if (directory && statvfs(directory, &fs) == 0) {
    // The block counts are in units of f_frsize, with f_bsize used if that is zero: 1000 blocks of
    // 4096 give 4096000 bytes.
    unsigned long long unit = fs.f_frsize ? fs.f_frsize : fs.f_bsize;
    // f_bavail leaves out blocks reserved for privileged users while f_bfree includes them, so the
    // two free figures can differ.
    SYSINFO_LINE("FreeBytesAvailableToCaller=%llu", static_cast<unsigned long long>(fs.f_bavail) * unit);
    SYSINFO_LINE("TotalNumberOfBytes=%llu", static_cast<unsigned long long>(fs.f_blocks) * unit);
    SYSINFO_LINE("TotalNumberOfFreeBytes=%llu", static_cast<unsigned long long>(fs.f_bfree) * unit);
  } else {
    // With a null directory statvfs was not called and errno would be unrelated, so ENOENT
    // supplies the text.
    SYSINFO_LINE("GetDiskFreeSpace failed=%s", errorText(directory ? errno : ENOENT).c_str());
  }
}

void logDiskSpace(const char* directory) { logDiskSpace(currentTracer(), directory); }

void writeSystemInfo(DebugTracer& tracer) {
  std::string exe = executablePath();
  SYSINFO_LINE("%s", "");
  SYSINFO_LINE("========================== System Information =========================");
  SYSINFO_LINE("exepath=%s", exe.empty() ? kNotAvailable : exe.c_str());
  SYSINFO_LINE("-------- OSVERSION");
  writeOsVersion(tracer);
  SYSINFO_LINE("-------- SYSDIRS");
  SYSINFO_LINE("GetSystemDirectory=%s", kNotAvailable);
  SYSINFO_LINE("GetWindowsDirectory=%s", kNotAvailable);
  SYSINFO_LINE("-------- SYSINFO");
  writeSysInfo(tracer);
  SYSINFO_LINE("-------- EXEDRIVE");
  // The temporary string from directoryOf lives until the end of this statement, so its pointer is
  // valid for the call but must not be kept. Without a path the current directory is measured.
  logDiskSpace(tracer, exe.empty() ? "." : directoryOf(exe).c_str());
  SYSINFO_LINE("-------- SYSDRIVE");
  logDiskSpace(tracer, "/");
  SYSINFO_LINE("-------- MEMORYSTATUS");
  writeMemoryStatus(tracer);
  SYSINFO_LINE("======================== End System Information ========================");
  SYSINFO_LINE("%s", "");
}

void writeSystemInfo() { writeSystemInfo(currentTracer()); }

}  // namespace Vexil::Debug
