// The backup state of one storage: whether a backup of its files is running
// while the storage stays in use, which blobs have been preserved for it,
// and the locks a backup and the blob operations would share. Nothing in
// the system starts a backup, so the state stays "not in progress" and the
// blob operations always take their ordinary path; they ask it before they
// create, change, release or check blob files.
#pragma once

#include <cstdint>
#include <vector>

#include "_OdbBlob.h"
#include "_synchro.h"

namespace Vexil::Odb {

class OdbStorageImp;

class OdbBackup {
public:
  explicit OdbBackup(OdbStorageImp* storage) : fStorage(storage) {}
  OdbBackup(const OdbBackup&) = delete;
  OdbBackup& operator=(const OdbBackup&) = delete;

  bool inProgress() const { return fInProgress; }
  OdbStorageImp* storage() const { return fStorage; }

  // Bracket a blob operation while a backup runs; the server build takes
  // the first lock, the client build nothing.
  void enter();
  void leave();

  // The saved-blob set over a cube of width w; bit (dir2 * w + dir1) * w +
  // file. False for every id while no set exists.
  bool isBlobSaved(OdbBlobId id) const;
  // Sets the id's bit (making a set of `width` when none exists); whether
  // it was set already.
  bool markBlobSaved(OdbBlobId id, std::uint32_t width);

  Synchro::CondCriticalSectionObject<1>& firstLock() { return fFirstLock; }
  Synchro::CondCriticalSectionObject<1>& secondLock() { return fSecondLock; }

private:
  std::uint64_t bitOf(OdbBlobId id) const;

  bool fInProgress = false;
  OdbStorageImp* fStorage;
  Synchro::CondCriticalSectionObject<1> fFirstLock;
  Synchro::CondCriticalSectionObject<1> fSecondLock;
  std::uint32_t fSavedWidth = 0;
  std::vector<std::uint32_t> fSavedBlobs;
};

}  // namespace Vexil::Odb
