/*
 * Runs test scenarios in fresh copies of the test binary and reads back what they leave behind.
 * Registrations fill a name-to-function map during static initialisation. The parent puts the
 * scenario's name, folder and argument into the child's environment and executes its own binary
 * with a filter that selects one test, which finds the function in its own map and exits with its
 * result. Anything beyond an exit code travels through files, because the processes share no
 * memory.
 */
#include "StorageTestSupport.h"

#include "_OdbStorageDamagedError.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace StorageTest {

ODB_REGISTER_CLASS(TestItem, OdbObject, 1)
ODB_REGISTER_CLASS(TestSpecialItem, TestItem, 1)
ODB_REGISTER_CLASS(CountedItem, OdbObject, 1)

namespace {

constexpr const char* kScenarioVar = "ODB_STORAGE_CHILD";
constexpr const char* kFolderVar = "ODB_STORAGE_CHILD_FOLDER";
constexpr const char* kArgumentVar = "ODB_STORAGE_CHILD_ARG";

// Built on first use, so a registration in another source file works whatever the order of static
// initialisation.
std::map<std::string, ChildScenario>& scenarios() {
  static std::map<std::string, ChildScenario> map;
  return map;
}

}  // namespace

ChildScenarioRegistration::ChildScenarioRegistration(const char* name, ChildScenario scenario) {
  scenarios()[name] = std::move(scenario);
}

int runChildScenario(const std::string& name, const std::string& folder, const std::string& argument) {
  // Puts the parent's buffered output ahead of anything the child prints.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    ::setenv(kScenarioVar, name.c_str(), 1);
    ::setenv(kFolderVar, folder.c_str(), 1);
    ::setenv(kArgumentVar, argument.c_str(), 1);
    const char* self = "/proc/self/exe";
    ::execl(self, self, "--gtest_filter=StorageChildProcess.Entry", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  // A signal handled during the wait gives EINTR, which must not lose the child's status.
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child killed by SIGKILL (9) gives 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

namespace {
std::string roundFile(const std::string& folder) { return folder + "/round"; }
}  // namespace

void recordRound(const std::string& folder, std::uint32_t round) {
  const int fd = ::open(roundFile(folder).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  // Written bytes are in the kernel's cache, so they outlive a killed process without a sync.
  if (::pwrite(fd, &round, sizeof round, 0) != static_cast<ssize_t>(sizeof round)) std::abort();
  ::close(fd);
}

std::uint32_t recordedRound(const std::string& folder) {
  std::uint32_t round = 0;
  const int fd = ::open(roundFile(folder).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    // A missing or short file reads as round 0.
    if (::pread(fd, &round, sizeof round, 0) != static_cast<ssize_t>(sizeof round)) round = 0;
    ::close(fd);
  }
  return round;
}

void writeFacts(const std::string& path, const std::map<std::string, std::string>& facts) {
  std::ofstream out(path, std::ios::trunc);
  for (const auto& [key, value] : facts) out << key << ' ' << value << '\n';
}

std::map<std::string, std::string> readFacts(const std::string& path) {
  std::map<std::string, std::string> facts;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    // Only the first space splits: "why disk full" gives key "why" and value "disk full". Keys
    // therefore cannot contain spaces.
    const auto space = line.find(' ');
    if (space != std::string::npos) facts[line.substr(0, space)] = line.substr(space + 1);
  }
  return facts;
}

MountedTmpfs::MountedTmpfs(std::string folder, const char* options) : fFolder(std::move(folder)) {
  if (::mount("tmpfs", fFolder.c_str(), "tmpfs", 0, options) != 0)
    fWhy = std::string("a tmpfs cannot be mounted here: ") + std::strerror(errno);
}

MountedTmpfs::~MountedTmpfs() {
  // An empty fWhy means the mount succeeded; a failed one must not unmount anything. MNT_DETACH
  // works even while files there are still open.
  if (fWhy.empty()) ::umount2(fFolder.c_str(), MNT_DETACH);
}

std::string MountedTmpfs::remount(unsigned long flags, const char* options) {
  if (::mount("tmpfs", fFolder.c_str(), "tmpfs", MS_REMOUNT | flags, options) == 0) return {};
  return "remount of " + fFolder + ": " + std::strerror(errno);
}

std::string damageRefusal(OdbStorage& storage) {
  try {
    // An open that returns false without throwing passes this check but still yields an empty
    // text.
    EXPECT_FALSE(storage.open());
  } catch (const OdbStorageDamagedError& e) {
    return e.what();
  } catch (const std::exception& e) {
    ADD_FAILURE() << "refused, but not as damage: " << e.what();
  }
  return {};
}

std::vector<unsigned char> readFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace StorageTest

// The entry of a child process: runs the scenario named in the environment
// and ends the process with its code. Without the environment it is skipped.
TEST(StorageChildProcess, Entry) {
  const char* name = std::getenv("ODB_STORAGE_CHILD");
  if (!name) GTEST_SKIP() << "runs only as a child of the storage tests";
  const auto it = StorageTest::scenarios().find(name);
  // Distinct codes separate an unknown name (125), an exception (124) and a failed exec (127).
  int code = 125;
  if (it != StorageTest::scenarios().end()) {
    try {
      code = it->second(std::getenv("ODB_STORAGE_CHILD_FOLDER"), std::getenv("ODB_STORAGE_CHILD_ARG"));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "child scenario %s threw: %s\n", name, e.what());
      code = 124;
    }
  }
  // _exit skips stdio flushing and static destructors, so output is flushed by hand.
  std::fflush(nullptr);
  ::_exit(code);
}
