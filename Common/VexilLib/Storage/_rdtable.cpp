/*
 * Stores a table of fixed-size records in a stream: a 44-byte header, the field descriptions, a
 * reserve padded to 16 bytes, then the records one after another. The table object holds the
 * header and one current record in memory; field access works on that copy, and moving to another
 * record or flushing writes it back. After the cache is dropped, the next access reads header,
 * structure and record again. Opening with a wanted structure that differs from the stored one
 * rebuilds the table in a temporary file before the first record is read.
 */
#include "Storage/_rdtable.h"

#include <unistd.h>

#include <bit>
#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "Platform/_platform.h"
#include "_assert.h"
#include "_binfile.h"
#include "_debug.h"
#include "_streams.h"

VEXIL_TRACE_GROUP()

namespace Vexil::Storage {

using Containers::PolyVar;
using Containers::PolyVarError;
using Str = RdTableStruct::Str;

static_assert(std::endian::native == std::endian::little, "fields are stored little-endian");

namespace {

constexpr uint32_t kTableChecksumSeed = 0x565341AA;
constexpr unsigned kTableHeaderSize = 44;
constexpr unsigned kReservedSize = 16;
constexpr unsigned kMaxFields = 65536;
// Also the size of the buffer that takes a stored name, so the check against it must come before
// the read.
constexpr unsigned kMaxNameLength = 256;
// Bounds what a damaged or hostile file can make us allocate.
constexpr uint64_t kMaxRecordSize = 16u << 20;
constexpr unsigned kCopyPiece = 4096;

const char kCorrupt[] = "Table file is corrupt";
const char kConversionError[] = "Error during table structure conversion.";

RdTable::WriteFaultHook gWriteFaultHook = nullptr;

uint32_t getLe32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

void putLe32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Types of a fixed size ignore the declared width; for text and unknown types it is taken as it
// is.
uint32_t fixedWidth(uint32_t type, uint32_t declared) {
  switch (type) {
    case RdType::UInt8:
    case RdType::Int8: return 1;
    case RdType::UInt16:
    case RdType::Int16: return 2;
    case RdType::UInt32:
    case RdType::Int32:
    case RdType::Float: return 4;
    case RdType::UInt64:
    case RdType::Int64:
    case RdType::Double:
    case RdType::DateTime:
    case RdType::Duration: return 8;
    default: return declared;
  }
}

// 74 becomes 80, and 80 stays 80. create and loadStructure must both use this to agree on where
// the records start.
uint32_t roundUp16(uint64_t n) { return static_cast<uint32_t>((n + 15) & ~uint64_t(15)); }

// Collects output in memory, so that a structure can be measured and written in one piece.
class ByteSink : public Streams::OutStream {
public:
  int write(const void* data, int count) override {
    const auto* p = static_cast<const uint8_t*>(data);
    fBytes.insert(fBytes.end(), p, p + count);
    return count;
  }
  std::vector<uint8_t> fBytes;
};

template <class T>
void readValue(Streams::InStream& in, T& v) {
  in.readExact(&v, sizeof v);
}

[[noreturn]] void overflow() { throw PolyVarError("Overflow"); }
[[noreturn]] void internalError() { throw RdError("Internal error. Contact developer."); }

}  // namespace

// ---- structure --------------------------------------------------------------

void RdTableStruct::addField(uint32_t type, uint32_t width, Str name) {
  // The sum is taken in 64 bits, because a stored width near the 32-bit limit would wrap and pass
  // the test.
  if (fRecordSize + uint64_t(width) > kMaxRecordSize) throw RdError(kCorrupt);
  FieldDescr f;
  f.type = type;
  f.width = width;
  f.name = std::move(name);
  // Fields lie packed in the order they are added, without alignment gaps, which is why field
  // values are copied with memcpy.
  f.offset = fRecordSize;
  fRecordSize += width;
  fFields.push_back(std::move(f));
}

RdTableStruct::RdTableStruct(unsigned count, const FieldInit* fields) {
  fFields.reserve(count);
  for (unsigned i = 0; i < count; ++i) {
    // A null name counts as an empty one.
    const char* name = fields[i].name ? fields[i].name : "";
    if (std::strlen(name) > kMaxNameLength) throw RdError("Invalid descriptor: field name is too long.");
    addField(fields[i].type, fixedWidth(fields[i].type, fields[i].width), Str(name));
  }
}

RdTableStruct::RdTableStruct(Streams::InStream& in) {
  uint32_t count;
  readValue(in, count);
  // Checked before the loop, so that a damaged count cannot drive it.
  if (count > kMaxFields) throw RdError("Too many fields. Invalid table file?");
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t type;
    uint32_t width;
    uint16_t nameLength;
    readValue(in, type);
    readValue(in, width);
    readValue(in, nameLength);
    if (nameLength > kMaxNameLength) throw RdError("Field name is too long. Invalid table file?");
    char name[kMaxNameLength];
    if (nameLength) in.readExact(name, nameLength);
    // A field narrower than its type would be read and written past the
    // record's end.
    if (width < fixedWidth(type, width)) throw RdError(kCorrupt);
    // The name in the buffer has no terminator; its length is passed along.
    addField(type, width, Str(name, nameLength));
  }
  // Fields with no bytes at all: there is no record to hold them.
  if (count && fRecordSize == 0) throw RdError(kCorrupt);
}

