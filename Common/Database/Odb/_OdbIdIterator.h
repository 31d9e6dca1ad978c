// Id iterators: walk the ids of an id map, all of them or those whose entries
// lie in an address range of the map file (the integrity checks walk the
// pages they look at). They yield ids whatever their state; current() is 0
// at the end. The caller owns an iterator.
#pragma once

#include <cstdint>
#include <memory>

namespace Vexil::Odb {

class OdbIdMapStandard;
class OdbIdMapTranslated;
class OdbIdMapAssociated;

class OdbIdIterator {
public:
  virtual std::uint32_t current() = 0;
  virtual void next() = 0;
  virtual ~OdbIdIterator() = default;
};

// The entries of a flat map that begin in [start, end) or straddle start.
class OdbFlatMapIdIterator : public OdbIdIterator {
public:
  std::uint32_t current() override { return fIndex < fEndIndex ? fFirstId + fIndex : 0; }
  void next() override {
    if (fIndex < fEndIndex) ++fIndex;
  }

protected:
  OdbFlatMapIdIterator(const char* header, std::uint32_t size, std::uint32_t entrySize, std::uint32_t firstId,
                       std::uint32_t lastId, const void* start, const void* end);

private:
  std::uint32_t fFirstId;
  std::uint32_t fIndex;
  std::uint32_t fEndIndex;
};

class OdbStandartMapIdIterator : public OdbFlatMapIdIterator {
public:
  OdbStandartMapIdIterator(const OdbIdMapStandard* idMap, const void* start, const void* end);
};

class OdbTranslatedMapIdIterator : public OdbFlatMapIdIterator {
public:
  OdbTranslatedMapIdIterator(const OdbIdMapTranslated* idMap, const void* start, const void* end);
};

// The keys held in the blocks of [start, end), block by block.
class OdbAssociatedMapIdIterator : public OdbIdIterator {
public:
  OdbAssociatedMapIdIterator(const OdbIdMapAssociated* idMap, const void* start, const void* end);
  std::uint32_t current() override;
  void next() override;

private:
  const OdbIdMapAssociated* fMap;
  std::uint32_t fBlock;
  std::uint32_t fEndBlock;
  std::uint32_t fFirstId;
  const void* fNode = nullptr;  // the cursor's node, null: no cursor
  std::uint32_t fPos = 0;
};

// Every id of a local map, from the first up.
class OdbLocalIdIterator : public OdbIdIterator {
public:
  explicit OdbLocalIdIterator(const OdbIdMapTranslated* idMap);
  std::uint32_t current() override;
  void next() override { ++fId; }

private:
  std::uint32_t fId;
  const OdbIdMapTranslated* fMap;
};

// Every key of a global map's tree, in ascending order.
class OdbGlobalIdIterator : public OdbIdIterator {
public:
  explicit OdbGlobalIdIterator(const OdbIdMapAssociated* idMap);
  ~OdbGlobalIdIterator() override;
  std::uint32_t current() override;
  void next() override;

private:
  struct Walk;
  std::unique_ptr<Walk> fWalk;
  std::uint32_t fFirstId;
};

}  // namespace Vexil::Odb
