// Record tables: a small typed table in one stream. A 44-byte header with a
// check word, the structure (named, typed fields), then fixed-size records.
// A table opened with another structure than the stored one is converted,
// keeping the values of fields with the same name. The client keeps its
// timesheet values in one.
#pragma once

#include <cstdint>
#include <vector>

#include "_exceptions.h"
#include "_polyvar.h"
#include "_string.h"

namespace Vexil::Streams {
class SizedStream;
class InStream;
class OutStream;
}  // namespace Vexil::Streams

namespace Vexil::Storage {

class RdError : public Exceptions::UserExceptionT<int> {
public:
  using UserExceptionT<int>::UserExceptionT;
};

// Field type codes as stored in the file.
namespace RdType {
inline constexpr uint32_t UInt8 = 1;
inline constexpr uint32_t UInt16 = 2;
inline constexpr uint32_t UInt32 = 3;
inline constexpr uint32_t UInt64 = 4;
inline constexpr uint32_t Int8 = 5;
inline constexpr uint32_t Int16 = 6;
inline constexpr uint32_t Int32 = 7;
inline constexpr uint32_t Int64 = 8;
inline constexpr uint32_t Float = 9;
inline constexpr uint32_t Double = 10;
inline constexpr uint32_t Text = 11;  // fixed width, zero-padded, no terminator when full
inline constexpr uint32_t DateTime = 12;
inline constexpr uint32_t Duration = 13;
}  // namespace RdType

class RdTableStruct {
public:
  using Str = Vexil::String::String;

  struct FieldDescr {
    uint32_t type = 0;
    uint32_t width = 0;
    Str name;
    uint32_t offset = 0;
  };
  // A field as the program declares it; the width counts for text only.
  struct FieldInit {
    uint32_t type;
    uint32_t width;
    const char* name;
  };

  // Throws RdError "Invalid descriptor: field name is too long." for names
  // above 256 bytes.
  RdTableStruct(unsigned count, const FieldInit* fields);
  // Reads the file form; hostile counts, names and sizes give RdError.
  explicit RdTableStruct(Streams::InStream& in);

  void write(Streams::OutStream& out) const;
  unsigned fieldCount() const { return static_cast<unsigned>(fFields.size()); }
  const FieldDescr& field(unsigned index) const;
  uint32_t recordSize() const { return fRecordSize; }
  // -1 when there is no such field.
  int indexOf(const char* name) const;
  // Throws RdError "Invalid field name <name>".
  unsigned checkedIndexOf(const char* name) const;
  bool operator==(const RdTableStruct& other) const;

private:
  void addField(uint32_t type, uint32_t width, Str name);

  std::vector<FieldDescr> fFields;
  uint32_t fRecordSize = 0;
};

class RdTable;

// One field of the table's current record.
class RdTableField {
public:
  RdTableField(RdTable& table, unsigned index) : fTable(table), fIndex(index) {}
  Containers::PolyVar get() const;
  // Converts the value to the field's type (PolyVarError "Overflow" when it
  // does not fit) and marks the record modified; answers the value given.
  const Containers::PolyVar& set(const Containers::PolyVar& value);
  RdTableField& operator=(const Containers::PolyVar& value) {
    set(value);
    return *this;
  }

private:
  RdTable& fTable;
  unsigned fIndex;
};

// The current record's fields by index or name.
class RdTableFields {
public:
  explicit RdTableFields(RdTable& table) : fTable(table) {}
  RdTableField operator[](unsigned index) const;
  RdTableField operator[](const char* name) const;

private:
  RdTable& fTable;
};

class RdTable {
public:
  using Field = RdTableField;

  // Opens the table in `stream` (not owned). An empty stream is made into a
  // new table when `create` is set, else RdError "Cannot open table (Not
  // exists).". A stored structure other than `wanted` is converted to it;
  // null adopts the stored one. `wanted` must outlive the table.
  RdTable(const RdTableStruct* wanted, Streams::SizedStream* stream, bool create = true);
  // Flushes; a failure there is logged, not thrown.
  virtual ~RdTable();
  RdTable(const RdTable&) = delete;
  RdTable& operator=(const RdTable&) = delete;

  const RdTableStruct& structure() const { return *fStruct; }
  // Reads the header again after dropCache.
  uint32_t recordCount();
  uint32_t currentRecNo() const { return fIndex; }

  void first();
  // At the last record: sets at end and keeps the record.
  void next();
  // Ignored when `index` is not below the record count.
  void goTo(uint32_t index);
  bool atEnd() const { return fAtEnd; }
  bool atStart() const { return fAtStart; }
  // A zero-filled record at the end becomes current.
  void append();

  Field field(unsigned index);
  Field field(const char* name);
  RdTableFields fields() { return RdTableFields(*this); }

  // Writes the current record, then the header, when modified.
  void flush();
  // Forgets the loaded record and the modified flags without writing; the
  // next access reads header and record from the stream again.
  void dropCache();

  // Where a test may make a write of a table fail. Not for production use:
  // the hook is called before every write a table makes, and a true answer
  // makes that write fail as a full disk would.
  enum class WriteStage { Table, ConversionCopy };
  using WriteFaultHook = bool (*)(WriteStage stage);
  static void setWriteFaultHook(WriteFaultHook hook);

private:
  friend class RdTableField;

  void create();
  void readHeader();
  void loadStructure(bool adopt);
  void convertTo(const RdTableStruct& wanted);
  void writeHeader();
  void writeRecord();
  void readRecord();
  void ensureLoaded();
  void setStruct(const RdTableStruct* s, bool owned);
  int64_t recordPos(uint32_t index) const;
  void writeAt(int64_t pos, const void* data, unsigned count, WriteStage stage = WriteStage::Table);
  uint32_t dataOffset() const;
  uint32_t storedCount() const;
  void setRecordCount(uint32_t n);

  Containers::PolyVar getField(unsigned index);
  void setField(unsigned index, const Containers::PolyVar& value);

  Streams::SizedStream* fStream;
  const RdTableStruct* fWanted;
  const RdTableStruct* fStruct = nullptr;
  bool fOwnsStruct = false;
  uint8_t fHeader[44] = {};
  uint32_t fIndex = 0;
  std::vector<uint8_t> fRecord;
  bool fRecordModified = false;
  bool fHeaderModified = false;
  bool fAtEnd = false;
  bool fAtStart = false;
  bool fRecordLoaded = false;
};

}  // namespace Vexil::Storage