void RdTableStruct::write(Streams::OutStream& out) const {
  // Layout: a 4-byte count, then for each field 2 bytes of type, 4 of width, 2 of name length and
  // the name without a terminator. The constructor that reads a stream expects the same order and
  // sizes.
  ByteSink sink;
  auto put = [&](const void* p, unsigned n) { sink.write(p, static_cast<int>(n)); };
  uint32_t count = fieldCount();
  put(&count, 4);
  for (const FieldDescr& f : fFields) {
    uint16_t type = static_cast<uint16_t>(f.type);
    uint16_t nameLength = static_cast<uint16_t>(f.name.length());
    put(&type, 2);
    put(&f.width, 4);
    put(&nameLength, 2);
    put(f.name.c_str(), nameLength);
  }
  out.writeExact(sink.fBytes.data(), static_cast<unsigned>(sink.fBytes.size()));
}

const RdTableStruct::FieldDescr& RdTableStruct::field(unsigned index) const {
  VEXIL_ASSERT(index < fFields.size(), "index<fSize");
  return fFields[index];
}

// With duplicate names the first field wins; -1 means there is none.
int RdTableStruct::indexOf(const char* name) const {
  for (size_t i = 0; i < fFields.size(); ++i)
    if (fFields[i].name == name) return static_cast<int>(i);
  return -1;
}

unsigned RdTableStruct::checkedIndexOf(const char* name) const {
  int i = indexOf(name);
  if (i < 0) throw RdError(std::string("Invalid field name ") + name);
  return static_cast<unsigned>(i);
}

// Order counts: the same fields in another order are unequal and lead to a conversion. Offsets
// need no comparison because they follow from the widths.
bool RdTableStruct::operator==(const RdTableStruct& other) const {
  if (fFields.size() != other.fFields.size()) return false;
  for (size_t i = 0; i < fFields.size(); ++i) {
    const FieldDescr &a = fFields[i], &b = other.fFields[i];
    if (a.type != b.type || a.width != b.width || !(a.name == b.name)) return false;
  }
  return true;
}

// ---- field access -----------------------------------------------------------

PolyVar RdTableField::get() const { return fTable.getField(fIndex); }

const PolyVar& RdTableField::set(const PolyVar& value) {
  // Changes the table's current record at the time of the call, not the record that was current
  // when the field object was made.
  fTable.setField(fIndex, value);
  // This is the value passed in, not the stored one, which may differ, for example when a text was
  // cut to the field's width.
  return value;
}

