#include "ServerIni.h"

#include <string>

#include "Platform/_ini.h"

namespace ClientProgram {

bool writeServerIni(const std::string& iniPath, const PortPair& ports) {
  Vexil::Platforms::IniDocument ini;
  if (!ini.load(iniPath.c_str())) return false;
  bool ok = ini.write("TCP Server Service", "Listen Port", std::to_string(ports.data)) &&
            ini.write("TCP Server Service", "Listen Address", "127.0.0.1") &&
            ini.write("Server Control Service", "Listen Port", std::to_string(ports.control)) &&
            ini.write("Server Control Service", "Listen Address", "127.0.0.1");
  for (const char* section : {"HTTP Server Service", "WWW Server Service", "NetBios Server Service"}) {
    std::string value;
    if (!ini.read(section, "Enable Listen", value)) ok = ok && ini.write(section, "Enable Listen", "false");
    if (!ini.read(section, "Listen Address", value)) ok = ok && ini.write(section, "Listen Address", "127.0.0.1");
  }
  return ok && ini.save(iniPath.c_str());
}

}  // namespace ClientProgram
