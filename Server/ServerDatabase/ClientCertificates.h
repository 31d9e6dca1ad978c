// Issuing client certificates on a data connection. A connection gets at
// most one: a repeated request is answered with the certificate it already
// has, so a peer cannot grow the storage by asking again and again.
// Certificates are not credentials: the log-in never consults them.
#pragma once

#include <cstdint>
#include <string>

#include "Platform/_guid.h"

class ClientCertificate;
class ServerDatabaseRoot;
namespace Vexil::Sync {
class SyncObject;
}

class ConnectionCertificate {
public:
  // Creates the connection's certificate for the account (none for a web
  // certificate) with a new id and lists it in the root; runs inside the
  // connection's transaction. Later calls answer the same certificate.
  ClientCertificate* issue(ServerDatabaseRoot& root, Vexil::Sync::SyncObject* account, const std::string& address);

  bool issued() const { return fCertificateId != 0; }
  std::uint32_t certificateId() const { return fCertificateId; }
  Vexil::Platforms::Guid uuid() const { return fUuid; }
  // The transaction that created it rolled back: the next request issues anew.
  void forget();

private:
  std::uint32_t fCertificateId = 0;
  Vexil::Platforms::Guid fUuid;
};
