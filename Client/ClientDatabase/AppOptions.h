// The option database ("tolmopt"): what the client needs before anyone logs
// in. AppOptions is its root: the users that have a profile on this
// computer, the network options, the last login and the integrity switch.
// Every change is made inside a transaction of the option database.
#pragma once

#include <cstdint>
#include <string>

#include "_OdbAllocators.h"
#include "_OdbContainers.h"
#include "_OdbObjPtr.h"
#include "_OdbObject.h"

class ProfileFolders;
namespace Vexil::Odb {
class OdbStorage;
}

#pragma pack(push, 1)

// How and where the client reaches the server, and the identities it
// exchanged with it.
class NetworkOptions : public Vexil::Odb::OdbObject {
  ODB_DECLARE_CLASS(NetworkOptions)

public:
  enum ConnectionType : std::uint8_t { ctNetBios = 0, ctTcp = 1, ctHttp = 2 };
  static constexpr std::uint32_t kClassVersion = 0;

  // TCP to 127.0.0.1:2000; HTTP 127.0.0.1:2001; proxy 127.0.0.1:8080, off;
  // NetBIOS "" number 15; no identities.
  NetworkOptions();
  explicit NetworkOptions(Vexil::Odb::OdbVtblTag tag) : OdbObject(tag) {}
  ~NetworkOptions() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  bool firstConnectDone() const { return fFirstConnectDone != 0; }
  void setFirstConnectDone(bool done) { fFirstConnectDone = done ? 1 : 0; }
  // The connection type to use: a stored value outside 0..2 is logged and
  // taken as TCP.
  ConnectionType connectionType() const;
  std::uint8_t storedConnectionType() const { return fConnectionType; }
  void setConnectionType(ConnectionType type) { fConnectionType = type; }
  std::string netBiosName() const { return text(fNetBiosName); }
  void setNetBiosName(const std::string& name) { fNetBiosName = name.c_str(); }
  std::uint16_t netBiosPort() const { return fNetBiosPort; }
  void setNetBiosPort(std::uint16_t port) { fNetBiosPort = port; }
  std::string tcpHost() const { return text(fTcpHost); }
  void setTcpHost(const std::string& host) { fTcpHost = host.c_str(); }
  std::uint16_t tcpPort() const { return fTcpPort; }
  void setTcpPort(std::uint16_t port) { fTcpPort = port; }
  std::string httpHost() const { return text(fHttpHost); }
  void setHttpHost(const std::string& host) { fHttpHost = host.c_str(); }
  std::uint16_t httpPort() const { return fHttpPort; }
  void setHttpPort(std::uint16_t port) { fHttpPort = port; }
  std::string proxyHost() const { return text(fProxyHost); }
  void setProxyHost(const std::string& host) { fProxyHost = host.c_str(); }
  std::uint16_t proxyPort() const { return fProxyPort; }
  void setProxyPort(std::uint16_t port) { fProxyPort = port; }
  bool useProxy() const { return fUseProxy != 0; }
  void setUseProxy(bool on) { fUseProxy = on ? 1 : 0; }

  bool hasClientUuid() const { return fHasClientUUID != 0; }
  bool hasServerUuid() const { return fHasServerUUID != 0; }
  // Stored once only: a second call is an assertion failure "!fHasClientUUID".
  void setClientUuid(const std::uint8_t uuid[16]);
  // Assertion "!fHasServerUUID" when one is stored already.
  void setServerUuid(const std::uint8_t uuid[16]);
  const std::uint8_t* clientUuid() const { return fClientUuid; }
  const std::uint8_t* serverUuid() const { return fServerUuid; }
  std::uint32_t certificateId() const { return fCertificateId; }
  void setCertificateId(std::uint32_t id) { fCertificateId = id; }

private:
  friend struct OptionLayout;
  static void copyFields(NetworkOptions* d, NetworkOptions* s);
  static std::string text(const Vexil::Odb::OdbString& s) { return s.c_str() ? s.c_str() : ""; }

  std::uint8_t fFirstConnectDone = 0;
  std::uint8_t fConnectionType = ctTcp;
  Vexil::Odb::OdbString fNetBiosName;
  std::uint16_t fNetBiosPort = 15;
  Vexil::Odb::OdbString fTcpHost;
  std::uint16_t fTcpPort = 2000;
  Vexil::Odb::OdbString fHttpHost;
  std::uint16_t fHttpPort = 2001;
  Vexil::Odb::OdbString fProxyHost;
  std::uint16_t fProxyPort = 8080;
  std::uint8_t fUseProxy = 0;
  std::uint8_t fReserved1 = 0;
  std::uint16_t fReserved2 = 0;
  std::uint8_t fHasClientUUID = 0;
  std::uint8_t fHasServerUUID = 0;
  std::uint8_t fServerUuid[16] = {};
  std::uint8_t fClientUuid[16] = {};
  std::uint32_t fCertificateId = 0;
};

