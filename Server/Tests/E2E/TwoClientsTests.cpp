// Two clients on the real program: a seeded master database, log-in and
// the common root, a group lock that waits for the other's commit, changes
// seen across connections, a SIGKILL with a restart on the same folder, and
// the administrator's stop with its history records.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>

#include <cstdio>
#include <map>
#include <set>
#include <sstream>

#include "../Process/ServerProcess.h"
#include "DbAccounts.h"
#include "DbNotify.h"
#include "HistoryManager.h"
#include "MasterDatabase.h"
#include "Server.h"
#include "ServerDatabaseRoot.h"
#include "ServerPeopleModel.h"
#include "_OdbStorage.h"
#include "_OdbStream.h"
#include "_SyncObject.h"
#include "_SyncServerMngr.h"

namespace {

using namespace ServerTest;
using Vexil::Odb::OdbStorage;
using Vexil::Sync::SyncGroupId;
using Vexil::Sync::SyncServerManager;

constexpr std::uint16_t kDone = 0;
constexpr std::uint16_t kFailed = 0xFFFF;

class ByteOut : public Vexil::Odb::OdbObjectOutStream {
public:
  void write(const void* data, std::uint32_t n) override {
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + n);
  }
  Bytes bytes;
};

Bytes imageOf(Vexil::Odb::OdbObject* object) {
  ByteOut out;
  Vexil::Odb::writeObject(out, object, true);
  return out.bytes;
}

// What the seeding left in the master database: the ids and the images a
// client sends back to change an object.
struct Seeded {
  std::uint32_t alice = 0, bob = 0, commonRoot = 0;
  std::uint32_t g = 0, x = 0, y = 0, z = 0;  // group G and three objects in it
  std::uint32_t h = 0, w = 0;                // another group and its object
  std::map<std::uint32_t, Bytes> images;
};

// The master database with the server build's model and start-up, plus
// the accounts "alice" and "bob" and two groups of notifications.
Seeded seed(const std::string& dataDir) {
  Seeded s;
  installServerModel();
  OdbStorage storage(Vexil::String::String((dataDir + "/tolm").c_str()), 0x1400000, false, 20);
  SyncServerManager& groups = SyncServerManager::instance();
  groups.init(&storage);
  EXPECT_TRUE(storage.open());
  groups.attachSessionContext();
  auto database = TolmServer::createMasterDatabase();
  database->attach(storage, TolmServer::kServerBuild);
  storage.beginTransaction();
  auto* accounts = dynamic_cast<Accounts*>(database->root()->accounts());
  auto add = [&](const char* login, const char* password) {
    Account* account = Account::create(accounts, login);
    account->setPassword(password);
    account->setCanLogIn(Account::rsYes);
    accounts->addAccount(account);
    return account->getId();
  };
  s.alice = add("alice", "a-secret");
  s.bob = add("bob", "b-secret");
  s.commonRoot = database->root()->common()->getId();
  auto* g = new (&storage) SyncGroupId;
  auto* h = new (&storage) SyncGroupId;
  s.g = g->getId();
  s.h = h->getId();
  Vexil::Odb::OdbObject* made[] = {g, h, new (&storage) Notification(s.g), new (&storage) Notification(s.g),
                                   new (&storage) Notification(s.g), new (&storage) Notification(s.h)};
  s.x = made[2]->getId();
  s.y = made[3]->getId();
  s.z = made[4]->getId();
  s.w = made[5]->getId();
  for (auto* object : made) s.images[object->getId()] = imageOf(object);
  EXPECT_EQ(storage.commit(), 1);
  groups.detachSessionContext();
  storage.close();
  groups.shutdown();
  return s;
}

