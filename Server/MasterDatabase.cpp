/*
 * Binds the server to the root object of an open storage and creates that root in a new database.
 * Attaching comes first: the build numbers and changes go through the storage and root pointers it
 * sets. Changes to the root run in a transaction of their own, while the restore point is passed
 * to the synchronisation manager.
 */
#include "MasterDatabase.h"

#include <stdexcept>

#include "ServerDatabaseRoot.h"
#include "ServerPeopleModel.h"
#include "_OdbStorage.h"
#include "_SyncServerMngr.h"

namespace TolmServer {

using Vexil::Odb::OdbStorage;
using Vexil::Platforms::Guid;

namespace {

class ModelMasterDatabase final : public MasterDatabase {
public:
  void attach(OdbStorage& storage, std::uint32_t serverBuild) override {
    fStorage = &storage;
    fRoot = dynamic_cast<ServerDatabaseRoot*>(storage.getRoot());
    if (fRoot) return;
    // A root of another type is refused rather than replaced, which would cut off the content it
    // holds.
    if (storage.getRoot()) throw std::runtime_error("The database's root is not a server root");
    installServerModel();
    // Creating the root and setting it share one transaction, so a failure in either rolls back
    // both.
    change([&] {
      fRoot = new (&storage) ServerDatabaseRoot(serverBuild);
      storage.setRoot(fRoot);
    });
  }
  ServerDatabaseRoot* root() const override { return fRoot; }
  std::uint32_t createdByBuild() const override { return fRoot->createdByBuild(); }
  std::uint32_t lastAccessBuild() const override { return fRoot->lastAccessBuild(); }
  void setLastAccessBuild(std::uint32_t build) override {
    change([&] { fRoot->setLastAccessBuild(build); });
  }
  // The restore point is the synchronisation manager's: clients compare it
  // with the one they last saw.
  void markRestored(const Guid& restorePoint) override {
    Vexil::Sync::SyncServerManager::instance().markDatabaseRestored(restorePoint);
  }
  Guid restorePoint() const override { return Vexil::Sync::SyncServerManager::instance().restorePointId(); }

private:
  template <class Change>
  void change(Change body) {
    // The exception goes on to the caller after the rollback, so a change that returns has passed
    // its commit.
    fStorage->beginTransaction();
    try {
      body();
    } catch (...) {
      fStorage->rollback();
      throw;
    }
    fStorage->commit();
  }

  OdbStorage* fStorage = nullptr;
  ServerDatabaseRoot* fRoot = nullptr;
};

}  // namespace

std::unique_ptr<MasterDatabase> createMasterDatabase() { return std::make_unique<ModelMasterDatabase>(); }

}  // namespace TolmServer
