/*
 * Asks a server on this machine to stop, over one short-lived loopback TCP connection.
 * requestServerStop sends command 0 with the login and password, and sends command 19 with the
 * same credentials only after a zero status. Link owns the non-blocking socket and one deadline,
 * which covers connecting, both requests and both replies together.
 */
#include "ControlStop.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

namespace ClientProgram {

namespace {

using Clock = std::chrono::steady_clock;

class Link {
public:
  Link(std::uint16_t port, int timeoutMs) : fDeadline(Clock::now() + std::chrono::milliseconds(timeoutMs)) {
    fFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fFd < 0) return;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fFd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      fConnected = true;
    } else if (errno == EINPROGRESS && waitFor(POLLOUT)) {
      // Writable only means that the attempt has ended; SO_ERROR tells whether it succeeded.
      int error = 0;
      socklen_t length = sizeof error;
      fConnected = ::getsockopt(fFd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
    }
  }
  ~Link() {
    if (fFd >= 0) ::close(fFd);
  }
  bool connected() const { return fConnected; }

  bool send(const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      // May take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer into an
      // error return instead of a SIGPIPE that could end the process.
      const ssize_t n = ::send(fFd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n > 0) {
        done += std::size_t(n);
      } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        if (!waitFor(POLLOUT)) return false;
      } else {
        return false;
      }
    }
    return true;
  }
  // The 16-bit status; -1 when it did not come.
  int status() {
    std::uint8_t b[2];
    std::size_t done = 0;
    while (done < 2) {
      const ssize_t n = ::recv(fFd, b + done, 2 - done, 0);
      if (n > 0) {
        done += std::size_t(n);
      } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        if (!waitFor(POLLIN)) return -1;
      } else {
        return -1;
      }
    }
    // Low byte first: bytes 2 and 1 give 258. The result is never negative, so -1 stays distinct.
    return b[0] | (b[1] << 8);
  }

private:
  // Recomputes the time left on each pass, so interrupted polls do not extend the deadline: 1500
  // ms into a 2000 ms limit, 500 remain.
  bool waitFor(short events) {
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(fDeadline - Clock::now()).count();
      if (left <= 0) return false;
      pollfd p{fFd, events, 0};
      const int n = ::poll(&p, 1, int(left));
      if (n > 0) return true;
      if (n == 0 || errno != EINTR) return false;
    }
  }

  int fFd = -1;
  bool fConnected = false;
  Clock::time_point fDeadline;
};

void put16(std::vector<std::uint8_t>& b, std::uint16_t v) {
  b.push_back(std::uint8_t(v));
  b.push_back(std::uint8_t(v >> 8));
}

// Writes a 32-bit length, low byte first, then the bytes without a terminator: "abc" becomes 3, 0,
// 0, 0 and the three letters.
void putText(std::vector<std::uint8_t>& b, const std::string& text) {
  const auto n = std::uint32_t(text.size());
  for (int shift = 0; shift < 32; shift += 8) b.push_back(std::uint8_t(n >> shift));
  b.insert(b.end(), text.begin(), text.end());
}

std::vector<std::uint8_t> request(std::uint16_t command, const std::string& login, const std::string& password) {
  std::vector<std::uint8_t> b;
  put16(b, command);
  putText(b, login);
  putText(b, password);
  return b;
}

}  // namespace

bool requestServerStop(std::uint16_t port, const std::string& login, const std::string& password, int timeoutMs) {
  if (port == 0) return false;
  Link link(port, timeoutMs);
  if (!link.connected()) return false;
  if (!link.send(request(0, login, password)) || link.status() != 0) return false;
  // False here also covers a reply that was lost or late, so it does not prove that the server
  // ignored the command.
  return link.send(request(19, login, password)) && link.status() == 0;
}

}  // namespace ClientProgram
