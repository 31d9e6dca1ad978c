// Shared pieces of the container tests: persistent test classes holding
// one member of every kind, open storages in private folders, an in-memory
// object stream and a runner that puts the thread in a transfer mode.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Tests/Support/TempDir.h"
#include "_OdbAllocators.h"
#include "_OdbContainers.h"
#include "_OdbObjPtr.h"
#include "_OdbObject.h"
#include "_OdbStorage.h"
#include "_OdbStorageFull.h"
#include "_OdbTransfer.h"
#include "_OdbTransferStream.h"
#include "_OdbVector.h"

namespace ContainerTest {

using namespace Vexil::Odb;

#pragma pack(push, 1)
// An element with persistent members of its own.
struct Cell {
  std::uint32_t value;
  OdbString text;
  OdbObjPtr<OdbObject> ref;
};

#pragma pack(pop)
}  // namespace ContainerTest

template <>
struct Vexil::is_bitwise_movable<ContainerTest::Cell> : std::true_type {};

namespace ContainerTest {
#pragma pack(push, 1)

// The element of an id-structure vector: an id, then a value.
struct IdValue {
  std::uint32_t id;
  std::uint32_t value;
};

// A plain object, the target of references.
class Leaf : public OdbObject {
  ODB_DECLARE_CLASS(Leaf)

public:
  Leaf() = default;
  explicit Leaf(OdbVtblTag tag) : OdbObject(tag) {}
  ~Leaf() override { ++destroyed; }
  static inline int destroyed = 0;

  std::uint32_t fValue = 0;
};

// A leaf of another class (shared-class tests).
class SharedLeaf : public Leaf {
  ODB_DECLARE_CLASS(SharedLeaf)

public:
  SharedLeaf() = default;
  explicit SharedLeaf(OdbVtblTag tag) : Leaf(tag) {}
};

// One member of every kind, listed once in copyFrom and copyTo.
class Holder : public OdbObject {
  ODB_DECLARE_CLASS(Holder)

public:
  Holder() = default;
  explicit Holder(OdbVtblTag tag)
      : OdbObject(tag), fRef(tag), fOwned(tag), fNumbers(tag), fCells(tag), fAccess(tag), fChildren(tag),
        fLinks(tag), fOwnedLinks(tag) {}

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  std::uint32_t fPlain = 0;
  OdbObjPtr<OdbObject> fRef;
  OdbOwnedObjPtr<OdbObject> fOwned;
  OdbString fText;
  OdbVector<std::uint32_t> fNumbers;
  OdbVector<Cell> fCells;
  OdbIdStructVector<IdValue> fAccess;
  OdbObjPtrVector<OdbObject> fChildren{1};
  OdbPtrVector<OdbObject, 0> fLinks;
  OdbPtrVector<OdbObject, 1> fOwnedLinks;
};
#pragma pack(pop)

// A private folder with one open storage in it.
class OpenedStorage {
public:
  // sizeLimit: the size the data file may grow to; 0 for its format's.
  explicit OpenedStorage(bool slave = true, std::uint32_t maxSize = 5000000, std::uint32_t sizeLimit = 0);
  ~OpenedStorage();
  OdbStorage& operator*() { return *fStorage; }
  OdbStorage* operator->() { return fStorage.get(); }
  OdbStorage* get() { return fStorage.get(); }

private:
  Vexil::Testing::TempDir fDir{"odbcont"};
  std::unique_ptr<OdbStorage> fStorage;
};

// Writes append to the buffer; reads consume it from the front.
class MemoryStream : public OdbObjectOutStream, public OdbObjectInStream {
public:
  void write(const void* data, std::uint32_t n) override {
    const auto* p = static_cast<const unsigned char*>(data);
    bytes.insert(bytes.end(), p, p + n);
  }
  void read(void* data, std::uint32_t n) override {
    if (bytes.size() - readPos < n) throw OdbStreamError("No more data to read.");
    std::memcpy(data, bytes.data() + readPos, n);
    readPos += n;
  }
  std::uint32_t u32At(std::size_t offset) const {
    std::uint32_t v;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
  }

  // Each direction is its own stream side, with its own referencedIds.
  OdbObjectStream* inSide() { return static_cast<OdbObjectInStream*>(this); }
  OdbObjectStream* outSide() { return static_cast<OdbObjectOutStream*>(this); }
  OdbObjectStream* sideFor(int mode) {
    return mode == tmApplyBody || mode == tmStreamIn || mode == tmStreamInNoBlobs ? inSide() : outSide();
  }

  std::vector<unsigned char> bytes;
  std::size_t readPos = 0;
};

// Runs assignments with the thread in one transfer mode, handing each mode
// the context data it uses.
struct TransferRun {
  template <class F>
  void in(int mode, F&& assign) {
    void* data = mode == tmEnumIds ? static_cast<void*>(&ids)
                 : mode == tmEnumRawData ? static_cast<void*>(&raws)
                 : mode == tmCopyMapped ? static_cast<void*>(&idMap)
                                        : nullptr;
    TransferModeScope scope(mode, data, &shared, stream.sideFor(mode), ownedOnly);
    assign();
  }

  OdbIdSlotList ids;
  OdbRawSlotList raws;
  MemoryStream stream;
  OdbIdPairMap idMap;
  OdbClassIdSet shared;
  bool ownedOnly = false;
};

// The ids an enumeration noted.
std::vector<std::uint32_t> notedIds(const OdbIdSlotList& ids);

// Takes every free block of a storage that cannot grow, pieces of every
// size class included.
void exhaustStorage(OdbStorage& storage);

}  // namespace ContainerTest
