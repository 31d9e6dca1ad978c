/*
 * Replaces the database in a server folder with the contents of a backup archive, in an order that
 * lets a stopped run be recognised. runRestore verifies the archive, sets the damage mark in the
 * ini file, empties the subfolders, extracts, and clears the mark with its last write. No error is
 * caught on the way, so a throw between those two writes leaves the mark at 1. The ini file is
 * loaded once, before the first change, and each mark is saved from that copy.
 */
#include "RestoreRun.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "Misc/_fileutil.h"
#include "Platform/_guid.h"
#include "Platform/_ini.h"
#include "_OdbBackupFile.h"
#include "_debug.h"

namespace {
::Vexil::Debug::DbgGroupRegister vexilDbgGroup("Systems/RestorProgForm_", 0);
}

namespace Systems {

namespace {

using Vexil::Odb::OdbBackupFile;

class RestoreError : public Vexil::Exceptions::UserExceptionT<int> {
public:
  using UserExceptionT<int>::UserExceptionT;
};

// "/srv/db" and "/srv/db/" both give "/srv/db/LOGS", but an empty folder gives "/LOGS", so
// runRestore has to refuse an empty server folder first.
std::string joinPath(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// The ini file, written and synced with its folder before the next step.
class RestoreMarks {
public:
  RestoreMarks(std::string folder) : fFolder(std::move(folder)), fPath(joinPath(fFolder, kServerIniName)) {
    if (!fIni.load(fPath.c_str()))
      throw RestoreError("Cannot read " + fPath + ": " + std::strerror(errno));
  }
  void write(const char* key, const std::string& value) {
    if (!fIni.write("General", key, value) || !fIni.save(fPath.c_str()))
      throw RestoreError("Cannot write " + fPath + ": " + std::strerror(errno));
    // A new or renamed directory entry is durable only once the directory itself is synced, so the
    // mark does not count as written before this succeeds.
    const int dir = ::open(fFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = dir >= 0 && ::fsync(dir) == 0;
    if (dir >= 0) ::close(dir);
    if (!synced) throw RestoreError("Cannot write " + fPath + ": " + std::strerror(errno));
  }

private:
  // Must stay declared before fPath: the constructor moves its argument in here and then builds
  // fPath from this member.
  std::string fFolder;
  std::string fPath;
  Vexil::Platforms::IniDocument fIni;
};

class ProgressForwarder final : public OdbBackupFile::RestoreProgressHandler {
public:
  explicit ProgressForwarder(const std::function<void(double)>& progress) : fProgress(progress) {}
  bool onRestoreProgress(OdbBackupFile&, double percent) override {
    if (fProgress) fProgress(percent);
    return true;
  }

private:
  const std::function<void(double)>& fProgress;
};

// The bytes of the regular files below the folder; links are not followed.
std::uint64_t bytesBelow(const std::string& folder) {
  // A missing or unreadable folder ends the loop through the error code, without an exception.
  std::uint64_t total = 0;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (std::filesystem::is_regular_file(it->symlink_status(error))) total += it->file_size(error);
  }
  return total;
}

}  // namespace

void emptyFolderKeepingIt(const std::string& folder) {
  struct stat st {};
  // lstat looks at the link itself, so a symbolic link to a folder fails the directory test and
  // its target keeps its files.
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  // The clearing removes the folder once it is empty; it comes back as it was.
  FileUtil::deleteDirectoryContents(Vexil::String::String(joinPath(folder, "*.*").c_str()), true, true);
  if (::mkdir(folder.c_str(), st.st_mode & 07777) != 0 && errno != EEXIST)
    throw RestoreError("Cannot create folder " + folder + ": " + std::strerror(errno));
}

Vexil::Storage::VsaLimits restoreLimits(const std::string& serverFolder) {
  struct statvfs disk {};
  std::uint64_t room = 0;
  if (::statvfs(serverFolder.c_str(), &disk) == 0) room = std::uint64_t(disk.f_bavail) * disk.f_frsize;
  // With 10 GiB free and 2 GiB of files below the folder, the archive may unpack to 12 GiB. If the
  // disk cannot be asked, only the files already there count.
  return {room + bytesBelow(serverFolder), 0xFFFFFFFFull, kRestoreMaxFiles};
}

std::string runRestore(const std::string& backupFile, const std::string& serverFolder, const RestoreRunHooks& hooks) {
  if (serverFolder.empty()) throw RestoreError("No server folder to restore into");
  auto after = [&hooks](int step) {
    if (hooks.afterStep) hooks.afterStep(step);
  };
  // Steps 2 and 3: nothing is changed before the whole archive has been read.
  OdbBackupFile archive{Vexil::String::String(backupFile.c_str())};
  archive.verify(hooks.limits ? hooks.limits->entryCount : kRestoreMaxFiles);
  RestoreMarks marks(serverFolder);
  ProgressForwarder forwarder(hooks.progress);
  archive.restoreProgressEvent().setHandler(&forwarder);

  marks.write("db_damaged", "1");
  after(5);
  for (const char* name : kRestoreEmptiedFolders) emptyFolderKeepingIt(joinPath(serverFolder, name));
  after(6);
  // The default limits are worked out here, after the emptying, so that the space it released is
  // already part of the free space.
  archive.extractAll(Vexil::String::String(serverFolder.c_str()),
                     hooks.limits ? *hooks.limits : restoreLimits(serverFolder));
  after(7);
  marks.write("db_restored", "1");
  after(8);
  char id[37];
  Vexil::Platforms::guidToText(Vexil::Platforms::Guid::generate(), id);
  after(9);
  VTRACE(1, "Generated restore UUID=%s", id);
  marks.write("db_restore_id", id);
  after(11);
  // Has to stay the last write: a stop before it leaves the mark at 1, even with the files and the
  // new id in place.
  marks.write("db_damaged", "0");
  after(12);
  archive.restoreProgressEvent().setHandler(nullptr);
  return id;
}

}  // namespace Systems
