// The field transfer: every member kind through every transfer mode, one
// table per member kind, then the id translations and the raw-data
// transfer's edge cases.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ContainerTestSupport.h"
#include "Tests/Support/CapturingTracer.h"
#include "_OdbStorageImp.h"
#include "_assert.h"

using namespace ContainerTest;
using Vexil::Debug::ExAssertFailed;

namespace {

// Lies outside the ten transfer modes that the tables go through; every member kind has to assert
// on it.
constexpr int kBadMode = 10;

// Upper case without prefix or padding, the form in which the tables spell ids. A null id prints
// as "0".
std::string hex(std::uint32_t id) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%X", id);
  return buf;
}

// Gives "[a,b]", and "[]" for no parts, which is how an untouched vector appears in the tables.
std::string joined(const std::vector<std::string>& parts) {
  std::string out = "[";
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? "," : "") + parts[i];
  return out + "]";
}

class TransferTable : public ::testing::Test {
protected:
  // The counts default to 0, so a row that leaves them out still demands that nothing was noted or
  // written.
  struct Row {
    int mode;
    std::string expected;  // the destination afterwards, or "assert"
    std::size_t ids = 0;   // slots noted in mode 0
    std::size_t raws = 0;  // members noted in mode 1
    std::size_t bytes = 0; // bytes written in modes 3 and 4
  };
  using Assign = std::function<void(Holder* destination, Holder* source)>;
  using Describe = std::function<std::string(Holder*)>;

  Leaf* leaf() { return new (storage.get()) Leaf; }

  // Each row on a fresh destination. A stream-in row first writes the source
  // (mode 3 or 4) and applies its image (mode 5), as an object read does.
  void runTable(const std::vector<Row>& rows, const Assign& assign, const Describe& describe) {
    // Nothing carries over between rows: destination, stream, id map and lists are all created
    // anew.
    for (const Row& row : rows) {
      SCOPED_TRACE("mode " + std::to_string(row.mode));
      Holder* destination = new (storage.get()) Holder;
      TransferRun run;
      // Prepares the three outcomes of a mapped copy: mapped turns into mappedCopy, objects of the
      // SharedLeaf class keep their id, and other, being neither, counts as not copied.
      run.idMap.insert(mapped->getId(), mappedCopy->getId());
      run.shared.insert(SharedLeaf::classDescriptor.classId());
      if (row.expected == "assert") {
        // The transfer stops midway, so destination and counts aren't examined for these rows.
        EXPECT_THROW(run.in(row.mode, [&] { assign(destination, source); }), ExAssertFailed);
        continue;
      }
      if (isStreamInMode(row.mode)) {
        // A stream-out assignment writes its right-hand side and leaves the left alone, so the
        // scratch holder is only there to be assigned to.
        Holder* scratch = new (storage.get()) Holder;
        run.in(row.mode == tmStreamIn ? tmStreamOut : tmStreamOutNoBlobs, [&] { assign(scratch, source); });
        // Must precede the read: it gives the destination its sizes with the persistent parts
        // still zero, and the read then fills those in. Without it a vector would not know how
        // many elements to take.
        run.in(tmApplyBody, [&] { assign(destination, source); });
        // Destination on both sides, so the values can only have come from the stream.
        run.in(row.mode, [&] { assign(destination, destination); });
        // The reader has to consume exactly what the writer produced; a byte left over would shift
        // the next member of a real object.
        EXPECT_EQ(run.stream.readPos, run.stream.bytes.size());
      } else {
        run.in(row.mode, [&] { assign(destination, source); });
        EXPECT_EQ(run.stream.bytes.size(), row.bytes);
      }
      EXPECT_EQ(describe(destination), row.expected);
      // Checked for the stream-in rows as well, where both lists must stay empty.
      EXPECT_EQ(run.ids.size(), row.ids);
      EXPECT_EQ(run.raws.size(), row.raws);
    }
  }

