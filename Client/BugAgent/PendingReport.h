// Crash reports for fatal signals. Going on after a fault in C++ code is not
// safe, and a signal handler can show no dialog: the handler writes a
// pending marker into the report folder (the log's path and the fault's
// text) before anything that may wait for a lock, leaves the crash block in
// the log, writes the marker again with the fault's place by name and ends
// the process with exit code 255. The next start, before the log is rotated, runs the reporter and its
// dialogs for the marker and removes it.
#pragma once

#include <string>

class BugAgent;
struct CrashReportSources;

namespace PendingReport {

// The marker's name in the report folder.
inline constexpr const char* kMarkerName = "pending";

// Installs the crash handlers with the pending-report step. The paths are
// copied; calling it again replaces them.
void install(const std::string& reportFolder, const std::string& logFile);

// The application object's files as they are now (the option database,
// the open profile's database), written into the marker with the fault:
// the report at the next start runs before there is an application object.
// Called whenever a profile opens or closes.
void recordSources(const CrashReportSources& sources);

// When the agent's report folder holds a marker: removes it and reports its
// fault with the files it names. False when there was none.
bool runPending(BugAgent& agent);

}  // namespace PendingReport
