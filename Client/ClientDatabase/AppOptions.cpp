/*
 * Implements the persistent option objects that describe how the client connects, which logins
 * have a profile here and which settings apply before a login. AppOptions creates its
 * NetworkOptions in its own storage and reaches UserProfile objects through a list kept in
 * compareNames order. A new UserProfile has its folder created through ProfileFolders, which also
 * derives the folder and database paths from the stored name. The copy methods run the base class
 * copy first and then carry over the class's own fields, reserved ones included. Compile-time
 * checks at the end pin the field offsets.
 */
#include "AppOptions.h"

#include <cstddef>
#include <cstring>

#include "ProfileFolders.h"
#include "_OdbStorage.h"
#include "_assert.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

using Vexil::Odb::OdbObject;

// AppOptions takes the longer form because it has a postUpgrade hook; the two classes below have
// none.
ODB_REGISTER_CLASS_EX(AppOptions, "AppOptions", "OdbObject", AppOptions::kClassVersion, nullptr,
                      &AppOptions::postUpgrade, Vexil::Odb::OdbClassDescriptor::kDefaultPostUpgradeOrder, 0)
ODB_REGISTER_CLASS(NetworkOptions, OdbObject, NetworkOptions::kClassVersion)
ODB_REGISTER_CLASS(UserProfile, OdbObject, UserProfile::kClassVersion)

// ---- NetworkOptions ----

NetworkOptions::NetworkOptions() {
  // The hosts are set here, while the ports, flags and connection type come from the member
  // initialisers in the class.
  fTcpHost = "127.0.0.1";
  fHttpHost = "127.0.0.1";
  fProxyHost = "127.0.0.1";
}

NetworkOptions::ConnectionType NetworkOptions::connectionType() const {
  // The field is unsigned, so one upper bound covers 0 to 2. A stored 3 gives ctTcp here, while
  // storedConnectionType() still returns 3.
  if (fConnectionType <= ctHttp) return ConnectionType(fConnectionType);
  // A damaged value would refuse every connection, and the options dialog is
  // only reachable after a login: fall back to TCP.
  VTRACE(1, "NetworkOptions: connection type %d is not known, TCP is used", int(fConnectionType));
  return ctTcp;
}

void NetworkOptions::setClientUuid(const std::uint8_t uuid[16]) {
  VEXIL_ASSERT(!fHasClientUUID, "");
  // The size comes from the member, since the array parameter is really a pointer and sizeof on it
  // would not give 16.
  std::memcpy(fClientUuid, uuid, sizeof fClientUuid);
  fHasClientUUID = 1;
}

// The client and server identities have separate flags, so they can be stored in either order.
void NetworkOptions::setServerUuid(const std::uint8_t uuid[16]) {
  VEXIL_ASSERT(!fHasServerUUID, "");
  std::memcpy(fServerUuid, uuid, sizeof fServerUuid);
  fHasServerUUID = 1;
}

// One field list serves both copy directions: d receives, s is read. A new field has to be added
// here or both directions lose it. The identities and their flags are copied directly, without the
// store-once assertions of the setters.
void NetworkOptions::copyFields(NetworkOptions* d, NetworkOptions* s) {
  d->fFirstConnectDone = s->fFirstConnectDone;
  d->fConnectionType = s->fConnectionType;
  d->fNetBiosName = s->fNetBiosName;
  d->fNetBiosPort = s->fNetBiosPort;
  d->fTcpHost = s->fTcpHost;
  d->fTcpPort = s->fTcpPort;
  d->fHttpHost = s->fHttpHost;
  d->fHttpPort = s->fHttpPort;
  d->fProxyHost = s->fProxyHost;
  d->fProxyPort = s->fProxyPort;
  d->fUseProxy = s->fUseProxy;
  d->fReserved1 = s->fReserved1;
  d->fReserved2 = s->fReserved2;
  d->fHasClientUUID = s->fHasClientUUID;
  d->fHasServerUUID = s->fHasServerUUID;
  std::memcpy(d->fServerUuid, s->fServerUuid, sizeof d->fServerUuid);
  std::memcpy(d->fClientUuid, s->fClientUuid, sizeof d->fClientUuid);
  d->fCertificateId = s->fCertificateId;
}

void NetworkOptions::copyFrom(OdbObject* source) {
  OdbObject::copyFrom(source);
  // The cast is unchecked, so source must really be a NetworkOptions.
  copyFields(this, static_cast<NetworkOptions*>(source));
}

void NetworkOptions::copyTo(OdbObject* destination) {
  OdbObject::copyTo(destination);
  copyFields(static_cast<NetworkOptions*>(destination), this);
}

// ---- UserProfile ----

UserProfile::UserProfile(const char* login, const ProfileFolders& folders) {
  // A null login is stored as an empty name. The name has to be set before the folder is created,
  // because userName() reads it.
  fName = login ? login : "";
  folders.createProfileFolder(userName());
}

