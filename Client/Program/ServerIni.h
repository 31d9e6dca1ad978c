// The private server's TolsSrv.ini: the two listen ports, 127.0.0.1 as every
// service's listen address and the owner secret of this start. The other
// keys stay as the user left them.
#pragma once

#include <string>

#include "LoopbackPorts.h"

namespace ClientProgram {

inline constexpr const char* kOwnerSecretSection = "General";
inline constexpr const char* kOwnerSecretKey = "Owner Secret";

// Writes the ports, the addresses and the secret; the file is made 0600
// before the secret goes in. The services the client does not use get their
// listeners switched off unless the file says otherwise; whatever it says,
// every service listens on loopback only.
bool writeServerIni(const std::string& iniPath, const PortPair& ports, const std::string& ownerSecret);

// The owner secret the file holds (that of the last start); empty when none.
std::string readOwnerSecret(const std::string& iniPath);

}  // namespace ClientProgram
