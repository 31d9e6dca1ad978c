/*
 * Collects crash report files into one folder, asks the user through the dialogs what to do with
 * them, and packs them into an archive on request. Collection comes before the question, so the
 * files are on disk whatever the answer is, and nothing here removes them afterwards. Files that
 * cannot be read are logged and skipped, while exceptions end the report with the error box.
 * Packing always answers that nothing was sent, which leads to the dialog that lists the files.
 */
#include "BugAgent.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <exception>

#include "BugAgentDialogs.h"
#include "IniFileWriter.h"
#include "Platform/_platform.h"
#include "Storage/_vsafile.h"
#include "SystemInfoFile.h"
#include "_debug.h"
#include "_exceptions.h"

VEXIL_TRACE_GROUP()

const char* const kBugAgentRecoverText =
    "Bug Agent will now attempt to recover from the error and continue execution of the application. It is highly "
    "recommended that you save your data and exit program as soon as possible.";
const char* const kBugAgentSentText =
    "Bug Agent has successfully sent bug report and will now attempt to recover  from the error and continue "
    "execution of the application. It is highly recommended that you save your data and exit program as soon as "
    "possible.";

namespace {

// The developers' address for the report; no mail leaves this system by
// itself, but the archive is made for it.
const char* const kReportAddress = "bugs@tolm.invalid";

void logLine(const std::string& text) {
  Vexil::Debug::DebugTracer& tracer = Vexil::Debug::currentTracer();
  // The location recorded is this helper's own, not the caller's.
  tracer.location(__FILE__, __LINE__);
  tracer.message("%s", text.c_str());
  tracer.endLine();
}

std::string withSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

std::string baseName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A file directly under the root gives an empty string, which still works for a caller that
// appends "/BLOBS".
std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Creates the folder and its parents; the report folder itself is private.
void makeReportFolder(const std::string& folder) {
  // Starts at 1 so that the leading slash of an absolute path does not yield an empty part, and
  // runs to the full size so that the last part is made as well. For "/a/b" it creates "/a" and
  // then "/a/b".
  for (std::size_t at = 1; at <= folder.size(); ++at) {
    if (at < folder.size() && folder[at] != '/') continue;
    const std::string part = folder.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
      throw Vexil::Exceptions::VexilLibException("Cannot create directory " + part + ": " + systemErrorText(errno));
  }
  // An existing name passes the loop above whatever it is, so the type is checked here. lstat does
  // not follow links, so a link in the folder's place is refused. The chmod then narrows a folder
  // that already existed with wider rights.
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    throw Vexil::Exceptions::VexilLibException("Cannot create directory " + folder);
  ::chmod(folder.c_str(), 0700);
}

// A file the report can carry: it opens for reading and is a plain file.
bool readable(const std::string& path, std::string& why) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    why = systemErrorText(errno);
    return false;
  }
  struct stat st {};
  // A directory also opens for reading, so the type has to be checked. It is asked of the open
  // descriptor, and so concerns the very file that was opened.
  const bool plain = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  ::close(fd);
  if (!plain) why = "not a plain file";
  return plain;
}

void addIfReadable(std::vector<std::string>& files, const std::string& path) {
  std::string why;
  if (readable(path, why)) {
    files.push_back(path);
    return;
  }
  logLine("BugAgent: " + path + " is left out of the report: " + why);
}

bool writeLines(const std::string& path, const std::vector<std::string>& lines) {
  // The mode applies only when the file is created. A link at this path makes the open fail
  // instead of being followed.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = true;
  for (const std::string& line : lines) {
    const std::string text = line + "\r\n";
    std::size_t done = 0;
    while (ok && done < text.size()) {
      // A write may take only part of the text, so the loop goes on from what was done. An
      // interrupted call is repeated, and any other error stops the writing of all further lines.
      const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ok = false;
      else done += std::size_t(n);
    }
  }
  // close comes first in the condition so that the descriptor is closed even after a failed write.
  return ::close(fd) == 0 && ok;
}

}  // namespace

BugAgent::BugAgent(std::string reportFolder, BugAgentDialogs& dialogs, SourcesProvider sources)
    : fFolder(std::move(reportFolder)), fDialogs(dialogs), fSources(std::move(sources)) {
  while (fFolder.size() > 1 && fFolder.back() == '/') fFolder.pop_back();
}

std::string BugAgent::archivePath() const { return fFolder + "/bugrpt.vsa"; }

