/*
 * Builds the report's system file by letting the debug library print its system information into a
 * tracer that keeps the lines instead of logging them. The caught lines become section, key and
 * value entries, which are then copied section by section through an IniFileWriter. Program path
 * and disk space are not taken from the caught lines but asked for here. The order of the calls in
 * writeSystemInfoFile sets the order of sections in a new file.
 */
#include "SystemInfoFile.h"

#include <sched.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <utility>
#include <vector>

#include "IniFileWriter.h"
#include "_debug.h"
#include "_sysinfo.h"

namespace {

// Takes the lines of the library's system-information block (the one every
// log starts with) so the report states the same values.
class LineCatcher final : public Vexil::Debug::DebugTracer {
public:
  struct Entry {
    std::string section, key, value;
  };

  void location(const char*, int) override {}
  // A line may arrive in several pieces, so each is appended until endLine. A single piece is cut
  // at 1023 characters.
  VEXIL_PRINTF_FORMAT(2, 3) void message(const char* format, ...) override {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    fLine += text;
  }
  void endLine() override {
    // The swap also empties fLine for the next line. A heading such as "-------- SysInfo" sets the
    // section to "sysinfo", lower case so that writeSection finds it; "dwPageSize=4096" is split
    // at its first equals sign, and lines without a key are dropped.
    std::string line;
    line.swap(fLine);
    if (line.compare(0, 9, "-------- ") == 0) {
      fSection = line.substr(9);
      for (char& c : fSection) c = char(std::tolower(static_cast<unsigned char>(c)));
      return;
    }
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0 || line[0] == '=') return;
    fEntries.push_back({fSection, line.substr(0, eq), line.substr(eq + 1)});
  }
  void assertionFailed(const char*, int, const char*, const char*) override {}
  void closeLog() override {}
  void reopenLog() override {}
  void dtraceLocation(const char*, int) override {}
  VEXIL_PRINTF_FORMAT(2, 3) void dtraceMessage(const char*, ...) override {}
  void dtraceEnter() override {}
  void dtraceLeave() override {}
  int dumpDTrace() override { return 0; }

  const std::vector<Entry>& entries() const { return fEntries; }

private:
  std::string fLine, fSection;
  std::vector<Entry> fEntries;
};

// "/a/b.nfo" gives "/a", "/b.nfo" gives "/" and a bare "b.nfo" gives the current folder.
std::string containingFolder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

void writeSection(IniFileWriter& writer, const LineCatcher& caught, const char* section) {
  writer.setSection(section);
  for (const LineCatcher::Entry& e : caught.entries()) {
    if (e.section != section) continue;
    if (e.key == "GetVersionEx failed") {
      writer.writeString("win32lasterror", e.value);
    } else if (e.key == "dwActiveProcessorMask") {
      // The caught value is not used: the mask is read again from the scheduler, for this process,
      // and written in base 2.
      cpu_set_t cpus;
      CPU_ZERO(&cpus);
      if (::sched_getaffinity(0, sizeof cpus, &cpus) != 0) {
        writer.writeString(e.key, "n/a");
        continue;
      }
      std::uint64_t bits = 0;
      // One bit for each of the first 64 processors: 0, 1 and 3 allowed gives 1011.
      for (int i = 0; i < 64; ++i)
        if (CPU_ISSET(i, &cpus)) bits |= std::uint64_t{1} << i;
      writer.writeBinary(e.key, bits);
    } else {
      writer.writeString(e.key, e.value);
    }
  }
}

}  // namespace

void writeSystemInfoFile(const std::string& iniPath) {
  LineCatcher caught;
  Vexil::Debug::writeSystemInfo(caught);
  IniFileWriter writer(iniPath);
  writer.setSection("appinfo");
  const std::string exe = Vexil::Debug::executablePath();
  writer.writeString("exepath", exe.empty() ? "n/a" : exe);
  writeSection(writer, caught, "osversion");
  writeSection(writer, caught, "sysdirs");
  writeSection(writer, caught, "sysinfo");
  writer.setSection("exedrive");
  writer.writeDiskSpace(containingFolder(iniPath));
  writer.setSection("sysdrive");
  writer.writeDiskSpace("/");
  writeSection(writer, caught, "memorystatus");
}
