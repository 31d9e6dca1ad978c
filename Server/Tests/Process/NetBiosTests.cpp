// The NetBIOS data service on this system's stand-in: started by the
// monitor's command, it listens under its NetBIOS name and a client of that
// connection type speaks the data protocol with it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "ServerProcess.h"
#include "_nettrans.h"

namespace ServerTest {
namespace {

constexpr std::uint16_t kStartService = 11;
constexpr std::uint16_t kStopService = 12;
constexpr std::uint32_t kNetBiosService = 4;

// The whole reply of one request: a packet of the sequenced socket may
// come in parts.
Bytes readAll(Vexil::Net::DataSocket& socket, std::size_t n) {
  Bytes got(n);
  std::size_t have = 0;
  while (have < n) {
    const int r = socket.read(got.data() + have, int(n - have));
    if (r <= 0) break;
    have += std::size_t(r);
  }
  got.resize(have);
  return got;
}

TEST(NetBiosService, StartedByTheMonitorItServesAClientOfThatConnectionType) {
  // Names live in the runtime folder: this test's own, so parallel runs
  // never meet.
  Vexil::Testing::TempDir runtime("nbrun");
  ASSERT_EQ(::setenv("XDG_RUNTIME_DIR", runtime.root().c_str(), 1), 0);
  const std::string name = "TOLMT" + std::to_string(::getpid() % 100000);
  ServerFolder folder;
  folder.set("NetBios Server Service", "Listen Address", name);
  ServerProcess server;
  ASSERT_TRUE(folder.start(server));
  ASSERT_TRUE(server.waitReady()) << server.stderrText();

  Connection control(folder.controlPort());
  ASSERT_EQ(adminLogin(control), 0);
  control.u16(kStartService).u32(kNetBiosService).send();
  ASSERT_EQ(control.readU16(), 0);

  Vexil::Net::NBClientSocket client(new Vexil::Net::NBSocketAddress(Vexil::String::String(name.c_str()), 15));
  client.connect();
  std::unique_ptr<Vexil::Net::DataSocket> data(client.dataSocket());
  ASSERT_NE(data, nullptr);
  const std::uint8_t version[2] = {0, 0};
  ASSERT_EQ(data->write(version, 2), 2);
  data->flush();
  EXPECT_EQ(readAll(*data, 4), (Bytes{133, 0, 0, 0}));
  data->close();

  control.u16(kStopService).u32(kNetBiosService).send();
  EXPECT_EQ(control.readU16(), 0);
  server.signal(SIGTERM);
  EXPECT_EQ(server.waitExit(), 0);
  ::unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace ServerTest
