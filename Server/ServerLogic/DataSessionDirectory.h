// What the data handler needs of the master database's content: the account
// directory, the common root, the database's identity and the client
// certificates. The server root answers these once the full model is in
// the database; tests and the minimal database bring their own.
#pragma once

#include <cstdint>
#include <string>

#include "Platform/_guid.h"

class Account;
class Accounts;
class ConnectionCertificate;

namespace TolmServer {

class DataSessionDirectory {
public:
  virtual ~DataSessionDirectory() = default;
  // Null while the database has no account directory: nobody logs in.
  virtual Accounts* accounts() = 0;
  virtual std::uint32_t commonRootId() = 0;
  virtual Vexil::Platforms::Guid databaseUuid() = 0;
  virtual Vexil::Platforms::Guid restorePoint() = 0;
  // The connection's certificate in the open transaction (account null for
  // the web one): its object id and UUID; 0 when none can be made. `held`
  // is the connection's own record, so that it is issued at most one.
  virtual std::uint32_t createCertificate(Account* account, const std::string& address, ConnectionCertificate& held,
                                          Vexil::Platforms::Guid& uuid) = 0;
};

}  // namespace TolmServer
