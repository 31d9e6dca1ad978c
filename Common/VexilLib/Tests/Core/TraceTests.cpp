/*
 * Exercises the debug tracing library by writing log files and reading them back. Most tests share
 * a fixture that opens a log in a temporary directory, makes its tracer the current one and drives
 * time from a fake clock. The log is then split into prefix and text, and the text is compared.
 * Hook and report callbacks are free functions without a context argument, so they record into
 * globals. The current tracer and the trace group's level also outlive a single test, so they are
 * reset before the tracer goes out of scope.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "_assert.h"
#include "_debug.h"
#include "_logstart.h"
#include "_logtracer.h"
#include "_sysinfo.h"

// Local to this file: the tests of a folder are compiled as one unit.
namespace trace_tests {

// Provides the trace group that the tests reach as vexilDbgGroup. In a settings file it goes by
// the key TraceTests, the base name of this source file.
VEXIL_TRACE_GROUP()

using namespace Vexil::Debug;
namespace fs = std::filesystem;

namespace {

// Microseconds handed to the tracer through fakeClock. Tests advance it by hand, which makes the
// elapsed column of the prefix exact.
std::int64_t gFakeMicros = 0;
std::int64_t fakeClock() { return gFakeMicros; }

// Groups: time of day, name field of at least 21 characters, thread id in upper-case hex, elapsed
// column, text. The elapsed column has seven characters: six digits or blanks and a blank, or six
// digits and an asterisk. The text may be empty, but the dot matches no carriage return, so a line
// ended by CR LF would not match.
const std::regex kLine(R"(^(\d\d:\d\d:\d\d) (.{21,}) ([0-9A-F]{4,}) \|([ \d]{6} |\d{6}\*)\| (.*)$)");

// Binary mode keeps the line ends as they are on disk. A file that cannot be opened reads as an
// empty string.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> readLines(const fs::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The text after the prefix; fails the test when the prefix is malformed.
std::string bodyOf(const std::string& line) {
  // EXPECT is used because a fatal ASSERT needs a function that returns void. After a failed match
  // m has no groups, so the size check yields an empty text; a match gives six entries, the whole
  // line and five groups.
  std::smatch m;
  EXPECT_TRUE(std::regex_match(line, m, kLine)) << line;
  return m.size() > 5 ? m[5].str() : std::string();
}

// Each line passes through bodyOf, so a test that reads its log this way checks the prefix layout
// as well.
std::vector<std::string> bodies(const fs::path& path) {
  std::vector<std::string> out;
  for (const std::string& line : readLines(path)) out.push_back(bodyOf(line));
  return out;
}

// Index of the first body equal to text at or after from; -1 when absent.
long indexOf(const std::vector<std::string>& lines, const std::string& text, long from = 0) {
  for (long i = from; i < static_cast<long>(lines.size()); ++i)
    if (lines[static_cast<std::size_t>(i)] == text) return i;
  return -1;
}

// Owns a uniquely named directory and deletes it with its contents at the end of the scope. If
// creation fails the path stays empty, which the fixture checks before using it.
class TempDir {
public:
  TempDir() {
    // mkdtemp overwrites the six X characters in place, so it needs the writable buffer of a
    // string and not a literal.
    std::string pattern = (fs::temp_directory_path() / "vexil-trace-XXXXXX").string();
    if (mkdtemp(pattern.data())) fPath = pattern;
  }
  ~TempDir() {
    // With an error_code, file system errors are reported there and not thrown; an exception
    // leaving a destructor would end the program.
    std::error_code ignored;
    fs::remove_all(fPath, ignored);
  }
  const fs::path& path() const { return fPath; }

private:
  fs::path fPath;
};

// Holds the arguments of the latest hook call and the number of calls. logWasOpen starts as true,
// so a test that expects a closed log also fails when the hook did not run.
struct HookCall {
  int calls = 0;
  std::string file, expression, message, logFileName;
  int line = 0;
  bool logWasOpen = true;
};
HookCall gHook;
// The hook has no parameter for the tracer, so the fixture leaves a pointer here for it to query.
// With a null pointer logWasOpen is recorded as false.
LogToFileTracer* gHookTracer = nullptr;

void recordingHook(const char* file, int line, const char* expression, const char* message, const char* logFileName) {
  ++gHook.calls;
  gHook.file = file;
  gHook.line = line;
  gHook.expression = expression;
  gHook.message = message;
  gHook.logFileName = logFileName;
  gHook.logWasOpen = gHookTracer && gHookTracer->isOpen();
}

class Trace : public ::testing::Test {
protected:
  // A fatal failure here makes the test framework skip the test body. The clock starts at five
  // seconds, so a tracer that printed the clock itself instead of an elapsed time would not show 0
  // on the first line. It is installed before open, so that opening cannot pick up real time.
  void SetUp() override {
    ASSERT_FALSE(dir.path().empty());
    log = dir.path() / "trace.log";
    gFakeMicros = 5'000'000;
    gHook = HookCall();
    gHookTracer = &tracer;
    tracer.setClock(fakeClock);
    ASSERT_TRUE(tracer.open(log.c_str()));
    setCurrentTracer(&tracer);
  }
  // Runs before the fixture's members are destroyed, so the global pointers are cleared while the
  // tracer still exists.
  void TearDown() override {
    setCurrentTracer(nullptr);
    gHookTracer = nullptr;
    vexilDbgGroup.setLevel(0);
  }

  // Writes one complete line: location first, then the text, then the end of the line. Passing the
  // text as an argument of "%s" keeps percent signs in it from being read as conversions.
  void line(const char* file, int lineNo, const char* text) {
    tracer.location(file, lineNo);
    tracer.message("%s", text);
    tracer.endLine();
  }

  // Members are destroyed in reverse order: the tracer goes first, and the directory holding its
  // log is removed last.
  TempDir dir;
  fs::path log;
  LogToFileTracer tracer;
};

// The column shows the time since the previous line. An advance of 99'999 still appears in
// microseconds, while 100'000 turns into 000100 milliseconds with an asterisk. The final step
// shows 7 and not the total of 450'006, so the count restarts at each line.
TEST_F(Trace, PrefixShowsMicrosecondsBelow100msAndMillisecondsFromThere) {
  struct Step {
    std::int64_t advance;
    const char* column;
  } steps[] = {{0, "|     0 |"}, {99'999, "| 99999 |"}, {100'000, "|000100*|"}, {250'000, "|000250*|"}, {7, "|     7 |"}};
  for (const Step& step : steps) {
    gFakeMicros += step.advance;
    line("x.cpp", 1, "text");
  }
  auto lines = readLines(log);
  ASSERT_EQ(lines.size(), std::size(steps));
  // The expected id is the kernel's thread id, zero-padded to four hex digits; a larger id simply
  // takes more digits.
  char tid[32];
  std::snprintf(tid, sizeof tid, "%04X", static_cast<unsigned>(gettid()));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[i], m, kLine)) << lines[i];
    EXPECT_EQ(m[2].str(), "x,1                  ");
    EXPECT_EQ(m[3].str(), tid);
    EXPECT_NE(lines[i].find(steps[i].column), std::string::npos) << lines[i];
    EXPECT_EQ(m[5].str(), "text");
  }
}

TEST_F(Trace, NameFieldKeepsHeaderExtensionAndDropsCpp) {
  struct Case {
    const char* file;
    int line;
    const char* field;
  } cases[] = {
      {"..\\COMMON\\VEXILLIB\\_vector.h", 235, "_vector.h,235"},
      {"C:\\src\\Client\\MainForm_.cpp", 12, "MainForm_,12"},
      {"/work/main/Common/VexilLib/_debug.cpp", 7, "_debug,7"},
      {"..\\COMMON\\DATABASE\\ODB\\_OdbVector", 118, "_OdbVector,118"},
      {"plain.CPP", 3, "plain,3"},
      {"a/very_long_source_file_name.h", 1, "very_long_source_file_name.h,1"},
  };
  for (const Case& c : cases) line(c.file, c.line, "x");
  auto lines = readLines(log);
  ASSERT_EQ(lines.size(), std::size(cases));
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[i], m, kLine)) << lines[i];
    std::string field = m[2].str();
    // Strips the padding. For a field of blanks alone, find_last_not_of returns npos, and npos + 1
    // wraps to 0, so the whole field is erased.
    field.erase(field.find_last_not_of(' ') + 1);
    EXPECT_EQ(field, cases[i].field);
    EXPECT_GE(m[2].length(), 21);
  }
}

TEST_F(Trace, HeaderAndSystemInformationBlock) {
  tracer.writeHeader();
  auto lines = bodies(log);
  ASSERT_GT(lines.size(), 10u);
  // The upper rule has 71 characters and the lower one 72; the start-up test further down checks
  // the same pair.
  EXPECT_EQ(lines[0], std::string(71, '='));
  EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(Started log to file at \d{4}/\d\d/\d\d \d\d:\d\d:\d\d)")))
      << lines[1];
  EXPECT_TRUE(std::regex_match(lines[2], std::regex(R"(CPU Speed \d+ Khz)"))) << lines[2];
  EXPECT_EQ(lines[3], std::string(72, '='));
  EXPECT_EQ(lines[4], "");
  EXPECT_EQ(lines[5], "========================== System Information =========================");
  EXPECT_EQ(lines[6], "exepath=" + executablePath());
  EXPECT_EQ(lines.back(), "");
  EXPECT_EQ(lines[lines.size() - 2], "======================== End System Information ========================");

  // Every key in its place, in order.
  const char* keys[] = {"-------- OSVERSION", "dwMajorVersion=", "dwMinorVersion=", "dwBuildNumber=", "dwPlatformId=",
                        "szCSDVersion=", "-------- SYSDIRS", "GetSystemDirectory=", "GetWindowsDirectory=",
                        "-------- SYSINFO", "wProcessorArchitecture=", "dwPageSize=", "lpMinimumApplicationAddress=",
                        "lpMaximumApplicationAddress=", "dwActiveProcessorMask=", "dwNumberOfProcessors=",
                        "dwProcessorType=", "dwAllocationGranularity=", "wProcessorLevel=", "wProcessorRevision=",
                        "-------- EXEDRIVE", "DIR=", "FreeBytesAvailableToCaller=", "TotalNumberOfBytes=",
                        "TotalNumberOfFreeBytes=", "-------- SYSDRIVE", "DIR=/", "FreeBytesAvailableToCaller=",
                        "-------- MEMORYSTATUS", "dwMemoryLoad=", "dwTotalPhys=", "dwAvailPhys=", "dwTotalPageFile=",
                        "dwAvailPageFile=", "dwTotalVirtual=", "dwAvailVirtual="};
  // Starts behind the seven lines checked above and moves forward only, so a repeated key such as
  // DIR= has to be found again further down. Lines between two keys are skipped, and just the
  // start of a line is compared because the values depend on the machine.
  std::size_t at = 7;
  for (const char* key : keys) {
    while (at < lines.size() && lines[at].rfind(key, 0) != 0) ++at;
    ASSERT_LT(at, lines.size()) << "missing or out of order: " << key;
    ++at;
  }
  EXPECT_NE(indexOf(lines, "dwPageSize=" + std::to_string(sysconf(_SC_PAGESIZE))), -1);
  EXPECT_NE(indexOf(lines, "dwNumberOfProcessors=" + std::to_string(sysconf(_SC_NPROCESSORS_ONLN))), -1);
  // Where /proc/cpuinfo has no "cpu family" line, the loop ends without checking the level.
  // Otherwise the first such line is enough, and stoi skips the blank after the colon.
  std::ifstream cpuinfo("/proc/cpuinfo");
  for (std::string l; std::getline(cpuinfo, l);)
    if (l.rfind("cpu family", 0) == 0) {
      EXPECT_NE(indexOf(lines, "wProcessorLevel=" + std::to_string(std::stoi(l.substr(l.find(':') + 1)))), -1);
      break;
    }
}

// The directory is named even when the query fails, and no size lines follow. Just the start of
// the second line is compared, as the rest depends on the error.
TEST_F(Trace, DiskLinesReportAFailedQuery) {
  logDiskSpace("/no/such/directory/here");
  auto lines = bodies(log);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "DIR=/no/such/directory/here");
  EXPECT_EQ(lines[1].rfind("GetDiskFreeSpace failed=", 0), 0u) << lines[1];
}

// Follows a failed check from end to end: assertion text, breadcrumbs, system information, hook,
// exception. DTRACE writes nothing by itself; its text is held back until the failure, which is
// why the assertion line comes first in the log.
TEST_F(Trace, FailedAssertionLogsBreadcrumbsSystemInfoRunsHookAndThrows) {
  tracer.setAssertionHook(recordingHook);
  // Joined before the failure, so this breadcrumb has certainly been made by then and its absence
  // from the log shows that the dump covers the failing thread alone.
  std::thread other([] { DTRACE("%s", "breadcrumb of another thread"); });
  other.join();

  DTRACE("outside %d", 1);
  // The dump indents from the second scope on: text outside a scope and in the first one starts at
  // the margin, and "depth two" gets one blank.
  DTRACE_SCOPE();
  DTRACE("depth one");
  DTRACE_SCOPE();
  DTRACE("depth two");
  std::string what;
  // The failing check must stay exactly two lines below this one, or the expected line number is
  // wrong.
  int failLine = __LINE__ + 2;
  try {
    VEXIL_ASSERT(1 + 1 == 3, "sum is off");
  } catch (const ExAssertFailed& e) {
    what = e.what();
  }
  EXPECT_EQ(what, "Assertion failed: 1 + 1 == 3, file " __FILE__ ", line " + std::to_string(failLine) + ". sum is off");

  EXPECT_EQ(gHook.calls, 1);
  EXPECT_FALSE(gHook.logWasOpen);
  EXPECT_EQ(gHook.file, __FILE__);
  EXPECT_EQ(gHook.line, failLine);
  EXPECT_EQ(gHook.expression, "1 + 1 == 3");
  EXPECT_EQ(gHook.message, "sum is off");
  EXPECT_EQ(gHook.logFileName, log.string());

  // The log is open again after the hook.
  EXPECT_TRUE(tracer.isOpen());
  // This line ends up last while the assertion text is still first, so reopening after the hook
  // appended to the log and did not truncate it.
  line(__FILE__, __LINE__, "after the hook");

  auto lines = bodies(log);
  std::vector<std::string> expected = {"!!! Assertion failed: 1 + 1 == 3. sum is off",
                                       "[DTRACE stack follows]",
                                       "outside 1",
                                       "depth one",
                                       " depth two",
                                       "[DTRACE stack end]",
                                       "",
                                       "========================== System Information ========================="};
  // Protects the iterator range on the next line, which would run past the end of a shorter log.
  ASSERT_GE(lines.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(expected.size())), expected);
  long end = indexOf(lines, "======================== End System Information ========================");
  ASSERT_NE(end, -1);
  EXPECT_EQ(lines.back(), "after the hook");
  EXPECT_EQ(indexOf(lines, "breadcrumb of another thread"), -1);

  // The assertion line is located at the failing check.
  auto raw = readLines(log);
  // Needs the raw line, because bodyOf discards the name field that carries file and line number.
  EXPECT_NE(raw[0].find("TraceTests," + std::to_string(failLine)), std::string::npos) << raw[0];
}

// If the text were used as a format, %n would write to memory and %s would read arguments that
// were not passed. Both the exception text and the log must show these characters unchanged.
TEST_F(Trace, UserTextIsWrittenLiterally) {
  DTRACE("%s", "50% done %n%s");
  std::string what;
  try {
    VEXIL_ASSERT(false, "%n%s%s%s");
  } catch (const ExAssertFailed& e) {
    what = e.what();
  }
  EXPECT_NE(what.find(". %n%s%s%s"), std::string::npos) << what;
  auto lines = bodies(log);
  // at() throws when the log is too short. Index 1 holds the heading of the breadcrumb block, so
  // the breadcrumb itself is at 2.
  EXPECT_EQ(lines.at(0), "!!! Assertion failed: false. %n%s%s%s");
  EXPECT_EQ(lines.at(2), "50% done %n%s");
}

TEST_F(Trace, BreadcrumbsOfAFinishedScopeAreGone) {
  {
    DTRACE_SCOPE();
    DTRACE("inside");
    {
      DTRACE_SCOPE();
      DTRACE("nested");
    }
  }
  DTRACE("stays");
  currentTracer().dtraceLeave();  // unbalanced: nothing to drop, no harm
  // The return value is the number of breadcrumbs written. The log then holds nothing but "stays":
  // the start and end markers seen after a failed assertion are not part of the dump itself.
  EXPECT_EQ(currentTracer().dumpDTrace(), 1);
  EXPECT_EQ(bodies(log), std::vector<std::string>{"stays"});
}

TEST_F(Trace, LevelsComeFromTheTraceSettingsFile) {
  // A group's name is its file name without directory and extension. Here .h is dropped too,
  // unlike in the name field of a log line.
  DbgGroupRegister alpha("C:\\src\\TraceLevelAlpha.cpp", 0);
  DbgGroupRegister beta("dir/TraceLevelBeta.h", 0);
  DbgGroupRegister gamma("TraceLevelGamma.cpp", 0);
  EXPECT_EQ(alpha.name(), "TraceLevelAlpha");
  EXPECT_EQ(beta.name(), "TraceLevelBeta");
  EXPECT_EQ(beta.number(), alpha.number() + 1);
  // Set above 0 beforehand to show that reading resets a group without a valid entry; its key
  // stands only under another section.
  gamma.setLevel(3);

  fs::path trf = dir.path() / "levels.trf";
  // Section and key match regardless of case and surrounding blanks, a semicolon starts a comment,
  // and "abc" counts as 0. Of two entries for one key the first wins, so alpha gets 2 and not 3.
  // The unnamed stream closes at the end of the statement, so the file is complete before it is
  // read.
  std::ofstream(trf) << "; trace settings\r\n"
                        "[other]\r\n"
                        "TraceLevelGamma=3\r\n"
                        "[ Unit_Debug_Levels ]\r\n"
                        "  tracelevelalpha = 2  \r\n"
                        "TraceLevelBeta=abc\r\n"
                        ";TraceTests=3\r\n"
                        "TraceTests=1\r\n"
                        "TraceLevelAlpha=3\r\n";
  DbgGroupRegister::readLevels(trf.c_str());
  EXPECT_EQ(alpha.getLevel(), 2u);
  EXPECT_EQ(beta.getLevel(), 0u);
  EXPECT_EQ(gamma.getLevel(), 0u);
  EXPECT_EQ(vexilDbgGroup.getLevel(), 1u);

  // A line is written when its level does not exceed that of its group: with TraceTests at 1 and
  // alpha at 2, the first and third calls pass.
  VTRACE(1, "level %d", 1);
  VTRACE(2, "level %d", 2);
  VTRACE_GROUP(alpha, 2, "alpha %s", "two");
  VTRACE_GROUP(alpha, 3, "alpha %s", "three");
  EXPECT_EQ(bodies(log), (std::vector<std::string>{"level 1", "alpha two"}));

  // A settings file that cannot be found sets the levels back to 0 and does not leave the earlier
  // ones in force.
  DbgGroupRegister::readLevels((dir.path() / "missing.trf").c_str());
  EXPECT_EQ(alpha.getLevel(), 0u);
  EXPECT_EQ(vexilDbgGroup.getLevel(), 0u);
  VTRACE(1, "not written");
  { FuncExitTracer exit("load %s", "project"); }
  // Two lines remain from before. The third is from FuncExitTracer, which writes even with the
  // group at level 0 and is located in _debug.h, not in this file.
  auto lines = readLines(log);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(bodyOf(lines[2]), "load project done.");
  EXPECT_NE(lines[2].find(" _debug.h,"), std::string::npos) << lines[2];
}

// Without a tracer, currentTracer() still returns an object that accepts calls and does nothing.
// Level 3 rules out the level as the cause of the silence. The hook is tied to the fixture's
// tracer, which is no longer the current one, so it is not run.
TEST_F(Trace, NullTracerWritesNothingAndTheCheckStillThrows) {
  tracer.setAssertionHook(recordingHook);
  setCurrentTracer(nullptr);
  vexilDbgGroup.setLevel(3);
  DTRACE("crumb");
  VTRACE(1, "line");
  EXPECT_THROW(VEXIL_ASSERT(false, "x"), ExAssertFailed);
  EXPECT_EQ(currentTracer().dumpDTrace(), 0);
  EXPECT_EQ(readFile(log), "");
  EXPECT_EQ(gHook.calls, 0);
}

// Calls the tracer directly, bypassing the macro. The heading stands at index 1, while a failed
// VEXIL_ASSERT with three breadcrumbs puts it at index 7.
TEST_F(Trace, WithoutHookAssertionFailedOnlyWritesSystemInfo) {
  tracer.assertionFailed("f.cpp", 1, "e", "m");
  auto lines = bodies(log);
  ASSERT_GT(lines.size(), 2u);
  EXPECT_EQ(lines[1], "========================== System Information =========================");
  EXPECT_TRUE(tracer.isOpen());
}

// A failed open leaves an object whose calls must all return quietly, without creating the missing
// directory.
TEST_F(Trace, ALogThatCannotBeOpenedSkipsEveryWrite) {
  LogToFileTracer closed;
  EXPECT_FALSE(closed.open((dir.path() / "no-such-dir" / "x.log").c_str()));
  EXPECT_FALSE(closed.isOpen());
  closed.location("a.cpp", 1);
  closed.message("text");
  closed.endLine();
  closed.writeHeader();
  EXPECT_FALSE(fs::exists(dir.path() / "no-such-dir"));
}

TEST_F(Trace, LogFileIsPrivateAndTruncatedOnOpen) {
  line("a.cpp", 1, "first run");
  ASSERT_TRUE(tracer.open(log.c_str()));
  line("a.cpp", 1, "second run");
  EXPECT_EQ(bodies(log), std::vector<std::string>{"second run"});
  struct stat st {};
  ASSERT_EQ(stat(log.c_str(), &st), 0);
  // The mask removes the file type bits; 0600 leaves read and write for the owner and nothing for
  // others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A relative name resolves against the working directory without changing it.
  fs::path cwd = fs::current_path();
  LogToFileTracer relative;
  // The working directory belongs to the whole process, so it is changed just around open and
  // restored before the checks. The backslashes act as separators, and "sub" does not exist, so
  // "sub\.." has to cancel out in the path text.
  fs::current_path(dir.path());
  bool opened = relative.open("sub\\..\\rel.log");
  fs::current_path(cwd);
  EXPECT_TRUE(opened);
  EXPECT_EQ(relative.fileName(), (dir.path() / "rel.log").string());
}

// Four threads write 200 lines each to one tracer, 800 in all. The text is sent in two pieces, so
// a thread switch between the calls would mix lines if the pieces went into a shared buffer.
TEST_F(Trace, LinesOfConcurrentThreadsNeverInterleave) {
  tracer.setClock(nullptr);
  const std::string payload(120, 'x');
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        tracer.location("worker.cpp", t);
        tracer.message("T%d-", t);
        tracer.message("%s", payload.c_str());
        tracer.endLine();
      }
    });
  for (auto& th : threads) th.join();
  auto lines = readLines(log);
  ASSERT_EQ(lines.size(), 800u);
  const std::regex body("T[0-3]-x{120}");
  for (const std::string& l : lines) ASSERT_TRUE(std::regex_match(bodyOf(l), body)) << l;
}

// The worker dumps its own two breadcrumbs, and the main thread's one is still there afterwards.
// Joining first makes otherCount readable and fixes the order of the log lines.
TEST_F(Trace, BreadcrumbsAreKeptPerThread) {
  DTRACE("main thread");
  int otherCount = -1;
  std::thread other([&] {
    DTRACE("worker");
    DTRACE("worker again");
    otherCount = currentTracer().dumpDTrace();
  });
  other.join();
  EXPECT_EQ(otherCount, 2);
  EXPECT_EQ(currentTracer().dumpDTrace(), 1);
  auto lines = bodies(log);
  EXPECT_EQ(lines, (std::vector<std::string>{"worker", "worker again", "main thread"}));
}

// The program start-up: backup, levels, header, hook; the hook adds the call
// stack and hands the text on to the crash-report offer.
struct ReportCall {
  int calls = 0;
  std::string logFileName, text;
};
ReportCall gReport;
void recordingReport(const char* logFileName, const char* text) {
  ++gReport.calls;
  gReport.logFileName = logFileName;
  gReport.text = text;
}
// Writes one line of known text, which lets a test find where the call stack lands in the log.
void fakeStackWriter(DebugTracer& tracer) {
  tracer.location("stack.cpp", 1);
  tracer.message("%s", "frame 0");
  tracer.endLine();
}

// Begins with files left by two earlier runs. The last log must replace the older backup, and the
// new log must start with the header.
TEST(LogStart, RotatesTheLogReadsLevelsAndInstallsTheHook) {
  TempDir dir;
  ASSERT_FALSE(dir.path().empty());
  std::ofstream(dir.path() / "prog.log") << "previous run\n";
  std::ofstream(dir.path() / "prog.~log") << "older run\n";
  // The levels come from the .trf file with the program's name in the same directory.
  std::ofstream(dir.path() / "prog.trf") << "[unit_debug_levels]\nTraceTests=2\n";

  LogToFileTracer tracer;
  std::string logName = startLog(dir.path().string(), "prog", recordingHook, tracer);
  EXPECT_EQ(logName, (dir.path() / "prog.log").string());
  EXPECT_EQ(readFile(dir.path() / "prog.~log"), "previous run\n");
  EXPECT_EQ(&currentTracer(), &tracer);
  EXPECT_EQ(tracer.assertionHook(), &recordingHook);
  EXPECT_EQ(vexilDbgGroup.getLevel(), 2u);
  auto lines = bodies(dir.path() / "prog.log");
  ASSERT_GT(lines.size(), 4u);
  EXPECT_EQ(lines[0], std::string(71, '='));
  EXPECT_EQ(lines[3], std::string(72, '='));

  // The tracer is a local object, so it must stop being the current one before the test returns.
  setCurrentTracer(nullptr);
  vexilDbgGroup.setLevel(0);
}

// With no earlier log there is nothing to back up, and start-up must neither fail nor leave an
// empty backup behind.
TEST(LogStart, StartsWithoutAPreviousLog) {
  TempDir dir;
  LogToFileTracer tracer;
  startLog(dir.path().string(), "fresh", onAssertionFailed, tracer);
  EXPECT_TRUE(tracer.isOpen());
  EXPECT_FALSE(fs::exists(dir.path() / "fresh.~log"));
  setCurrentTracer(nullptr);
}

TEST(LogStart, AssertionHookWritesCallStackThenReports) {
  TempDir dir;
  LogToFileTracer tracer;
  startLog(dir.path().string(), "prog", onAssertionFailed, tracer);
  gReport = ReportCall();
  setAssertionReport(recordingReport);
  setCallStackWriter(fakeStackWriter);
  // The failing check has to stay on the very next line.
  int failLine = __LINE__ + 1;
  EXPECT_THROW(VEXIL_ASSERT(2 < 1, "order"), ExAssertFailed);
  // Taken back before the checks, since a failed ASSERT leaves the test at once and would let
  // these settings reach later tests.
  setCallStackWriter(nullptr);
  setAssertionReport(nullptr);
  setCurrentTracer(nullptr);

  EXPECT_EQ(gReport.calls, 1);
  EXPECT_EQ(gReport.logFileName, (dir.path() / "prog.log").string());
  EXPECT_EQ(gReport.text, "Assertion failed: 2 < 1, file " __FILE__ ", line " + std::to_string(failLine) + ". order");
  auto lines = bodies(dir.path() / "prog.log");
  // The header written at start-up already contains a system information block, so the search for
  // the closing line begins after the breadcrumbs of the failure.
  long stackEnd = indexOf(lines, "[DTRACE stack end]");
  ASSERT_NE(stackEnd, -1);
  long end = indexOf(lines, "======================== End System Information ========================", stackEnd);
  ASSERT_NE(end, -1);
  // The block closes with a blank line at end + 1 and the frame follows at end + 2, so the log
  // needs at least end + 3 lines.
  ASSERT_GE(lines.size(), static_cast<std::size_t>(end + 3));
  EXPECT_EQ(lines[static_cast<std::size_t>(end + 2)], "frame 0");
  EXPECT_TRUE(tracer.isOpen());
}

}  // namespace

}  // namespace trace_tests