RdTableField RdTableFields::operator[](unsigned index) const { return fTable.field(index); }

RdTableField RdTableFields::operator[](const char* name) const { return fTable.field(name); }

// ---- table ------------------------------------------------------------------

void RdTable::setWriteFaultHook(WriteFaultHook hook) { gWriteFaultHook = hook; }

// An empty stream becomes a new table if `create` allows it; otherwise the stored table is opened
// and converted when it differs from `wanted`. A null `wanted` accepts the structure as stored.
// Neither the wanted structure nor the stream is copied or deleted here, so both must outlive the
// table.
RdTable::RdTable(const RdTableStruct* wanted, Streams::SizedStream* stream, bool create)
    : fStream(stream), fWanted(wanted) {
  try {
    if (fStream->getSize() == 0) {
      if (!create) throw RdError("Cannot open table (Not exists).");
      VEXIL_ASSERT(wanted != nullptr, "A new table needs a structure");
      setStruct(wanted, false);
      this->create();
    } else {
      readHeader();
      loadStructure(false);
      if (fWanted && !(*fStruct == *fWanted)) convertTo(*fWanted);
    }
    fIndex = 0;
    fAtStart = fAtEnd = storedCount() == 0;
    readRecord();
  } catch (...) {
    // The destructor does not run when the constructor throws, so a structure loaded from the
    // stream is released here.
    setStruct(nullptr, false);
    throw;
  }
}

RdTable::~RdTable() {
  try {
    // A destructor must not throw, so a failed write is only traced. Callers that need to know
    // about it must call flush themselves.
    flush();
  } catch (const std::exception& e) {
    VTRACE(1, "Record table not flushed: %s", e.what());
  }
  setStruct(nullptr, false);
}

void RdTable::setStruct(const RdTableStruct* s, bool owned) {
  // The pointer comparison keeps the current structure alive when it is set again.
  if (fOwnsStruct && fStruct != s) delete fStruct;
  fStruct = s;
  fOwnsStruct = owned;
}

uint32_t RdTable::storedCount() const { return getLe32(fHeader + 8); }

uint32_t RdTable::recordCount() {
  // dropCache may have left an outdated header, so the count is read again first. storedCount
  // takes the header as it is, which ensureLoaded itself relies on.
  ensureLoaded();
  return storedCount();
}

uint32_t RdTable::dataOffset() const { return getLe32(fHeader + 12); }

void RdTable::setRecordCount(uint32_t n) {
  // Changes the header in memory only; flush brings it to the stream.
  putLe32(fHeader + 8, n);
  fHeaderModified = true;
}

void RdTable::writeAt(int64_t pos, const void* data, unsigned count, WriteStage stage) {
  // The hook is asked before the seek, so a simulated fault leaves the stream untouched.
  if (gWriteFaultHook && gWriteFaultHook(stage)) throw Streams::OutStream::Error("Error writing to stream", 0);
  // The stream's positions are ints, so a larger offset must be refused before the cast.
  if (pos > INT32_MAX || fStream->seek(static_cast<int>(pos), 0) != pos)
    throw Streams::StreamError("Cannot seek in table stream");
  fStream->writeExact(data, count);
}

void RdTable::create() {
  ByteSink body;
  fStruct->write(body);
  // A single field "id" takes 4 + 8 + 2 = 14 bytes, so the end is 44 + 14 + 16 = 74 and the
  // records start at 80.
  uint64_t end = kTableHeaderSize + body.fBytes.size() + kReservedSize;
  uint32_t offset = roundUp16(end);
  std::vector<uint8_t> image(offset, 0);
  std::memcpy(image.data() + kTableHeaderSize, body.fBytes.data(), body.fBytes.size());
  std::memset(fHeader, 0, sizeof fHeader);
  fHeader[0] = 'R';
  fHeader[1] = 'D';
  fHeader[2] = 'B';
  fHeader[3] = 0xAA;
  putLe32(fHeader + 12, offset);
  // The stream is still empty, so this only fills in the checksum; header and structure then go
  // out together in one write.
  writeHeader();
  std::memcpy(image.data(), fHeader, kTableHeaderSize);
  writeAt(0, image.data(), offset);
  fHeaderModified = false;
}

