// A failing disk for a program under test, loaded with LD_PRELOAD: pwrite,
// fdatasync and fsync fail with EIO on the files that the control file
// (named by TOLM_WRITE_FAULTS) names, for as long as it names them. Each
// line of the control file is "<call> <end of the file's path>", e.g.
// "pwrite /LOGS/CURRENT.LOG". Every failure made appends its line to the
// control file's name plus ".hits", so a test sees that the fault struck.
// A line "hold <call> <end of the path>" holds the call instead: the call
// opens the FIFO named by the control file's name plus ".release" (made by
// the test), its line goes to ".hits", and it waits for one byte from the
// FIFO; "f" makes it fail, any other byte lets it through. The FIFO is open
// before the hit shows, so the test's write never waits for a reader.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string pathOf(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char path[4096];
  const ssize_t n = ::readlink(link, path, sizeof path - 1);
  return n > 0 ? std::string(path, std::size_t(n)) : std::string();
}

std::string readWhole(const char* name) {
  const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(n));
  ::close(fd);
  return text;
}

void noteHit(const std::string& control, const std::string& line) {
  const int fd = ::open((control + ".hits").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string text = line + "\n";
  [[maybe_unused]] const ssize_t n = ::write(fd, text.data(), text.size());
  ::close(fd);
}

// Notes the hit, then waits for the test's verdict on the held call: true
// when it fails. Open for writing too, the FIFO's open waits for nobody.
bool heldFails(const std::string& control, const std::string& line) {
  const int fd = ::open((control + ".release").c_str(), O_RDWR | O_CLOEXEC);
  noteHit(control, line);
  if (fd < 0) return false;
  char verdict = 0;
  ssize_t n;
  do n = ::read(fd, &verdict, 1);
  while (n < 0 && errno == EINTR);
  ::close(fd);
  return n == 1 && verdict == 'f';
}

bool fails(const char* call, int fd) {
  const char* control = std::getenv("TOLM_WRITE_FAULTS");
  if (!control) return false;
  const std::string rules = readWhole(control);
  if (rules.empty()) return false;
  const std::string path = pathOf(fd);
  std::size_t at = 0;
  while (at < rules.size()) {
    std::size_t end = rules.find('\n', at);
    if (end == std::string::npos) end = rules.size();
    const std::string line = rules.substr(at, end - at);
    at = end + 1;
    const bool hold = line.rfind("hold ", 0) == 0;
    const std::string rule = hold ? line.substr(5) : line;
    const std::size_t blank = rule.find(' ');
    if (blank == std::string::npos || rule.compare(0, blank, call) != 0) continue;
    const std::string suffix = rule.substr(blank + 1);
    if (suffix.empty() || path.size() < suffix.size() ||
        path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    if (hold) return heldFails(control, line);
    noteHit(control, line);
    return true;
  }
  return false;
}

template <class F>
F next(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// What a failing call answers.
template <class R>
R failed() {
  errno = EIO;
  return R(-1);
}

}  // namespace

extern "C" {

ssize_t pwrite(int fd, const void* data, size_t n, off_t at) {
  static const auto real = next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
  return fails("pwrite", fd) ? failed<ssize_t>() : real(fd, data, n, at);
}

ssize_t pwrite64(int fd, const void* data, size_t n, off64_t at) {
  static const auto real = next<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
  return fails("pwrite", fd) ? failed<ssize_t>() : real(fd, data, n, at);
}

int fdatasync(int fd) {
  static const auto real = next<int (*)(int)>("fdatasync");
  return fails("fdatasync", fd) ? failed<int>() : real(fd);
}

int fsync(int fd) {
  static const auto real = next<int (*)(int)>("fsync");
  return fails("fsync", fd) ? failed<int>() : real(fd);
}

}  // extern "C"