// One data connection speaking the data protocol as the client layer does.
class Client {
public:
  Client(std::uint16_t port, const Seeded& seeded) : fConnection(port), fSeeded(seeded) {}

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
      const auto image = fSeeded.images.find(*id);
      if (image == fSeeded.images.end()) return std::nullopt;
      if (fConnection.read(image->second.size()).size() != image->second.size()) return std::nullopt;
    }
  }
  void sendLock(std::uint32_t group) {
    fConnection.u16(133).u32(group).u32(std::uint32_t(fStamp)).u32(std::uint32_t(fStamp >> 32)).u32(0).send();
  }
  std::optional<std::uint16_t> lock(std::uint32_t group) {
    sendLock(group);
    return fConnection.readU16();
  }
  // Puts the seeded images back: a change of each object.
  bool put(const std::vector<std::uint32_t>& ids) {
    fConnection.u16(129).u32(0).u32(std::uint32_t(ids.size()));
    for (std::uint32_t id : ids) fConnection.u32(id);
    fConnection.send();
    if (fConnection.readU16() != kDone) return false;
    const Bytes stamp = fConnection.read(8);
    if (stamp.size() != 8) return false;
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = value << 8 | stamp[std::size_t(i)];
    fOwnStamps.push_back(value);
    for (std::uint32_t id : ids) fConnection.raw(fSeeded.images.at(id).data(), fSeeded.images.at(id).size());
    fConnection.send();
    return fConnection.readU16() == kDone;
  }
  std::optional<std::uint16_t> commit() {
    fConnection.u16(130).send();
    return fConnection.readU16();
  }

private:
  Connection fConnection;
  const Seeded& fSeeded;
  std::uint64_t fStamp = 0;
  std::vector<std::uint64_t> fOwnStamps;
};

// The lines of the server's log that hold this text.
std::vector<std::string> logLines(const std::string& log, const std::string& what) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);)
    if (line.find(what) != std::string::npos) lines.push_back(line);
  return lines;
}

// Waits, bounded, until the log holds `count` lines with this text; the
// log file's changes wake the wait.
bool waitForLogLines(const std::string& path, const std::string& what, std::size_t count, int ms = kWaitMs) {
  const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (watch < 0) return false;
  ::inotify_add_watch(watch, path.c_str(), IN_MODIFY);
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  bool found = false;
  for (;;) {
    if (logLines(readFile(path), what).size() >= count) {
      found = true;
      break;
    }
    pollfd p{watch, POLLIN, 0};
    if (::poll(&p, 1, msLeft(deadline)) != 1) break;
    char events[4096];
    while (::read(watch, events, sizeof events) > 0) {
    }
  }
  ::close(watch);
  return found;
}

