// A real file system mounted over a test's folder: a small tmpfs that
// fills up, or an ext4 image on a loop device that the kernel turns
// read-only after an error it is told of. Mounting needs root and the
// system's tools; each step answers why it could not be done, so that a
// test on a machine that does not allow it is skipped saying so.
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../Process/ServerProcess.h"

namespace ServerTest {

class MountedFolder {
public:
  explicit MountedFolder(std::string point) : fPoint(std::move(point)) {}
  ~MountedFolder() {
    if (fMounted) ::umount2(fPoint.c_str(), MNT_DETACH);
  }
  MountedFolder(const MountedFolder&) = delete;
  MountedFolder& operator=(const MountedFolder&) = delete;

  // Each answers empty when done, else why not.
  std::string mountTmpfs(std::size_t bytes) {
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
    if (::mount("tmpfs", fPoint.c_str(), "tmpfs", 0, options.c_str()) != 0)
      return std::string("a tmpfs cannot be mounted here: ") + std::strerror(errno);
    fMounted = true;
    return {};
  }
  // A new ext4 image of `bytes` at `image`, mounted with errors=remount-ro.
  std::string mountNewExt4(const std::string& image, std::size_t bytes) {
    const int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::ftruncate(fd, off_t(bytes)) != 0) {
      if (fd >= 0) ::close(fd);
      return "no image file " + image + ": " + std::strerror(errno);
    }
    ::close(fd);
    if (std::string why = run({"mkfs.ext4", "-q", "-F", image}); !why.empty()) return why;
    fImage = image;
    return mountExt4();
  }
  // The mounted ext4 again after it was unmounted and checked.
  std::string mountExt4() {
    if (std::string why = run({"mount", "-o", "loop,errors=remount-ro", fImage, fPoint}); !why.empty()) return why;
    fMounted = true;
    return {};
  }
  std::string unmount() {
    if (::umount(fPoint.c_str()) != 0) return "umount " + fPoint + ": " + std::strerror(errno);
    fMounted = false;
    return {};
  }
  // The file-system check after the error, answering what it mended.
  std::string checkExt4() {
    std::string why = run({"e2fsck", "-f", "-y", fImage});
    // 1: errors corrected.
    return why.find("exited with 1") != std::string::npos ? std::string() : why;
  }
  // The kernel takes an error of the mounted ext4 as one it found itself:
  // with errors=remount-ro every write from then on fails (EROFS).
  std::string turnReadOnly() const {
    const std::string device = deviceOf(fPoint);
    if (device.empty()) return "no device mounted on " + fPoint;
    const std::string trigger = "/sys/fs/ext4/" + device.substr(device.rfind('/') + 1) + "/trigger_fs_error";
    const int fd = ::open(trigger.c_str(), O_WRONLY | O_CLOEXEC);
    const bool done = fd >= 0 && ::write(fd, "1", 1) == 1;
    if (fd >= 0) ::close(fd);
    return done ? std::string() : trigger + ": " + std::strerror(errno);
  }

  // Fills the file system with a file until `leave` bytes are free.
  bool fillLeaving(const std::string& file, std::uint64_t leave) const {
    struct statvfs fs {};
    if (::statvfs(fPoint.c_str(), &fs) != 0) return false;
    const std::uint64_t free = std::uint64_t(fs.f_bavail) * fs.f_frsize;
    if (free <= leave) return true;
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const std::vector<char> chunk(65536, '\x5A');
    std::uint64_t left = free - leave;
    bool ok = true;
    while (ok && left) {
      const std::size_t n = std::size_t(std::min<std::uint64_t>(left, chunk.size()));
      ok = ::write(fd, chunk.data(), n) == ssize_t(n);
      left -= ok ? n : 0;
    }
    ok = ::fsync(fd) == 0 && ok;
    ::close(fd);
    return ok;
  }

private:
  // The device mounted on `point`, from the mount table.
  static std::string deviceOf(const std::string& point) {
    std::ifstream mounts("/proc/self/mounts");
    for (std::string line; std::getline(mounts, line);) {
      std::istringstream words(line);
      std::string device, where;
      if (words >> device >> where && where == point) return device;
    }
    return {};
  }
  // Runs a system tool found in the usual folders; empty when it ended
  // with 0, else what went wrong.
  static std::string run(std::vector<std::string> argv) {
    std::string program;
    for (const char* folder : {"/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/"})
      if (::access((folder + argv[0]).c_str(), X_OK) == 0) {
        program = folder + argv[0];
        break;
      }
    if (program.empty()) return argv[0] + " is not installed";
    const std::string name = argv[0];
    argv[0] = program;
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ChildProcess child;
    const bool started = child.spawn(argv, -1, null, null);
    ::close(null);
    if (!started) return name + " could not be started";
    const std::optional<int> code = child.waitExit(60000);
    if (!code) return name + " did not end";
    return *code == 0 ? std::string() : name + " exited with " + std::to_string(*code);
  }

  std::string fPoint;
  std::string fImage;
  bool fMounted = false;
};

}  // namespace ServerTest