// Case matters, and a byte from 0x80 up counts as negative: 0xE4 is -28 and sorts before 'a',
// which is 97. The profile list is kept in this order, so changing the comparison would leave
// stored lists wrongly sorted.
int UserProfile::compareNames(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const auto ca = static_cast<signed char>(*a);
    const auto cb = static_cast<signed char>(*b);
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
}

std::string UserProfile::profileFolder(const ProfileFolders& folders) const {
  return folders.profileFolderOf(userName());
}

std::string UserProfile::databasePath(const ProfileFolders& folders) const {
  return folders.databasePathOf(userName());
}

// Copies the stored name as it is and, unlike the constructor, creates no folder. This field list
// and the one in copyTo must be kept in step.
void UserProfile::copyFrom(OdbObject* source) {
  OdbObject::copyFrom(source);
  auto* s = static_cast<UserProfile*>(source);
  fName = s->fName;
  fReserved1 = s->fReserved1;
  fReserved2 = s->fReserved2;
  fAccountId = s->fAccountId;
}

void UserProfile::copyTo(OdbObject* destination) {
  OdbObject::copyTo(destination);
  auto* d = static_cast<UserProfile*>(destination);
  d->fName = fName;
  d->fReserved1 = fReserved1;
  d->fReserved2 = fReserved2;
  d->fAccountId = fAccountId;
}

// ---- AppOptions ----

AppOptions::AppOptions() : fProfiles(1, 0) { fNetworkOptions = new (storage()) NetworkOptions(); }

UserProfile* AppOptions::profileAt(std::uint32_t index) const {
  VEXIL_ASSERT(index < fProfiles.size(), "index<fSize");
  return fProfiles.at(index);
}

void AppOptions::setIntegrityChecksDisabled(bool disabled, Vexil::Odb::OdbStorage* openProfile) {
  // Changes bit 0 and leaves the other bits alone: flags 0x04 become 0x05 when disabled and 0x04
  // again when enabled.
  fFlags = disabled ? (fFlags | kIntegrityChecksDisabled) : (fFlags & ~kIntegrityChecksDisabled);
  // The storage takes the opposite sense, hence the negation. With a null openProfile the setting
  // is just recorded in the flags.
  if (openProfile) openProfile->setBlobIntegrityChecks(!disabled);
}

void AppOptions::postUpgrade(OdbObject* object, std::uint32_t storedVersion) {
  // Zero flags mean that integrity checks are on. Data stored as version 1 needs no change here.
  if (storedVersion == 0) static_cast<AppOptions*>(object)->fFlags = 0;
}

void AppOptions::copyFrom(OdbObject* source) {
  OdbObject::copyFrom(source);
  auto* s = static_cast<AppOptions*>(source);
  fProfiles = s->fProfiles;
  fNetworkOptions = s->fNetworkOptions;
  fFlags = s->fFlags;
  fLastUser = s->fLastUser;
  std::memcpy(fReserved, s->fReserved, sizeof fReserved);
}

void AppOptions::copyTo(OdbObject* destination) {
  OdbObject::copyTo(destination);
  auto* d = static_cast<AppOptions*>(destination);
  d->fProfiles = fProfiles;
  d->fNetworkOptions = fNetworkOptions;
  d->fFlags = fFlags;
  d->fLastUser = fLastUser;
  std::memcpy(d->fReserved, fReserved, sizeof fReserved);
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// A friend of the three classes, so that offsetof can reach their private fields. The checks cost
// nothing at run time and stop the build when a field is moved or resized.
struct OptionLayout {
  static_assert(offsetof(AppOptions, fProfiles) == 12 && offsetof(AppOptions, fNetworkOptions) == 26);
  static_assert(offsetof(AppOptions, fFlags) == 30 && offsetof(AppOptions, fLastUser) == 34 &&
                offsetof(AppOptions, fReserved) == 38);
  static_assert(offsetof(NetworkOptions, fFirstConnectDone) == 12 && offsetof(NetworkOptions, fConnectionType) == 13);
  static_assert(offsetof(NetworkOptions, fNetBiosName) == 14 && offsetof(NetworkOptions, fNetBiosPort) == 18);
  static_assert(offsetof(NetworkOptions, fTcpHost) == 20 && offsetof(NetworkOptions, fTcpPort) == 24);
  static_assert(offsetof(NetworkOptions, fHttpHost) == 26 && offsetof(NetworkOptions, fHttpPort) == 30);
  static_assert(offsetof(NetworkOptions, fProxyHost) == 32 && offsetof(NetworkOptions, fProxyPort) == 36);
  // fReserved1 at 39 and fReserved2 at 40 fill the gap between these two fields.
  static_assert(offsetof(NetworkOptions, fUseProxy) == 38 && offsetof(NetworkOptions, fHasClientUUID) == 42);
  // The 4-byte certificate id at 76 ends at 80, the class size asserted in the header.
  static_assert(offsetof(NetworkOptions, fServerUuid) == 44 && offsetof(NetworkOptions, fClientUuid) == 60 &&
                offsetof(NetworkOptions, fCertificateId) == 76);
  static_assert(offsetof(UserProfile, fName) == 12 && offsetof(UserProfile, fAccountId) == 24);
};
#pragma GCC diagnostic pop
