// The data handler's view of the master database: the server root's account
// directory, common root, identity and certificate list.
#pragma once

#include "DataSessionDirectory.h"

namespace Vexil::Odb {
class OdbStorage;
}

namespace TolmServer {

class MasterDataDirectory final : public DataSessionDirectory {
public:
  // The storage is looked up on each call: it exists only once the server
  // has started.
  using StorageSource = Vexil::Odb::OdbStorage* (*)();
  explicit MasterDataDirectory(StorageSource source) : fSource(source) {}
  Accounts* accounts() override;
  std::uint32_t commonRootId() override;
  Vexil::Platforms::Guid databaseUuid() override;
  Vexil::Platforms::Guid restorePoint() override;
  std::uint32_t createCertificate(Account* account, const std::string& address, ConnectionCertificate& held,
                                  Vexil::Platforms::Guid& uuid) override;

private:
  StorageSource fSource;
};

}  // namespace TolmServer