  OpenedStorage storage{false};  // a master: ids are global and round-trip
  Holder* source = new (storage.get()) Holder;
  Leaf* mapped = leaf();
  Leaf* mappedCopy = leaf();
  SharedLeaf* shared = new (storage.get()) SharedLeaf;
  Leaf* other = leaf();
  // Built from the objects above, so these have to remain declared after them.
  const std::string A = hex(mapped->getId()), A2 = hex(mappedCopy->getId()), S = hex(shared->getId()),
                    O = hex(other->getId());
};

TEST_F(TransferTable, ObjectPointer) {
  source->fRef = mapped;
  // The enumerating and writing modes leave the destination at 0, as does the body step. Only the
  // last reads and copies set it, to the same id or, with the map, to that of the copy.
  const std::vector<Row> rows = {
      {tmEnumIds, "0", 1},       {tmEnumRawData, "0"},     {tmEnumBlobs, "0"},
      {tmStreamOut, "0", 0, 0, 4}, {tmStreamOutNoBlobs, "0", 0, 0, 4}, {tmApplyBody, "0"},
      {tmStreamIn, A},           {tmStreamInNoBlobs, A},   {tmCopy, A},
      {tmCopyMapped, A2},        {kBadMode, "assert"},
  };
  runTable(rows, [](Holder* d, Holder* s) { d->fRef = s->fRef; }, [](Holder* h) { return hex(h->fRef.getId()); });
}

TEST_F(TransferTable, OwningObjectPointerToAnObjectNotCopied) {
  // other has no entry in the id map and its class isn't shared.
  source->fOwned = other;
  Vexil::Testing::CapturingTracer tracer({"_OdbAllocators"}, 3);
  // Same as the plain pointer up to the mapped copy, which can't keep a reference to an object
  // left behind: the destination becomes null and the object's id is traced.
  const std::vector<Row> rows = {
      {tmEnumIds, "0", 1},       {tmEnumRawData, "0"},     {tmEnumBlobs, "0"},
      {tmStreamOut, "0", 0, 0, 4}, {tmStreamOutNoBlobs, "0", 0, 0, 4}, {tmApplyBody, "0"},
      {tmStreamIn, O},           {tmStreamInNoBlobs, O},   {tmCopy, O},
      {tmCopyMapped, "0"},       {kBadMode, "assert"},
  };
  runTable(rows, [](Holder* d, Holder* s) { d->fOwned = s->fOwned; }, [](Holder* h) { return hex(h->fOwned.getId()); });
  EXPECT_TRUE(tracer.has("ALL: Not copied object " + O));
}

TEST_F(TransferTable, PersistentString) {
  source->fText = "hello";  // capacity 7, a 16-byte block
  // The 24 bytes written are the block size (4), the text offset (4) and the 16-byte block. The
  // body step leaves null, since an offset of the source means nothing in the destination.
  const std::vector<Row> rows = {
      {tmEnumIds, "(null)"},        {tmEnumRawData, "(null)", 0, 1}, {tmEnumBlobs, "(null)"},
      {tmStreamOut, "(null)", 0, 0, 24}, {tmStreamOutNoBlobs, "(null)", 0, 0, 24}, {tmApplyBody, "(null)"},
      {tmStreamIn, "hello"},        {tmStreamInNoBlobs, "hello"},    {tmCopy, "hello"},
      {tmCopyMapped, "hello"},      {kBadMode, "assert"},
  };
  runTable(
      rows, [](Holder* d, Holder* s) { d->fText = s->fText; },
      [this](Holder* h) -> std::string {
        // Null and empty text must be told apart, so this looks at the pointer instead of the
        // length.
        if (rawDataOf(h->fText).isNull()) return "(null)";
        // A copy owns a block of its own.
        EXPECT_NE(h->fText.c_str(), source->fText.c_str());
        return h->fText.c_str();
      });
}

