// The newest moves of objects out of their groups, kept in the master
// database: a fetch after a restart still tells a client that holds the
// group an object left where it went. A ring of the last kCapacity moves;
// what it let go raises the stamp from which it knows every move.
//
// Written outside every transaction, as the stamp counter is: a move that a
// rollback takes back only makes a fetch send a group more than it needs.
// The writer holds the storage's section, so a shared write never carries
// half an entry; the entry is durable with the write of the move's own
// commit, or an earlier one.
#pragma once

#ifndef VEXIL_SERVER_BUILD
#error "the moves log exists in the server build only"
#endif

#include <cstdint>

#include "_OdbObject.h"

namespace Vexil::Sync {

#pragma pack(push, 1)
class SyncMovesOutLog : public Odb::OdbObject {
  ODB_DECLARE_CLASS(SyncMovesOutLog)

public:
  static constexpr std::uint32_t kCapacity = 2048;
  struct Move {
    std::uint64_t stamp;
    std::uint32_t fromGroup;
    std::uint32_t objectId;
  };

  // Knows the moves stamped at or above `from`.
  explicit SyncMovesOutLog(std::uint64_t from);
  explicit SyncMovesOutLog(Odb::OdbVtblTag tag) : OdbObject(tag) {}

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  // Every move stamped at or above it is held.
  std::uint64_t knownFrom() const { return fKnownFrom; }
  // False for a ring whose counters lie outside it (a damaged file).
  bool withinBounds() const { return fCount <= kCapacity && fNext < kCapacity; }
  // Holds nothing, knowing the moves from `from` on.
  void startAgain(std::uint64_t from);
  // The oldest held goes when the ring is full.
  void add(const Move& move);
  // Oldest first.
  template <class Visit>
  void forEach(Visit visit) const {
    const std::uint32_t first = fCount < kCapacity ? 0 : fNext;
    for (std::uint32_t i = 0; i < fCount; ++i) visit(fMoves[(first + i) % kCapacity]);
  }

private:
  std::uint64_t fKnownFrom;
  std::uint32_t fNext;
  std::uint32_t fCount;
  Move fMoves[kCapacity];
};
#pragma pack(pop)

static_assert(sizeof(SyncMovesOutLog::Move) == 16);
static_assert(sizeof(SyncMovesOutLog) == 12 + 16 + 16 * SyncMovesOutLog::kCapacity);

}  // namespace Vexil::Sync
