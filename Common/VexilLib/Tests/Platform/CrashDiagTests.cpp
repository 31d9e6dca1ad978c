/*
 * Exercises the crash diagnostics: naming exceptions and signals, turning addresses into function
 * names through a map file, writing call stacks and handling fatal signals. Symbol tests write a
 * small map around the address of a real function and check which entry is picked. A real crash
 * would end the test program, so FatalSignalsLogTheCrashBlock starts the same executable again,
 * running only CrashDiagChild.Scenario, and hands it a log path and a scenario through the
 * environment. It then reads the log the dying child left behind. The map file name and the signal
 * actions are shared by the whole process, so tests that change them put them back.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/_crashdiag.h"
#include "_debug.h"
#include "_logtracer.h"
#include "Tests/Support/CapturingTracer.h"

namespace fs = std::filesystem;
using namespace Vexil::Debug;

// Referenced by name in the checks below; kept out of line and external.
__attribute__((noinline)) void vexilCrashTestNullWrite(int* target) {
  *target = 42;
  // Makes the compiler assume that memory is read here, so the store above cannot be dropped as
  // unused.
  asm volatile("" ::: "memory");
}

volatile int gOverflowLimit = -1;  // never reached: the stack runs out first

// Recurses until the stack is gone.
__attribute__((noinline)) int vexilCrashTestOverflow(int depth) {
  // The volatile read hides from the compiler that this never holds, so it cannot treat the
  // recursion as endless.
  if (depth == gOverflowLimit) return 0;
  // Each level uses at least 1 KB, so a stack of 8 MB is gone after 8192 calls at the latest.
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  int result = vexilCrashTestOverflow(depth + 1);
  // Reading the frame after the call keeps it alive and prevents a tail call, which would turn the
  // recursion into a loop that uses no stack.
  return result + frame[0];
}

// Dumps the stack from the deepest level: a depth of 150 puts 151 frames of this function on it.
__attribute__((noinline)) int vexilCrashTestRecurse(int depth, DebugTracer& tracer) {
  if (depth == 0) {
    dumpCallStack(tracer);
    return 0;
  }
  int result = vexilCrashTestRecurse(depth - 1, tracer);
  asm volatile("" ::: "memory");  // no tail call: every level keeps its frame
  return result + 1;
}

namespace crash_diag_tests {

// Volatile, so the compiler has to load the pointer at run time and cannot see that the write goes
// to null.
int* volatile gNullTarget = nullptr;
constexpr const char* kChildLogVariable = "VEXIL_CRASH_CHILD_LOG";
constexpr const char* kChildScenarioVariable = "VEXIL_CRASH_CHILD_SCENARIO";
// These two markers have to match the dump's text, as between() finds the frames by them.
constexpr const char* kStackBelow = "================== >> Call stack below";
constexpr const char* kStackEnd = "================== >> End call stack";

// Used only for its address, as a function that the dynamic linker cannot name.
__attribute__((noinline)) void localOnlyFunction() { asm volatile(""); }

using Vexil::Testing::RecordingTracer;

// Returns the lines after the start marker and before the end marker, without the markers. From
// "x", start, "f1", "f2", end, "y" it returns "f1" and "f2" and sets closed. If the end marker is
// missing it returns everything after the start and leaves closed false, which tells a cut-off
// dump from a complete one.
std::vector<std::string> between(const std::vector<std::string>& lines, bool& closed) {
  std::vector<std::string> frames;
  bool inside = false;
  closed = false;
  for (const std::string& line : lines) {
    if (line.find(kStackBelow) != std::string::npos) {
      inside = true;
      continue;
    }
    if (inside && line.find(kStackEnd) != std::string::npos) {
      closed = true;
      break;
    }
    if (inside) frames.push_back(line);
  }
  return frames;
}

// Pads to 16 digits, the width of a map address: 0x20 becomes 0000000000000020.
std::string hex(std::uint64_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "%016" PRIx64, value);
  return text;
}

class SymbolizeTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The process ID keeps test programs running at the same time out of each other's directory.
    dir = fs::temp_directory_path() / ("vexil_crashdiag_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    image = executableImage();
  }
  void TearDown() override {
    // Withdraws the map name before its file is deleted, so that later tests do not look up
    // symbols in it.
    setMapFileName(nullptr);
    fs::remove_all(dir);
  }
  // A map whose publics lie around the link address of `address`.
  void writeMap(const void* address) {
    // The map holds link addresses, so the load bias is taken off: a function at 0x555555556000 in
    // an image with bias 0x555555554000 is listed at 0x2000.
    std::uint64_t d = reinterpret_cast<std::uintptr_t>(address) - image.bias;
    std::ofstream map(dir / "test.map");
    // OtherSegment lies closer below the address than Before but in segment 0002, so a lookup that
    // ignored segments would pick it and fail the test.
    map << "Detailed map of segments\n"
        << " 0001:0000000000000000 FFFFFFFF C=CODE S=.text G=(none) M=C:\\dev\\src\\Core.pas ACBP=A9\n"
        << "\n  Address         Publics by Value\n\n"
        << " 0001:" << hex(d - 0x20) << "       Before\n"
        << " 0002:" << hex(d - 0x10) << "       OtherSegment\n"
        << " 0001:" << hex(d) << "       Exact\n"
        << " 0001:" << hex(d + 0x10) << "       After\n"
        << "\n";
    // Writes out what is still buffered before the symbolizer can open the file.
    map.close();
    setMapFileName((dir / "test.map").c_str());
  }

  fs::path dir;
  ExecutableImage image;
};

}  // namespace crash_diag_tests
using namespace crash_diag_tests;

TEST(CrashDiag, ExceptionNameTable) {
  EXPECT_STREQ(exceptionName(0xC0000094), "INTEGER_DIVIDE_BY_ZERO");
  EXPECT_STREQ(exceptionName(0xC00000FD), "STACK_OVERFLOW");
  EXPECT_STREQ(exceptionName(0xC0000006), "IN_PAGE_ERROR");
  EXPECT_STREQ(exceptionName(0xC00002C9), "REG_NAT_CONSUMPTION");
  EXPECT_EQ(exceptionName(0xC0000005), nullptr);  // the caller words the access violation
  EXPECT_EQ(exceptionName(0), nullptr);
}

TEST(CrashDiag, SignalsMapToExceptionNames) {
  struct Case {
    int sig;
    int code;
    const char* name;
  };
  const Case cases[] = {
      {SIGSEGV, SEGV_MAPERR, "ACCESS_VIOLATION"}, {SIGFPE, FPE_INTDIV, "INTEGER_DIVIDE_BY_ZERO"},
      {SIGFPE, FPE_FLTDIV, "FLOAT_DIVIDE_BY_ZERO"}, {SIGILL, ILL_ILLOPC, "ILLEGAL_INSTRUCTION"},
      {SIGILL, ILL_PRVOPC, "PRIVILEGED_INSTRUCTION"}, {SIGBUS, BUS_ADRERR, "IN_PAGE_ERROR"},
      {SIGABRT, 0, nullptr},
  };
  for (const Case& c : cases) {
    siginfo_t info{};
    info.si_signo = c.sig;
    info.si_code = c.code;
    const char* name = signalExceptionName(c.sig, &info, nullptr);
    if (c.name)
      EXPECT_STREQ(name, c.name) << c.sig << "/" << c.code;
    else
      EXPECT_EQ(name, nullptr) << c.sig;
  }

  // A fault just below the stack pointer is a stack overflow.
  ucontext_t context{};
  context.uc_mcontext.gregs[REG_RSP] = 0x7ffff0001000;
  siginfo_t info{};
  info.si_code = SEGV_MAPERR;
  // 8 bytes below the stack pointer set above, as a push onto an exhausted stack would fault.
  info.si_addr = reinterpret_cast<void*>(0x7ffff0000ff8);
  EXPECT_STREQ(signalExceptionName(SIGSEGV, &info, &context), "STACK_OVERFLOW");
  // Null is nowhere near the stack pointer, so the same signal and context now give an ordinary
  // access violation.
  info.si_addr = nullptr;
  EXPECT_STREQ(signalExceptionName(SIGSEGV, &info, &context), "ACCESS_VIOLATION");
}

TEST_F(SymbolizeTest, ClosestPublicStrictlyBelowWithModuleAndDistance) {
  const void* address = reinterpret_cast<const void*>(&localOnlyFunction);
  writeMap(address);
  // An address exactly at a public's start belongs to the public before it.
  EXPECT_STREQ(symbolize(address, false).c_str(), "Core.pas: Before+20");
  EXPECT_STREQ(symbolize(address, true).c_str(), "Before");
  // After starts exactly at this address and so does not count as below it; Exact, 0x10 lower, is
  // the closest.
  EXPECT_STREQ(symbolize(static_cast<const char*>(address) + 0x10, false).c_str(), "Core.pas: Exact+10");
}

TEST_F(SymbolizeTest, WithoutMapAnUnexportedFunctionHasNoName) {
  setMapFileName((dir / "missing.map").c_str());
  EXPECT_STREQ(symbolize(reinterpret_cast<const void*>(&localOnlyFunction), false).c_str(), "NO MAP FILE!");
}

TEST_F(SymbolizeTest, AddressBelowTheImageIsPrintedAsHex) {
  // Makes sure that 0x1000, used below, really lies under the image.
  ASSERT_GT(image.start, 0x1000u);
  writeMap(reinterpret_cast<const void*>(&localOnlyFunction));
  EXPECT_STREQ(symbolize(reinterpret_cast<const void*>(0x1000), false).c_str(), "00001000h");
}

TEST(CrashDiag, MapFileBesideTheExecutableNamesFunctions) {
  ASSERT_TRUE(fs::exists(mapFileName())) << mapFileName() << " (written after the link)";
  // One byte past the start, because the start address itself is credited to the function before.
  std::string text = symbolize(reinterpret_cast<const char*>(&vexilCrashTestNullWrite) + 1, true).c_str();
  EXPECT_NE(text.find("vexilCrashTestNullWrite"), std::string::npos) << text;
  // The map also names functions the dynamic linker cannot see.
  text = symbolize(reinterpret_cast<const char*>(&localOnlyFunction) + 1, false).c_str();
  EXPECT_NE(text.find("localOnlyFunction"), std::string::npos) << text;
}

TEST(CrashDiag, CallStackIsFramedAndCutAfterAHundredFrames) {
  RecordingTracer tracer;
  vexilCrashTestRecurse(150, tracer);
  bool closed = false;
  std::vector<std::string> frames = between(tracer.lines, closed);
  EXPECT_TRUE(closed);
  // At least 151 frames are on the stack, so exactly 100 lines show the cut, and the end marker
  // has to follow it all the same.
  ASSERT_EQ(frames.size(), 100u);
  EXPECT_NE(frames[0].find("vexilCrashTestRecurse"), std::string::npos) << frames[0];
}

TEST(CrashDiag, StackWithoutContextSaysSo) {
  RecordingTracer tracer;
  // Without a context the start marker is followed by the message alone, with no end marker.
  dumpStack(tracer, nullptr);
  EXPECT_EQ(tracer.lines,
            (std::vector<std::string>{kStackBelow, "================== >> No context info. Cant show stack."}));
}

TEST(CrashDiag, TracerCallStackWriterIsInstalled) {
  RecordingTracer tracer;
  writeCallStack(tracer);
  bool closed = false;
  EXPECT_FALSE(between(tracer.lines, closed).empty());
  EXPECT_TRUE(closed);
}

// Runs only as the child of the test below: logs to the file it is given,
// installs the handlers and fails the way the scenario says.
TEST(CrashDiagChild, Scenario) {
  const char* log = std::getenv(kChildLogVariable);
  const char* scenario = std::getenv(kChildScenarioVariable);
  // In an ordinary run of all tests the variables are absent, and the test skips instead of
  // crashing the program.
  if (!log || !scenario) GTEST_SKIP() << "runs as the child of CrashDiag.FatalSignalsLogTheCrashBlock";
  LogToFileTracer& tracer = fileTracer();
  ASSERT_TRUE(tracer.open(log));
  setCurrentTracer(&tracer);
  const std::string which = scenario;
  if (which == "chained") {
    // Someone else's handler came first and forwards what is not its own.
    struct sigaction action {};
    action.sa_sigaction = [](int sig, siginfo_t* info, void* context) { handleFatalSignal(sig, info, context); };
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGSEGV, &action, nullptr);
  }
  // Comes after the chained handler is set, because installing leaves a foreign handler in place;
  // the crash block then has to arrive through the forwarding call.
  installCrashHandlers();
  if (which == "overflow")
    vexilCrashTestOverflow(1);
  else
    vexilCrashTestNullWrite(gNullTarget);
  // Reached only if the crash did not end the process. The child then exits normally, and the
  // parent's WIFSIGNALED check fails.
  FAIL() << "still alive";
}

TEST(CrashDiag, FatalSignalsLogTheCrashBlock) {
  struct Case {
    const char* scenario;
    const char* headline;
    const char* function;
  };
  const Case cases[] = {
      {"null", "!!! Fatal signal 11 (SIGSEGV), ACCESS_VIOLATION", "vexilCrashTestNullWrite"},
      {"chained", "!!! Fatal signal 11 (SIGSEGV), ACCESS_VIOLATION", "vexilCrashTestNullWrite"},
      {"overflow", "!!! Fatal signal 11 (SIGSEGV), STACK_OVERFLOW", "vexilCrashTestOverflow"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scenario);
    fs::path log = fs::temp_directory_path() / ("vexil_crash_" + std::to_string(::getpid()) + ".log");
    // All rounds share one path, so a leftover log could pass for the next child's output.
    fs::remove(log);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child replaces itself at once with a fresh copy of the program, so no state of the
    // parent's test run takes part. If that fails, _exit ends it without running the parent's exit
    // handlers, and status 127 shows up in the check below.
    if (child == 0) {
      rlimit noCore{0, 0};
      ::setrlimit(RLIMIT_CORE, &noCore);
      int devNull = ::open("/dev/null", O_WRONLY);
      ::dup2(devNull, STDOUT_FILENO);
      ::dup2(devNull, STDERR_FILENO);
      ::setenv(kChildLogVariable, log.c_str(), 1);
      ::setenv(kChildScenarioVariable, c.scenario, 1);
      ::execl("/proc/self/exe", "vexil_platform_tests", "--gtest_filter=CrashDiagChild.Scenario",
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Logging must not swallow the crash: the child still has to die, and of the original signal.
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);

    std::ifstream in(log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    fs::remove(log);

    bool closed = false;
    std::vector<std::string> frames = between(lines, closed);
    EXPECT_TRUE(closed);
    ASSERT_FALSE(frames.empty());
    EXPECT_LE(frames.size(), 100u);
    // The first frame is the faulting instruction's function.
    EXPECT_NE(frames[0].find(c.function), std::string::npos) << frames[0];
    bool headline = false;
    for (const std::string& line : lines) headline |= line.find(c.headline) != std::string::npos;
    EXPECT_TRUE(headline);
  }
}

TEST(CrashDiag, InstallLeavesAForeignHandlerInPlace) {
  const int signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
  struct sigaction saved[5];
  // A null new action only reads the present one, here to restore it later.
  for (int i = 0; i < 5; ++i) ::sigaction(signals[i], nullptr, &saved[i]);

  struct sigaction foreign {};
  foreign.sa_sigaction = [](int, siginfo_t*, void*) {};
  foreign.sa_flags = SA_SIGINFO;
  sigemptyset(&foreign.sa_mask);
  // SIGFPE is set to the default explicitly, since a handler may already be installed in this
  // process.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  ::sigaction(SIGBUS, &foreign, nullptr);
  ::sigaction(SIGFPE, &dfl, nullptr);
  installCrashHandlers();

  struct sigaction bus {}, fpe {};
  ::sigaction(SIGBUS, nullptr, &bus);
  ::sigaction(SIGFPE, nullptr, &fpe);
  // Both results were read out above, so the saved actions can return before any check.
  for (int i = 0; i < 5; ++i) ::sigaction(signals[i], &saved[i], nullptr);

  EXPECT_EQ(bus.sa_sigaction, foreign.sa_sigaction);
  EXPECT_EQ(fpe.sa_sigaction, &handleFatalSignal);
  // After a stack overflow there is no room left for a handler's frame, so it has to run on the
  // alternate stack.
  EXPECT_TRUE(fpe.sa_flags & SA_ONSTACK);
}
