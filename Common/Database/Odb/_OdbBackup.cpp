/*
 * Keeps the set of saved blobs of one storage as a bitmap that the first mark creates, and
 * brackets blob operations with a lock in the server build only.
 */
#include "_OdbBackup.h"

namespace Vexil::Odb {

void OdbBackup::enter() {
#ifdef VEXIL_SERVER_BUILD
  fFirstLock.enter();
#endif
}

void OdbBackup::leave() {
#ifdef VEXIL_SERVER_BUILD
  fFirstLock.leave();
#endif
}

std::uint64_t OdbBackup::bitOf(OdbBlobId id) const {
  const std::uint64_t w = fSavedWidth;
  return (std::uint64_t(id.dir2) * w + id.dir1) * w + id.file;
}

bool OdbBackup::isBlobSaved(OdbBlobId id) const {
  // A coordinate at or above the width would alias another id's bit: with width 100, file 100 of
  // dir1 0 lands on file 0 of dir1 1.
  if (fSavedBlobs.empty() || id.dir1 >= fSavedWidth || id.dir2 >= fSavedWidth || id.file >= fSavedWidth)
    return false;
  const std::uint64_t bit = bitOf(id);
  return (fSavedBlobs[bit / 32] >> (bit % 32)) & 1u;
}

bool OdbBackup::markBlobSaved(OdbBlobId id, std::uint32_t width) {
  if (fSavedBlobs.empty()) {
    // Later calls keep this first width, whatever they pass.
    fSavedWidth = width;
    fSavedBlobs.assign((std::uint64_t(width) * width * width + 31) / 32, 0);
  }
  if (id.dir1 >= fSavedWidth || id.dir2 >= fSavedWidth || id.file >= fSavedWidth) return false;
  const std::uint64_t bit = bitOf(id);
  std::uint32_t& word = fSavedBlobs[bit / 32];
  const std::uint32_t mask = 1u << (bit % 32);
  const bool was = word & mask;
  word |= mask;
  return was;
}

}  // namespace Vexil::Odb
