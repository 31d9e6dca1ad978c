// What the field transfer needs of an object stream: bytes out, exactly n
// bytes in (or OdbStreamError), the ids an object refers to, and on the
// input side the map from the sender's local ids to the ids given here.
// Socket, file and archive streams derive from these; numbers travel in
// the common encoding (little-endian, no tags, no alignment).
#pragma once

#include <cstdint>

#include "_OdbException.h"
#include "_btree.h"
#include "_string.h"

namespace Vexil::Odb {

class OdbStreamError : public OdbExceptionBase {
public:
  using OdbExceptionBase::OdbExceptionBase;
};

// Sets and maps of ids; classes so that headers can name them forward.
class OdbIdSet : public Containers::Set<std::uint32_t> {};
class OdbClassIdSet : public Containers::Set<std::uint16_t> {};
class OdbIdPairMap : public Containers::Map<std::uint32_t, std::uint32_t> {};

class OdbObjectOutStream;
class OdbObjectInStream;

// A stream may serve both directions by deriving from both sides; each side
// then keeps its own referencedIds (ids met while reading, ids met while
// writing), which the protocol code reads separately.
class OdbObjectStream {
public:
  virtual ~OdbObjectStream() = default;
  virtual OdbObjectOutStream* asOut() { return nullptr; }
  virtual OdbObjectInStream* asIn() { return nullptr; }

  // Master ids of the objects the transferred members refer to.
  OdbIdSet referencedIds;
};

class OdbObjectOutStream : public OdbObjectStream {
public:
  OdbObjectOutStream* asOut() override { return this; }
  virtual void write(const void* data, std::uint32_t n) = 0;

  void writeU32(std::uint32_t value);
  // u32 length, then the characters.
  void writeString(const char* text, std::uint32_t length);
};

class OdbObjectInStream : public OdbObjectStream {
public:
  OdbObjectInStream* asIn() override { return this; }
  // Exactly n bytes, else OdbStreamError.
  virtual void read(void* data, std::uint32_t n) = 0;

  std::uint32_t readU32();
  // u32 length, then the characters; a length above maxLength is refused.
  String::String readString(std::uint32_t maxLength);

  // A local id of the sending storage -> the id that object has here.
  OdbIdPairMap incomingIdMap;
};

}  // namespace Vexil::Odb
