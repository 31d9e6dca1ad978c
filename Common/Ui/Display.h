// Start-up check for the programs: without a display, and without a Qt platform
// chosen in QT_QPA_PLATFORM, Qt would abort with a cryptic message.
#pragma once

namespace Ui {

// True when a display or a Qt platform is named by the given variables.
bool displayAvailable(const char* qpaPlatform, const char* x11Display, const char* waylandDisplay);

// Reads the environment; without a display prints a clear message to standard
// error and exits with code 2. Call it in main() before the application object.
void ensureDisplayOrExit(const char* programName);

}  // namespace Ui