std::uint64_t BugAgent::fileSize(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat st {};
  const std::uint64_t size = ::fstat(fd, &st) == 0 ? std::uint64_t(st.st_size) : 0;
  ::close(fd);
  return size;
}

void BugAgent::listFiles(const std::string& folder, std::vector<std::string>& lines) {
  const std::string base = withSlash(folder);
  DIR* dir = ::opendir(base.c_str());
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = base + name;
    struct stat st {};
    // Links are listed as what they are, never followed.
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      lines.push_back("0," + path + "/");
      listFiles(path, lines);
    } else {
      char size[32];
      // A link counts as size 0, since fileSize would open its target. The buffer holds the 20
      // digits of the largest 64-bit number and the comma.
      std::snprintf(size, sizeof size, "%" PRIu64 ",", S_ISLNK(st.st_mode) ? 0 : fileSize(path));
      lines.push_back(size + path);
    }
  }
  ::closedir(dir);
}

std::vector<std::string> BugAgent::collectReport(const std::string& logFile, const CrashReportSources& sources) {
  makeReportFolder(fFolder);
  std::vector<std::string> files;
  const std::string nfo = fFolder + "/system.nfo";
  writeSystemInfoFile(nfo);
  ::chmod(nfo.c_str(), 0600);
  addIfReadable(files, nfo);
  addIfReadable(files, logFile);
  if (!sources.optionDatabase.empty())
    for (const char* ext : {".odb", ".gim", ".lim"}) addIfReadable(files, sources.optionDatabase + ext);
  if (!sources.profileDatabase.empty()) {
    std::uint64_t total = 0;
    // A missing file adds 0. The three sizes together may reach the limit exactly: 5000000 +
    // 3000000 + 388608 = 8388608 still passes, and one byte more leaves out both the database and
    // the blob listing.
    for (const char* ext : {".odb", ".gim", ".lim"}) total += fileSize(sources.profileDatabase + ext);
    if (total <= kProfileSizeLimit) {
      for (const char* ext : {".odb", ".gim", ".lim"}) addIfReadable(files, sources.profileDatabase + ext);
      std::vector<std::string> lines;
      // Only the names and sizes of the blobs go into the report, not their contents.
      listFiles(folderOf(sources.profileDatabase) + "/BLOBS", lines);
      const std::string listing = fFolder + "/blobs.lst";
      if (writeLines(listing, lines)) files.push_back(listing);
    } else {
      VTRACE(1, "BugAgent: the profile database (%" PRIu64 " bytes) is too big for the report", total);
    }
  }
  return files;
}

bool BugAgent::packAndSend(const std::string& address, const std::vector<std::string>& files) {
  const std::string archive = archivePath();
  ::unlink(archive.c_str());
  {
    // The inner block destroys the archive object before the file's rights are set and its path is
    // reported.
    Vexil::Storage::VsaFile vsa(archive.c_str(), true);
    for (const std::string& file : files) {
      std::string why;
      // Checked again because the user's answer came in between, and a file may have vanished
      // since it was collected.
      if (!readable(file, why)) {
        logLine("BugAgent: " + file + " is left out of the archive: " + why);
        continue;
      }
      vsa.addFile(file.c_str(), baseName(file).c_str());
    }
  }
  ::chmod(archive.c_str(), 0600);
  VTRACE(1, "BugAgent: no mail service; the report for %s stays in %s", address.c_str(), archive.c_str());
  return false;
}

void BugAgent::reportError(const std::string& logFile, const std::string& errorText) {
  CrashReportSources sources;
  try {
    // Guarded separately because the other overload's try block does not cover this call. If the
    // provider throws, no report is collected. Without a provider both database names stay empty.
    if (fSources) sources = fSources();
  } catch (const std::exception& e) {
    fDialogs.errorBox(e.what());
    return;
  }
  reportError(logFile, errorText, sources);
}

void BugAgent::reportError(const std::string& logFile, const std::string& errorText,
                           const CrashReportSources& sources) {
  try {
    const std::vector<std::string> files = collectReport(logFile, sources);
    switch (fDialogs.autoError(errorText)) {
      case kSendIt:
        if (packAndSend(kReportAddress, files)) fDialogs.finished(kBugAgentSentText);
        else fDialogs.cannotSend(files);
        break;
      case kSendMyself:
        fDialogs.manualSend(files);
        break;
      // Covers "Forget it" and any other unknown answer alike.
      default:
        fDialogs.finished(kBugAgentRecoverText);
        break;
    }
  } catch (const std::exception& e) {
    fDialogs.errorBox(e.what());
  }
}
