/*
 * Maintains a persistent ring of moves in which fNext is the slot to write and fCount the number
 * held.
 */
#ifdef VEXIL_SERVER_BUILD

#include "_SyncMovesOutLog.h"

#include <algorithm>
#include <cstring>

namespace Vexil::Sync {

ODB_REGISTER_CLASS(SyncMovesOutLog, OdbObject, 0)

SyncMovesOutLog::SyncMovesOutLog(std::uint64_t from) : fKnownFrom(from), fNext(0), fCount(0) {}

void SyncMovesOutLog::copyFrom(OdbObject* source) {
  OdbObject::copyFrom(source);
  auto* s = static_cast<SyncMovesOutLog*>(source);
  fKnownFrom = s->fKnownFrom;
  fNext = s->fNext;
  fCount = s->fCount;
  std::memcpy(fMoves, s->fMoves, sizeof fMoves);
}

void SyncMovesOutLog::copyTo(OdbObject* destination) {
  OdbObject::copyTo(destination);
  auto* d = static_cast<SyncMovesOutLog*>(destination);
  d->fKnownFrom = fKnownFrom;
  d->fNext = fNext;
  d->fCount = fCount;
  std::memcpy(d->fMoves, fMoves, sizeof fMoves);
}

// Old entries stay in the array but are unreachable, because forEach visits just fCount of them.
void SyncMovesOutLog::startAgain(std::uint64_t from) {
  fKnownFrom = from;
  fNext = 0;
  fCount = 0;
}

void SyncMovesOutLog::add(const Move& move) {
  const std::uint32_t slot = fNext % kCapacity;
  // In a full ring the slot to write holds the oldest move, so its stamp stops being covered:
  // overwriting stamp 40 raises a known-from of 12 to 41. The maximum keeps that bound from ever
  // moving back.
  if (fCount == kCapacity)
    fKnownFrom = std::max(fKnownFrom, fMoves[slot].stamp + 1);
  else
    ++fCount;
  fMoves[slot] = move;
  fNext = (slot + 1) % kCapacity;
}

}  // namespace Vexil::Sync

#endif  // VEXIL_SERVER_BUILD