void RdTable::writeHeader() {
  // The checksum field counts as zero while the sum is taken and then receives its negative, so
  // that the sum over the whole header comes to 0, which is what readHeader tests.
  putLe32(fHeader + 40, 0);
  unsigned phase = 0;
  uint32_t sum = Streams::addDwordChecksum(fHeader, kTableHeaderSize, kTableChecksumSeed, phase);
  putLe32(fHeader + 40, 0u - sum);
  if (fStream->getSize() > 0) writeAt(0, fHeader, kTableHeaderSize);
  fHeaderModified = false;
}

void RdTable::readHeader() {
  int size = fStream->getSize();
  // Read into a local copy, so that fHeader keeps its old contents unless every check passes.
  uint8_t header[kTableHeaderSize] = {};
  unsigned have = size < static_cast<int>(kTableHeaderSize) ? static_cast<unsigned>(size < 0 ? 0 : size) : kTableHeaderSize;
  if (fStream->seek(0, 0) != 0) throw Streams::StreamError("Cannot seek in table stream");
  if (have) fStream->readExact(header, have);
  static const uint8_t kSignature[5] = {'R', 'D', 'B', 0xAA, 0};
  // Tested before the length, so a short foreign file is reported by its signature and a cut-off
  // table as corrupt.
  if (have < 5 || std::memcmp(header, kSignature, 5) != 0) throw RdError("Invalid table file signature.");
  if (have < kTableHeaderSize) throw RdError(kCorrupt);
  unsigned phase = 0;
  if (Streams::addDwordChecksum(header, kTableHeaderSize, kTableChecksumSeed, phase) != 0)
    throw RdError("Invalid table file header checksum.");
  std::memcpy(fHeader, header, kTableHeaderSize);
  fHeaderModified = false;
}

// Reads the structure behind the header. With `adopt` a stored structure
// equal to the current one keeps the current object.
void RdTable::loadStructure(bool adopt) {
  if (fStream->seek(kTableHeaderSize, 0) != static_cast<int>(kTableHeaderSize))
    throw Streams::StreamError("Cannot seek in table stream");
  auto stored = std::make_unique<RdTableStruct>(*fStream);
  int pos = fStream->getPos();
  // The position after the structure must lead to the data offset in the header, by the same sum
  // as in create. A mismatch means that header and structure do not belong together.
  if (pos < 0 || roundUp16(uint64_t(pos) + kReservedSize) != dataOffset()) throw RdError(kCorrupt);
  // Keeping the current object leaves references to it valid across a reload.
  if (adopt && fStruct && *stored == *fStruct) return;
  setStruct(stored.release(), true);
}

int64_t RdTable::recordPos(uint32_t index) const {
  // With records of 4 bytes starting at 80, record 3 lies at 92. The arithmetic is 64-bit, and the
  // end of the record, not just its start, has to fit the stream's int positions.
  int64_t pos = int64_t(dataOffset()) + int64_t(index) * fStruct->recordSize();
  if (pos + fStruct->recordSize() > INT32_MAX) throw RdError(kCorrupt);
  return pos;
}

void RdTable::readRecord() {
  // Zeroed first: in an empty table the current record then reads as zeros instead of leftovers.
  fRecord.assign(fStruct->recordSize(), 0);
  if (fIndex < storedCount() && !fRecord.empty()) {
    int64_t pos = recordPos(fIndex);
    if (fStream->seek(static_cast<int>(pos), 0) != pos) throw Streams::StreamError("Cannot seek in table stream");
    fStream->readExact(fRecord.data(), static_cast<unsigned>(fRecord.size()));
  }
  fRecordLoaded = true;
  fRecordModified = false;
}

