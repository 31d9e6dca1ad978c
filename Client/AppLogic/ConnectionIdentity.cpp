/*
 * Keeps the client and server identities of a connection, in memory or in the stored network
 * options, and copies those options into the transport's settings. The stored variant reads
 * straight through to the options object and caches nothing, so a rebind is seen by the next call.
 * Its setters run inside a transaction on the options' storage, which commits on success and rolls
 * back when the change throws.
 */
#include "ConnectionIdentity.h"

#include <cstring>

#include "AppOptions.h"
#include "_OdbStorage.h"

namespace AppLogic {

void MemoryIdentity::setClientCertificate(const std::uint8_t uuid[16], std::uint32_t certificateId) {
  // The 16 bytes are copied, so the caller's buffer need not outlive the call.
  std::memcpy(fClient, uuid, 16);
  fCertificate = certificateId;
  fHasClient = true;
}

void MemoryIdentity::setServerUuid(const std::uint8_t uuid[16]) {
  std::memcpy(fServer, uuid, 16);
  fHasServer = true;
}

namespace {

// The option database keeps a change only once it is committed.
template <class Change>
void inOptionTransaction(NetworkOptions* options, Change&& change) {
  Vexil::Odb::OdbStorage* storage = options->storage();
  storage->beginTransaction();
  try {
    change();
  } catch (...) {
    storage->rollback();
    // Rethrown after the rollback, so the caller learns that nothing was stored.
    throw;
  }
  storage->commit();
}

}  // namespace

bool NetworkOptionsIdentity::hasClientUuid() const { return fOptions->hasClientUuid(); }
const std::uint8_t* NetworkOptionsIdentity::clientUuid() const { return fOptions->clientUuid(); }
std::uint32_t NetworkOptionsIdentity::certificateId() const { return fOptions->certificateId(); }
bool NetworkOptionsIdentity::hasServerUuid() const { return fOptions->hasServerUuid(); }
const std::uint8_t* NetworkOptionsIdentity::serverUuid() const { return fOptions->serverUuid(); }

void NetworkOptionsIdentity::setClientCertificate(const std::uint8_t uuid[16], std::uint32_t certificateId) {
  // One transaction covers both values, so a failure between them cannot leave a new uuid beside
  // the old certificate id.
  inOptionTransaction(fOptions, [&] {
    fOptions->setClientUuid(uuid);
    fOptions->setCertificateId(certificateId);
  });
}

void NetworkOptionsIdentity::setServerUuid(const std::uint8_t uuid[16]) {
  inOptionTransaction(fOptions, [&] { fOptions->setServerUuid(uuid); });
}

Transport::ConnectionSettings connectionSettingsOf(const NetworkOptions& options) {
  Transport::ConnectionSettings s;
  // The stored number is converted directly, so the option's numbering must match the transport's
  // enum.
  s.type = Transport::ConnectionSettings::Type(options.connectionType());
  s.netBiosName = options.netBiosName();
  s.netBiosPort = options.netBiosPort();
  s.tcpHost = options.tcpHost();
  s.tcpPort = options.tcpPort();
  s.httpHost = options.httpHost();
  s.httpPort = options.httpPort();
  s.useProxy = options.useProxy();
  s.proxyHost = options.proxyHost();
  s.proxyPort = options.proxyPort();
  return s;
}

}  // namespace AppLogic
