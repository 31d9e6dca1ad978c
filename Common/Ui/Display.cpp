/*
 * Decides from three environment variables whether a display or a Qt platform has been named, and
 * ends the program with a message on standard error when none of them is set.
 */
#include "Display.h"

#include <cstdio>
#include <cstdlib>

namespace Ui {

namespace {
// An empty variable counts as unset, just like the null that getenv returns.
bool isSet(const char* v) { return v && *v; }
}  // namespace

bool displayAvailable(const char* qpaPlatform, const char* x11Display, const char* waylandDisplay) {
  return isSet(qpaPlatform) || isSet(x11Display) || isSet(waylandDisplay);
}

void ensureDisplayOrExit(const char* programName) {
  if (displayAvailable(std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"),
                       std::getenv("WAYLAND_DISPLAY")))
    return;
  // One line, written before anything else happens: no file is touched yet.
  std::fprintf(stderr,
               "%s: no display available (neither DISPLAY nor WAYLAND_DISPLAY is set); start it in a "
               "desktop session, or set QT_QPA_PLATFORM=offscreen to run it without a screen\n",
               programName && *programName ? programName : "program");
  std::fflush(stderr);
  std::exit(2);
}

}  // namespace Ui