void RdTable::writeRecord() {
  // In an empty table there is no place for the record, so changes to it are dropped.
  if (fIndex < storedCount() && !fRecord.empty())
    writeAt(recordPos(fIndex), fRecord.data(), static_cast<unsigned>(fRecord.size()));
  fRecordModified = false;
}

void RdTable::ensureLoaded() {
  if (fRecordLoaded) return;
  // The stream may have changed under us (a rolled-back transaction): read
  // header and structure again before the record.
  readHeader();
  loadStructure(true);
  uint32_t count = storedCount();
  // The reloaded table may be shorter: index 7 with 5 records left becomes 4.
  if (fIndex >= count) fIndex = count ? count - 1 : 0;
  readRecord();
}

void RdTable::first() {
  ensureLoaded();
  if (storedCount() == 0) {
    fAtEnd = fAtStart = true;
    return;
  }
  // goTo also writes back a changed record before it moves.
  goTo(0);
  fAtStart = true;
  fAtEnd = false;
}

void RdTable::next() {
  ensureLoaded();
  if (fIndex + 1 < storedCount()) {
    goTo(fIndex + 1);
    fAtStart = false;
  } else {
    // The last record stays current; only the flag tells a loop to stop.
    fAtEnd = true;
  }
}

void RdTable::goTo(uint32_t index) {
  ensureLoaded();
  // An index past the end is ignored without an error, and the current record stays.
  if (index >= storedCount()) return;
  // Must come before fIndex changes, because writeRecord derives the position from it.
  if (fRecordModified) writeRecord();
  fIndex = index;
  readRecord();
}

void RdTable::append() {
  ensureLoaded();
  if (fRecordModified) writeRecord();
  // The previous record is written before this, while fIndex still names it.
  setRecordCount(storedCount() + 1);
  fIndex = storedCount() - 1;
  fRecord.assign(fStruct->recordSize(), 0);
  fRecordLoaded = true;
  // Marked as changed even though nothing is set yet: the header already counts the record, so its
  // zero bytes must reach the stream for a later read to succeed.
  fRecordModified = true;
  fAtEnd = false;
  fAtStart = false;
}

RdTable::Field RdTable::field(unsigned index) {
  ensureLoaded();
  fStruct->field(index);  // asserts on a bad index
  // A reference to table and index, not a value: it reads and writes whichever record is current
  // when it is used.
  return Field(*this, index);
}

RdTable::Field RdTable::field(const char* name) {
  ensureLoaded();
  return Field(*this, fStruct->checkedIndexOf(name));
}

void RdTable::flush() {
  // The record goes first, so that a failure here leaves the stored header without a count for a
  // record that was not written.
  if (fRecordModified) writeRecord();
  if (fHeaderModified) writeHeader();
}

// Unsaved changes are discarded, and with all flags clear a following flush writes nothing. It is
// meant for a stream whose contents were changed from outside; the next access reloads them
// through ensureLoaded.
void RdTable::dropCache() {
  fRecordLoaded = false;
  fRecordModified = false;
  fHeaderModified = false;
}

