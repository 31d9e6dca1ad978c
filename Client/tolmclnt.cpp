// The client. The display check comes first, before any file is touched.
#include "ClientProgram.h"
#include "Ui/Display.h"

int main(int argc, char** argv) {
  Ui::ensureDisplayOrExit("tolmclnt");
  return ClientProgram::runClient(argc, argv);
}
