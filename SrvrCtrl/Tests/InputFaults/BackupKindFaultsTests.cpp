// A backup schedule of a kind the monitor does not know is a damaged reply,
// not a weekly schedule read from the wrong bytes.
#include <gtest/gtest.h>

#include "../Support/FakeControlServer.h"
#include "ControlClient.h"

namespace views_reports_print_faults_input {

using namespace MonitorTest;

TEST(InputFaults, Item24_UnknownBackupKindIsADamagedReply) {
  for (std::uint32_t kind : {3u, 256u, 0xFFFFFFFFu}) {
    FakeControlServer server;
    Monitor::ControlClient client;
    client.setReadTimeoutMs(10000);
    int lost = 0;
    client.OnConnectionLost = [&lost] { ++lost; };
    ASSERT_TRUE(client.connect("Admin", "secret", "127.0.0.1", server.port()));
    // No schedule fields after the kind: the rest reads cleanly as the
    // path and flags, so only the kind itself can give the fault away.
    const Bytes reply = Wire().u16(0).u32(1).u32(kind).text("/w").u8(1).u8(1).b;
    server.answer([reply](const Request& r) {
      if (r.code == 26) return Reply{reply, false};
      return FakeControlServer::hasReply(r.code) ? Reply{Wire().u16(0).b} : Reply{};
    });
    ASSERT_EQ(client.getAutoBackupCount(), 1u) << kind;
    Monitor::AutoBackupItem item;
    EXPECT_FALSE(client.readAutoBackupItem(item)) << kind;
    EXPECT_EQ(lost, 1) << kind;
    EXPECT_FALSE(client.isConnected()) << kind;
  }
}

}  // namespace views_reports_print_faults_input
