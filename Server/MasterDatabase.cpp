#include "MasterDatabase.h"

#include <cstring>

#include "_OdbObject.h"
#include "_OdbStorage.h"

namespace TolmServer {

using Vexil::Odb::OdbObject;
using Vexil::Odb::OdbStorage;
using Vexil::Odb::OdbVtblTag;
using Vexil::Platforms::Guid;

namespace {

#pragma pack(push, 1)
// The server root until the data model brings its own.
class ServerRootRecord : public OdbObject {
  ODB_DECLARE_CLASS(ServerRootRecord)

public:
  ServerRootRecord() = default;
  explicit ServerRootRecord(OdbVtblTag tag) : OdbObject(tag) {}

  std::uint32_t fCreatedByBuild = 0;
  std::uint32_t fLastAccessBuild = 0;
  Guid fRestorePoint;
};
#pragma pack(pop)
static_assert(sizeof(ServerRootRecord) == 12 + 4 + 4 + 16);

ODB_REGISTER_CLASS(ServerRootRecord, OdbObject, 1)

class MinimalMasterDatabase final : public MasterDatabase {
public:
  void attach(OdbStorage& storage, std::uint32_t serverBuild) override {
    fStorage = &storage;
    fRoot = dynamic_cast<ServerRootRecord*>(storage.getRoot());
    if (fRoot) return;
    if (storage.getRoot()) throw std::runtime_error("The database's root is not a server root");
    change([&] {
      fRoot = new (&storage) ServerRootRecord;
      fRoot->fCreatedByBuild = serverBuild;
      storage.setRoot(fRoot);
    });
  }
  std::uint32_t createdByBuild() const override { return fRoot->fCreatedByBuild; }
  std::uint32_t lastAccessBuild() const override { return fRoot->fLastAccessBuild; }
  void setLastAccessBuild(std::uint32_t build) override {
    change([&] { fRoot->fLastAccessBuild = build; });
  }
  void markRestored(const Guid& restorePoint) override {
    change([&] { fRoot->fRestorePoint = restorePoint; });
  }
  Guid restorePoint() const override { return fRoot->fRestorePoint; }

private:
  template <class Change>
  void change(Change body) {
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
  ServerRootRecord* fRoot = nullptr;
};

}  // namespace

std::unique_ptr<MasterDatabase> createMasterDatabase() { return std::make_unique<MinimalMasterDatabase>(); }

}  // namespace TolmServer
