// The data handler in process: a master storage of the server build in a
// temporary folder with the account directory ("alice" and "bob", who write
// the test's items, which belong to no project, as administrators; "erin",
// a plain member; a disabled "carol" and the administrator), one group
// holding two items, and
// connections that run the real handler on a thread of their own over a
// socket pair. The test writes requests and reads the exact reply bytes.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ConnectionThreads.h"
#include "DataServerLogic.h"
#include "DbAccounts.h"
#include "HistoryManager.h"
#include "Services.h"
#include "Tests/Support/TempDir.h"
#include "_OdbStorage.h"
#include "_OdbStream.h"
#include "_SyncObject.h"
#include "_SyncObjectGroup.h"
#include "_SyncServerMngr.h"

namespace DataProtocolTest {

using Bytes = std::vector<std::uint8_t>;
using Vexil::Odb::OdbStorage;
using Vexil::Odb::OdbVtblTag;
using Vexil::Platforms::Guid;
using namespace Vexil::Sync;
using namespace TolmServer;

#pragma pack(push, 1)
class Item : public SyncObject {
  ODB_DECLARE_CLASS(Item)

public:
  Item() = default;
  explicit Item(std::uint32_t group) : SyncObject(group) {}
  explicit Item(OdbVtblTag tag) : SyncObject(tag) {}
  std::uint32_t fValue;
};
#pragma pack(pop)

// Little-endian pieces of an exchange.
struct Wire {
  Bytes b;
  Wire& u8(std::uint8_t v) {
    b.push_back(v);
    return *this;
  }
  Wire& u16(std::uint16_t v) { return u8(std::uint8_t(v)).u8(std::uint8_t(v >> 8)); }
  Wire& u32(std::uint32_t v) { return u16(std::uint16_t(v)).u16(std::uint16_t(v >> 16)); }
  Wire& stamp(std::uint64_t v) { return u32(std::uint32_t(v)).u32(std::uint32_t(v >> 32)); }
  Wire& str(const std::string& s) {
    u32(std::uint32_t(s.size()));
    b.insert(b.end(), s.begin(), s.end());
    return *this;
  }
  Wire& guid(const Guid& g) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&g);
    b.insert(b.end(), p, p + sizeof g);
    return *this;
  }
  Wire& bytes(const Bytes& more) {
    b.insert(b.end(), more.begin(), more.end());
    return *this;
  }
};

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

inline Guid guidOf(std::uint8_t fill) {
  Guid g;
  std::memset(static_cast<void*>(&g), fill, sizeof g);
  return g;
}

// The directory over the test storage; certificates are items of a group of
// their own.
class TestDirectory final : public DataSessionDirectory {
public:
  Accounts* accounts() override { return fAccounts; }
  std::uint32_t commonRootId() override { return 0x0800ABCDu; }
  Guid databaseUuid() override { return guidOf(0xDB); }
  Guid restorePoint() override { return guidOf(0x5E); }
  std::uint32_t createCertificate(Account*, const std::string&, ConnectionCertificate&, Guid& uuid) override {
    if (beforeIssue) beforeIssue();
    uuid = Guid::generate();
    auto* group = new (fStorage) SyncGroupId;
    return (new (fStorage) Item(group->getId()))->getId();
  }
  Accounts* fAccounts = nullptr;
  OdbStorage* fStorage = nullptr;
  // Runs on the handler's thread before each certificate is made.
  std::function<void()> beforeIssue;
};

// One connection; the handler runs until the connection ends.
class Connection {
public:
  // `peer`: the address the handler sees the connection come from.
  Connection(ServiceBase& service, const DataServerSetup& setup, const std::string& peer = "127.0.0.1") {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) throw std::runtime_error("socketpair");
    fPeer = pair[0];
    // A reply that never comes fails the test instead of hanging it.
    timeval limit{30, 0};
    ::setsockopt(fPeer, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    auto* connection = new Vexil::Net::SocksSocketConnection(pair[1], nullptr, Vexil::String::String(peer.c_str()));
    fThread = std::make_unique<ServerSocketThread>(new Vexil::Net::TCPDataSocket(connection), pair[1], peer,
                                                   isLoopbackAddress(peer), &service);
    fRunner = std::thread([this, setup] { dataConnectionHandler(setup)(*fThread); });
  }
  ~Connection() { close(); }