TEST_F(TransferTable, VectorOfValues) {
  for (std::uint32_t v : {1u, 2u, 3u}) source->fNumbers.append(v);
  auto describe = [](Holder* h) {
    std::vector<std::string> parts;
    for (std::uint32_t i = 0; i < h->fNumbers.size(); ++i) parts.push_back(std::to_string(h->fNumbers[i]));
    return joined(parts);
  };
  // Only the 3 x 4 bytes of the values are written, without a count. The body step supplies that,
  // which is why it yields three zeros.
  const std::vector<Row> rows = {
      {tmEnumIds, "[]"},          {tmEnumRawData, "[]", 0, 1}, {tmEnumBlobs, "[]"},
      {tmStreamOut, "[]", 0, 0, 12}, {tmStreamOutNoBlobs, "[]", 0, 0, 12}, {tmApplyBody, "[0,0,0]"},
      {tmStreamIn, "[1,2,3]"},    {tmStreamInNoBlobs, "[1,2,3]"}, {tmCopy, "[1,2,3]"},
      {tmCopyMapped, "[1,2,3]"},  {kBadMode, "assert"},
  };
  runTable(rows, [](Holder* d, Holder* s) { d->fNumbers = s->fNumbers; }, describe);
}

TEST_F(TransferTable, VectorOfElementsWithPersistentMembers) {
  source->fCells.append(Cell{1, {}, {}});
  source->fCells.append(Cell{2, {}, {}});
  // The second element keeps a null text and a null reference, so each mode also meets empty
  // members.
  source->fCells[0].text = "one";
  source->fCells[0].ref = mapped;
  auto describe = [](Holder* h) {
    std::vector<std::string> parts;
    for (std::uint32_t i = 0; i < h->fCells.size(); ++i) {
      const Cell& c = h->fCells[i];
      parts.push_back(std::to_string(c.value) + ":" + c.text.c_str() + ":" + hex(c.ref.getId()));
    }
    return joined(parts);
  };
  // Written: the array (2 x 12 bytes), then per element its text (size,
  // offset, 12-byte block; or a 0 size) and its reference.
  const std::size_t written = 24 + (4 + 4 + 12) + 4 + 4 + 4;
  // Two ids are the two references, null included; three raw members are the array and both texts.
  const std::vector<Row> rows = {
      {tmEnumIds, "[]", 2},      {tmEnumRawData, "[]", 0, 3}, {tmEnumBlobs, "[]"},
      {tmStreamOut, "[]", 0, 0, written}, {tmStreamOutNoBlobs, "[]", 0, 0, written}, {tmApplyBody, "[0::0,0::0]"},
      {tmStreamIn, "[1:one:" + A + ",2::0]"}, {tmStreamInNoBlobs, "[1:one:" + A + ",2::0]"},
      {tmCopy, "[1:one:" + A + ",2::0]"}, {tmCopyMapped, "[1:one:" + A2 + ",2::0]"}, {kBadMode, "assert"},
  };
  runTable(rows, [](Holder* d, Holder* s) { d->fCells = s->fCells; }, describe);
}

TEST_F(TransferTable, IdStructureVector) {
  for (auto [target, value] : std::vector<std::pair<OdbObject*, std::uint32_t>>{
           {mapped, 10}, {nullptr, 20}, {shared, 30}, {other, 40}})
    source->fAccess.append(IdValue{target ? target->getId() : 0, value});
  auto describe = [](Holder* h) {
    std::vector<std::string> parts;
    for (std::uint32_t i = 0; i < h->fAccess.size(); ++i)
      parts.push_back(hex(h->fAccess[i].id) + "=" + std::to_string(h->fAccess[i].value));
    return joined(parts);
  };
  // Valid for reads only. The plain copy asserts for this kind, and the mapped copy ends without
  // the last entry.
  const std::string all = "[" + A + "=10,0=20," + S + "=30," + O + "=40]";
  // Four entries of id and value take 4 x 8 = 32 bytes. All four slots are noted, the zero one
  // too.
  const std::vector<Row> rows = {
      {tmEnumIds, "[]", 4},      {tmEnumRawData, "[]", 0, 1}, {tmEnumBlobs, "[]"},
      {tmStreamOut, "[]", 0, 0, 32}, {tmStreamOutNoBlobs, "[]", 0, 0, 32}, {tmApplyBody, "[0=0,0=0,0=0,0=0]"},
      {tmStreamIn, all},         {tmStreamInNoBlobs, all},    {tmCopy, "assert"},
      // The zero entry copies as zero; the unshared target drops out.
      {tmCopyMapped, "[" + A2 + "=10,0=20," + S + "=30]"}, {kBadMode, "assert"},
  };
  runTable(rows, [](Holder* d, Holder* s) { d->fAccess = s->fAccess; }, describe);
}

