// The server monitor. The display check comes first, before any file is
// touched.
#include "MonitorProgram.h"
#include "Ui/Display.h"

int main(int argc, char** argv) {
  Ui::ensureDisplayOrExit("tolmmon");
  Monitor::runMonitor(argc, argv);
  return 0;
}
