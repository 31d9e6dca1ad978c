/*
 * Takes the place of the C library's fdatasync, fsync and pwrite, puts each call to the one fault
 * rule, and hands those it lets through to the kernel by raw system call. A sync that succeeds
 * goes on to refresh the shadow copy, which cutPower later puts back over the live file. The rule
 * and the two folder names are process-wide globals, so a forked child starts with its parent's
 * settings. Recording has to start before the syncs a later cut should honour.
 */
#include "DurableState.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <vector>

namespace PowerCutTest {

namespace {

namespace fs = std::filesystem;

// Empty while nothing is recorded; keepSyncedCopy then returns at once.
std::string gFolder;
std::string gShadow;

// The failing disk's rule.
struct FailRule {
  bool write = false;
  // Empty switches the rule off.
  std::string nameEnd;
  int before = 0;  // calls to let through before the first failure
  int error = 0;
  int failed = 0;
};
FailRule gRule;
std::mutex gRuleMutex;

std::string pathOf(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char path[PATH_MAX];
  const ssize_t n = ::readlink(link, path, sizeof path - 1);
  return n > 0 ? std::string(path, std::size_t(n)) : std::string();
}

// Whether this call on fd fails by the rule (counted when it applies).
bool strikes(bool write, int fd) {
  if (gRule.nameEnd.empty() || gRule.write != write) return false;
  const std::string name = pathOf(fd);
  if (name.size() < gRule.nameEnd.size() ||
      name.compare(name.size() - gRule.nameEnd.size(), gRule.nameEnd.size(), gRule.nameEnd) != 0)
    return false;
  // Stays at 0 once used up, so with a count of 3 two matching calls pass and the third and all
  // later ones fail.
  if (gRule.before > 0) {
    --gRule.before;
    return false;
  }
  return true;
}

// The storage's files; the creation tag and the folder lock hold no data.
const char* const kStorageExtensions[] = {".odb", ".lim", ".gim"};

void copyBytes(int from, const std::string& to) {
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0) return;
  std::vector<char> buffer(1 << 16);
  off_t at = 0;
  // pread keeps its own offset, and the plain write used for the copy is not one of the replaced
  // calls, so copying never re-enters the rule.
  for (ssize_t n; (n = ::pread(from, buffer.data(), buffer.size(), at)) > 0; at += n)
    if (::write(out, buffer.data(), std::size_t(n)) != n) break;
  ::close(out);
}

void keepSyncedCopy(int fd) {
  if (gFolder.empty()) return;
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
  const std::string name = pathOf(fd);
  if (name.empty()) return;
  // The slash keeps a sibling out: for /tmp/a, the file /tmp/ab/x does not match.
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
  // The kernel reports resolved paths under /proc/self/fd, so a folder named through a symlink
  // would otherwise match no file.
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

void failCalls(const std::string& call, const std::string& nameEnd, int count, int error) {
  std::lock_guard lock(gRuleMutex);
  // Any call name but "pwrite" means syncs. Replacing the rule also sets the failure count back to
  // 0.
  gRule = FailRule{call == "pwrite", nameEnd, count - 1, error, 0};
}

int failedCalls() { return __atomic_load_n(&gRule.failed, __ATOMIC_ACQUIRE); }

// The failing disk's calls, made by whichever thread of the storage.
int syncByRule(int fd, long syscall) {
  {
    std::lock_guard lock(gRuleMutex);
    if (strikes(false, fd)) {
      __atomic_add_fetch(&gRule.failed, 1, __ATOMIC_RELEASE);
      errno = gRule.error;
      return -1;
    }
  }
  // Calling fsync or fdatasync by name here would lead back into this function.
  const int result = int(::syscall(syscall, fd));
  if (result == 0) keepSyncedCopy(fd);
  return result;
}

ssize_t writeByRule(int fd, const void* data, std::size_t size, off_t at) {
  {
    std::lock_guard lock(gRuleMutex);
    if (strikes(true, fd)) {
      // The old count is 0 for the first failure alone: a 4096-byte write then stores 2048 and
      // returns that without an error. A 1-byte write has no half and fails outright.
      if (__atomic_fetch_add(&gRule.failed, 1, __ATOMIC_RELEASE) == 0 && size > 1)
        return ::syscall(SYS_pwrite64, fd, data, size / 2, at);
      errno = gRule.error;
      return -1;
    }
  }
  return ::syscall(SYS_pwrite64, fd, data, size, at);
}

}  // namespace PowerCutTest

// Every sync and positioned write of the test binary, the storage
// library's included, passes here.
extern "C" int fdatasync(int fd) { return PowerCutTest::syncByRule(fd, SYS_fdatasync); }

extern "C" int fsync(int fd) { return PowerCutTest::syncByRule(fd, SYS_fsync); }

extern "C" ssize_t pwrite(int fd, const void* data, size_t size, off_t at) {
  return PowerCutTest::writeByRule(fd, data, size, at);
}
