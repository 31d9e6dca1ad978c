/*
 * Answers "GET " request lines on a connection with files from one folder. wwwConnectionThread
 * feeds received bytes to a WwwRequestReader, takes out each complete path, lets resolveWwwFile
 * turn it into a real path below the root and hands that to sendFile. A connection can carry many
 * requests; the first refused path or an overlong line gets kBadFileName and ends it. The end of
 * the stream, a stop request or the deadline ends it without that answer.
 */
#include "WwwService.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "ConnectionThreads.h"

namespace TolmServer {

namespace {

constexpr char kBadFileName[] = "Bad File Name \r\n ";
// sizeof counts the closing zero, which is not sent; hence the -1 here and at the write.
static_assert(sizeof kBadFileName - 1 == 17);

// realpath resolves links and ".." and fails for a path that does not exist, so an empty result
// also stands for a missing file.
std::string realPath(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// Sends the status line, the length and the file; false when the file cannot be opened.
bool sendFile(Vexil::Net::DataSocket& socket, const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  // Opening a folder for reading succeeds, so the type is checked too. Asking the open descriptor
  // ties type and size to the very file that is sent.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return false;
  }
  const char status[] = "HTTP/1.0 200 Ok \r\n";
  socket.write(status, int(sizeof status - 1));
  char header[64];
  const int n = std::snprintf(header, sizeof header, "Content-Length: %lld\r\n\r\n", static_cast<long long>(info.st_size));
  socket.write(header, n);
  // Streamed: a large file is never held whole.
  long long left = info.st_size;
  char buffer[16384];
  while (left > 0) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    // The length has already been announced, so a file that grew meanwhile is cut to it: with 5
    // bytes left and 8 read, 5 are sent.
    const ssize_t use = got > left ? ssize_t(left) : got;
    if (socket.write(buffer, int(use)) < 0) break;
    left -= use;
  }
  ::close(fd);
  socket.flush();
  return true;
}

}  // namespace

bool WwwRequestReader::next(std::string& path) {
  if (!fInRequest) {
    const std::size_t get = fText.find("GET ");
    if (get == std::string::npos) {
      // Keep a tail that may be the start of a "GET " still to come.
      if (fText.size() > 3) fText.erase(0, fText.size() - 3);
      return false;
    }
    fText.erase(0, get + 4);
    // Remembered across calls, so an unfinished line is continued and not searched for another
    // "GET ".
    fInRequest = true;
  }
  const std::size_t end = fText.find("\r\n");
  if (end == std::string::npos) return false;
  path = fText.substr(0, end);
  const std::size_t blank = path.find(' ');
  if (blank != std::string::npos) path.resize(blank);  // drops the protocol version
  fText.erase(0, end + 2);
  fInRequest = false;
  return true;
}

std::string resolveWwwFile(const std::string& root, const std::string& requestPath) {
  const std::string base = realPath(root);
  // A zero character would end the C string early, and a shorter name than the one requested would
  // be resolved.
  if (base.empty() || requestPath.find('\0') != std::string::npos) return {};
  std::string relative = requestPath == "/" ? "/index.html" : requestPath;
  for (char& c : relative)
    if (c == '\\') c = '/';
  const std::string resolved = realPath(base + "/" + relative);
  // The character after the base must be a slash: with base "/srv/www", the path "/srv/www2/x" has
  // the same beginning but is refused. The size test comes first, which keeps the index in range
  // and rules out the base itself.
  if (resolved.size() <= base.size() + 1 || resolved.compare(0, base.size(), base) != 0 || resolved[base.size()] != '/')
    return {};
  struct stat info {};
  if (::stat(resolved.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
  return resolved;
}

void wwwConnectionThread(ServerSocketThread& thread, const std::string& root) {
  Vexil::Net::DataSocket& socket = *thread.dataSocket();
  WwwRequestReader reader;
  char buffer[1024];
  // Nobody logs in here: a connection reads requests for as long as a
  // connection has to log in on the other services.
  const auto until = thread.logInDeadline();
  while (!thread.stopRequested()) {
    const int n = socket.readBefore(buffer, int(sizeof buffer), until);
    if (n == -2) thread.logInTimeOver();
    if (n < 1) break;
    reader.append(buffer, std::size_t(n));
    std::string path;
    bool refused = false;
    // One read may bring several requests; all complete ones are answered before more is read.
    while (!refused && reader.next(path)) {
      const std::string file = resolveWwwFile(root, path);
      refused = file.empty() || !sendFile(socket, file);
    }
    // Checked after the loop, so only text without a complete line counts towards the limit.
    if (refused || reader.overflowed()) {
      socket.write(kBadFileName, int(sizeof kBadFileName - 1));
      break;
    }
  }
  thread.closeSocket();
  thread.setStop();
}

}  // namespace TolmServer
