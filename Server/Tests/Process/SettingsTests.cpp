// The settings file at start-up: the restore flags (read before the storage
// is touched), the listen switch and refused ports.
#include <gtest/gtest.h>

#include <filesystem>

#include "MasterDatabase.h"
#include "_SyncServerMngr.h"
#include "Platform/_ini.h"
#include "ServerProcess.h"
#include "ServerSettings.h"
#include "_OdbStorage.h"

namespace ServerTest {
namespace {

// Gives "<absent>" both when the file cannot be loaded and when [General] lacks the key, so a
// comparison with an expected value fails in either case instead of seeing an empty string.
std::string iniValue(const std::string& path, const std::string& key) {
  Vexil::Platforms::IniDocument ini;
  std::string value;
  if (!ini.load(path.c_str()) || !ini.read("General", key, value)) return "<absent>";
  return value;
}

bool storageExists(const ServerFolder& folder) { return std::filesystem::exists(folder.path("tolm.odb")); }

// The expected 0 rules out two other ends: a server that outlives the wait gives an empty
// optional, which does not equal 0, and one killed outright by SIGTERM gives 128 + 15 = 143. After
// this returns with the process ended, its settings file, log and storage can be examined without
// the server still changing them.
void stopBySignal(ServerProcess& server) {
  server.signal(SIGTERM);
  EXPECT_EQ(server.waitExit(), 0);
}

// Whole numbers of [General] outside their range keep the default and are
// named in a warning; an empty value counts as absent.
TEST(ServerSettings, GeneralNumbersOutsideTheirRangeKeepTheDefault) {
  // A row sets one key, yet both limits are checked, so the key that is not set must show its
  // default: 256 connections or 30000 ms.
  struct Case {
    const char* key;
    const char* value;
    std::size_t cap;
    std::uint32_t stopLimit;
    bool warned;
  };
  const Case cases[] = {
      {"Max Connections", "2", 2, 30000, false},       {"Max Connections", "0", 256, 30000, true},
      {"Max Connections", "1021", 256, 30000, true},   {"Stop Time Limit", "1000", 256, 1000, false},
      {"Stop Time Limit", "99", 256, 30000, true},     {"Stop Time Limit", "3600001", 256, 30000, true},
      {"Stop Time Limit", "5s", 256, 30000, true},     {"Stop Time Limit", "", 256, 30000, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.key) + "=" + k.value);
    Vexil::Testing::TempDir dir("settings");
    writeFile(dir.path("TolsSrv.ini"), std::string("[General]\n") + k.key + "=" + k.value + "\n");
    TolmServer::ServerSettings settings;
    // A refused number is not a failed read: readGeneral still returns true, and the refusal shows
    // only in the warnings and the kept default.
    ASSERT_TRUE(TolmServer::SettingsFile(dir.path("TolsSrv.ini")).readGeneral(settings));
    EXPECT_EQ(settings.connectionCap, k.cap);
    EXPECT_EQ(settings.stopTimeLimitMs, k.stopLimit);
    EXPECT_EQ(settings.warnings.size(), k.warned ? 1u : 0u);
    // The count above is an EXPECT, which lets the test go on, so the vector may be empty here and
    // must not be indexed unchecked.
    if (k.warned && !settings.warnings.empty()) {
      EXPECT_NE(settings.warnings[0].find(k.key), std::string::npos);
    }
  }
}

TEST(ServerSettings, TheIdleLockTimeLimitKeepsItsDefaultOutsideItsRange) {
  struct Case {
    const char* value;
    std::uint32_t limit;
    bool warned;
  };
  // The rows sit on the edge of the range: 100 is accepted as it stands, while 99 falls back to
  // 10000 with a warning. The empty value gives the same 10000 but without one.
  for (const Case& k : {Case{"3000", 3000, false}, Case{"100", 100, false}, Case{"99", 10000, true},
                        Case{"3600001", 10000, true}, Case{"", 10000, false}}) {
    SCOPED_TRACE(k.value);
    Vexil::Testing::TempDir dir("settings");
    writeFile(dir.path("TolsSrv.ini"), std::string("[General]\nIdle Lock Time Limit=") + k.value + "\n");
    TolmServer::ServerSettings settings;
    ASSERT_TRUE(TolmServer::SettingsFile(dir.path("TolsSrv.ini")).readGeneral(settings));
    EXPECT_EQ(settings.idleLockLimitMs, k.limit);
    EXPECT_EQ(settings.warnings.size(), k.warned ? 1u : 0u);
  }
}

TEST(ServerSettings, OnlyTheExactDamagedFlagRefusesBeforeAnyStorageFileExists) {
  struct Case {
    const char* value;
    bool refused;
  };
  for (const Case& c : {Case{"1", true}, Case{"yes", false}, Case{"true", false}, Case{"0", false}}) {
    ServerFolder folder;
    folder.set("General", "db_damaged", c.value);
    ServerProcess server;
    ASSERT_TRUE(folder.start(server));
    if (c.refused) {
      // waitExit also collects the rest of the error output once the process has ended, so it has
      // to come before stderrText() is searched.
      EXPECT_EQ(server.waitExit(), 255) << c.value;
      EXPECT_NE(server.stderrText().find("Database is damaged."), std::string::npos);
      EXPECT_FALSE(storageExists(folder));
    } else {
      ASSERT_TRUE(server.waitReady()) << c.value << server.stderrText();
      stopBySignal(server);
    }
  }
}

TEST(ServerSettings, RestoredFlagWithAValidIdStoresTheRestorePointAndClearsTheFlag) {
  const std::string id = "3f2504e0-4f89-41d3-9a0c-0305e82c3301";
  ServerFolder folder;
  folder.set("General", "db_restored", "1");
  folder.set("General", "db_restore_id", id);
  ServerProcess server;
  ASSERT_TRUE(folder.start(server));
  // If the server ends before it is ready, waitReady has already gathered its error output, and
  // the failure message shows the reason.
  ASSERT_TRUE(server.waitReady()) << server.stderrText();
  stopBySignal(server);

  // The flag is rewritten as "0" rather than removed, as iniValue would give "<absent>" for a
  // missing key; the id stays in the file.
  EXPECT_EQ(iniValue(folder.iniPath(), "db_restored"), "0");
  EXPECT_EQ(iniValue(folder.iniPath(), "db_restore_id"), id);
  EXPECT_NE(readFile(folder.path("tolmsrv9x.log")).find("SRV: Restored point UUID is " + id), std::string::npos);

  // The storage the server left behind is opened in the test process itself, so the restore point
  // is read from what was saved and not from a server's answer. This needs the server stopped
  // first. The manager is given the storage before it is opened and is shut down after it is
  // closed.
  Vexil::Odb::OdbStorage storage(Vexil::String::String(folder.path("tolm").c_str()), 0x1400000, false, 20);
  Vexil::Sync::SyncServerManager::instance().init(&storage);
  ASSERT_TRUE(storage.open());
  auto database = TolmServer::createMasterDatabase();
  database->attach(storage, 162);
  Vexil::Platforms::Guid expected;
  ASSERT_TRUE(Vexil::Platforms::textToGuid(id.c_str(), expected));
  EXPECT_TRUE(database->restorePoint() == expected);
  EXPECT_EQ(database->createdByBuild(), 162u);
  EXPECT_EQ(database->lastAccessBuild(), 162u);
  storage.close();
  Vexil::Sync::SyncServerManager::instance().shutdown();
}

TEST(ServerSettings, RestoredFlagWithAnUnusableIdEndsStartUpAndKeepsTheFlag) {
  // The first value is the id accepted by the test above with braces around it, so only the bare
  // form passes. The last has the right length and dashes but ends in "zz", which are not
  // hexadecimal digits.
  for (const char* id : {"{3f2504e0-4f89-41d3-9a0c-0305e82c3301}", "0", "3f2504e0-4f89-41d3-9a0c-0305e82c33zz"}) {
    ServerFolder folder;
    folder.set("General", "db_restored", "1");
    folder.set("General", "db_restore_id", id);
    ServerProcess server;
    ASSERT_TRUE(folder.start(server));
    EXPECT_EQ(server.waitExit(), 255) << id;
    EXPECT_NE(server.stderrText().find(std::string("db_restore_id is not a valid UUID: ") + id), std::string::npos);
    EXPECT_EQ(iniValue(folder.iniPath(), "db_restored"), "1");
    EXPECT_FALSE(storageExists(folder));
  }
}

// The fields stand in the order serviceList reads them from the reply.
struct ServiceRecord {
  std::string name;
  std::uint32_t port = 0;
  std::uint32_t state = 0;
  std::uint8_t listen = 0;
};

std::vector<ServiceRecord> serviceList(Connection& control) {
  std::vector<ServiceRecord> services;
  control.u16(15).send();
  // A missing reply is an empty optional, which also differs from 0, so a refusal and a lost
  // connection both give an empty list.
  if (control.readU16() != 0) return services;
  const auto count = control.readU32();
  // Testing count first keeps a reply that ends before the number from being dereferenced.
  for (std::uint32_t i = 0; count && i < *count; ++i) {
    ServiceRecord record;
    record.name = control.readText().value_or("");
    record.port = control.readU32().value_or(0);
    record.state = control.readU32().value_or(0);
    const Bytes listen = control.read(1);
    // 0xEE stands for a byte that did not arrive; it matches neither the 0 nor the 1 the test
    // expects, so a cut reply cannot pass as a closed listener.
    record.listen = listen.empty() ? 0xEE : listen[0];
    services.push_back(record);
  }
  return services;
}

TEST(ServerSettings, DisabledListenerStaysClosedAndRefusedPortsKeepTheBuiltInPort) {
  ServerFolder folder;
  folder.set("TCP Server Service", "Enable Listen", "false");
  folder.set("HTTP Server Service", "Listen Port", "abc");
  folder.set("WWW Server Service", "Listen Port", "70000");
  folder.set("WWW Server Service", "Enable Listen", "FALSE");  // only lower-case "false" switches off
  folder.set("NetBios Server Service", "Listen Port", "0");
  ServerProcess server;
  ASSERT_TRUE(folder.start(server));
  ASSERT_TRUE(server.waitReady()) << server.stderrText();

  // The port is reserved for this test process, so other tests using the same reservations do not
  // listen there, and a connection that succeeds points to the server's own listener.
  Connection data(folder.dataPort());
  EXPECT_FALSE(data.connected());
  Connection control(folder.controlPort());
  EXPECT_EQ(ping(control), 0);
  EXPECT_EQ(adminLogin(control), 0);
  const std::vector<ServiceRecord> services = serviceList(control);
  // The loop below indexes five records, so a shorter list has to end the test here.
  ASSERT_EQ(services.size(), 5u);
  struct Expected {
    const char* name;
    std::uint32_t port;
    std::uint32_t state;
    std::uint8_t listen;
  };
  // Rows follow the order of the server's reply. The TCP service still reports its configured port
  // although its listener is off, and the three refused values "abc", 70000 and 0 leave 2001, 80
  // and 15.
  const Expected expected[] = {
      {"HTTP Server Service", 2001, 1, 1},
      {"TCP Server Service", folder.dataPort(), 1, 0},
      {"Server Control Service", folder.controlPort(), 0, 1},
      {"WWW Server Service", 80, 1, 1},
      {"NetBios Server Service", 15, 1, 1},
  };
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(services[i].name, expected[i].name);
    EXPECT_EQ(services[i].port, expected[i].port) << expected[i].name;
    EXPECT_EQ(services[i].state, expected[i].state) << expected[i].name;
    EXPECT_EQ(services[i].listen, expected[i].listen) << expected[i].name;
  }
  stopBySignal(server);
  // The log is read after the server has exited, when it can write no more lines.
  const std::string log = readFile(folder.path("tolmsrv9x.log"));
  for (const char* warning : {"\"Listen Port\"=\"abc\" of [HTTP Server Service]",
                              "\"Listen Port\"=\"70000\" of [WWW Server Service]",
                              "\"Listen Port\"=\"0\" of [NetBios Server Service]"})
    EXPECT_NE(log.find(warning), std::string::npos) << warning;
}

}  // namespace
}  // namespace ServerTest
