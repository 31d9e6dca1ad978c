// Peers that never log in, or log in without credentials, against the real
// program: what they leave in the certificate list is live and the group
// check at the next start finds nothing wrong; requests they make before a
// log-in, and a web session's reads, hold no lock that keeps a user waiting;
// a web session may not lock.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <latch>
#include <thread>

#include "../E2E/DataClient.h"
#include "DbNotify.h"

namespace {

using namespace ServerTest;
using Vexil::Odb::OdbStorage;

constexpr std::uint64_t kLatestStamp = ~0ull >> 1;  // nothing counts as changed since

struct Seeded {
  std::uint32_t alice = 0, bob = 0, aliceGroup = 0, note = 0, accounts = 0;
  std::map<std::uint32_t, Bytes> images;
};

Seeded seed(const std::string& dataDir) {
  Seeded s;
  EXPECT_TRUE(seedMaster(dataDir, [&](OdbStorage& storage, TolmServer::MasterDatabase& database) {
    s.alice = addAccount(database, "alice", "a-secret");
    s.bob = addAccount(database, "bob", "b-secret");
    s.accounts = database.root()->accounts()->getId();
    auto* alice = dynamic_cast<Vexil::Sync::SyncObject*>(storage.findObject(s.alice));
    s.aliceGroup = alice->groupId();
    // An object in alice's own group: what she changes, and what a
    // certificate issued for her joins.
    auto* note = new (&storage) Notification(s.aliceGroup);
    listNotification(storage, s.alice, note);
    s.note = note->getId();
    s.images[s.note] = imageOf(note);
  }));
  return s;
}

// The certificate request for a login (153) or a web one (155): the new
// certificate's id, 0 when refused.
std::uint32_t requestCertificate(Connection& c, const char* login) {
  if (login)
    c.u16(153).text(login).send();
  else
    c.u16(155).send();
  if (c.readU16() != kDone) return 0;
  if (c.read(16).size() != 16) return 0;
  return c.readU32().value_or(0);
}

std::optional<std::uint16_t> webLogIn(Connection& c) {
  const std::uint8_t certificate[16] = {};
  c.u16(156).raw(certificate, sizeof certificate).u32(0).send();
  const auto status = c.readU16();
  if (status == kDone) c.read(32);
  return status;
}

// Alice changes the object in her group from a connection of her own.
void aliceChangesHerNote(const ServerFolder& folder, const Seeded& s) {
  Client alice(folder.dataPort(), s.images);
  ASSERT_TRUE(alice.connected());
  std::uint32_t account = 0;
  ASSERT_EQ(alice.logIn("alice", "a-secret", account), kDone);
  EXPECT_EQ(account, s.alice);
  alice.setStamp(kLatestStamp);
  ASSERT_EQ(alice.lock(s.aliceGroup), kDone);
  ASSERT_TRUE(alice.put({s.note}));
  ASSERT_EQ(alice.commit(), kDone);
}

class HostilePeers : public ::testing::Test {
protected:
  void SetUp() override {
    s = seed(folder.root());
    ASSERT_NE(s.alice, 0u);
    start();
  }
  void TearDown() override { stop(); }

  void start() {
    server = std::make_unique<ServerProcess>();
    ASSERT_TRUE(folder.start(*server));
    ASSERT_TRUE(server->waitReady()) << server->stderrText();
  }
  void stop() {
    if (!server) return;
    server->signal(SIGTERM);
    EXPECT_EQ(server->waitExit(), 0) << server->stderrText();
    server.reset();
  }
  std::string log() const { return readFile(folder.path("tolmsrv9x.log")); }
  // A restart checks every group at the open: no error may show.
  void expectSoundRestart() {
    stop();
    start();
    const auto totals = logLines(log(), "SSM: TOTAL: ");
    ASSERT_FALSE(totals.empty()) << log();
    EXPECT_NE(totals.back().find("errors=0 (0 fatal)"), std::string::npos) << totals.back();
    EXPECT_TRUE(logLines(log(), "Assertion failed").empty()) << log();
    stop();
  }
  // The certificate list's entries; each must name a live certificate.
  std::vector<std::uint32_t> listedCertificates() {
    std::vector<std::uint32_t> ids;
    EXPECT_TRUE(seedMaster(folder.root(), [&](OdbStorage& storage, TolmServer::MasterDatabase& database) {
      ClientCertificateList* list = database.root()->certificateList();
      for (std::uint32_t i = 0; i < list->size(); ++i) {
        const std::uint32_t id = list->idAt(i);
        ids.push_back(id);
        EXPECT_EQ(storage.checkId(id), OdbStorage::isAllocatedId) << std::hex << id;
        if (storage.checkId(id) == OdbStorage::isAllocatedId) {
          EXPECT_NE(dynamic_cast<ClientCertificate*>(storage.findObject(id)), nullptr) << std::hex << id;
        }
      }
    }));
    return ids;
  }

