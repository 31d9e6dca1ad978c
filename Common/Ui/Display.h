// Start-up check for the programs: without a display, and without a Qt platform
// chosen in QT_QPA_PLATFORM, Qt would abort with a cryptic message.
#pragma once

namespace Ui {

// True when a display or a Qt platform is named by the given variables.
bool displayAvailable(const char* qpaPlatform, const char* x11Display, const char* waylandDisplay);

// Reads the environment; without a display prints one clear line to standard
// error and exits with code 2. Every program calls it first in main(), before
// the application object and before any file is opened or created.
void ensureDisplayOrExit(const char* programName);

}  // namespace Ui
