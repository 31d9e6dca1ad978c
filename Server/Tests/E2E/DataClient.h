// A seeded master database and a data connection that speaks the data
// protocol as the client layer does, on the real program.
#pragma once

#include <poll.h>

#include <functional>
#include <map>
#include <set>
#include <vector>

#include "../Process/ServerProcess.h"
#include "DbAccounts.h"
#include "DbNotify.h"
#include "DbTemplate.h"
#include "MasterDatabase.h"
#include "Server.h"
#include "ServerDatabaseRoot.h"
#include "ServerPeopleModel.h"
#include "_OdbStorage.h"
#include "_OdbStream.h"
#include "_SyncBlob.h"
#include "_SyncBlobStream.h"
#include "_SyncObject.h"
#include "_SyncServerMngr.h"

namespace ServerTest {

inline constexpr std::uint16_t kDone = 0;
inline constexpr std::uint16_t kFailed = 0xFFFF;
// The server cannot save: its reason follows as a text.
inline constexpr std::uint16_t kCannotSaveStatus = 0xFFFB;

class ByteOut : public Vexil::Odb::OdbObjectOutStream {
public:
  void write(const void* data, std::uint32_t n) override {
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + n);
  }
  Bytes bytes;
};

inline Bytes imageOf(Vexil::Odb::OdbObject* object) {
  ByteOut out;
  Vexil::Odb::writeObject(out, object, true);
  return out.bytes;
}

// Opens the master database of a data folder with the server build's model
// and start-up, lets `fill` add to it in one transaction and commits that.
inline bool seedMaster(const std::string& dataDir,
                       const std::function<void(Vexil::Odb::OdbStorage&, TolmServer::MasterDatabase&)>& fill) {
  installServerModel();
  Vexil::Odb::OdbStorage storage(Vexil::String::String((dataDir + "/tolm").c_str()), 0x1400000, false, 20);
  Vexil::Sync::SyncServerManager& groups = Vexil::Sync::SyncServerManager::instance();
  groups.init(&storage);
  bool ok = storage.open();
  if (ok) {
    groups.attachSessionContext();
    auto database = TolmServer::createMasterDatabase();
    database->attach(storage, TolmServer::kServerBuild);
    storage.beginTransaction();
    fill(storage, *database);
    ok = storage.commit() == 1;
    groups.detachSessionContext();
    storage.close();
  }
  groups.shutdown();
  return ok;
}

// An account that may log in; its id. The protocol tests write objects
// that belong to no project, which only an administrator may; a member
// (not `administrator`) is refused what is an administrator's.
inline std::uint32_t addAccount(TolmServer::MasterDatabase& database, const char* login, const char* password,
                                bool administrator = true) {
  auto* accounts = dynamic_cast<Accounts*>(database.root()->accounts());
  Account* account = Account::create(accounts, login);
  account->setPassword(password);
  account->setCanLogIn(Account::rsYes);
  account->setSystemAdministrator(administrator ? Account::rsYes : Account::rsNo);
  accounts->addAccount(account);
  return account->getId();
}

// Hangs a seeded notification from its account's list, where the model
// keeps notifications: an object nothing reaches goes with the collection
// at the server's next start.
inline void listNotification(Vexil::Odb::OdbStorage& storage, std::uint32_t accountId, Notification* note) {
  auto* account = dynamic_cast<Account*>(storage.findObject(accountId));
  account->notifications()->append(note, false);
}

// Seeded objects that no structure of the model holds (blobs in groups of
// their own) hang from a folder kept as a named root, as the model hangs
// its own objects from its roots.
inline void keepSeeded(Vexil::Odb::OdbStorage& storage, Vexil::Sync::SyncObject* object) {
  constexpr const char* kSeededRoot = "TEST_SEEDED";
  auto* folder = dynamic_cast<SyncObjectFolder*>(storage.getNamedRoot(kSeededRoot));
  if (!folder) {
    // In a group of its own: every synchronised object of the master
    // database lives in a group chain.
    const std::uint32_t group = (new (&storage) Vexil::Sync::SyncGroupId)->getId();
    folder = new (&storage) SyncObjectFolder(group);
    storage.setNamedRoot(kSeededRoot, folder);
  }
  folder->append(object, false);
}

