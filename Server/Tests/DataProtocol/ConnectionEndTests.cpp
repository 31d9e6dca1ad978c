// Every connection the server ends has a line in its log saying why; a peer
// that ends its own connection between requests has none.
#include <cstdio>

#include "DataProtocolSupport.h"
#include "Tests/Support/CapturingTracer.h"

namespace DataProtocolTest {
namespace {

using ConnectionEnds = DataProtocolFixture;

bool hasEndLine(const Vexil::Testing::RecordingTracer& tracer, const std::string& why) {
  return tracer.has("Data connection alice from 127.0.0.1 ended: " + why);
}

TEST_F(ConnectionEnds, IsLoggedWithItsReasonUnlessThePeerEndsItBetweenRequests) {
  struct Case {
    const char* name;
    Wire last;        // sent before the peer closes its end
    const char* why;  // the line's reason; null: no line
  };
  const Case cases[] = {
      {"closed between requests", Wire(), nullptr},
      {"closed in the middle of a request", Wire().u16(128).u32(0).u8(0), "its peer closed it in the middle of a request"},
      {"a list above its limit", Wire().u16(128).u32(0).u8(0).stamp(4).u32(0xFFFFFFFFu), "group list above its limit"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Vexil::Testing::CapturingTracer tracer;
    auto c = connect();
    logIn(*c, alice, "a-secret");
    if (!k.last.b.empty()) c->send(k.last);
    c->close();
    if (k.why)
      EXPECT_TRUE(hasEndLine(tracer, k.why)) << tracer.text();
    else
      EXPECT_FALSE(tracer.hasLineStarting("Data connection alice from 127.0.0.1 ended")) << tracer.text();
  }
}

// A put may write only the stored objects it announced (those it locked):
// the image of another one ends the connection before it is read.
TEST_F(ConnectionEnds, AtAStoredImageThePutDidNotAnnounce) {
  Vexil::Testing::CapturingTracer tracer;
  const std::uint64_t next = groups().currentTimeStamp().value() + 1;
  auto c = connect();
  logIn(*c, alice, "a-secret");
  c->send(Wire().u16(133).u32(group->getId()).stamp(next).u32(0));
  c->expect(Wire().u16(0));
  c->send(Wire().u16(129).u32(1).u32(group->getId()).u32(1).u32(x->getId()));
  c->expect(Wire().u16(0).stamp(next));
  c->send(Wire().bytes(imageOf(y)));
  c->expectClosed();
  char line[96];
  std::snprintf(line, sizeof line, "Put from alice from 127.0.0.1 refused: object %X was not announced",
                unsigned(y->getId()));
  EXPECT_TRUE(tracer.has(line)) << tracer.text();
}

}  // namespace
}  // namespace DataProtocolTest
