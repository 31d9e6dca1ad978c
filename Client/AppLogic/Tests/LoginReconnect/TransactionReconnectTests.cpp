// A link that goes down under an open transaction: the controller's
// reconnect logs in again, which is a new server session without the old
// one's transaction and locks, so the transaction starts over on it. A
// reconnect at a transaction's first request restarts nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../Handshake/FakeDataServer.h"
#include "../Support/ScriptedHost.h"
#include "ConnectionIdentity.h"
#include "DataModelInit.h"
#include "SynchroLogic.h"
#include "Tests/Support/TempDir.h"
#include "_OdbStorage.h"
#include "_SyncClntManager.h"
#include "_SyncTransactBlock.h"

using namespace AppLogicTest;
using AppLogic::SynchroLogic;
using Vexil::Sync::SyncClientTransactMngr;

namespace TransactionReconnectTests {

// Logs in, answers fetches with "nothing changed", commits and rolls back.
bool answer(std::uint16_t code, FakeDataServer::Link& link) {
  switch (code) {
    case 0:
      link.put32(SynchroLogic::kTransportVersion);
      return true;
    case 151: {
      std::string login, password;
      std::uint8_t certificate[20];
      if (!link.text(login) || !link.text(password) || !link.read(certificate, sizeof certificate)) return false;
      link.put16(0);
      link.put32(0x1234);
      link.putBytes(0x5A, 16);
      link.putBytes(0, 16);
      return true;
    }
    case 128: {
      std::uint8_t head[4 + 1 + 8 + 4];
      if (!link.read(head, sizeof head)) return false;
      const std::uint32_t groups = head[13] | (head[14] << 8) | (head[15] << 16) | (std::uint32_t(head[16]) << 24);
      std::vector<std::uint8_t> rest(groups * 4 + 4);
      if (!link.read(rest.data(), rest.size())) return false;
      const std::uint8_t* k = rest.data() + groups * 4;
      std::vector<std::uint8_t> skips((k[0] | (k[1] << 8)) * 8u);
      if (!skips.empty() && !link.read(skips.data(), skips.size())) return false;
      link.put16(0);
      link.put32(50);
      link.put32(0);
      link.out.push_back(0);  // no object
      return true;
    }
    case 130:
    case 131:
      link.put16(0);
      return true;
    default:
      return false;
  }
}

class TransactionReconnect : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.ok());
    initDataModel();
    storage = std::make_unique<Vexil::Odb::OdbStorage>(Vexil::String::String(dir.path("store").c_str()), 5000000,
                                                       true, 8);
    Vexil::Sync::SyncClientManager::instance().init(storage.get());
    ASSERT_TRUE(storage->open());
    storage->commit();
    const std::uint8_t uuid[16] = {0xC1};
    identity.setClientCertificate(uuid, 0x77);
    Transport::ConnectionSettings settings;
    settings.tcpPort = server.port();
    logic.offlineInit(storage.get(), settings, &identity, "bob", "pw");
  }
  void TearDown() override {
    logic.logout();
    Vexil::Sync::SyncClientManager::instance().shutdown();
    storage->close();
  }
  static Vexil::Debug::DbgGroupRegister& group() {
    static Vexil::Debug::DbgGroupRegister g("TransactionReconnectTests.cpp", 0);
    return g;
  }

  Vexil::Testing::TempDir dir{"txnreconnect"};
  ScriptedHost host;
  AppLogic::MemoryIdentity identity;
  FakeDataServer server{answer};
  SynchroLogic logic;
  std::unique_ptr<Vexil::Odb::OdbStorage> storage;
};

TEST_F(TransactionReconnect, ANewSessionAfterTheTransactionSpokeToTheServerRestartsIt) {
  SyncClientTransactMngr& m = SyncClientTransactMngr::instance();
  int runs = 0;
  Vexil::Sync::runTransactBlock(group(), [&] {
    ++runs;
    m.refresh();  // the first request connects: nothing to restart
    if (runs == 1) logic.connection()->disconnect();
    m.refresh();
  });
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(server.connections(), 2);
  // The second session rolls back nothing of its own, then carries the
  // whole transaction to its commit.
  EXPECT_EQ(server.codes(), (std::vector<std::uint16_t>{0, 151, 128, 0, 151, 131, 128, 128, 130}));
  EXPECT_FALSE(m.isInTransaction());
}

}  // namespace TransactionReconnectTests