// A seeded document of `bytes`, each byte `byteAt(its offset)`, in a group
// of its own; the images of both go into `images`, as a fetch sends them.
struct SeededDocument {
  std::uint32_t group = 0, blob = 0;
};
inline SeededDocument addDocument(Vexil::Odb::OdbStorage& storage, std::uint32_t bytes,
                                  const std::function<std::uint8_t(std::uint32_t)>& byteAt,
                                  std::map<std::uint32_t, Bytes>& images) {
  auto* group = new (&storage) Vexil::Sync::SyncGroupId;
  auto* blob = new (&storage) Vexil::Sync::SyncBlob(group->getId());
  keepSeeded(storage, blob);
  Vexil::Sync::SyncBlobStream content(blob);
  content.seekData(0, 0);
  std::vector<std::uint8_t> chunk(65536);
  for (std::uint32_t at = 0; at < bytes; at += std::uint32_t(chunk.size())) {
    for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = byteAt(at + std::uint32_t(i));
    content.writeExact(chunk.data(), unsigned(chunk.size()));
  }
  content.chsize(bytes);
  images[group->getId()] = imageOf(group);
  images[blob->getId()] = imageOf(blob);
  return {group->getId(), blob->getId()};
}

// One data connection; `images` holds the seeded objects' images, which
// put sends back as a change and fetch expects by length.
class Client {
public:
  Client(std::uint16_t port, const std::map<std::uint32_t, Bytes>& images) : fConnection(port), fImages(images) {}

  bool connected() const { return fConnection.connected(); }
  Connection& wire() { return fConnection; }
  std::uint64_t stamp() const { return fStamp; }
  void setStamp(std::uint64_t stamp) { fStamp = stamp; }

