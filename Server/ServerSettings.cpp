/*
 * Reads the server's settings from an ini file and writes single values back. Numbers and ports
 * are checked as they are read: a bad one adds a warning and leaves the value in use, so a typing
 * error does not end the reading. Each of the three methods loads the file anew, so nothing is
 * kept between calls and a read sees what an earlier write saved.
 */
#include "ServerSettings.h"

#include <cctype>
#include <charconv>

#include "LoopbackOwner.h"
#include "Platform/_ini.h"

namespace TolmServer {

using Vexil::Platforms::IniDocument;

namespace {

// A whole number of "General" from `min` to `max`; anything else keeps the
// value it has and adds a warning. Empty counts as absent.
template <class Number>
void readWholeNumber(const IniDocument& ini, const char* key, Number min, Number max, Number& number,
                     std::vector<std::string>& warnings) {
  std::string value;
  if (!ini.read(kGeneralSection, key, value) || value.empty()) return;
  Number read = 0;
  // Takes no leading space or plus sign and stops at the first character that does not fit, hence
  // the test that it reached the end: of "50 ms" it reads 50, stops at the space, and the old
  // value stays.
  const auto result = std::from_chars(value.data(), value.data() + value.size(), read);
  if (result.ec != std::errc() || result.ptr != value.data() + value.size() || read < min || read > max) {
    warnings.push_back("\"" + std::string(key) + "\"=\"" + value + "\" is not a number from " + std::to_string(min) +
                       " to " + std::to_string(max) + ": " + std::to_string(number) + " is kept");
    return;
  }
  number = read;
}

}  // namespace

long atolValue(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    // Tested before the multiplication, which therefore cannot overflow a 64-bit long. A longer
    // number is cut, not refused: fifteen nines give the first twelve. A text without digits gives
    // 0.
    if (value > 100000000000L) break;  // far past every value read here
    value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

// Spaces are not trimmed and other numbers do not count, so "2" is off here, though atolValue
// would give a value other than 0.
bool switchedOn(const std::string& text) {
  std::string word;
  for (char c : text) word += char(std::tolower(static_cast<unsigned char>(c)));
  return word == "1" || word == "true" || word == "yes" || word == "on";
}

std::uint16_t parseListenPort(const std::string& text, std::uint16_t builtIn, const std::string& section,
                              std::vector<std::string>& warnings) {
  if (text.empty()) return builtIn;
  unsigned value = 0;
  const char* end = text.data() + text.size();
  // Read as unsigned so that the range test comes before the cast to 16 bits: 70000 is refused
  // here, where the cast would make it 4464.
  const auto result = std::from_chars(text.data(), end, value);
  if (result.ec != std::errc() || result.ptr != end || value == 0 || value > 65535) {
    warnings.push_back("\"Listen Port\"=\"" + text + "\" of [" + section + "] is not a port from 1 to 65535: port " +
                       std::to_string(builtIn) + " is kept");
    return builtIn;
  }
  return std::uint16_t(value);
}

bool SettingsFile::readGeneral(ServerSettings& settings) const {
  IniDocument ini;
  if (!ini.load(fPath.c_str())) return false;
  std::string value;
  // Empty counts as absent; a text that is no number switches the checks off.
  if (ini.read(kGeneralSection, "Integrity Checking Enabled", value) && !value.empty())
    settings.integrityChecks = atolValue(value.substr(0, 19)) != 0;
  // Only the exact text "1" sets these two marks, and a missing key clears them, whatever the
  // settings held before.
  settings.damaged = ini.read(kGeneralSection, "db_damaged", value) && value == "1";
  settings.restored = ini.read(kGeneralSection, "db_restored", value) && value == "1";
  if (!ini.read(kGeneralSection, "db_restore_id", settings.restoreId)) settings.restoreId = "0";
  settings.allowEmptyPasswordFromLoopback =
      ini.read(kGeneralSection, "Allow Empty Password From Loopback", value) && switchedOn(value);
  if (ini.read(kGeneralSection, "Owner Secret", settings.ownerSecret) &&
      settings.ownerSecret.size() < LoopbackOwner::kMinSecretLength) {
    // An empty secret counts as none and is dropped without a warning.
    if (!settings.ownerSecret.empty())
      settings.warnings.push_back("\"Owner Secret\" is shorter than " +
                                  std::to_string(LoopbackOwner::kMinSecretLength) + " characters: it is ignored");
    settings.ownerSecret.clear();
  }
  readWholeNumber(ini, "Max Connections", std::size_t(1), kMaxConnectionCap, settings.connectionCap, settings.warnings);
  readWholeNumber(ini, "Stop Time Limit", kMinStopTimeLimitMs, kMaxStopTimeLimitMs, settings.stopTimeLimitMs,
                  settings.warnings);
  readWholeNumber(ini, "Idle Lock Time Limit", kMinIdleLockLimitMs, kMaxIdleLockLimitMs, settings.idleLockLimitMs,
                  settings.warnings);
  readWholeNumber(ini, "Peer Time Limit", kMinPeerTimeLimitMs, kMaxPeerTimeLimitMs, settings.peerTimeLimitMs,
                  settings.warnings);
  return true;
}

ServiceSettings SettingsFile::readService(const std::string& section, std::uint16_t builtInPort,
                                          std::vector<std::string>& warnings) const {
  ServiceSettings service;
  service.port = builtInPort;
  IniDocument ini;
  if (!ini.load(fPath.c_str())) return service;
  std::string value;
  if (ini.read(section, "Listen Port", value)) service.port = parseListenPort(value, builtInPort, section, warnings);
  // Listening goes off only for the exact text "false"; "False", "0" or a missing key leave it on.
  service.listenEnabled = !(ini.read(section, "Enable Listen", value) && value == "false");
  if (ini.read(section, "Listen Address", value) && !value.empty()) service.listenAddress = value;
  return service;
}

// Loads the whole file, changes one key and saves it all. If the load fails nothing is saved, so
// no new file with just this key takes its place.
bool SettingsFile::write(const std::string& section, const std::string& key, const std::string& value) const {
  IniDocument ini;
  if (!ini.load(fPath.c_str())) return false;
  if (!ini.write(section, key, value)) return false;
  return ini.save(fPath.c_str());
}

}  // namespace TolmServer
