// The master database's own content as start-up needs it: the server root
// (created with the whole content of a new database) with its build numbers,
// and the database's restore point.
#pragma once

#include <cstdint>
#include <memory>

#include "Platform/_guid.h"

namespace Vexil::Odb {
class OdbStorage;
}
class ServerDatabaseRoot;

namespace TolmServer {

class MasterDatabase {
public:
  virtual ~MasterDatabase() = default;

  // Finds the server root of the open storage; creates it, and with it the
  // content of a new database, when there is none (in its own transaction).
  virtual void attach(Vexil::Odb::OdbStorage& storage, std::uint32_t serverBuild) = 0;
  virtual ServerDatabaseRoot* root() const = 0;
  virtual std::uint32_t createdByBuild() const = 0;
  virtual std::uint32_t lastAccessBuild() const = 0;
  // Each change runs and commits its own transaction.
  virtual void setLastAccessBuild(std::uint32_t build) = 0;
  // The database came back from a backup: it gets a new restore point.
  virtual void markRestored(const Vexil::Platforms::Guid& restorePoint) = 0;
  virtual Vexil::Platforms::Guid restorePoint() const = 0;
};

// The database content this server build creates.
std::unique_ptr<MasterDatabase> createMasterDatabase();

}  // namespace TolmServer