  ServerFolder folder;
  Seeded s;
  std::unique_ptr<ServerProcess> server;
};

TEST_F(HostilePeers, PeersThatDropLeaveOnlyLiveCertificatesAndSoundGroups) {
  // A certificate is kept at once, before a log-in and on a session alike:
  // its issuing commits before the answer.
  std::uint32_t beforeLogIn = 0, web = 0, inSession = 0;
  {
    Connection c(folder.dataPort());
    beforeLogIn = requestCertificate(c, "alice");
  }
  {
    Connection c(folder.dataPort());
    web = requestCertificate(c, nullptr);
  }
  {
    Client bob(folder.dataPort(), s.images);
    std::uint32_t account = 0;
    ASSERT_EQ(bob.logIn("bob", "b-secret", account), kDone);
    inSession = requestCertificate(bob.wire(), "bob");
  }
  ASSERT_NE(beforeLogIn, 0u);
  ASSERT_NE(web, 0u);
  ASSERT_NE(inSession, 0u);
  expectSoundRestart();
  const auto listed = listedCertificates();
  EXPECT_EQ(std::count(listed.begin(), listed.end(), beforeLogIn), 1);
  EXPECT_EQ(std::count(listed.begin(), listed.end(), web), 1);
  EXPECT_EQ(std::count(listed.begin(), listed.end(), inSession), 1);
}

TEST_F(HostilePeers, TwoPeersAskingForCertificatesAtOnceAllGetThem) {
  constexpr int kRounds = 25;
  std::latch ready(2);
  std::atomic<int> issued{0};
  auto ask = [&](const char* login) {
    ready.arrive_and_wait();
    for (int i = 0; i < kRounds; ++i) {
      // One certificate per connection: each round connects anew, from an
      // address of its own (a peer address has a quota before log-in).
      const std::string from = std::string("127.0.") + (login ? "1." : "2.") + std::to_string(i + 1);
      Connection c(folder.dataPort(), "127.0.0.1", from.c_str());
      if (requestCertificate(c, login)) ++issued;
    }
  };
  std::thread forAlice(ask, "alice"), forWeb(ask, nullptr);
  forAlice.join();
  forWeb.join();
  EXPECT_EQ(issued.load(), 2 * kRounds) << log();
  expectSoundRestart();
  EXPECT_EQ(listedCertificates().size(), std::size_t(2 * kRounds));
}

TEST_F(HostilePeers, AnIdlePeerWithoutCredentialsKeepsNoUserWaiting) {
  struct Case {
    const char* what;
    std::function<void(Connection&)> act;
  };
  const Case cases[] = {
      {"a certificate naming alice",
       [&](Connection& c) { EXPECT_NE(requestCertificate(c, "alice"), 0u); }},
      {"a failed log-in as alice",
       [&](Connection& c) {
         const std::uint8_t certificate[16] = {};
         c.u16(151).text("alice").text("wrong").raw(certificate, sizeof certificate).u32(0).send();
         EXPECT_EQ(c.readU16(), 5);
       }},
      {"a web session that read alice's object",
       [&](Connection& c) {
         ASSERT_EQ(webLogIn(c), kDone);
         c.u16(134).u32(s.note).send();
         EXPECT_EQ(c.read(s.images.at(s.note).size()).size(), s.images.at(s.note).size());
       }},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    Connection idle(folder.dataPort());
    test.act(idle);
    aliceChangesHerNote(folder, s);
    // The idle peer was not cut off to free alice: it is still served.
    idle.u16(0).send();
    EXPECT_EQ(idle.readU32(), 133u);
  }
}

// A session without a certificate asks for one: another account's is
// refused; its own is committed before the answer, so that neither the
// account's group nor the certificate list stays locked by an idle peer.
TEST_F(HostilePeers, ACertificateOnASessionIsItsOwnAndCommittedAtOnce) {
  Client bob(folder.dataPort(), s.images);
  std::uint32_t account = 0;
  ASSERT_EQ(bob.logIn("bob", "b-secret", account), kDone);
  bob.wire().u16(153).text("alice").send();
  EXPECT_EQ(bob.wire().readU16(), 4);  // no such login
  aliceChangesHerNote(folder, s);
  ASSERT_NE(requestCertificate(bob.wire(), "bob"), 0u);
  // Another peer's certificate goes into the same list.
  Connection other(folder.dataPort());
  EXPECT_NE(requestCertificate(other, "alice"), 0u);
  EXPECT_TRUE(logLines(log(), "kept write locks without a request").empty()) << log();
}

TEST_F(HostilePeers, AWebSessionMayNotLockAndLogInsGoOn) {
  Connection web(folder.dataPort());
  ASSERT_EQ(webLogIn(web), kDone);
  // The account directory, with the lock flag: refused like any write.
  web.u16(128).u32(s.accounts).u8(1).u32(0).u32(0).u32(0).u32(0).send();
  EXPECT_EQ(web.readU16(), kFailed);
  EXPECT_TRUE(web.closedByPeer());
  for (const auto& [login, password] : {std::pair{"alice", "a-secret"}, std::pair{"bob", "b-secret"}}) {
    Client c(folder.dataPort(), s.images);
    std::uint32_t account = 0;
    EXPECT_EQ(c.logIn(login, password, account), kDone) << login;
  }
  // The refused session ended: a new one may begin.
  Connection again(folder.dataPort());
  EXPECT_EQ(webLogIn(again), kDone);
}

}  // namespace
