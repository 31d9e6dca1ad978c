/*
 * Gives a connection one stored certificate and remembers it by id, not by pointer, so each
 * repeated request looks the object up again in the storage.
 */
#include "ClientCertificates.h"

#include <cstring>

#include "ServerDatabaseRoot.h"
#include "_OdbStorage.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

ClientCertificate* ConnectionCertificate::issue(ServerDatabaseRoot& root, Vexil::Sync::SyncObject* account,
                                                const std::string& address) {
  Vexil::Odb::OdbStorage* storage = root.storage();
  if (fCertificateId != 0) {
    // An id that no longer finds a certificate is forgotten, and a new one is issued below.
    if (auto* existing = dynamic_cast<ClientCertificate*>(storage->findObject(fCertificateId))) {
      VTRACE(1, "A connection asked for a second certificate; answering %X", unsigned(fCertificateId));
      return existing;
    }
    forget();
  }
  const Vexil::Platforms::Guid uuid = Vexil::Platforms::Guid::generate();
  std::uint32_t words[4];
  std::memcpy(words, &uuid, sizeof words);
  // The list is write-locked before anything is read from it: two issuers
  // that both held a read lock could never upgrade.
  auto* list = dynamic_cast<ClientCertificateList*>(storage->getWriteableObject(root.certificateListId()));
  // Nothing has been created or remembered yet, so a later request can try again.
  if (!list) return nullptr;
  auto* certificate = new (storage) ClientCertificate(account, words, address.c_str());
  list->add(certificate);
  fCertificateId = certificate->getId();
  fUuid = uuid;
  return certificate;
}

// Clears only what the connection remembers; the stored object and its list entry are not touched
// here.
void ConnectionCertificate::forget() {
  fCertificateId = 0;
  fUuid = Vexil::Platforms::Guid();
}
