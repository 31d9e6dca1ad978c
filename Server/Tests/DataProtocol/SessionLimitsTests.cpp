// Session requests that need a limit: an empty password and a web session
// only for the proven owner of a private server (request 157 or the secret
// in place of the password), never from another machine; certificates
// before log-in counted per peer address and account, those logged in with
// not at all.
#include "DataProtocolSupport.h"

namespace DataProtocolTest {
namespace {

const std::string kSecret(64, 's');
const Wire kWebLogIn = Wire().u16(156).guid(guidOf(4)).u32(0);
const Wire kWebLoggedIn = Wire().u16(0).guid(guidOf(0xDB)).guid(guidOf(0x5E));

class OwnerProof : public DataProtocolFixture {
protected:
  void SetUp() override {
    DataProtocolFixture::SetUp();
    storage->beginTransaction();
    nopass = addAccount("nopass", "");
    ASSERT_EQ(storage->commit(), 1);
    setup.loopbackOwner = &owner;  // a private server: it has a secret
  }
  LoopbackOwner owner{kSecret, false};
  Account* nopass = nullptr;
};

TEST_F(OwnerProof, TheSecretStandsForTheEmptyPasswordFromThisMachineOnly) {
  const struct {
    const char* peer;
    const char* login;
    std::string password;
    bool done;
  } cases[] = {
      {"127.0.0.1", "nopass", "", false},
      {"127.0.0.1", "nopass", kSecret, true},
      {"127.0.0.1", "nopass", kSecret.substr(1), false},
      {"127.0.0.1", "alice", kSecret, false},  // never in place of a real password
      {"127.0.0.1", "alice", "a-secret", true},
      {"10.0.0.1", "nopass", kSecret, false},
      {"10.0.0.1", "nopass", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.peer) + " " + c.login + " \"" + c.password + "\"");
    auto connection = connect(c.peer);
    connection->send(login(c.login, c.password));
    Account* account = std::string(c.login) == "alice" ? alice : nopass;
    connection->expect(c.done ? loggedIn(account) : Wire().u16(5));
    connection->close();
  }
}

TEST_F(OwnerProof, AProvenConnectionMayUseTheEmptyPasswordAndAWebSession) {
  auto stranger = connect("10.0.0.1");
  stranger->send(Wire().u16(157).str(kSecret));
  stranger->expect(Wire().u16(5));
  stranger->send(kWebLogIn);
  stranger->expect(Wire().u16(6));
  stranger->close();

  auto local = connect();
  local->send(kWebLogIn);
  local->expect(Wire().u16(6));
  local->send(Wire().u16(157).str("not it"));
  local->expect(Wire().u16(5));
  local->send(Wire().u16(157).str(kSecret));
  local->expect(Wire().u16(0));
  local->send(kWebLogIn);
  local->expect(kWebLoggedIn);
  local->send(login("nopass", ""));
  local->expect(loggedIn(nopass));
  local->close();
}

TEST(LoopbackOwnerRule, WhoNeedsNoPassword) {
  const LoopbackOwner privateServer{kSecret, false};
  const LoopbackOwner byHand{"", false};
  const LoopbackOwner byHandTrusting{"", true};
  const LoopbackOwner shortSecret{"short", false};  // no secret at all
  const struct {
    const char* what;
    const LoopbackOwner& owner;
    bool loopback;
    std::string presented;
    bool proven;
    std::string checkedWith;
    bool emptyAllowed;
  } cases[] = {
      {"owner's secret", privateServer, true, kSecret, false, "", true},
      {"secret from afar", privateServer, false, kSecret, false, kSecret, false},
      {"empty", privateServer, true, "", false, "", false},
      {"empty, proven", privateServer, true, "", true, "", true},
      {"a password", privateServer, true, "pw", false, "pw", false},
      {"by hand, empty", byHand, true, "", false, "", false},
      {"by hand, trusting", byHandTrusting, true, "", false, "", true},
      {"by hand, trusting, from afar", byHandTrusting, false, "", false, "", false},
      {"short secret", shortSecret, true, "short", false, "short", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const LoopbackOwner::Credential credential = c.owner.credential(c.loopback, c.presented, c.proven);
    EXPECT_EQ(credential.password, c.checkedWith);
    EXPECT_EQ(credential.emptyPasswordAllowed, c.emptyAllowed);
    // A web session follows the same rule as the empty password.
    EXPECT_EQ(c.owner.admitsWebSession(c.loopback, c.proven || c.owner.proves(c.loopback, c.presented)),
              c.emptyAllowed);
  }
}

TEST(CertificateQuotaRule, CountsPerAddressWithinItsWindow) {
  using Clock = CertificateQuota::Clock;
  CertificateQuota quota(3, std::chrono::minutes(10));
  const Clock::time_point t0 = Clock::now();
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(quota.take("10.0.0.7", 0, t0));
  EXPECT_FALSE(quota.take("10.0.0.7", 0, t0 + std::chrono::minutes(9)));
  EXPECT_TRUE(quota.take("10.0.0.8", 0, t0));
  // One IPv6 peer usually holds a whole /64.
  EXPECT_EQ(CertificateQuota::keyOf("2001:db8::1"), CertificateQuota::keyOf("2001:db8::ffff:2"));
  EXPECT_NE(CertificateQuota::keyOf("2001:db8::1"), CertificateQuota::keyOf("2001:db8:0:1::1"));
  EXPECT_EQ(CertificateQuota::keyOf("::ffff:10.0.0.7"), "::ffff:10.0.0.7");
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(quota.take("2001:db8::" + std::to_string(i + 1), 0, t0));
  EXPECT_FALSE(quota.take("2001:db8::9", 0, t0));
  // The window moves on.
  EXPECT_TRUE(quota.take("10.0.0.7", 0, t0 + std::chrono::minutes(10) + std::chrono::seconds(1)));
}

TEST(CertificateQuotaRule, EachAccountOfAnAddressHasItsOwnAndAGivenBackOneNoLongerCounts) {
  using Clock = CertificateQuota::Clock;
  CertificateQuota quota(2, std::chrono::minutes(10));
  const Clock::time_point t0 = Clock::now();
  // Twenty accounts behind one address: none waits for the others.
  for (std::uint32_t account = 1; account <= 20; ++account) EXPECT_TRUE(quota.take("10.0.0.7", account, t0));
  EXPECT_TRUE(quota.take("10.0.0.7", 7, t0));
  EXPECT_FALSE(quota.take("10.0.0.7", 7, t0));
  // Given back (logged in with), one more may be had; given back twice, the
  // same ticket frees nothing more.
  const auto ticket = quota.take("10.0.0.7", 8, t0 + std::chrono::seconds(1));
  ASSERT_TRUE(ticket);
  EXPECT_FALSE(quota.take("10.0.0.7", 8, t0));
  quota.giveBack(*ticket);
  quota.giveBack(*ticket);
  EXPECT_TRUE(quota.take("10.0.0.7", 8, t0 + std::chrono::seconds(2)));
  EXPECT_FALSE(quota.take("10.0.0.7", 8, t0 + std::chrono::seconds(2)));
}

class Certificates : public DataProtocolFixture {
protected:
  // The status of a certificate request on a new connection from `peer`.
  std::uint16_t request(const std::string& peer, bool web, const std::string& login = "alice") {
    auto c = connect(peer);
    c->send(web ? Wire().u16(155) : Wire().u16(153).str(login));
    const std::uint16_t status = statusOf(*c);
    c->close();
    return status;
  }
  static std::uint16_t statusOf(Connection& c) {
    const Bytes status = c.read(2);
    return status.size() == 2 ? std::uint16_t(status[0] | status[1] << 8) : 0xBAD;
  }
  CertificateQuota small{2};
};

TEST_F(Certificates, BeforeLogInEachPeerAddressGetsItsQuota) {
  setup.certificateQuota = &small;
  EXPECT_EQ(request("10.0.0.7", false), 0);
  EXPECT_EQ(request("10.0.0.7", true), 0);
  EXPECT_EQ(request("10.0.0.7", false), 0);
  EXPECT_EQ(request("10.0.0.7", true), 0);
  EXPECT_EQ(request("10.0.0.7", false), 0xFFFF);
  EXPECT_EQ(request("10.0.0.7", true), 0xFFFF);
  EXPECT_EQ(request("10.0.0.8", false), 0);
  // Another account of the same address has a quota of its own.
  EXPECT_EQ(request("10.0.0.7", false, "bob"), 0);
  // A logged-in client is not counted.
  auto session = connect("10.0.0.7");
  logIn(*session, alice, "a-secret");
  session->send(Wire().u16(155));
  EXPECT_EQ(session->read(2 + 16 + 4).size(), 22u);
}

// A web front-end asks a certificate for each session and opens the session
// with it: such certificates stop counting, while one no web log-in used
// (the log-in presented another) still counts.
TEST_F(Certificates, AWebCertificateItsWebLogInUsedNoLongerCounts) {
  setup.certificateQuota = &small;
  const Wire opened = Wire().u16(0).guid(guidOf(0xDB)).guid(guidOf(0x5E));
  for (int session = 0; session < 5; ++session) {
    auto c = connect();
    c->send(Wire().u16(155));
    ASSERT_EQ(statusOf(*c), 0) << "session " << session;
    const Bytes certificate = c->read(16 + 4);
    c->send(Wire().u16(156).bytes(certificate));
    c->expect(opened);
  }
  for (int session = 0; session < 2; ++session) {
    auto c = connect();
    c->send(Wire().u16(155));
    ASSERT_EQ(statusOf(*c), 0) << "unused " << session;
    c->read(16 + 4);
    c->send(Wire().u16(156).guid(guidOf(3)).u32(0));
    c->expect(opened);
  }
  EXPECT_EQ(request("127.0.0.1", true), 0xFFFF);
}

// A certificate whose making was given up (busy: it waited too long for a
// lock) was never made and does not count.
TEST_F(Certificates, OneGivenUpBusyDoesNotCount) {
  CertificateQuota one{1};
  setup.certificateQuota = &one;
  storage->beginTransaction();
  ASSERT_TRUE(storage->getWriteableObject(y->getId()));
  directory.beforeIssue = [this] {
    Vexil::Odb::OdbStorage::threadContext()->fLockWaitTime = 100;
    storage->getWriteableObject(y->getId());
  };
  EXPECT_EQ(request("10.0.0.7", false), 0xFFFC);
  storage->rollback();
  directory.beforeIssue = nullptr;
  EXPECT_EQ(request("10.0.0.7", false), 0);
  EXPECT_EQ(request("10.0.0.7", false), 0xFFFF);
}

// A team behind one office address starts at once: each client asks its
// certificate, then logs in with it. More accounts than the quota all get
// in, a member starts again and again, and certificates asked for without
// a log-in stay bounded for each account of the address.
TEST_F(Certificates, ATeamBehindOneAddressAllGetInAndCertificatesWithoutLogInStayBounded) {
  const std::size_t team = CertificateQuota::kDefaultPerAddress + 1;
  storage->beginTransaction();
  std::vector<Account*> members;
  for (std::size_t i = 0; i < team; ++i)
    members.push_back(addAccount(("member" + std::to_string(i)).c_str(), "m-secret"));
  ASSERT_EQ(storage->commit(), 1);

  std::vector<std::unique_ptr<Connection>> starts;
  for (Account* member : members) {
    starts.push_back(connect("192.0.2.10"));
    starts.back()->send(Wire().u16(153).str(member->userId().c_str()));
    const std::uint16_t status = statusOf(*starts.back());
    EXPECT_EQ(status, 0) << member->userId().c_str();
    if (status == 0) starts.back()->read(16 + 4);
  }
  for (std::size_t i = 0; i < team; ++i) logIn(*starts[i], members[i], "m-secret");
  starts.clear();

  // One member on new profiles, more often than the quota: each start logs in.
  for (std::size_t n = 0; n < CertificateQuota::kDefaultPerAddress + 1; ++n) {
    auto c = connect("192.0.2.10");
    c->send(Wire().u16(153).str("member0"));
    ASSERT_EQ(statusOf(*c), 0) << "start " << n;
    c->read(16 + 4);
    logIn(*c, members[0], "m-secret");
  }

  // Without a log-in (the first with a wrong password) each account's
  // certificates stop at the quota; a web certificate's too.
  for (const bool web : {false, true}) {
    std::size_t issued = 0;
    for (std::size_t n = 0; n < CertificateQuota::kDefaultPerAddress + 3; ++n) {
      auto c = connect("192.0.2.10");
      c->send(web ? Wire().u16(155) : Wire().u16(153).str("member1"));
      if (statusOf(*c) == 0) {
        ++issued;
        c->read(16 + 4);
      }
      if (!web && n == 0) {
        c->send(login("member1", "wrong"));
        EXPECT_EQ(statusOf(*c), 5);
      }
    }
    EXPECT_EQ(issued, CertificateQuota::kDefaultPerAddress) << (web ? "web" : "member1");
  }
}

}  // namespace
}  // namespace DataProtocolTest
