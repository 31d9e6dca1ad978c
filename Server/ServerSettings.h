// The settings file TolsSrv.ini: section "General" and one section per
// service, named as the service.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace TolmServer {

inline constexpr const char* kGeneralSection = "General";
inline constexpr std::size_t kDefaultConnectionCap = 256;
// One storage lock id per connection thread; the pool has 1020.
inline constexpr std::size_t kMaxConnectionCap = 1020;
// How long an orderly stop waits, in all, for the open connections to end.
inline constexpr std::uint32_t kDefaultStopTimeLimitMs = 30000;
inline constexpr std::uint32_t kMinStopTimeLimitMs = 100;
inline constexpr std::uint32_t kMaxStopTimeLimitMs = 3600000;
// How long a data connection may keep write locks between two requests
// before its transaction is given up. Below the 20 s a lock waits: a writer
// held up by an idle connection gets its lock before its own wait ends.
inline constexpr std::uint32_t kDefaultIdleLockLimitMs = 10000;
inline constexpr std::uint32_t kMinIdleLockLimitMs = 100;
inline constexpr std::uint32_t kMaxIdleLockLimitMs = 3600000;
// How long a peer may keep its connection waiting inside a request: for the
// next bytes of the request, or to take the next bytes of the reply. Past
// it the connection ends; between requests a connection may idle.
inline constexpr std::uint32_t kDefaultPeerTimeLimitMs = 60000;
inline constexpr std::uint32_t kMinPeerTimeLimitMs = 100;
inline constexpr std::uint32_t kMaxPeerTimeLimitMs = 3600000;

struct ServiceSettings {
  std::uint16_t port = 0;
  bool listenEnabled = true;
  std::string listenAddress = "0.0.0.0";
};

struct ServerSettings {
  bool integrityChecks = true;
  bool damaged = false;
  bool restored = false;
  std::string restoreId;
  std::size_t connectionCap = kDefaultConnectionCap;
  // The owner's secret of a client's private server ("Owner Secret"); empty
  // for a server started by hand.
  std::string ownerSecret;
  // "Allow Empty Password From Loopback": off unless switched on.
  bool allowEmptyPasswordFromLoopback = false;
  std::uint32_t stopTimeLimitMs = kDefaultStopTimeLimitMs;
  std::uint32_t idleLockLimitMs = kDefaultIdleLockLimitMs;
  std::uint32_t peerTimeLimitMs = kDefaultPeerTimeLimitMs;
  std::vector<std::string> warnings;  // settings that were refused, for the log
};

// "Listen Port": a decimal number from 1 to 65535. Anything else keeps the
// built-in port and adds a warning.
std::uint16_t parseListenPort(const std::string& text, std::uint16_t builtIn, const std::string& section,
                              std::vector<std::string>& warnings);

// "1", "true", "yes" or "on" in any case; anything else is off.
bool switchedOn(const std::string& text);

// The C atol rule: leading blanks, a sign, digits; 0 when no number starts the text.
long atolValue(const std::string& text);

class SettingsFile {
public:
  explicit SettingsFile(std::string path) : fPath(std::move(path)) {}
  const std::string& path() const { return fPath; }

  // False when the file exists but cannot be read.
  bool readGeneral(ServerSettings& settings) const;
  ServiceSettings readService(const std::string& section, std::uint16_t builtInPort,
                              std::vector<std::string>& warnings) const;
  bool write(const std::string& section, const std::string& key, const std::string& value) const;

private:
  std::string fPath;
};

}  // namespace TolmServer
