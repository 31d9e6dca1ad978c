// The data protocol over a socket pair against a temporary master storage:
// byte-exact replies of the session and object requests, the refusals
// before log-in, and the write rules of a put.
#include <filesystem>
#include <fstream>

#include "DataProtocolSupport.h"

namespace DataProtocolTest {
// Drives the real data handler through whole conversations and compares its replies byte for byte.
// Most cases are tables of request and reply steps that one runner plays, each table row on a
// connection of its own. The tests on shared state (one seat per account, one web session, the
// history) open several connections by hand and depend on the order in which these close. Closing
// joins the handler's thread, so whatever it held is free before the next request goes out.
ODB_REGISTER_CLASS_NAMED(Item, "DataProtocolTestItem", "SyncObject", 1)

namespace {

struct Step {
  Wire request;
  Wire reply;
};

// With endsConnection the handler must hang up after the last reply; otherwise it must still
// answer a version request.
struct ExchangeCase {
  const char* name;
  std::vector<Step> steps;
  bool endsConnection;
};

class Exchanges : public DataProtocolFixture {
public:
  void run(const std::vector<ExchangeCase>& cases) {
    for (const ExchangeCase& c : cases) {
      SCOPED_TRACE(c.name);
      // A fresh connection per case starts without a log-in. Its destructor joins the handler at
      // the end of the pass, so an account logged in here is free for the next case.
      auto connection = connect();
      for (const Step& step : c.steps) {
        connection->send(step.request);
        // Reads only as many bytes as the reply should have, so a surplus byte shows up in the
        // next step or in the closing check.
        connection->expect(step.reply);
      }
      if (c.endsConnection) {
        connection->expectClosed();
      } else {
        // Still served.
        connection->send(Wire().u16(0));
        connection->expect(Wire().u32(133));
      }
    }
  }
};

TEST_F(Exchanges, SessionRequestsAndRefusalsBeforeLogIn) {
  // -1 as a signed 16-bit status. Request 131 is the exception below: it answers 0, yet the
  // connection ends as well.
  const Wire failed = Wire().u16(0xFFFF);
  run({
      {"version; only the low byte of a code counts", {{Wire().u16(0), Wire().u32(133)}, {Wire().u16(0x0100), Wire().u32(133)}}, false},
      {"unknown codes answer -2 and the connection stays",
       {{Wire().u16(152), Wire().u16(0xFFFE)}, {Wire().u16(0x01FF), Wire().u16(0xFFFE)}},
       false},
      {"a current client gets no update", {{Wire().u16(11).u32(162).u32(133), Wire().u8(0)}}, false},
      {"an old client without update files on the server gets none",
       {{Wire().u16(11).u32(161).u32(133), Wire().u8(0)}, {Wire().u16(11).u32(162).u32(132), Wire().u8(0)}},
       false},
      {"128 before log-in", {{Wire().u16(128), failed}}, true},
      {"129 before log-in", {{Wire().u16(129), failed}}, true},
      {"130 before log-in", {{Wire().u16(130), failed}}, true},
      {"131 before log-in", {{Wire().u16(131), Wire().u16(0)}}, true},
      {"132 before log-in", {{Wire().u16(132), failed}}, true},
      {"133 before log-in", {{Wire().u16(133), failed}}, true},
      {"unknown login, disabled account, wrong password",
       {{login("zed", "x"), Wire().u16(4)}, {login("carol", "c-secret"), Wire().u16(4)},
        {login("alice", "A-secret"), Wire().u16(5)}, {login("alice", ""), Wire().u16(5)}},
       false},
      {"log-in, again with the same account, then the common root",
       {{login("alice", "a-secret"), loggedIn(alice)}, {login("alice", "a-secret"), loggedIn(alice)},
        {Wire().u16(154), Wire().u32(0x0800ABCDu)}},
       false},
      {"a certificate for an unknown login", {{Wire().u16(153).str("zed"), Wire().u16(4)}}, false},
      {"web log-in", {{Wire().u16(156).guid(guidOf(1)).u32(7), Wire().u16(0).guid(guidOf(0xDB)).guid(guidOf(0x5E))}},
       false},
  });
}

// 134 and 154 end a connection without log-in without any reply.
TEST_F(Exchanges, RequestsWithoutStatusEndTheConnectionBeforeLogIn) {
  for (std::uint16_t code : {134, 154}) {
    SCOPED_TRACE(code);
    auto c = connect();
    // The id is sent with both codes, though 154 takes none elsewhere; expectClosed also accepts
    // the reset that unread bytes cause.
    c->send(Wire().u16(code).u32(x->getId()));
    c->expectClosed();
  }
}

TEST_F(Exchanges, OneDataConnectionPerAccountAndThePasswordFirst) {
  auto a = connect();
  logIn(*a, alice, "a-secret");
  auto b = connect();
  // Alice is still logged in on the first connection, yet a wrong password answers 5, not 6: the
  // busy state is told only to those who know the password.
  b->send(login("alice", "wrong"));
  b->expect(Wire().u16(5));
  b->send(login("alice", "a-secret"));
  b->expect(Wire().u16(6));
  a->close();
  b->send(login("alice", "a-secret"));
  b->expect(loggedIn(alice));
  // A switch to another account frees the first one.
  b->send(login("bob", "b-secret"));
  b->expect(loggedIn(bob));
  auto c = connect();
  // Works only if the switch to bob released alice, because b is still open here.
  logIn(*c, alice, "a-secret");
  b->close();
  c->close();
  auto anonymous = connect();
  anonymous->close();
  const auto records = history.recentElements(10);
  // One record per connection, oldest first, under the account it ended with: b counts as bob
  // although it was alice before. A connection that sent nothing is recorded too. Stops here on a
  // wrong count, as the lines below index the records.
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].user, "alice");
  EXPECT_EQ(records[1].user, "bob");
  EXPECT_EQ(records[2].user, "alice");
  EXPECT_EQ(records[3].user, "Anonymous");
  EXPECT_EQ(records[3].activity, "");
  EXPECT_EQ(records[3].computer, "127.0.0.1");
}

