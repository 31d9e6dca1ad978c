// What a power cut leaves of a folder: every file as its last sync made it
// durable, nothing of what was written after. The test binary takes over
// fdatasync and fsync; while a folder is recorded, each successful sync of a
// regular file inside it copies the file's bytes to a shadow folder. A cut
// puts the shadow copies back over the storage's files, and empties the
// files that were never synced (their names were made durable by a folder
// sync when they were created).
#pragma once

#include <string>

namespace PowerCutTest {

// Starts recording the syncs of files under `folder` into `shadow`, in this
// process and in children forked from it.
void recordSyncs(const std::string& folder, const std::string& shadow);
void stopRecording();

// The storage `store` in `folder` as the disk holds it after a power cut.
void cutPower(const std::string& folder, const std::string& shadow, const std::string& store = "store");

}  // namespace PowerCutTest
