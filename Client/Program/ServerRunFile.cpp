/*
 * Keeps the server's pid and port as one line of text and checks whether a pid still belongs to
 * that server. A pid from readRunFile may have been reused since, so it needs isOurServer before
 * it is signalled.
 */
#include "ServerRunFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace ClientProgram {

bool writeRunFile(const std::string& path, const RunFileEntry& entry) {
  // Written beside the target and renamed over it, so a reader finds the old entry or the new one,
  // not half a line.
  const std::string temporary = path + ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  const std::string text = std::to_string(entry.pid) + " " + std::to_string(entry.controlPort) + "\n";
  const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
  ::close(fd);
  if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

std::optional<RunFileEntry> readRunFile(const std::string& path) {
  std::ifstream in(path);
  long pid = 0;
  long port = 0;
  // To kill, 0 and negative pids mean process groups, and 1 is init, so none of them is accepted.
  if (!(in >> pid >> port) || pid <= 1 || pid > INT_MAX || port < 0 || port > 0xFFFF) return std::nullopt;
  return RunFileEntry{pid_t(pid), std::uint16_t(port)};
}

bool isOurServer(pid_t pid, const std::string& serverFolder) {
  namespace fs = std::filesystem;
  std::error_code error;
  const std::string proc = "/proc/" + std::to_string(pid);
  const fs::path exe = fs::read_symlink(proc + "/exe", error);
  if (error || exe.filename() != "tolmsrv9x") return false;
  const fs::path cwd = fs::read_symlink(proc + "/cwd", error);
  if (error) return false;
  // The cwd link holds a resolved path, so the folder is resolved too before the two are compared.
  const fs::path wanted = fs::weakly_canonical(serverFolder, error);
  return !error && cwd == wanted;
}

}  // namespace ClientProgram
