// The log start-up every program runs before anything else traces: keep the
// previous log as the backup, read the trace levels, open the log, make the
// file tracer current, write the header and install the assertion hook.
#pragma once

#include <string>

#include "_logtracer.h"

namespace Vexil::Debug {

// The program's crash-report offer for a failed assertion; none until the
// application frame installs one.
using AssertionReport = void (*)(const char* logFileName, const char* text);
void setAssertionReport(AssertionReport report) noexcept;

// The assertion hook startLog installs. Called with the log closed: formats
// "Assertion failed: %s, file %s, line %d. %s", reopens the log to append the
// calling thread's call stack, closes it again and hands the log name and the
// text to the installed report.
void onAssertionFailed(const char* file, int line, const char* expression, const char* message,
                       const char* logFileName);

// Folder of the running executable, where the programs keep log and .trf.
std::string executableDirectory();

// Starts "<directory>/<programName>.log" (the previous one renamed to
// "<programName>.~log", replacing an older backup) with the levels of
// "<programName>.trf". Returns the log's full path. The caller writes its
// own start lines afterwards.
std::string startLog(const std::string& directory, const std::string& programName,
                     LogToFileTracer::AssertionHook hook = onAssertionFailed,
                     LogToFileTracer& tracer = fileTracer());

}  // namespace Vexil::Debug