// One login with a profile database on this computer.
class UserProfile : public Vexil::Odb::OdbObject {
  ODB_DECLARE_CLASS(UserProfile)

public:
  static constexpr std::uint32_t kClassVersion = 0;

  // Stores the login as typed and creates the user's profile folder (see
  // ProfileFolders::createProfileFolder, which throws when it cannot).
  UserProfile(const char* login, const ProfileFolders& folders);
  explicit UserProfile(Vexil::Odb::OdbVtblTag tag) : OdbObject(tag) {}
  ~UserProfile() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  std::string userName() const { return fName.c_str() ? fName.c_str() : ""; }
  const char* nameKey() const { return fName.c_str() ? fName.c_str() : ""; }
  std::string profileFolder(const ProfileFolders& folders) const;
  std::string databasePath(const ProfileFolders& folders) const;
  std::uint32_t accountId() const { return fAccountId; }
  void setAccountId(std::uint32_t id) { fAccountId = id; }

  // Byte order as signed characters, a prefix first: negative, 0 or
  // positive as a comes before, equals or follows b.
  static int compareNames(const char* a, const char* b);

private:
  friend struct OptionLayout;
  Vexil::Odb::OdbString fName;
  std::uint32_t fReserved1 = 0;
  std::uint32_t fReserved2 = 0;
  std::uint32_t fAccountId = 0;
};

struct UserProfileKey {
  static const char* key(const UserProfile& profile) { return profile.nameKey(); }
  static int compare(const UserProfile& profile, const char* name) {
    return UserProfile::compareNames(profile.nameKey(), name);
  }
};

class AppOptions : public Vexil::Odb::OdbObject {
  ODB_DECLARE_CLASS(AppOptions)

public:
  static constexpr std::uint32_t kClassVersion = 2;
  static constexpr std::uint32_t kIntegrityChecksDisabled = 0x01;

  // An empty owning profile list without duplicates, no last user, flags 0
  // and new network options in the same storage.
  AppOptions();
  explicit AppOptions(Vexil::Odb::OdbVtblTag tag) : OdbObject(tag), fProfiles(tag), fNetworkOptions(tag) {}
  ~AppOptions() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  NetworkOptions* networkOptions() const { return fNetworkOptions.get(); }

  // The profile list, sorted by UserProfile::compareNames, no two equal.
  UserProfile* findProfile(const char* name) const { return fProfiles.find(name); }
  // False, and nothing inserted, when the name is there already (the
  // caller keeps the object then).
  bool insertProfile(UserProfile* profile) { return fProfiles.insert(profile); }
  // Removes the entry of that name, deleting it when asked; nothing happens
  // when the name is not there.
  void removeProfile(const char* name, bool deleteObject) { fProfiles.remove(name, deleteObject); }
  std::uint32_t profileCount() const { return fProfiles.size(); }
  // Assertion "index<fSize" past the end.
  UserProfile* profileAt(std::uint32_t index) const;

  std::string lastUser() const { return fLastUser.c_str() ? fLastUser.c_str() : ""; }
  void setLastUser(const std::string& login) { fLastUser = login.c_str(); }

  // Bit 0 of the flags. With an open profile database, its blob integrity
  // checks go off when the bit is set and on when it is clear; opening a
  // profile does not apply the setting.
  void setIntegrityChecksDisabled(bool disabled, Vexil::Odb::OdbStorage* openProfile);
  bool integrityChecksDisabled() const { return (fFlags & kIntegrityChecksDisabled) != 0; }
  std::uint32_t flags() const { return fFlags; }

  // Version 0: the flags become 0.
  static void postUpgrade(OdbObject* object, std::uint32_t storedVersion);

private:
  friend struct OptionLayout;
  Vexil::Odb::OdbObjPtrSortedVector<UserProfile, const char*, UserProfileKey> fProfiles;
  Vexil::Odb::OdbOwnedObjPtr<NetworkOptions> fNetworkOptions;
  std::uint32_t fFlags = 0;
  Vexil::Odb::OdbString fLastUser;
  std::uint8_t fReserved[16] = {};
};

#pragma pack(pop)

// Every size is the stored image + 4 (the 64-bit table pointer).
static_assert(sizeof(AppOptions) == 54);
static_assert(sizeof(NetworkOptions) == 80);
static_assert(sizeof(UserProfile) == 28);
