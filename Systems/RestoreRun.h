// The restore of a server database from a backup archive into the server's
// folder. The ini file of the server marks the run: "db_damaged" is 1 from
// before the first change until everything is in place, so a run that stops
// half-way leaves a database the server refuses to open.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "Storage/_vsafile.h"

namespace Systems {

// The folders below the server folder that a restore empties (they stay).
inline constexpr const char* kRestoreEmptiedFolders[] = {"LOGS", "BLOBS", "BKTEMP"};
inline constexpr const char* kServerIniName = "TolsSrv.ini";

struct RestoreRunHooks {
  // Percent 0 to 100 while the archive is extracted.
  std::function<void(double percent)> progress;
  // Called after each numbered step of the run (5 to 12); a test throws here.
  std::function<void(int step)> afterStep;
  // What the archive may unpack to, in place of restoreLimits (a test's).
  std::optional<Vexil::Storage::VsaLimits> limits;
};

// A server folder holds one file per blob id (at most 255^3) besides its
// database, logs and settings.
inline constexpr std::uint32_t kRestoreMaxFiles = 255u * 255u * 255u + 65536u;

// What a backup may unpack to in the server folder: no file larger than a
// storage file can be (4 GiB - 1: its addresses are 32 bits), no more
// files than the folder can hold, and no more bytes than the folder's disk
// can give it (the free space and the files the restore replaces).
Vexil::Storage::VsaLimits restoreLimits(const std::string& serverFolder);

// Runs the restore and answers the new restore id. Every fault throws: one
// found before the ini file is marked (an archive that is damaged, hostile,
// with too many files or not an archive, an unreadable ini file) leaves the
// folder untouched; one found while unpacking (a limit passed) leaves none
// of the archive's files behind.
std::string runRestore(const std::string& backupFile, const std::string& serverFolder,
                       const RestoreRunHooks& hooks = {});

// Deletes everything below the folder and keeps the folder; a missing folder
// or a symbolic link is left alone.
void emptyFolderKeepingIt(const std::string& folder);

}  // namespace Systems
