/*
 * Brings the server's ini file in line with the client's choices and reads the owner secret back.
 * The writes are chained through ok, so the first failure skips the remaining ones and the save.
 */
#include "ServerIni.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "Platform/_ini.h"

namespace ClientProgram {

bool writeServerIni(const std::string& iniPath, const PortPair& ports, const std::string& ownerSecret) {
  Vexil::Platforms::IniDocument ini;
  if (!ini.load(iniPath.c_str())) return false;
  // An existing file keeps its mode when saved: it is the owner's alone first.
  if (::chmod(iniPath.c_str(), 0600) != 0 && errno != ENOENT) return false;
  bool ok = ini.write("TCP Server Service", "Listen Port", std::to_string(ports.data)) &&
            ini.write("Server Control Service", "Listen Port", std::to_string(ports.control)) &&
            ini.write(kOwnerSecretSection, kOwnerSecretKey, ownerSecret);
  for (const char* section : {"TCP Server Service", "Server Control Service", "HTTP Server Service",
                              "WWW Server Service", "NetBios Server Service"}) {
    ok = ok && ini.write(section, "Listen Address", "127.0.0.1");
    std::string value;
    const bool used = std::string(section) == "TCP Server Service" || std::string(section) == "Server Control Service";
    // The default goes in only where no value can be read: a service the user switched on stays
    // on, but its address was set to loopback just above.
    if (!used && !ini.read(section, "Enable Listen", value)) ok = ok && ini.write(section, "Enable Listen", "false");
  }
  return ok && ini.save(iniPath.c_str());
}

// A file that does not load and a missing key both give the empty string.
std::string readOwnerSecret(const std::string& iniPath) {
  Vexil::Platforms::IniDocument ini;
  std::string secret;
  if (ini.load(iniPath.c_str())) ini.read(kOwnerSecretSection, kOwnerSecretKey, secret);
  return secret;
}

}  // namespace ClientProgram