  std::optional<std::uint16_t> logIn(const std::string& user, const std::string& password, std::uint32_t& account) {
    fConnection.u16(151).text(user).text(password);
    const std::uint8_t certificate[16] = {};
    fConnection.raw(certificate, sizeof certificate).u32(0).send();
    const auto status = fConnection.readU16();
    if (status != kDone) return status;
    account = fConnection.readU32().value_or(0);
    fConnection.read(32);  // the database's id and restore point
    return status;
  }
  std::optional<std::uint32_t> commonRoot() {
    fConnection.u16(154).send();
    return fConnection.readU32();
  }
  // The ids of the objects of the groups that changed since the client's
  // stamp; the client's stamp moves on to the server's.
  std::optional<std::set<std::uint32_t>> fetch(std::uint32_t objectId, const std::vector<std::uint32_t>& groupIds) {
    fConnection.u16(128).u32(objectId).u8(0).u32(std::uint32_t(fStamp)).u32(std::uint32_t(fStamp >> 32));
    fConnection.u32(std::uint32_t(groupIds.size()));
    for (std::uint32_t id : groupIds) fConnection.u32(id);
    // The client's own committed stamps: it has those objects already.
    fConnection.u32(std::uint32_t(fOwnStamps.size()));
    for (std::uint64_t own : fOwnStamps) fConnection.u32(std::uint32_t(own)).u32(std::uint32_t(own >> 32));
    fConnection.send();
    if (fConnection.readU16() != kDone) return std::nullopt;
    const auto low = fConnection.readU32(), high = fConnection.readU32();
    if (!low || !high) return std::nullopt;
    fStamp = std::uint64_t(*high) << 32 | *low;
    std::set<std::uint32_t> sent;
    for (;;) {
      const Bytes marker = fConnection.read(1);
      if (marker.size() != 1) return std::nullopt;
      if (marker[0] == 0) return sent;
      const auto id = fConnection.readU32();
      if (!id) return std::nullopt;
      sent.insert(*id);
      // The images of the seeded objects keep their length; other objects
      // of a fetched group are not expected here.
      const auto image = fImages.find(*id);
      if (image == fImages.end()) return std::nullopt;
      if (fConnection.read(image->second.size()).size() != image->second.size()) return std::nullopt;
    }
  }
  // `skip`: stamps of the client's own commits, which do not count as a
  // change of the group since its stamp.
  void sendLock(std::uint32_t group, const std::vector<std::uint64_t>& skip = {}) {
    fConnection.u16(133).u32(group).u32(std::uint32_t(fStamp)).u32(std::uint32_t(fStamp >> 32));
    fConnection.u32(std::uint32_t(skip.size()));
    for (std::uint64_t own : skip) fConnection.u32(std::uint32_t(own)).u32(std::uint32_t(own >> 32));
    fConnection.send();
  }
  std::optional<std::uint16_t> lock(std::uint32_t group, const std::vector<std::uint64_t>& skip = {}) {
    sendLock(group, skip);
    return fConnection.readU16();
  }
  // Request 132: the object and its group, for the object as the client
  // last saw it.
  std::optional<std::uint16_t> lockObject(std::uint32_t object, const std::vector<std::uint64_t>& skip = {}) {
    fConnection.u16(132).u32(object).u32(std::uint32_t(fStamp)).u32(std::uint32_t(fStamp >> 32));
    fConnection.u32(std::uint32_t(skip.size()));
    for (std::uint64_t own : skip) fConnection.u32(std::uint32_t(own)).u32(std::uint32_t(own >> 32));
    fConnection.send();
    return fConnection.readU16();
  }
  // Request 131.
  std::optional<std::uint16_t> rollback() {
    fConnection.u16(131).send();
    return fConnection.readU16();
  }
  const std::vector<std::uint64_t>& ownStamps() const { return fOwnStamps; }
  // The stamp of the client's latest put, 0 before any.
  std::uint64_t lastOwnStamp() const { return fOwnStamps.empty() ? 0 : fOwnStamps.back(); }
  // Puts the seeded images back: a change of each object.
  bool put(const std::vector<std::uint32_t>& ids) { return putAnswer(ids) == kDone; }
  // The put's first status other than done, else its last.
  std::optional<std::uint16_t> putAnswer(const std::vector<std::uint32_t>& ids) {
    fConnection.u16(129).u32(0).u32(std::uint32_t(ids.size()));
    for (std::uint32_t id : ids) fConnection.u32(id);
    fConnection.send();
    const auto first = fConnection.readU16();
    if (first != kDone) return first;
    const Bytes stamp = fConnection.read(8);
    if (stamp.size() != 8) return std::nullopt;
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = value << 8 | stamp[std::size_t(i)];
    fOwnStamps.push_back(value);
    for (std::uint32_t id : ids) fConnection.raw(fImages.at(id).data(), fImages.at(id).size());
    fConnection.send();
    return fConnection.readU16();
  }
  std::optional<std::uint16_t> commit() {
    fConnection.u16(130).send();
    return fConnection.readU16();
  }
  // The group fetched and locked, the seeded images put back and committed:
  // done, or the first other answer (none when the link broke).
  std::optional<std::uint16_t> commitChange(std::uint32_t group, const std::vector<std::uint32_t>& ids) {
    if (!fetch(0, {group})) return std::nullopt;
    if (const auto locked = lock(group, fOwnStamps); locked != kDone) return locked;
    if (const auto put = putAnswer(ids); put != kDone) return put;
    return commit();
  }

private:
  Connection fConnection;
  const std::map<std::uint32_t, Bytes>& fImages;
  std::uint64_t fStamp = 0;
  std::vector<std::uint64_t> fOwnStamps;
};

}  // namespace ServerTest
