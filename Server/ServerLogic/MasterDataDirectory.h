// The data handler's view of the master database while the database holds
// only the server root: no account directory, so no log-in succeeds, and no
// certificates. The full server root takes its place.
#pragma once

#include "DataSessionDirectory.h"

namespace TolmServer {

class MasterDataDirectory final : public DataSessionDirectory {
public:
  Accounts* accounts() override { return nullptr; }
  std::uint32_t commonRootId() override { return 0; }
  Vexil::Platforms::Guid databaseUuid() override { return {}; }
  Vexil::Platforms::Guid restorePoint() override;
  std::uint32_t createCertificate(Account*, const Vexil::Platforms::Guid&, const std::string&) override { return 0; }
};

}  // namespace TolmServer
