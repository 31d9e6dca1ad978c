// The identities a connection keeps between runs: the client certificate
// the server issued on the first connection and the server database's id
// seen at the first log-in. NetworkOptionsIdentity keeps them in the option
// database; tests keep them in memory.
#pragma once

#include <cstdint>

#include "ConnectionSettings.h"

class NetworkOptions;

namespace AppLogic {

class ConnectionIdentity {
public:
  virtual ~ConnectionIdentity() = default;
  virtual bool hasClientUuid() const = 0;
  virtual const std::uint8_t* clientUuid() const = 0;
  virtual std::uint32_t certificateId() const = 0;
  virtual void setClientCertificate(const std::uint8_t uuid[16], std::uint32_t certificateId) = 0;
  virtual bool hasServerUuid() const = 0;
  virtual const std::uint8_t* serverUuid() const = 0;
  virtual void setServerUuid(const std::uint8_t uuid[16]) = 0;
};

class MemoryIdentity : public ConnectionIdentity {
public:
  bool hasClientUuid() const override { return fHasClient; }
  const std::uint8_t* clientUuid() const override { return fClient; }
  std::uint32_t certificateId() const override { return fCertificate; }
  void setClientCertificate(const std::uint8_t uuid[16], std::uint32_t certificateId) override;
  bool hasServerUuid() const override { return fHasServer; }
  const std::uint8_t* serverUuid() const override { return fServer; }
  void setServerUuid(const std::uint8_t uuid[16]) override;

private:
  bool fHasClient = false;
  bool fHasServer = false;
  std::uint8_t fClient[16] = {};
  std::uint8_t fServer[16] = {};
  std::uint32_t fCertificate = 0;
};

// Over the option database's network options; the changes are committed
// in the option database's own transaction.
class NetworkOptionsIdentity : public ConnectionIdentity {
public:
  explicit NetworkOptionsIdentity(NetworkOptions* options) : fOptions(options) {}
  // The options' storage was opened again: the same settings, new objects.
  void rebind(NetworkOptions* options) { fOptions = options; }
  bool hasClientUuid() const override;
  const std::uint8_t* clientUuid() const override;
  std::uint32_t certificateId() const override;
  void setClientCertificate(const std::uint8_t uuid[16], std::uint32_t certificateId) override;
  bool hasServerUuid() const override;
  const std::uint8_t* serverUuid() const override;
  void setServerUuid(const std::uint8_t uuid[16]) override;

private:
  NetworkOptions* fOptions;
};

// The transport's view of the stored network options.
Transport::ConnectionSettings connectionSettingsOf(const NetworkOptions& options);

}  // namespace AppLogic