TEST(TwoClients, LockWaitChangesSeenAcrossAKillAndTheAdministratorsStop) {
  ServerFolder folder;
  const Seeded s = seed(folder.root());
  ASSERT_NE(s.alice, 0u);

  std::uint64_t before = 0;  // the stamp before any change
  // The data handler's requests go to the log: the test sees B's lock
  // request arrive while A's transaction holds the group.
  writeFile(folder.path("tolmsrv9x.trf"), "[unit_debug_levels]\nDataServerLogic=1\n");
  {
    ServerProcess server;
    ASSERT_TRUE(folder.start(server));
    ASSERT_TRUE(server.waitReady()) << server.stderrText();

    Client a(folder.dataPort(), s), b(folder.dataPort(), s);
    ASSERT_TRUE(a.connected() && b.connected());
    std::uint32_t accountA = 0, accountB = 0;
    ASSERT_EQ(a.logIn("alice", "a-secret", accountA), kDone);
    ASSERT_EQ(b.logIn("bob", "b-secret", accountB), kDone);
    EXPECT_EQ(accountA, s.alice);
    EXPECT_EQ(accountB, s.bob);
    EXPECT_EQ(a.commonRoot(), s.commonRoot);
    EXPECT_EQ(b.commonRoot(), s.commonRoot);

    // Both start from the whole of G and of the other group.
    const std::set<std::uint32_t> all{s.g, s.x, s.y, s.z, s.h, s.w};
    EXPECT_EQ(a.fetch(s.x, {s.g, s.h}), all);
    EXPECT_EQ(b.fetch(s.x, {s.g, s.h}), all);
    before = a.stamp();

    // A changes X under its lock; B's lock waits for A's transaction and,
    // G having changed meanwhile, is refused.
    ASSERT_EQ(a.lock(s.g), kDone);
    ASSERT_TRUE(a.put({s.x}));
    char lockLine[64];
    std::snprintf(lockLine, sizeof lockLine, "DSL: processLockWriteGroup(%X)", unsigned(s.g));
    b.sendLock(s.g);
    ASSERT_TRUE(waitForLogLines(folder.path("tolmsrv9x.log"), lockLine, 2));
    // No answer while A's transaction holds G.
    EXPECT_TRUE(b.wire().read(2, 0).empty());
    ASSERT_EQ(a.commit(), kDone);
    EXPECT_EQ(b.wire().readU16(), kFailed);
    // B fetches and sees X changed, then changes Y.
    const auto afterX = b.fetch(s.x, {s.g, s.h});
    ASSERT_TRUE(afterX);
    EXPECT_TRUE(afterX->count(s.x));
    EXPECT_FALSE(afterX->count(s.y));
    ASSERT_EQ(b.lock(s.g), kDone);
    ASSERT_TRUE(b.put({s.y}));
    ASSERT_EQ(b.commit(), kDone);
    const auto afterY = a.fetch(s.x, {s.g, s.h});
    ASSERT_TRUE(afterY);
    EXPECT_TRUE(afterY->count(s.y));
    EXPECT_FALSE(afterY->count(s.x));
    EXPECT_FALSE(afterY->count(s.z));

    // A puts Z and does not commit; B commits W in the other group; the
    // server dies with both open.
    ASSERT_EQ(a.lock(s.g), kDone);
    ASSERT_TRUE(a.put({s.z}));
    ASSERT_EQ(b.lock(s.h), kDone);
    ASSERT_TRUE(b.put({s.w}));
    ASSERT_EQ(b.commit(), kDone);
    server.signal(SIGKILL);
    ASSERT_EQ(server.waitExit(), 128 + SIGKILL);
  }

  // The restart on the same folder: the storage opens over its page log
  // and the group check at the open finds nothing wrong.
  ServerProcess server;
  ASSERT_TRUE(folder.start(server));
  ASSERT_TRUE(server.waitReady()) << server.stderrText();
  {
    const std::string log = readFile(folder.path("tolmsrv9x.log"));
    const auto totals = logLines(log, "SSM: TOTAL: ");
    ASSERT_EQ(totals.size(), 1u) << log;
    EXPECT_NE(totals[0].find("errors=0 (0 fatal)"), std::string::npos) << totals[0];
    Client a(folder.dataPort(), s), b(folder.dataPort(), s);
    std::uint32_t account = 0;
    ASSERT_EQ(a.logIn("alice", "a-secret", account), kDone);
    ASSERT_EQ(b.logIn("bob", "b-secret", account), kDone);
    a.setStamp(before);
    const auto changed = a.fetch(s.x, {s.g, s.h});
    ASSERT_TRUE(changed);
    EXPECT_TRUE(changed->count(s.x));
    EXPECT_TRUE(changed->count(s.y));
    EXPECT_TRUE(changed->count(s.w));
    EXPECT_FALSE(changed->count(s.z));
  }

  Connection control(folder.controlPort());
  ASSERT_TRUE(control.connected());
  EXPECT_EQ(adminLogin(control), 0);
  control.u16(kShutdown).text("Admin").text("").send();
  EXPECT_EQ(control.readU16(), 0);
  EXPECT_EQ(server.waitExit(), 0) << server.stderrText();
  // The killed run wrote no records; this run's two data connections
  // wrote one each.
  TolmServer::HistoryManager history(folder.path("history"));
  EXPECT_EQ(history.recentElements(100).size(), 2u);
}

}  // namespace
