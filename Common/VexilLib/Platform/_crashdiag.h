// Crash diagnostics: code addresses as "module: symbol+offset" texts, call
// stacks written to the log, the names of the exception codes, and the
// fatal-signal handlers that write the crash block to the log before the
// process takes the signal's default action.
//
// Symbols come from "<executable>.map" (written beside the executable at
// link time, see cmake/SymbolMap.cmake), dladdr being the fallback. Its layout:
//   a line containing "Detailed map of segments";
//   segment lines " SSSS:OOOOOOOO LLLLLLLL C=.. S=.. G=.. M=<module> ACBP=..";
//   an empty line; two header lines;
//   public lines " SSSS:OOOOOOOO <symbol text>"; an empty line (or the end).
// Offsets of segment 1 are link-time addresses: the run-time address less
// the executable's load bias.
#pragma once

#include <signal.h>

#include <cstddef>
#include <cstdint>

#include "_string.h"

namespace Vexil::Debug {

class DebugTracer;

// "module: symbol+HEX", or the symbol alone when `symbolOnly`. An address
// below the executable's image gives "%08Xh"; "NO MAP FILE!" when neither the
// map file nor the dynamic linker names the address. Reads the map file on
// every call. Nothing here throws.
String::String symbolize(const void* address, bool symbolOnly);
// The same into a caller's buffer without allocating (signal handlers);
// returns the text's length.
std::size_t symbolizeTo(char* buffer, std::size_t size, const void* address, bool symbolOnly);

// Writes the call stack that starts at a signal's machine context (a
// ucontext_t*; the signal information is not used) to the current tracer,
// between "================== >> Call stack below" and
// "================== >> End call stack", at most 100 frames.
void dumpStack(const siginfo_t* info, const void* context);
void dumpStack(DebugTracer& tracer, const void* context);
// Writes the calling thread's call stack the same way.
void dumpCallStack();
void dumpCallStack(DebugTracer& tracer);

// The name of a Windows exception status code, or null (the access
// violation among others has none: the caller words it itself).
const char* exceptionName(std::uint32_t code);
// "SIGSEGV", "SIGFPE", ...; null for other signals.
const char* signalName(int sig);
// The status code that matches a fatal signal (0 when none fits):
// SIGSEGV 0xC0000005 (0xC00000FD for a stack overflow), SIGFPE by its code,
// SIGILL 0xC000001D or 0xC0000096, SIGBUS 0xC0000006.
std::uint32_t signalExceptionCode(int sig, const siginfo_t* info, const void* context);
// The exception name for a fatal signal, "ACCESS_VIOLATION" included; null
// when none fits (SIGABRT).
const char* signalExceptionName(int sig, const siginfo_t* info, const void* context);

// Installs the handlers for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT on an
// alternate stack, where the signal still has its default action (a handler
// installed by someone else stays and chains here through
// handleFatalSignal). Installs the call-stack writer of the tracer too.
// Idempotent.
void installCrashHandlers();
// Writes the crash block (the signal, its exception name, the call stack) to
// the current tracer, or to standard error without a log, and then takes
// the signal's default action. Another handler (the storage's write-fault
// handler) calls it for faults that are not its own.
void handleFatalSignal(int sig, siginfo_t* info, void* context);
// Called by handleFatalSignal once the crash block is written, before the
// signal's default action. It runs in the signal handler, so it must be
// async-signal-safe; it may end the process itself (the client leaves a
// pending crash report and exits). Null removes it.
using FatalSignalHook = void (*)(int sig, siginfo_t* info, void* context);
void setFatalSignalHook(FatalSignalHook hook);
// Called by handleFatalSignal before anything that may wait for a lock (the
// stack walk, the symbols, the log): a report that then hangs until the
// handler's alarm ends the process has still left what this hook wrote. It
// must be async-signal-safe and return. Null removes it.
void setFatalSignalFirstHook(FatalSignalHook hook);

// Gives the calling thread an alternate signal stack, so a stack overflow can
// still be reported. The library's threads call it at their start.
void ensureAltSignalStack();

// The map file read by symbolize: "<executable>.map" unless set (tools and
// tests). The text is copied; null restores the default.
void setMapFileName(const char* path);
const char* mapFileName();

// Where the running executable lies: its load bias (run-time address less
// link-time address) and its mapped image.
struct ExecutableImage {
  std::uintptr_t bias = 0;
  std::uintptr_t start = 0;
  std::uintptr_t end = 0;
};
ExecutableImage executableImage();

}  // namespace Vexil::Debug
