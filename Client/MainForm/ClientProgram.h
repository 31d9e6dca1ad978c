// The client's life after the display check: data folder and single
// instance, crash reports and log, forms, the application object with its
// private server, the message loop, and the orderly end.
#pragma once

namespace ClientProgram {

int runClient(int argc, char** argv);

}  // namespace ClientProgram
