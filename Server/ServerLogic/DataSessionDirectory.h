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

namespace TolmServer {

class DataSessionDirectory {
public:
  virtual ~DataSessionDirectory() = default;
  // Null while the database has no account directory: nobody logs in.
  virtual Accounts* accounts() = 0;
  virtual std::uint32_t commonRootId() = 0;
  virtual Vexil::Platforms::Guid databaseUuid() = 0;
  virtual Vexil::Platforms::Guid restorePoint() = 0;
  // A new certificate in the open transaction (account null for the web
  // one); its object id, 0 when none can be made.
  virtual std::uint32_t createCertificate(Account* account, const Vexil::Platforms::Guid& uuid,
                                          const std::string& address) = 0;
};

}  // namespace TolmServer
