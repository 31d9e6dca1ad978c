// The system root: one per storage, pointed to by the header. It holds the
// application root and the named roots.
//
// The named roots are a persistent vector {u32 capacity, u32 size, raw-data
// offset of the array} of pairs {name: offset of a persistent string's
// characters, u32 object id}; both owned. Offsets are taken from the storage
// base, so nothing here depends on where the file is mapped.
#pragma once

#include <cstdint>

#include "_OdbObjPtr.h"
#include "_OdbObject.h"

namespace Vexil::Odb {

#pragma pack(push, 1)
struct OdbRootPair {
  std::uint32_t name;      // persistent string: offset of its first character
  std::uint32_t objectId;  // owned
};

struct OdbRootPairVector {
  std::uint32_t capacity;
  std::uint32_t size;
  std::uint32_t array;  // raw-data offset, 0 while empty
};

class OdbSysDatabaseRoot : public OdbObject {
  ODB_DECLARE_CLASS(OdbSysDatabaseRoot)

public:
  OdbSysDatabaseRoot() : fNamedRoots{0, 0, 0} {}
  explicit OdbSysDatabaseRoot(OdbVtblTag tag) : OdbObject(tag), fApplicationRoot(tag) {}
  // Deletes every named root object and the application root.
  ~OdbSysDatabaseRoot() override;

  // The field enumerations (ids, raw data, blobs): the application root and
  // every pair's object as owning references, the pair array and the names
  // as raw data, so object sets and the collector see what the root holds
  // like any other object's members. The root itself never travels and is
  // never duplicated: the other modes leave it alone.
  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  OdbObject* applicationRoot() const { return fApplicationRoot.get(); }
  std::uint32_t applicationRootId() const { return fApplicationRoot.getId(); }
  void setApplicationRootId(std::uint32_t id) { fApplicationRoot.setId(id); }

  std::uint32_t namedRootCount() const { return fNamedRoots.size; }
  OdbRootPair* pairAt(std::uint32_t index) const;
  const char* nameAt(std::uint32_t index) const;
  // Index of the first pair with this name, or -1.
  int findPair(const char* name) const;
  void setPair(const char* name, std::uint32_t objectId);
  void removePair(std::uint32_t index);

  OdbObjPtr<OdbObject, 1> fApplicationRoot;
  OdbRootPairVector fNamedRoots;

private:
  static bool isEnumeration();
  // The pairs and their raw data, for an enumeration mode.
  void enumNamedRoots() const;
  char* storageBase() const;
  OdbStorage* holder() const;
};
#pragma pack(pop)

static_assert(sizeof(OdbRootPair) == 8);
static_assert(sizeof(OdbRootPairVector) == 12);
// 24 in the 32-bit layout, plus the wider dispatch-table pointer.
static_assert(sizeof(OdbSysDatabaseRoot) == 28);

}  // namespace Vexil::Odb