  void send(const Wire& w) { ASSERT_TRUE(trySend(w)); }
  // False when the handler has closed the connection.
  bool trySend(const Wire& w) { return ::send(fPeer, w.b.data(), w.b.size(), MSG_NOSIGNAL) == ssize_t(w.b.size()); }
  Bytes read(std::size_t n) {
    Bytes got(n);
    std::size_t have = 0;
    while (have < n) {
      const ssize_t r = ::recv(fPeer, got.data() + have, n - have, 0);
      if (r <= 0) break;
      have += std::size_t(r);
    }
    got.resize(have);
    return got;
  }
  // The reply must be exactly these bytes (and nothing else yet).
  void expect(const Wire& w) { EXPECT_EQ(read(w.b.size()), w.b); }
  // Whether a reply (or the end) came within `ms`.
  bool answered(int ms) {
    pollfd p{fPeer, POLLIN, 0};
    return ::poll(&p, 1, ms) == 1;
  }
  // The handler ended the connection: nothing more comes.
  void expectClosed() {
    // Bytes the handler never read make the end a reset.
    std::uint8_t extra;
    const ssize_t r = ::recv(fPeer, &extra, 1, 0);
    const bool closed = r == 0 || (r < 0 && errno == ECONNRESET);
    EXPECT_TRUE(closed) << r << " " << errno;
    // A handler that did not end is ended here, so the test goes on.
    if (!closed) ::shutdown(fPeer, SHUT_RDWR);
    join();
  }
  void join() {
    if (fRunner.joinable()) fRunner.join();
  }
  void close() {
    if (fPeer >= 0) ::shutdown(fPeer, SHUT_RDWR);
    join();
    if (fPeer >= 0) ::close(fPeer);
    fPeer = -1;
  }
  ServerSocketThread& thread() { return *fThread; }

private:
  int fPeer = -1;
  std::unique_ptr<ServerSocketThread> fThread;
  std::thread fRunner;
};

class DataProtocolFixture : public ::testing::Test {
public:
  void SetUp() override {
    ASSERT_TRUE(dir.ok());
    storage = std::make_unique<OdbStorage>(Vexil::String::String(dir.path("master").c_str()), 20000000, false, 8);
    if (sizeLimit) storage->setSizeLimit(sizeLimit);
    groups().init(storage.get());
    ASSERT_TRUE(storage->open());
    groups().attachSessionContext();
    storage->beginTransaction();
    accounts = Accounts::createDirectory(storage.get());
    admin = accounts->findAccountByLogin("Admin");
    admin->setPassword("root");
    alice = addAccount("alice", "a-secret");
    bob = addAccount("bob", "b-secret");
    alice->setSystemAdministrator(Account::rsYes);
    bob->setSystemAdministrator(Account::rsYes);
    erin = addAccount("erin", "e-secret");
    Account* carol = addAccount("carol", "c-secret");
    carol->setDisabled(true);
    group = new (storage.get()) SyncGroupId;
    x = new (storage.get()) Item(group->getId());
    y = new (storage.get()) Item(group->getId());
    ASSERT_EQ(storage->commit(), 1);
    directory.fAccounts = accounts;
    directory.fStorage = storage.get();
    setup.storage = storage.get();
    setup.directory = &directory;
    setup.history = &history;
    setup.updateFolder = dir.path("AutoUpdate");
    setup.loopbackOwner = &loopbackOwner;
    setup.certificateQuota = &certificateQuota;
    setup.committedStamps = std::make_shared<TolmServer::CommittedGroupStamps>();
  }
  void TearDown() override {
    storage->rollbackAll();
    groups().detachSessionContext();
    storage->close();
    groups().shutdown();
  }

  static SyncServerManager& groups() { return SyncServerManager::instance(); }

  Account* addAccount(const char* login, const char* password) {
    Account* account = Account::create(accounts, login);
    account->setPassword(password);
    account->setCanLogIn(Account::rsYes);
    accounts->addAccount(account);
    return account;
  }
  std::unique_ptr<Connection> connect(const std::string& peer = "127.0.0.1") {
    return std::make_unique<Connection>(service, setup, peer);
  }

  static Wire login(const std::string& user, const std::string& password) {
    return Wire().u16(151).str(user).str(password).guid(guidOf(0xC1)).u32(0x08000042u);
  }
  static Wire loggedIn(Account* account) {
    return Wire().u16(0).u32(account->getId()).guid(guidOf(0xDB)).guid(guidOf(0x5E));
  }
  void logIn(Connection& c, Account* account, const std::string& password) {
    c.send(login(account->userId().c_str(), password));
    c.expect(loggedIn(account));
  }

  Vexil::Testing::TempDir dir{"dataproto"};
  // The size the database may grow to; 0 for its format's.
  std::uint32_t sizeLimit = 0;
  std::unique_ptr<OdbStorage> storage;
  Accounts* accounts = nullptr;
  Account* admin = nullptr;
  Account* alice = nullptr;
  Account* bob = nullptr;
  Account* erin = nullptr;
  SyncGroupId* group = nullptr;
  Item* x = nullptr;
  Item* y = nullptr;
  TestDirectory directory;
  // A server started by hand that lets this machine use the empty password.
  LoopbackOwner loopbackOwner{"", true};
  CertificateQuota certificateQuota;
  HistoryManager history{dir.path("history")};
  ConnectionThreads threads{8};
  ServiceBase service{"TCP", 0, SocketKind::Tcp, threads};
  DataServerSetup setup;
};

}  // namespace DataProtocolTest
