// An in-process data server on a free loopback port for the handshake
// tests: it accepts connections one after the other, records every request
// code and answers from the test's script. Every wait is bounded.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace AppLogicTest {

// Plays the server side of a connection on one worker thread. The thread accepts a client, reads a
// two-byte request code, records it and calls the script, which reads the rest of the request from
// the Link and puts its reply there; the reply goes out once the script returns true. The script
// runs on that thread without the lock, which guards just the recorded codes and the connection
// count. A byte in the stop pipe ends the idle waits, and the destructor then joins the thread.
class FakeDataServer {
public:
  static constexpr int kWaitMs = 10000;

  // One accepted connection as the script sees it.
  class Link {
  public:
    explicit Link(int fd) : fFd(fd) {}
    bool read(void* data, std::size_t n) {
      auto* p = static_cast<std::uint8_t*>(data);
      while (n) {
        pollfd pfd{fFd, POLLIN, 0};
        // The limit applies to each piece, not to the whole read, since recv may deliver fewer
        // bytes than asked for. On a timeout, an error or a closed link the buffer may already be
        // partly filled.
        if (::poll(&pfd, 1, kWaitMs) <= 0) return false;
        const ssize_t got = ::recv(fFd, p, n, 0);
        if (got <= 0) return false;
        p += got;
        n -= std::size_t(got);
      }
      return true;
    }
    bool u16(std::uint16_t& v) {
      std::uint8_t b[2];
      if (!read(b, 2)) return false;
      v = std::uint16_t(b[0] | (b[1] << 8));
      return true;
    }
    bool text(std::string& t) {
      std::uint8_t b[4];
      if (!read(b, 4)) return false;
      // The low byte comes first. The top byte is widened before its shift, because 0x80 << 24
      // does not fit a signed int.
      const std::uint32_t n = b[0] | (b[1] << 8) | (b[2] << 16) | (std::uint32_t(b[3]) << 24);
      // The length is checked before memory is taken for it; 4096 itself still passes.
      if (n > 4096) return false;
      t.assign(n, '\0');
      return n == 0 || read(t.data(), n);
    }
    void put16(std::uint16_t v) { out.push_back(std::uint8_t(v)), out.push_back(std::uint8_t(v >> 8)); }
    void put32(std::uint32_t v) {
      for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
    }
    void putBytes(std::uint8_t fill, std::size_t n) { out.insert(out.end(), n, fill); }
    // Sends what was put, in one piece.
    void send() {
      // MSG_NOSIGNAL keeps a client that has already closed its end from killing the test process
      // with SIGPIPE.
      if (!out.empty()) (void)::send(fFd, out.data(), out.size(), MSG_NOSIGNAL);
      out.clear();
    }
    std::vector<std::uint8_t> out;

  private:
    int fFd;
  };

  // Answers one request; false ends the connection.
  using Script = std::function<bool(std::uint16_t code, Link& link)>;

  explicit FakeDataServer(Script script) : fScript(std::move(script)) {
    fListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fListen, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // Port 0 in the bind lets the system choose a free port; the address is then read back to
    // learn which. Listening starts before the thread does, so a client can connect as soon as the
    // constructor returns.
    socklen_t len = sizeof a;
    ::getsockname(fListen, reinterpret_cast<sockaddr*>(&a), &len);
    fPort = ntohs(a.sin_port);
    ::listen(fListen, 4);
    ::pipe(fStop);
    fThread = std::thread([this] { run(); });
  }
  ~FakeDataServer() {
    (void)::write(fStop[1], "x", 1);
    // The stop byte is never read, so it ends the inner wait and then the outer one too. The
    // descriptors are closed after the join because the thread still polls them until then.
    fThread.join();
    ::close(fListen);
    ::close(fStop[0]);
    ::close(fStop[1]);
  }

  std::uint16_t port() const { return fPort; }
  std::vector<std::uint16_t> codes() {
    std::lock_guard<std::mutex> g(fLock);
    return fCodes;
  }
  int connections() {
    std::lock_guard<std::mutex> g(fLock);
    return fConnections;
  }

private:
  void run() {
    for (;;) {
      pollfd p[2] = {{fListen, POLLIN, 0}, {fStop[0], POLLIN, 0}};
      if (::poll(p, 2, -1) <= 0 || (p[1].revents & POLLIN)) return;
      const int fd = ::accept4(fListen, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      {
        std::lock_guard<std::mutex> g(fLock);
        ++fConnections;
      }
      Link link(fd);
      for (;;) {
        pollfd q[2] = {{fd, POLLIN, 0}, {fStop[0], POLLIN, 0}};
        if (::poll(q, 2, -1) <= 0 || (q[1].revents & POLLIN)) break;
        std::uint16_t code = 0;
        if (!link.u16(code)) break;
        {
          std::lock_guard<std::mutex> g(fLock);
          // Recorded before the script answers, so a client that has read the reply finds its code
          // in codes().
          fCodes.push_back(code);
        }
        // A script that returns false skips the send below, so a reply meant to go out before the
        // close has to be sent by the script itself.
        if (!fScript(code, link)) break;
        link.send();
      }
      ::close(fd);
      if (p[1].revents & POLLIN) return;
    }
  }

  Script fScript;
  int fListen = -1;
  int fStop[2] = {-1, -1};
  std::uint16_t fPort = 0;
  std::thread fThread;
  std::mutex fLock;
  std::vector<std::uint16_t> fCodes;
  int fConnections = 0;
};

}  // namespace AppLogicTest
