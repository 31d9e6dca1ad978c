// The private server's TolsSrv.ini: the two listen ports on 127.0.0.1. The
// other keys stay as the user left them.
#pragma once

#include <string>

#include "LoopbackPorts.h"

namespace ClientProgram {

// Writes the ports (mode 0600 for a new file). The services the client does
// not use get their listeners switched off unless the file says otherwise,
// so a private server opens nothing beyond loopback.
bool writeServerIni(const std::string& iniPath, const PortPair& ports);

}  // namespace ClientProgram
