// The common encoding of plain values: exact bytes, round trips, and the
// bounds on lengths read from a peer.
#include <gtest/gtest.h>

#include <functional>

#include "Platform/_guid.h"
#include "StreamTestSupport.h"
#include "_OdbSocketStream.h"
#include "_datetime.h"

using namespace StreamTest;
using Vexil::DateTime::GDateTime;
using Vexil::Platforms::Guid;
using Vexil::String::String;

namespace {

// One row of the table. The write function fills an empty stream, bytes is the exact content it
// must leave there, and readBack takes the value off that same stream, so both directions are held
// to one literal encoding.
struct EncodingCase {
  const char* name;
  std::function<void(ByteStream&)> write;
  Bytes bytes;
  std::function<void(ByteStream&)> readBack;  // expects the value written
};

// The byte values differ from each other, so a swapped field or byte order shows up: data1
// 0x11223344 is sent as 44 33 22 11, while the eight bytes of data4 keep their order A0 to A7.
Guid sampleGuid() {
  Guid g;
  g.data1 = 0x11223344;
  g.data2 = 0x5566;
  g.data3 = 0x7788;
  for (int i = 0; i < 8; ++i) g.data4[i] = std::uint8_t(0xA0 + i);
  return g;
}

TEST(StreamEncoding, ValuesHaveTheirExactBytesAndReadBack) {
  const EncodingCase cases[] = {
      {"u8", [](ByteStream& s) { writeByte(s, 0x81); }, {0x81},
       [](ByteStream& s) { EXPECT_EQ(readByte(s), 0x81); }},
      {"u16 status -1", [](ByteStream& s) { writeWord(s, 0xFFFF); }, {0xFF, 0xFF},
       [](ByteStream& s) { EXPECT_EQ(readWord(s), 0xFFFF); }},
      {"u32", [](ByteStream& s) { writeUInt32(s, 0x01020304); }, {0x04, 0x03, 0x02, 0x01},
       [](ByteStream& s) { EXPECT_EQ(readUInt32(s), 0x01020304u); }},
      {"i32", [](ByteStream& s) { writeInt32(s, -2); }, {0xFE, 0xFF, 0xFF, 0xFF},
       [](ByteStream& s) { EXPECT_EQ(readInt32(s), -2); }},
      {"stamp low half first", [](ByteStream& s) { writeStamp(s, 0x0102030405060708ull); },
       {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01},
       [](ByteStream& s) { EXPECT_EQ(readStamp(s), 0x0102030405060708ull); }},
      {"guid", [](ByteStream& s) { writeGuid(s, sampleGuid()); },
       {0x44, 0x33, 0x22, 0x11, 0x66, 0x55, 0x88, 0x77, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7},
       [](ByteStream& s) { EXPECT_TRUE(readGuid(s) == sampleGuid()); }},
      {"date", [](ByteStream& s) { writeDate(s, GDateTime::fromParts(693593, -1)); },
       {0x59, 0x95, 0x0A, 0x00, 0xFF, 0xFF, 0xFF, 0xFF},
       [](ByteStream& s) {
         // The day number comes first, low byte first: 693593 is 0x000A9559, hence 59 95 0A 00.
         // The milliseconds follow as a signed 32-bit value, so -1 is FF FF FF FF and has to come
         // back negative.
         const GDateTime d = readDate(s);
         EXPECT_EQ(d.dayNumber(), 693593);
         EXPECT_EQ(d.msOfDay(), -1);
       }},
      {"str", [](ByteStream& s) { writeString(s, String("ab")); }, {0x02, 0, 0, 0, 'a', 'b'},
       [](ByteStream& s) { EXPECT_EQ(Vexil::String::toStdString(readString(s)), "ab"); }},
      {"empty str is the length alone", [](ByteStream& s) { writeString(s, String()); }, {0, 0, 0, 0},
       [](ByteStream& s) { EXPECT_TRUE(readString(s).isEmpty()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ByteStream stream;
    c.write(stream);
    EXPECT_EQ(stream.data, c.bytes);
    c.readBack(stream);
    // A reader that takes too few bytes can still return the right value, but on a real connection
    // the next value would then start in the wrong place.
    EXPECT_EQ(stream.unread(), 0u);
  }
}

TEST(StreamEncoding, StringLengthsAboveTheLimitAreABrokenStream) {
  // The first two lengths would be negative as signed 32-bit numbers. The third is 1048577, one
  // more than 2^20.
  for (std::uint32_t length : {0x80000000u, 0xFFFFFFFFu, (1u << 20) + 1}) {
    SCOPED_TRACE(length);
    Bytes bytes;
    putU32(bytes, length);
    ByteStream stream(bytes);
    EXPECT_THROW(readString(stream), OdbStreamError);
    // Nothing beyond the length was taken.
    EXPECT_EQ(stream.unread(), 0u);
  }
  // The limit is configurable, per call and process-wide.
  Bytes bytes;
  putStr(bytes, "abcdef");
  ByteStream perCall(bytes);
  EXPECT_THROW(readString(perCall, 5), OdbStreamError);
  // The limits are process-wide, so they are kept here and put back below; otherwise later tests
  // would run with a limit of 5.
  const OdbStreamLimits saved = OdbStreamLimits::current();
  OdbStreamLimits small = saved;
  // One less than the six characters of "abcdef", so the text is refused by the narrowest margin.
  small.maxStringLength = 5;
  OdbStreamLimits::set(small);
  ByteStream global(bytes);
  EXPECT_THROW(readString(global), OdbStreamError);
  // Restored before the last read, which shows that the same ten bytes (length 6 and six
  // characters) pass under the earlier limits.
  OdbStreamLimits::set(saved);
  ByteStream allowed(bytes);
  EXPECT_EQ(Vexil::String::toStdString(readString(allowed)), "abcdef");
}

TEST(StreamEncoding, TruncatedValuesRaiseTheStreamError) {
  Bytes bytes;
  // The length 10 is acceptable in itself, but only one character follows, so the error comes from
  // running out of data and not from the length check.
  putU32(bytes, 10);
  bytes.push_back('x');
  ByteStream stream(bytes);
  EXPECT_THROW(readString(stream), OdbStreamError);
}

TEST(StreamEncoding, HexDumpShowsHighBytesAsSignExtendedWords) {
  const std::uint8_t bytes[] = {0x00, 0x01, 0x7F, 0x80, 0xAB, 0xFF};
  // Each byte is printed as a space and unpadded hex. From 0x80 up it is widened as a signed
  // value: 0x80 is -128 and appears as ffffff80. The dumps in the socket tests have the same form.
  EXPECT_STREQ(odbStreamHexDump(bytes, sizeof bytes).c_str(), " 0 1 7f ffffff80 ffffffab ffffffff");
  EXPECT_STREQ(odbStreamHexDump(bytes, 0).c_str(), "");
}

}  // namespace
