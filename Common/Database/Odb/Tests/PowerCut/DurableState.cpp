#include "DurableState.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace PowerCutTest {

namespace {

namespace fs = std::filesystem;

std::string gFolder;
std::string gShadow;

// The storage's files; the creation tag and the folder lock hold no data.
const char* const kStorageExtensions[] = {".odb", ".lim", ".gim"};

void copyBytes(int from, const std::string& to) {
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0) return;
  std::vector<char> buffer(1 << 16);
  off_t at = 0;
  for (ssize_t n; (n = ::pread(from, buffer.data(), buffer.size(), at)) > 0; at += n)
    if (::write(out, buffer.data(), std::size_t(n)) != n) break;
  ::close(out);
}

void keepSyncedCopy(int fd) {
  if (gFolder.empty()) return;
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char path[PATH_MAX];
  const ssize_t n = ::readlink(link, path, sizeof path - 1);
  if (n <= 0) return;
  const std::string name(path, std::size_t(n));
  if (name.compare(0, gFolder.size() + 1, gFolder + "/") != 0) return;
  const std::string copy = gShadow + "/" + name.substr(gFolder.size() + 1);
  std::error_code ignored;
  fs::create_directories(fs::path(copy).parent_path(), ignored);
  // Read through a descriptor of its own: the synced one may be write-only.
  const int in = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return;
  copyBytes(in, copy);
  ::close(in);
}

}  // namespace

void recordSyncs(const std::string& folder, const std::string& shadow) {
  gFolder = fs::weakly_canonical(folder).string();
  gShadow = shadow;
}

void stopRecording() { gFolder.clear(); }

void cutPower(const std::string& folder, const std::string& shadow, const std::string& store) {
  std::vector<std::string> names{"LOGS/CURRENT.LOG"};
  for (const char* ext : kStorageExtensions) names.push_back(store + ext);
  for (const std::string& name : names) {
    const fs::path file = fs::path(folder) / name;
    if (!fs::exists(file)) continue;
    const fs::path copy = fs::path(shadow) / name;
    if (fs::exists(copy))
      fs::copy_file(copy, file, fs::copy_options::overwrite_existing);
    else
      fs::resize_file(file, 0);
  }
}

}  // namespace PowerCutTest

// Every sync of the test binary, the storage library's included, passes here.
extern "C" int fdatasync(int fd) {
  const int result = int(::syscall(SYS_fdatasync, fd));
  if (result == 0) PowerCutTest::keepSyncedCopy(fd);
  return result;
}

extern "C" int fsync(int fd) {
  const int result = int(::syscall(SYS_fsync, fd));
  if (result == 0) PowerCutTest::keepSyncedCopy(fd);
  return result;
}
