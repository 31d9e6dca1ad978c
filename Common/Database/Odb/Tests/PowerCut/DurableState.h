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

// A failing disk, in this process and in children forked from it: from the
// count-th call on (1: the next) of `call` ("pwrite" or "sync") on a file
// whose path ends with `nameEnd`, every such call fails with `error`. The
// first failed write writes half of its bytes first (a full disk's short
// write); a failed sync makes nothing durable. One rule at a time.
void failCalls(const std::string& call, const std::string& nameEnd, int count, int error);
// The calls that failed so far.
int failedCalls();

}  // namespace PowerCutTest