PolyVar RdTable::getField(unsigned index) {
  ensureLoaded();
  const RdTableStruct::FieldDescr& f = fStruct->field(index);
  const uint8_t* p = fRecord.data() + f.offset;
  // The argument only supplies the type; its value is overwritten by the bytes of the field.
  auto load = [p](auto v) {
    std::memcpy(&v, p, sizeof v);
    return v;
  };
  switch (f.type) {
    case RdType::UInt8: return PolyVar(load(uint8_t()));
    case RdType::UInt16: return PolyVar(load(uint16_t()));
    case RdType::UInt32: return PolyVar(static_cast<unsigned int>(load(uint32_t())));
    case RdType::UInt64: return PolyVar(static_cast<unsigned long long>(load(uint64_t())));
    case RdType::Int8: return PolyVar(static_cast<signed char>(load(int8_t())));
    case RdType::Int16: return PolyVar(static_cast<short>(load(int16_t())));
    case RdType::Int32: return PolyVar(static_cast<int>(load(int32_t())));
    case RdType::Int64: return PolyVar(static_cast<long long>(load(int64_t())));
    case RdType::Float: return PolyVar(load(float()));
    case RdType::Double: return PolyVar(load(double()));
    case RdType::Text: {
      // A full-width text has no terminator: stop at the field's end.
      const char* t = reinterpret_cast<const char*>(p);
      std::string s(t, ::strnlen(t, f.width));
      return PolyVar(s.c_str());
    }
    case RdType::DateTime:
      // Two 32-bit halves, the day number and then the milliseconds of the day, in the order
      // setField stores them.
      return PolyVar(DateTime::GDateTime::fromParts(load(int32_t()), static_cast<int32_t>(getLe32(p + 4))));
    case RdType::Duration:
      return PolyVar(DateTime::GTimeDuration::fromParts(load(int32_t()), static_cast<int32_t>(getLe32(p + 4))));
    default: internalError();
  }
}

// The value is converted and range-checked before any byte is stored, so a conversion that throws
// leaves the record as it was. Storing 300 in a UInt8 field throws "Overflow" instead of keeping
// 44.
void RdTable::setField(unsigned index, const PolyVar& value) {
  ensureLoaded();
  const RdTableStruct::FieldDescr& f = fStruct->field(index);
  uint8_t* p = fRecord.data() + f.offset;
  auto store = [p](auto v) { std::memcpy(p, &v, sizeof v); };
  auto signedIn = [&](int64_t lo, int64_t hi) {
    int64_t v = value.toInt64();
    if (v < lo || v > hi) overflow();
    return v;
  };
  auto unsignedUpTo = [&](uint64_t hi) {
    uint64_t v = value.toUInt64();
    if (v > hi) overflow();
    return v;
  };
  switch (f.type) {
    case RdType::UInt8: store(static_cast<uint8_t>(unsignedUpTo(0xFF))); break;
    case RdType::UInt16: store(static_cast<uint16_t>(unsignedUpTo(0xFFFF))); break;
    case RdType::UInt32: store(value.toUInt32()); break;
    case RdType::UInt64: store(value.toUInt64()); break;
    case RdType::Int8: store(static_cast<int8_t>(signedIn(INT8_MIN, INT8_MAX))); break;
    case RdType::Int16: store(static_cast<int16_t>(signedIn(INT16_MIN, INT16_MAX))); break;
    case RdType::Int32: store(static_cast<int32_t>(signedIn(INT32_MIN, INT32_MAX))); break;
    case RdType::Int64: store(value.toInt64()); break;
    case RdType::Float: store(static_cast<float>(value.toDouble())); break;
    case RdType::Double: store(value.toDouble()); break;
    case RdType::Text: {
      Str s = value.toString();
      // In a field of width 4, "abcdef" is kept as "abcd" with no terminator, and "ab" is followed
      // by two zero bytes. The clearing removes the rest of a longer earlier text.
      uint32_t n = s.length() < f.width ? s.length() : f.width;
      std::memset(p, 0, f.width);
      std::memcpy(p, s.c_str(), n);
      break;
    }
    case RdType::DateTime: {
      DateTime::GDateTime d = value.toGDateTime();
      store(d.dayNumber());
      putLe32(p + 4, static_cast<uint32_t>(d.msOfDay()));
      break;
    }
    case RdType::Duration: {
      DateTime::GTimeDuration d = value.toGTimeDuration();
      store(d.dayCount());
      putLe32(p + 4, static_cast<uint32_t>(d.msOfDay()));
      break;
    }
    default: internalError();
  }
  // Only the copy in memory has changed; the stream follows when the table moves to another record
  // or is flushed.
  fRecordModified = true;
}