// The id vectors share one table: entries {mapped, 0, shared, other}.
class IdVectorTable : public TransferTable {
protected:
  // fill appends one target to the source vector, assign copies that vector and ids lists what the
  // destination holds; the three tests differ in nothing else.
  template <class Fill, class Ids>
  void run(Fill fill, const Assign& assign, Ids ids) {
    // The null entry sits between the others to show that it keeps its place.
    for (OdbObject* target : {static_cast<OdbObject*>(mapped), static_cast<OdbObject*>(nullptr),
                              static_cast<OdbObject*>(shared), static_cast<OdbObject*>(other)})
      fill(target);
    const std::string all = "[" + A + ",0," + S + "," + O + "]";
    // Here an entry is the bare id, hence 4 x 4 = 16 bytes. In the mapped copy other is removed
    // rather than zeroed: the result has three entries, and a zero in it was a zero in the source.
    const std::vector<Row> rows = {
        {tmEnumIds, "[]", 4},      {tmEnumRawData, "[]", 0, 1}, {tmEnumBlobs, "[]"},
        {tmStreamOut, "[]", 0, 0, 16}, {tmStreamOutNoBlobs, "[]", 0, 0, 16}, {tmApplyBody, "[0,0,0,0]"},
        {tmStreamIn, all},         {tmStreamInNoBlobs, all},    {tmCopy, "assert"},
        {tmCopyMapped, "[" + A2 + ",0," + S + "]"}, {kBadMode, "assert"},
    };
    runTable(rows, assign, [ids](Holder* h) {
      std::vector<std::string> parts;
      for (std::uint32_t id : ids(h)) parts.push_back(hex(id));
      return joined(parts);
    });
  }
};

TEST_F(IdVectorTable, ObjectPointerVector) {
  run([this](OdbObject* t) { source->fChildren.append(t); },
      [](Holder* d, Holder* s) { d->fChildren = s->fChildren; },
      [](Holder* h) {
        std::vector<std::uint32_t> out;
        // Unlike the two pointer vectors below, idAt gives an object here, from which the number
        // has to be fetched.
        for (std::uint32_t i = 0; i < h->fChildren.size(); ++i) out.push_back(h->fChildren.idAt(i).getId());
        return out;
      });
}

TEST_F(IdVectorTable, PointerVector) {
  run([this](OdbObject* t) { source->fLinks.append(t); }, [](Holder* d, Holder* s) { d->fLinks = s->fLinks; },
      [](Holder* h) {
        std::vector<std::uint32_t> out;
        for (std::uint32_t i = 0; i < h->fLinks.size(); ++i) out.push_back(h->fLinks.idAt(i));
        return out;
      });
}

TEST_F(IdVectorTable, OwningPointerVector) {
  // Ownership changes nothing in the transfer: the table is the same as for the plain links,
  // including the entry that drops out.
  run([this](OdbObject* t) { source->fOwnedLinks.append(t); },
      [](Holder* d, Holder* s) { d->fOwnedLinks = s->fOwnedLinks; },
      [](Holder* h) {
        std::vector<std::uint32_t> out;
        for (std::uint32_t i = 0; i < h->fOwnedLinks.size(); ++i) out.push_back(h->fOwnedLinks.idAt(i));
        return out;
      });
}

}  // namespace
