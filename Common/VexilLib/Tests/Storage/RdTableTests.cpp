/*
 * Builds small tables in memory and checks the stored bytes, the values read back and the error
 * texts that RdTable gives. Tests start from a new table or from the three-record image that
 * sampleTable makes, then open the stream with the same structure, another one or none. Opening
 * with a different structure converts the table, which goes through a temporary file, so the
 * conversion tests redirect TMPDIR and make chosen writes fail through a hook. That hook reads the
 * global gPlan, which has to be filled in before the table is opened.
 */
#include <gtest/gtest.h>
#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Storage/_rdtable.h"
#include "_binfile.h"
#include "_datetime.h"
#include "_streams.h"

// Local to this file: the tests of a folder are compiled as one unit.
namespace rd_table_tests {

using namespace Vexil::Storage;
using Vexil::Containers::PolyVar;
using Vexil::Containers::PolyVarError;
using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;

namespace {

using Bytes = std::vector<uint8_t>;

// A stream over a byte vector.
class MemStream : public Vexil::Streams::SizedStream {
public:
  // Gives a short count near the end of the data and 0 at or past it, leaving the position alone
  // in that case.
  int read(void* buffer, int count) override {
    int n = std::min<int>(count, static_cast<int>(fData.size()) - fPos);
    if (n <= 0) return 0;
    std::memcpy(buffer, fData.data() + fPos, static_cast<size_t>(n));
    fPos += n;
    return n;
  }
  // Overwrites in place and grows the vector only when the write runs past its end. A gap left by
  // an earlier seek past the end is filled with zeros by resize.
  int write(const void* data, int count) override {
    if (fData.size() < static_cast<size_t>(fPos + count)) fData.resize(static_cast<size_t>(fPos + count));
    std::memcpy(fData.data() + fPos, data, static_cast<size_t>(count));
    fPos += count;
    return count;
  }
  // Origin 0 counts from the start, 1 from the current position and anything else from the end.
  // The result is not checked against the size.
  int seek(int offset, int origin) override {
    fPos = (origin == 0 ? 0 : origin == 1 ? fPos : static_cast<int>(fData.size())) + offset;
    return fPos;
  }
  // Cutting or growing also moves the position to the new end, so a caller that wants to read
  // afterwards has to seek first.
  void setSize(int size) override {
    fData.resize(static_cast<size_t>(size));
    fPos = size;
  }
  Bytes fData;
  int fPos = 0;
};

// Copies instead of casting because the offsets used here, such as 50, need not be aligned for a
// 32-bit read.
uint32_t get32(const Bytes& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

void put32(Bytes& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// Makes the 44 header bytes sum to zero again after a patch. The word at 40 has to be cleared
// first, or its old value would enter the sum; with a sum S over the rest, storing 0 - S brings
// the total back to 0.
void fixCheckWord(Bytes& b) {
  put32(b, 40, 0);
  unsigned phase = 0;
  put32(b, 40, 0u - Vexil::Streams::addDwordChecksum(b.data(), 44, 0x565341AA, phase));
}

// Turns a missing exception into a text of its own, so that a comparison with the expected message
// fails and shows what happened.
std::string errorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "<no error>";
}

// The width 99 given for the integer has no effect: its type sets it to 4, as NewTableLayout
// checks. Only the text takes its width from here.
const RdTableStruct::FieldInit kAB[] = {{RdType::UInt32, 99, "a"}, {RdType::Text, 10, "b"}};

// A table {a, b} with records (1,"one"), (2,"two"), (3,"three").
MemStream sampleTable() {
  RdTableStruct s(2, kAB);
  MemStream m;
  RdTable t(&s, &m);
  const char* names[] = {"one", "two", "three"};
  for (unsigned i = 0; i < 3; ++i) {
    t.append();
    t.field("a").set(PolyVar(i + 1));
    t.field("b").set(PolyVar(names[i]));
  }
  // The result is taken from m while t still exists, so the records must be in the stream by now
  // and cannot be left to t's destructor.
  t.flush();
  return m;
}

TEST(RdTable, NewTableLayout) {
  RdTableStruct s(2, kAB);
  // 4 bytes for a and 10 for b.
  EXPECT_EQ(s.recordSize(), 14u);
  EXPECT_EQ(s.field(0).offset, 0u);
  EXPECT_EQ(s.field(0).width, 4u);
  EXPECT_EQ(s.field(1).offset, 4u);
  MemStream m;
  {
    RdTable t(&s, &m);
    EXPECT_EQ(t.recordCount(), 0u);
    EXPECT_TRUE(t.atEnd());
    EXPECT_TRUE(t.atStart());
  }
  // 44 header + 4 count + 2 x 9 field bytes + 16 reserved = 82, padded to 96.
  ASSERT_EQ(m.fData.size(), 96u);
  EXPECT_EQ(Bytes(m.fData.begin(), m.fData.begin() + 5), (Bytes{'R', 'D', 'B', 0xAA, 0}));
  // The word at 8 is the record count and the word at 12 is where the first record starts,
  // directly after the padded header.
  EXPECT_EQ(get32(m.fData, 8), 0u);
  EXPECT_EQ(get32(m.fData, 12), 96u);
  unsigned phase = 0;
  EXPECT_EQ(Vexil::Streams::addDwordChecksum(m.fData.data(), 44, 0x565341AA, phase), 0u);
  // The field count takes 4 bytes. Each field follows as type code, zero byte, 4-byte width,
  // 2-byte name length and name, so a starts at 48 with its width at 50, and b starts at 57 with
  // its width at 59. DamagedFilesAreRefused patches these offsets.
  const Bytes structure = {2, 0, 0, 0, 3, 0, 4, 0, 0, 0, 1, 0, 'a', 11, 0, 10, 0, 0, 0, 1, 0, 'b'};
  EXPECT_EQ(Bytes(m.fData.begin() + 44, m.fData.begin() + 66), structure);
  EXPECT_EQ(Bytes(m.fData.begin() + 66, m.fData.end()), Bytes(30, 0));

  MemStream empty;
  // With false as the last argument an empty stream is an error; without it, the same stream would
  // become a new table.
  EXPECT_EQ(errorOf([&] { RdTable t(&s, &empty, false); }), "Cannot open table (Not exists).");
}

TEST(RdTable, EveryTypeRoundTrips) {
  const RdTableStruct::FieldInit all[] = {
      {RdType::UInt8, 0, "u8"},    {RdType::UInt16, 0, "u16"}, {RdType::UInt32, 0, "u32"},
      {RdType::UInt64, 0, "u64"},  {RdType::Int8, 0, "i8"},    {RdType::Int16, 0, "i16"},
      {RdType::Int32, 0, "i32"},   {RdType::Int64, 0, "i64"},  {RdType::Float, 0, "f"},
      {RdType::Double, 0, "d"},    {RdType::Text, 6, "t"},     {RdType::DateTime, 0, "dt"},
      {RdType::Duration, 0, "du"},
  };
  RdTableStruct s(13, all);
  // Every type but Text was given width 0 and still takes its natural size; the sum is 64.
  EXPECT_EQ(s.recordSize(), 1u + 2 + 4 + 8 + 1 + 2 + 4 + 8 + 4 + 8 + 6 + 8 + 8);
  const GDateTime when(2024, 2, 29, 13, 45, 10, 500);
  const GTimeDuration span = GTimeDuration::hours(-30);
  MemStream m;
  {
    RdTable t(&s, &m);
    t.append();  // record 0 stays zero
    t.append();
    t.field("u8").set(PolyVar(255));
    t.field("u16").set(PolyVar(65535));
    t.field("u32").set(PolyVar(4000000000u));
    t.field("u64").set(PolyVar(0xFFFFFFFFFFFFFFFFull));
    t.field("i8").set(PolyVar(-128));
    t.field("i16").set(PolyVar(-32768));
    // Written as a subtraction because 2147483648 does not fit an int, so the plain literal would
    // have a wider type.
    t.field("i32").set(PolyVar(-2147483647 - 1));
    t.field("i64").set(PolyVar(-5000000000ll));
    t.field("f").set(PolyVar(1.5));
    t.field("d").set(PolyVar(-2.25));
    t.field("t").set(PolyVar("hello"));
    t.field("dt").set(PolyVar(when));
    t.field("du").set(PolyVar(span));
  }
  // The block above has no flush call, so this also checks that destroying a table writes out its
  // last modified record and the record count.
  RdTable t(&s, &m, false);
  EXPECT_NE(&t.structure(), &s);  // the stored structure is adopted
  ASSERT_EQ(t.recordCount(), 2u);
  t.goTo(1);
  // The type number is compared too, since toInt32 converts and would hide a value that came back
  // in the wrong type.
  EXPECT_EQ(t.field("u8").get().getType(), 17);
  EXPECT_EQ(t.field("u8").get().toInt32(), 255);
  EXPECT_EQ(t.field("u16").get().toInt32(), 65535);
  EXPECT_EQ(t.field("u32").get().toUInt32(), 4000000000u);
  EXPECT_EQ(t.field("u64").get().toUInt64(), 0xFFFFFFFFFFFFFFFFull);
  EXPECT_EQ(t.field("i8").get().toInt32(), -128);
  EXPECT_EQ(t.field("i16").get().getType(), 2);
  EXPECT_EQ(t.field("i16").get().toInt32(), -32768);
  EXPECT_EQ(t.field("i32").get().toInt32(), -2147483647 - 1);
  EXPECT_EQ(t.field("i64").get().toInt64(), -5000000000ll);
  EXPECT_EQ(t.field("f").get().getType(), 4);
  EXPECT_EQ(t.field("f").get().toDouble(), 1.5);
  EXPECT_EQ(t.field("d").get().toDouble(), -2.25);
  EXPECT_STREQ(t.field("t").get().toString().c_str(), "hello");
  EXPECT_EQ(t.field("dt").get().toGDateTime(), when);
  EXPECT_EQ(t.field("du").get().toGTimeDuration(), span);
  // Appended but never set: a new record has to read as zeros and empty text, not as leftovers of
  // the buffer.
  t.goTo(0);
  EXPECT_EQ(t.field("i64").get().toInt64(), 0);
  EXPECT_STREQ(t.field("t").get().toString().c_str(), "");
}

TEST(RdTable, NavigationAndValueLimits) {
  MemStream m = sampleTable();
  RdTableStruct s(2, kAB);
  RdTable t(&s, &m);
  std::vector<uint32_t> seen;
  for (t.first(); !t.atEnd(); t.next()) seen.push_back(t.field("a").get().toUInt32());
  EXPECT_EQ(seen, (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(t.currentRecNo(), 2u);  // at end keeps the last record
  // Index 7 is past the last record, 2, and the current record stays 2 without an error.
  t.goTo(7);
  EXPECT_EQ(t.currentRecNo(), 2u);

  const RdTableStruct::FieldInit small[] = {{RdType::UInt8, 0, "u"}, {RdType::Int8, 0, "s"}, {RdType::Text, 10, "t"}};
  RdTableStruct ss(3, small);
  MemStream m2;
  RdTable t2(&ss, &m2);
  t2.append();
  // 256 and -129 are the first values outside the two one-byte ranges. Integers that do not fit
  // are refused, while the text below is cut to its width without an error.
  EXPECT_EQ(errorOf([&] { t2.field("u").set(PolyVar(256)); }), "Overflow");
  EXPECT_EQ(errorOf([&] { t2.field("s").set(PolyVar(-129)); }), "Overflow");
  EXPECT_EQ(errorOf([&] { t2.field("nope"); }), "Invalid field name nope");
  t2.field("t").set(PolyVar("abcdefghijkl"));
  t2.field("s").set(PolyVar(-1));  // the byte after the text: no terminator in between
  EXPECT_STREQ(t2.field("t").get().toString().c_str(), "abcdefghij");
  t2.flush();
  size_t record = get32(m2.fData, 12);
  // The text starts 2 bytes into the record, after u and s, and takes all 10 bytes; k and l are
  // gone.
  EXPECT_EQ(std::string(m2.fData.begin() + static_cast<long>(record) + 2, m2.fData.begin() + static_cast<long>(record) + 12),
            "abcdefghij");
}

TEST(RdTable, DropCacheForgetsUnflushedChanges) {
  MemStream m = sampleTable();
  RdTableStruct s(2, kAB);
  RdTable t(&s, &m);
  t.goTo(1);
  t.field("a").set(PolyVar(42));
  t.dropCache();
  // The 42 was only in the cached record, so the value comes from the stream again.
  EXPECT_EQ(t.field("a").get().toUInt32(), 2u);
  t.append();
  t.field("a").set(PolyVar(4));
  t.dropCache();
  // The appended record had not been written either, so the count falls back from 4 to 3.
  EXPECT_EQ(t.recordCount(), 3u);
  EXPECT_EQ(t.currentRecNo(), 2u);  // clamped to the last record
  // Moving on writes the modified record back; flush writes the header.
  t.goTo(0);
  t.field("a").set(PolyVar(10));
  // Leaving record 0 writes it, which is why the dropCache that follows no longer loses the 10.
  t.goTo(1);
  t.dropCache();
  t.goTo(0);
  EXPECT_EQ(t.field("a").get().toUInt32(), 10u);
}

TEST(RdTable, ConvertsToStructureWithAddedField) {
  MemStream m = sampleTable();
  // Fields are matched by name, not by position: b grows from 10 to 20 characters, a goes from 32
  // to 64 bits and moves to the end, and c has no source, so it reads as 0.
  const RdTableStruct::FieldInit wider[] = {
      {RdType::Int32, 0, "c"}, {RdType::Text, 20, "b"}, {RdType::UInt64, 0, "a"}};
  RdTableStruct s2(3, wider);
  {
    RdTable t(&s2, &m);
    ASSERT_EQ(t.recordCount(), 3u);
    EXPECT_TRUE(t.structure() == s2);
    const char* names[] = {"one", "two", "three"};
    for (uint32_t i = 0; i < 3; ++i) {
      t.goTo(i);
      EXPECT_EQ(t.field("a").get().toUInt64(), i + 1);
      EXPECT_STREQ(t.field("b").get().toString().c_str(), names[i]);
      EXPECT_EQ(t.field("c").get().toInt32(), 0);
    }
  }
  // With no structure of its own the table takes the stored one, which shows that the conversion
  // reached m and not just the object above.
  RdTable reopened(nullptr, &m, false);
  EXPECT_TRUE(reopened.structure() == s2);
}

TEST(RdTable, DamagedFilesAreRefused) {
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    const char* error;
  };
  // The check word covers the first 44 bytes only, so patches from 44 on need no repair, and the
  // data offset case repairs it to reach the check behind it. The signature case leaves it stale
  // and still expects the signature message, so the signature is tested first. In the zero width
  // case, b[48] = 11 turns a into a text, because an integer of width 0 would already fail for its
  // size.
  const Case cases[] = {
      {"check word", [](Bytes& b) { b[40] ^= 1; }, "Invalid table file header checksum."},
      {"record count", [](Bytes& b) { b[8] ^= 1; }, "Invalid table file header checksum."},
      {"signature", [](Bytes& b) { b[0] = 'X'; }, "Invalid table file signature."},
      {"short file", [](Bytes& b) { b.resize(20); }, "Table file is corrupt"},
      {"data offset", [](Bytes& b) { put32(b, 12, 112); fixCheckWord(b); }, "Table file is corrupt"},
      {"huge width", [](Bytes& b) { put32(b, 50, 0x7FFFFFFF); }, "Table file is corrupt"},
      {"width below the type's size", [](Bytes& b) { put32(b, 50, 3); }, "Table file is corrupt"},
      // Two texts of width 0: no record at all.
      {"all widths zero", [](Bytes& b) { b[48] = 11; put32(b, 50, 0); put32(b, 59, 0); }, "Table file is corrupt"},
      {"field count", [](Bytes& b) { put32(b, 44, 70000); }, "Too many fields. Invalid table file?"},
      {"name length", [](Bytes& b) { b[54] = 0xFF; b[55] = 0xFF; }, "Field name is too long. Invalid table file?"},
  };
  RdTableStruct s(2, kAB);
  for (const Case& c : cases) {
    // A fresh table for each case, so that damages do not add up.
    MemStream m = sampleTable();
    c.damage(m.fData);
    m.fPos = 0;
    EXPECT_EQ(errorOf([&] { RdTable t(&s, &m, false); }), c.error) << c.what;
  }
}

// Fails writes of the chosen stage after `allowed` of them went through.
struct FaultPlan {
  RdTable::WriteStage stage;
  int allowed;
};
FaultPlan gPlan;
// The stage is compared first, so writes of other stages do not use up the allowance. With allowed
// = 1 the first matching write sees 1 and passes, the second sees 0 and fails, and later ones fail
// as well because the count goes on below zero.
bool failingHook(RdTable::WriteStage stage) { return stage == gPlan.stage && gPlan.allowed-- <= 0; }

// Gives each test a private TMPDIR, so that whatever tempFiles finds there was left by the
// conversion under test.
class RdTableConversionFault : public ::testing::Test {
protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vexil_rdt_XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    fDir = tmpl;
    const char* old = std::getenv("TMPDIR");
    // Copied before setenv, which may invalidate the pointer from getenv. An unset variable is
    // kept as an empty string, and TearDown then unsets it.
    fOldTmp = old ? old : "";
    ::setenv("TMPDIR", fDir.c_str(), 1);
  }
  void TearDown() override {
    // Repeated here because a failed ASSERT leaves the test before its own reset, and the hook
    // would then reach later tests.
    RdTable::setWriteFaultHook(nullptr);
    if (fOldTmp.empty())
      ::unsetenv("TMPDIR");
    else
      ::setenv("TMPDIR", fOldTmp.c_str(), 1);
    std::system(("rm -rf '" + fDir + "'").c_str());
  }
  std::vector<std::string> tempFiles() const {
    std::vector<std::string> names;
    DIR* d = ::opendir(fDir.c_str());
    while (dirent* e = ::readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    ::closedir(d);
    return names;
  }
  std::string fDir, fOldTmp;
};

// kAB plus one field, which is enough to force a conversion on opening.
const RdTableStruct::FieldInit kABC[] = {{RdType::UInt32, 0, "a"}, {RdType::Text, 10, "b"}, {RdType::Int16, 0, "c"}};

TEST_F(RdTableConversionFault, FailureBuildingNewTableKeepsOriginal) {
  MemStream m = sampleTable();
  const Bytes original = m.fData;
  RdTableStruct s3(3, kABC);
  // Fails the first, second and fourth table write, so the conversion stops at different depths.
  // Each time the original has to be unchanged byte for byte, ready for the next round.
  for (int allowed : {0, 1, 3}) {
    gPlan = {RdTable::WriteStage::Table, allowed};
    RdTable::setWriteFaultHook(failingHook);
    EXPECT_EQ(errorOf([&] { RdTable t(&s3, &m); }), "Error during table structure conversion.") << allowed;
    RdTable::setWriteFaultHook(nullptr);
    EXPECT_EQ(m.fData, original);
    EXPECT_TRUE(tempFiles().empty());
  }
  RdTableStruct s(2, kAB);
  RdTable t(&s, &m, false);
  t.goTo(2);
  EXPECT_STREQ(t.field("b").get().toString().c_str(), "three");
}

TEST_F(RdTableConversionFault, FailureCopyingBackKeepsConvertedTable) {
  MemStream m = sampleTable();
  RdTableStruct s3(3, kABC);
  // By this stage the new table is complete in its temporary file and is being copied over the
  // original. A failure here can leave the original half overwritten, so the temporary file is
  // kept and named in the message.
  gPlan = {RdTable::WriteStage::ConversionCopy, 0};
  RdTable::setWriteFaultHook(failingHook);
  std::string error = errorOf([&] { RdTable t(&s3, &m); });
  RdTable::setWriteFaultHook(nullptr);
  std::vector<std::string> kept = tempFiles();
  // Has to stop the test, since kept[0] is used below.
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(error, "Error during table structure conversion. The converted table is kept in " + fDir + "/" + kept[0]);

  Vexil::Streams::FileStream f(Vexil::String::String(fDir + "/" + kept[0]), Vexil::BinFiles::kGenericRead,
                               Vexil::BinFiles::kOpenExisting, Vexil::BinFiles::kShareReadWrite);
  f.open();
  // The kept file has to be a whole table with the new structure, readable without a further
  // conversion.
  RdTable t(&s3, &f, false);
  ASSERT_EQ(t.recordCount(), 3u);
  t.goTo(2);
  EXPECT_EQ(t.field("a").get().toUInt32(), 3u);
  EXPECT_STREQ(t.field("b").get().toString().c_str(), "three");
}

}  // namespace

}  // namespace rd_table_tests
