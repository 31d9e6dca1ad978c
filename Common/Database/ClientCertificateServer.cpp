// The server's issue of a client certificate.
#ifdef VEXIL_SERVER_BUILD

#include "DbRoot.h"
#include "_OdbStorage.h"

ClientCertificate::ClientCertificate(Vexil::Sync::SyncObject* account, const std::uint32_t uuid[4],
                                     const char* address)
    : fUuid{} {
  // The certificate joins its account's group; without an account it gets a newly made group of
  // its own.
  setGroupId(account ? account->groupId() : (new (storage()) Vexil::Sync::SyncGroupId())->getId());
  fAccount = account;
  for (int i = 0; i < 4; ++i) {
    const std::uint32_t w = uuid[i];
    // Low byte first, whatever the machine's own byte order: 0x11223344 is stored as 44 33 22 11.
    fUuid[4 * i] = std::uint8_t(w);
    fUuid[4 * i + 1] = std::uint8_t(w >> 8);
    fUuid[4 * i + 2] = std::uint8_t(w >> 16);
    fUuid[4 * i + 3] = std::uint8_t(w >> 24);
  }
  fAddress = address ? address : "";
}

#endif  // VEXIL_SERVER_BUILD
