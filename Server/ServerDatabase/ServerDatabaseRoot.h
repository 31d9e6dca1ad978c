// The application root of the master storage: the shared common root, this
// database's own id (clients keep it to recognise the database they work
// with), the certificates the server issued, and the builds that created and
// last opened the database.
#pragma once

#include <cstdint>

#include "DbRoot.h"
#include "Platform/_guid.h"
#include "_OdbContainers.h"

class ClientCertificateList;

#pragma pack(push, 1)

class ServerDatabaseRoot : public DatabaseRoot {
  ODB_DECLARE_CLASS(ServerDatabaseRoot)

public:
  // Creates the common root with the content of a new database, the self id
  // and an empty certificate list; runs inside the caller's transaction.
  explicit ServerDatabaseRoot(std::uint32_t serverBuild);
  explicit ServerDatabaseRoot(Vexil::Odb::OdbVtblTag tag);
  ~ServerDatabaseRoot() override;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  Vexil::Platforms::Guid selfUuid() const { return fSelfUuid; }
  ClientCertificateList* certificateList() const { return fCertificates.get(); }
  // The list's id, read without locking the list: a writer must take its
  // write lock first, never upgrade a read lock that others may share.
  std::uint32_t certificateListId() const { return fCertificates.getId(); }
  std::uint64_t legacyTimeStamp() const { return std::uint64_t(fLegacyStampHigh) << 32 | fLegacyStampLow; }
  std::uint32_t createdByBuild() const { return fCreatedByBuild; }
  std::uint32_t lastAccessBuild() const { return fLastAccessBuild; }
  void setLastAccessBuild(std::uint32_t build) { fLastAccessBuild = build; }

private:
  friend struct ServerRootLayout;
  Vexil::Platforms::Guid fSelfUuid;
  Vexil::Odb::OdbObjPtr<ClientCertificateList, 0> fCertificates;
  std::uint32_t fLegacyStampLow;
  std::uint32_t fLegacyStampHigh;
  std::uint32_t fCreatedByBuild;
  std::uint32_t fLastAccessBuild;
};

// The certificates the server issued, in issue order. It owns them; nothing
// looks one up or removes one.
class ClientCertificateList : public Vexil::Odb::OdbObject {
  ODB_DECLARE_CLASS(ClientCertificateList)

public:
  ClientCertificateList();
  explicit ClientCertificateList(Vexil::Odb::OdbVtblTag tag);
  ~ClientCertificateList() override;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  // Takes the list's write lock (with its undo image) before it grows, so a
  // rollback takes the entry back and two issuers never race on the size.
  void add(ClientCertificate* certificate);
  std::uint32_t size() const { return fCertificates.size(); }
  ClientCertificate* at(std::uint32_t index) const { return fCertificates.at(index); }
  // The entry's object id, read without loading (or locking) it.
  std::uint32_t idAt(std::uint32_t index) const { return fCertificates.idAt(index).getId(); }

private:
  friend struct ServerRootLayout;
  Vexil::Odb::OdbObjPtrVector<ClientCertificate> fCertificates;
};

#pragma pack(pop)

// Registered sizes 50 and 21, each + 4 for the 64-bit table pointer.
static_assert(sizeof(ServerDatabaseRoot) == 54);
static_assert(sizeof(ClientCertificateList) == 25);
