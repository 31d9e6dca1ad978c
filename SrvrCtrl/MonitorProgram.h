// The monitor's start-up after the display check: log, application object,
// the forms created once in order, messages and translated texts, the main
// window, the message loop.
#pragma once

namespace Monitor {

int runMonitor(int argc, char** argv);

}  // namespace Monitor
