/*
 * Compares the storage's read-locked ids before and after a check and unlocks the ones that were
 * added.
 */
#include "CheckReadLocks.h"

#include <algorithm>

#include "_OdbLock.h"
#include "_OdbStorage.h"
#include "_debug.h"

namespace TolmServer {

namespace {
::Vexil::Debug::DbgGroupRegister vexilDbgGroup("DataServerLogic", 0);
}  // namespace

CheckReadLocks::CheckReadLocks(Vexil::Odb::OdbStorage& storage) : fStorage(storage) {
  Vexil::Odb::readLockedIds(fStorage, fBefore);
  std::sort(fBefore.begin(), fBefore.end());
}

CheckReadLocks::~CheckReadLocks() {
  if (fReleased) return;
  try {
    release();
  } catch (...) {
    // The storage refused: the transaction's rollback ends these locks.
  }
}

std::size_t CheckReadLocks::release() {
  // Set before the storage is called, so the destructor does not try again after a failure here.
  fReleased = true;
  std::vector<std::uint32_t> now;
  Vexil::Odb::readLockedIds(fStorage, now);
  std::size_t released = 0;
  for (std::uint32_t id : now)
    if (!std::binary_search(fBefore.begin(), fBefore.end(), id)) {
      fStorage.unlock(id);
      ++released;
    }
  if (released) VTRACE(2, "DSL: a check gave up %zu read locks", released);
  return released;
}

void CheckReadLocks::restart() {
  release();
  // The first snapshot stays in use, so read locks held at construction are still spared by the
  // next release.
  fReleased = false;
}

}  // namespace TolmServer
