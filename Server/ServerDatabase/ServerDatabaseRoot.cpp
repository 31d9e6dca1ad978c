/*
 * Creates, reloads and copies the two stored objects at the top of the master storage, the root
 * and the certificate list it refers to. A new root makes its common root, its id and its list in
 * that order, while the tag constructors only hand the tag to the base and the container members.
 * Field offsets are checked at compile time, because they must match the stored image.
 */
#include "ServerDatabaseRoot.h"

#include <cstddef>

#include "_OdbMetaClass.h"
#include "_OdbStorage.h"
#include "_debug.h"
#include "_exceptions.h"

VEXIL_TRACE_GROUP()

using Vexil::Odb::OdbObject;
using Vexil::Odb::OdbVtblTag;
using Vexil::Platforms::Guid;

ODB_REGISTER_CLASS(ServerDatabaseRoot, DatabaseRoot, 0)
ODB_REGISTER_CLASS(ClientCertificateList, OdbObject, 0)

namespace {
// Older databases kept the list as a synchronised object.
Vexil::Odb::OdbParentChange gListParentChange("ClientCertificateList", "SyncObject");
}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// A friend of both classes, so that offsetof can reach their private fields. The sums follow the
// packed members: the id takes 16 bytes (18 to 34), the list reference 4 (to 38), the two stamp
// halves 8 (to 46).
struct ServerRootLayout {
  // Wire offsets + 4.
  static_assert(offsetof(ServerDatabaseRoot, fSelfUuid) == 18);
  static_assert(offsetof(ServerDatabaseRoot, fCertificates) == 34);
  static_assert(offsetof(ServerDatabaseRoot, fLegacyStampLow) == 38);
  static_assert(offsetof(ServerDatabaseRoot, fCreatedByBuild) == 46);
  static_assert(offsetof(ServerDatabaseRoot, fLastAccessBuild) == 50);
  static_assert(offsetof(ClientCertificateList, fCertificates) == 12);
};
#pragma GCC diagnostic pop

// ---- ServerDatabaseRoot ----

ServerDatabaseRoot::ServerDatabaseRoot(std::uint32_t serverBuild)
    : fLegacyStampLow(0), fLegacyStampHigh(0), fCreatedByBuild(0), fLastAccessBuild(0) {
  setCommon(new (storage()) CommonRoot);
  try {
    fSelfUuid = Guid::generate();
  } catch (const Vexil::Exceptions::ExceptionBase&) {
    // The cause is replaced by a message for the user. The common root is already allocated by
    // now, so undoing it is left to the caller's transaction.
    throw Vexil::Exceptions::UserException("Cannot create server database.");
  }
  char text[37];
  Vexil::Platforms::guidToText(fSelfUuid, text);
  VTRACE(1, "Generated self UUID=%s", text);
  fCertificates = new (storage()) ClientCertificateList;
  // The last access build stays 0 until setLastAccessBuild is called.
  fCreatedByBuild = serverBuild;
}

ServerDatabaseRoot::ServerDatabaseRoot(OdbVtblTag tag) : DatabaseRoot(tag), fCertificates(tag) {}

ServerDatabaseRoot::~ServerDatabaseRoot() = default;

void ServerDatabaseRoot::copyFrom(OdbObject* source) {
  DatabaseRoot::copyFrom(source);
  // The cast is unchecked, so the source must be of this very class. A field added to the class
  // has to be added here too; copyTo relies on this method.
  auto* s = static_cast<ServerDatabaseRoot*>(source);
  fSelfUuid = s->fSelfUuid;
  fCertificates = s->fCertificates;
  fLegacyStampLow = s->fLegacyStampLow;
  fLegacyStampHigh = s->fLegacyStampHigh;
  fCreatedByBuild = s->fCreatedByBuild;
  fLastAccessBuild = s->fLastAccessBuild;
}

void ServerDatabaseRoot::copyTo(OdbObject* destination) {
  static_cast<ServerDatabaseRoot*>(destination)->copyFrom(this);
}

// ---- ClientCertificateList ----

ClientCertificateList::ClientCertificateList() : fCertificates(1) {}

ClientCertificateList::ClientCertificateList(OdbVtblTag tag) : OdbObject(tag), fCertificates(tag) {}

ClientCertificateList::~ClientCertificateList() = default;

void ClientCertificateList::copyFrom(OdbObject* source) {
  OdbObject::copyFrom(source);
  fCertificates = static_cast<ClientCertificateList*>(source)->fCertificates;
}

void ClientCertificateList::copyTo(OdbObject* destination) {
  static_cast<ClientCertificateList*>(destination)->copyFrom(this);
}

void ClientCertificateList::add(ClientCertificate* certificate) {
  storage()->writeLock(getId());
  fCertificates.append(certificate);
}