// ---- conversion -------------------------------------------------------------

// Builds the table with the new structure in a temporary file and copies it
// over the stream only once it is complete. Should the copy fail, the
// converted table stays in the temporary file, which the error names.
void RdTable::convertTo(const RdTableStruct& wanted) {
  const RdTableStruct& old = *fStruct;
  // For each new field, the index of the old field with the same name, or -1. Old fields that the
  // new structure does not name are dropped.
  std::vector<int> source(wanted.fieldCount());
  for (unsigned j = 0; j < wanted.fieldCount(); ++j) source[j] = old.indexOf(wanted.field(j).name.c_str());

  Str tempName = Platforms::Win32Platform::createTempFile();
  std::string tempPath(tempName.c_str(), tempName.length());
  // createTempFile has already made the file, so it is opened as an existing one.
  Streams::FileStream temp(tempName, BinFiles::kGenericReadWrite, BinFiles::kOpenExisting, BinFiles::kShareReadWrite);
  try {
    temp.open();
    // The temporary file is empty, so this constructor creates a table there and does not convert
    // again.
    RdTable converted(&wanted, &temp, true);
    uint32_t count = storedCount();
    fRecord.assign(old.recordSize(), 0);
    for (fIndex = 0; fIndex < count; ++fIndex) {
      readRecord();
      // Writes the previous new record and starts a zeroed one, so fields without a source stay
      // zero.
      converted.append();
      for (unsigned j = 0; j < wanted.fieldCount(); ++j)
        if (source[j] >= 0) converted.field(j).set(getField(static_cast<unsigned>(source[j])));
    }
    // Called here because the destructor would only trace a failed write, and the copy below would
    // then take over an incomplete table.
    converted.flush();
  } catch (const Streams::StreamError& e) {
    // The stream is untouched; the incomplete copy is of no use.
    temp.close();
    ::unlink(tempPath.c_str());
    VTRACE(1, "%s %s", kConversionError, e.what());
    throw RdError(kConversionError);
  } catch (...) {
    // Other errors, such as a value that overflows its new type, pass through unchanged once the
    // temporary file is gone. The original table has only been read so far.
    temp.close();
    ::unlink(tempPath.c_str());
    throw;
  }

  try {
    if (temp.seek(0, 0) != 0) throw Streams::StreamError("Cannot seek in temporary table");
    // From here on the old contents are gone and the temporary file holds the only full copy, so
    // the handler below keeps it.
    fStream->setSize(0);
    std::vector<uint8_t> piece(kCopyPiece);
    int64_t pos = 0;
    for (;;) {
      int n = temp.read(piece.data(), kCopyPiece);
      if (n < 0) throw Streams::StreamError("Cannot read temporary table");
      if (n > 0) writeAt(pos, piece.data(), static_cast<unsigned>(n), WriteStage::ConversionCopy);
      pos += n;
      // A short read is taken as the end of the file; the size check after the loop compares the
      // stream with the bytes copied.
      if (n < static_cast<int>(kCopyPiece)) break;
    }
    if (fStream->getSize() != pos) throw Streams::StreamError("Short table copy");
  } catch (const Exceptions::ExceptionBase& e) {
    temp.close();
    VTRACE(1, "%s %s; converted table kept in %s", kConversionError, e.what(), tempPath.c_str());
    throw RdError(std::string(kConversionError) + " The converted table is kept in " + tempPath);
  }
  temp.close();
  ::unlink(tempPath.c_str());

  // Header and structure are read back from the stream, which replaces the old structure; `old`
  // must not be used after this.
  readHeader();
  loadStructure(false);
  fIndex = 0;
  // The buffer still has the old record layout; the constructor reads the first record anew after
  // this returns.
  fRecordLoaded = false;
  fRecordModified = false;
}

}  // namespace Vexil::Storage