TEST_F(Exchanges, OneWebSessionThatMayNotWrite) {
  const Wire web = Wire().u16(156).guid(guidOf(2)).u32(0);
  auto w1 = connect();
  w1->send(web);
  w1->expect(Wire().u16(0).guid(guidOf(0xDB)).guid(guidOf(0x5E)));
  auto w2 = connect();
  w2->send(web);
  w2->expect(Wire().u16(6));
  // Reads are served, writes end the connection.
  w1->send(Wire().u16(154));
  w1->expect(Wire().u32(0x0800ABCDu));
  // Request 133 is a write; the same session was just served a read, so the refusal concerns
  // writing, not the log-in.
  w1->send(Wire().u16(133).u32(group->getId()).stamp(0).u32(0));
  w1->expect(Wire().u16(0xFFFF));
  w1->expectClosed();
  // The refused connection stayed open and can take the session once w1's handler has been joined.
  w2->send(web);
  w2->expect(Wire().u16(0).guid(guidOf(0xDB)).guid(guidOf(0x5E)));
  w2->close();
  EXPECT_EQ(history.recentElements(10).back().user, "Web");
}

TEST_F(Exchanges, TwoClientsGetTwoCertificatesForOneLogin) {
  Guid seen[2];
  for (Guid& uuid : seen) {
    auto c = connect();
    c->send(Wire().u16(153).str("alice"));
    // Status (2 bytes), certificate uuid (16) and object id (4). The uuid is random, so the bytes
    // cannot be compared with a fixed reply.
    const Bytes reply = c->read(2 + 16 + 4);
    ASSERT_EQ(reply.size(), 22u);
    EXPECT_EQ(reply[0] | reply[1] << 8, 0);
    std::memcpy(static_cast<void*>(&uuid), reply.data() + 2, 16);
    c->send(Wire().u16(155));
    EXPECT_EQ(c->read(22).size(), 22u);
  }
  EXPECT_NE(std::memcmp(&seen[0], &seen[1], 16), 0);
}

TEST_F(Exchanges, UpdateFilesGoWholeInPiecesOfAtMost4096Bytes) {
  const char* names[] = {"tolmclnt.eng", "tolmclnt.trf", "tolmclnt.exe", "tolmclnt.map", "tolmclnt.hlp"};
  // An empty file, a single byte, exactly one full piece, and 9000 bytes, which take three pieces
  // (4096 + 4096 + 808).
  const std::size_t sizes[] = {0, 1, 4096, 9000, 3};
  std::filesystem::create_directories(setup.updateFolder);
  Wire expected;
  expected.u8(1).u32(5);
  for (int i = 0; i < 5; ++i) {
    std::string content(sizes[i], '\0');
    // The letters depend on position and file, so lost, repeated or swapped pieces show: file 3
    // starts with 'd', but its second piece starts with 'x'.
    for (std::size_t k = 0; k < content.size(); ++k) content[k] = char('a' + (k * 7 + std::size_t(i)) % 26);
    std::ofstream(setup.updateFolder + "/" + names[i], std::ios::binary) << content;
    expected.str(names[i]).u32(std::uint32_t(content.size()));
    expected.b.insert(expected.b.end(), content.begin(), content.end());
  }
  auto c = connect();
  c->send(Wire().u16(11).u32(161).u32(133));
  c->expect(expected);
  // A correct version reply proves that the update left no stray bytes behind.
  c->send(Wire().u16(0));
  c->expect(Wire().u32(133));
}

}  // namespace
}  // namespace DataProtocolTest
