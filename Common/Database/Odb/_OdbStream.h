// Object streams and the common encoding.
//
// Every protocol message and every object payload is a sequence of plain
// values with no framing, alignment or tags, each little-endian:
//   u8 1 byte; u16/i16 2; u32/i32 4; stamp 8 (two u32, low half first);
//   guid 16 (u32, u16, u16, 8 bytes); date 8 (i32 day number, i32 ms of day);
//   str 4 + n (u32 length n, then n bytes, no terminator).
// The streams (_OdbTransferStream.h) offer only raw reads and writes of n
// bytes; the small functions below write and read the typed values.
//
// An object on a stream is: str class name, u32 master id, the object's image
// (its block from byte 12 to the end), the payloads of its reference,
// raw-data and container members in copyTo order, then what its afterWrite
// adds. Nothing tells the reader the lengths: both ends register every
// exchanged class with the same size and field order.
//
// Everything read is bounded before it is used (_OdbStreamLimits.h): broken
// or hostile input raises OdbStreamError and never reaches an assertion.
#pragma once

#include <cstdint>

#include "_OdbStreamLimits.h"
#include "_OdbTransferStream.h"
#include "_string.h"

namespace Vexil::Platforms {
struct Guid;
}
namespace Vexil::DateTime {
class GDateTime;
}
namespace Vexil::Debug {
class DbgGroupRegister;
}

namespace Vexil::Odb {

class OdbObject;
class OdbStorage;

// ---- plain values ----

void writeByte(OdbObjectOutStream& stream, std::uint8_t value);
void writeWord(OdbObjectOutStream& stream, std::uint16_t value);
void writeUInt32(OdbObjectOutStream& stream, std::uint32_t value);
inline void writeInt32(OdbObjectOutStream& stream, std::int32_t value) {
  writeUInt32(stream, static_cast<std::uint32_t>(value));
}
void writeStamp(OdbObjectOutStream& stream, std::uint64_t value);
void writeGuid(OdbObjectOutStream& stream, const Platforms::Guid& value);
void writeDate(OdbObjectOutStream& stream, const DateTime::GDateTime& value);
void writeString(OdbObjectOutStream& stream, const String::String& value);
void writeString(OdbObjectOutStream& stream, const char* text, std::uint32_t length);

std::uint8_t readByte(OdbObjectInStream& stream);
// Two bytes, answered as u16 (a status of -1 is 0xFFFF).
std::uint16_t readWord(OdbObjectInStream& stream);
std::uint32_t readUInt32(OdbObjectInStream& stream);
inline std::int32_t readInt32(OdbObjectInStream& stream) { return static_cast<std::int32_t>(readUInt32(stream)); }
std::uint64_t readStamp(OdbObjectInStream& stream);
Platforms::Guid readGuid(OdbObjectInStream& stream);
DateTime::GDateTime readDate(OdbObjectInStream& stream);
// A length above the limit (maxStringLength unless given) is a broken
// stream; length 0 gives the empty string.
String::String readString(OdbObjectInStream& stream);
String::String readString(OdbObjectInStream& stream, std::uint32_t maxLength);

// Raises OdbStreamError "Broken stream: <what> <value> is above the limit
// of <limit>" when a number that came from a stream is too large.
void checkStreamLimit(std::uint64_t value, std::uint64_t limit, const char* what);

// ---- objects ----

// Writes one object as described above. withBlobs: blob members send their
// contents (transfer mode 3) or not (mode 4); the reader must agree.
void writeObject(OdbObjectOutStream& stream, OdbObject* object, bool withBlobs);

// Reads one object into `destination`: an object that already has the
// (translated) id is updated in place, else one is created and `isNew` is
// set. A local id of the sender takes the id reserved for it by an earlier
// reference, or a new one (a master only); a slave accepts only global ids.
// Broken or hostile input raises OdbStreamError; an object created here is
// freed again when reading it fails (map entries and reserved ids stay).
OdbObject* readObject(OdbObjectInStream& stream, OdbStorage* destination, bool& isNew, bool withBlobs);

namespace StreamDetail {
// The trace group of the object streams (all "STRM:" lines).
Debug::DbgGroupRegister& traceGroup();
}  // namespace StreamDetail

}  // namespace Vexil::Odb
