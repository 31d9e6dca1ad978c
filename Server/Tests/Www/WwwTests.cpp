// The static web file service over a connected socket pair: files inside
// its folder are served, everything else is answered "Bad File Name" and
// the connection closed.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "ConnectionThreads.h"
#include "Tests/Support/TempDir.h"
#include "WwwService.h"

namespace {

using TolmServer::ServerSocketThread;

// 17 characters, the last a space after the line end. The refusal tests read exactly this many
// before they call closed(), so one byte more from the handler would make closed() return false.
const std::string kBad = "Bad File Name \r\n ";

// Binary mode keeps the file's size equal to text.size(), which the expected Content-Length relies
// on. The stream closes on return, so the file is complete before a request asks for it.
void writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// The whole expected answer, byte for byte, including the space before the first line end. For
// "alpha" the length is 5; for an empty body it is 0 and the blank line still follows.
std::string answer(const std::string& body) {
  return "HTTP/1.0 200 Ok \r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// wwwRoot with index.html, a file in a subfolder, an empty file; beside it
// a secret that must never be served, and a link inside pointing out.
class WwwFolder {
public:
  WwwFolder() : fDir("www") {
    // Creates wwwRoot and sub together. It has to come first, as an ofstream does not create
    // missing folders.
    std::filesystem::create_directories(root() + "/sub");
    writeFile(root() + "/index.html", "<html>home</html>");
    writeFile(root() + "/sub/a.txt", "alpha");
    writeFile(root() + "/empty.txt", "");
    // Lies next to wwwRoot, so "/../secret.txt" names a file that does exist. Its refusal
    // therefore comes from the check on the resolved path, not from a missing file.
    writeFile(fDir.path("secret.txt"), "secret");
    std::filesystem::create_symlink(fDir.path("secret.txt"), root() + "/escape.txt");
    // A link whose target stays below the root: it must be served, which shows that being a link
    // is no ground for refusal.
    std::filesystem::create_symlink(root() + "/sub/a.txt", root() + "/inside.txt");
  }
  std::string root() const { return fDir.path("wwwRoot"); }

private:
  Vexil::Testing::TempDir fDir;
};

// One connection to the handler, which runs on a thread of its own.
class WwwConnection {
public:
  // If the socket pair cannot be made, fPeer stays -1 and no thread starts; the first send() then
  // fails its assertion.
  explicit WwwConnection(const std::string& root) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
    fPeer = pair[0];
    auto* connection = new Vexil::Net::SocksSocketConnection(pair[1], nullptr, Vexil::String::String("127.0.0.1"));
    fThread = std::make_unique<ServerSocketThread>(new Vexil::Net::TCPDataSocket(connection), pair[1], "127.0.0.1",
                                                   true, nullptr);
    // fThread must be set before this line because the new thread uses it at once. The root is
    // captured by value, so the handler does not depend on the caller's string.
    fRunner = std::thread([this, root] { TolmServer::wwwConnectionThread(*fThread, root); });
  }
  ~WwwConnection() {
    // Closing this end first ends the stream the handler is reading; joining first could wait
    // until the handler's own deadline. The join must precede the destruction of fThread, which
    // the handler still uses. After closed() there is nothing left to join.
    if (fPeer >= 0) ::close(fPeer);
    if (fRunner.joinable()) fRunner.join();
  }

  // MSG_NOSIGNAL turns a write to a closed connection into a failed assertion instead of a signal
  // that would end the test process.
  void send(const std::string& text) { ASSERT_EQ(::send(fPeer, text.data(), text.size(), MSG_NOSIGNAL), ssize_t(text.size())); }
  // Exactly n bytes, or what came before the close or the time-out.
  std::string read(std::size_t n) {
    std::string got;
    // One deadline for the whole read: bytes that trickle in do not extend it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (got.size() < n) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{fPeer, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) != 1) break;
      char buffer[4096];
      // Never takes more than is still wanted, so the bytes of a following answer stay in the
      // socket for the next read().
      const ssize_t r = ::recv(fPeer, buffer, std::min(sizeof buffer, n - got.size()), 0);
      if (r <= 0) break;
      got.append(buffer, std::size_t(r));
    }
    return got;
  }
  // The handler closed its end: the stream ends and its thread returns.
  bool closed() {
    // A byte that arrives here means the handler sent more than the test expected.
    if (!read(1).empty()) return false;
    fRunner.join();
    return true;
  }

private:
  int fPeer = -1;
  std::unique_ptr<ServerSocketThread> fThread;
  std::thread fRunner;
};

TEST(WwwService, ServesFilesOfItsFolderAndKeepsTheConnectionOpen) {
  WwwFolder folder;
  WwwConnection c(folder.root());
  struct Case {
    const char* request;
    std::string body;
  };
  // All cases share one connection, so a surplus or missing byte in one answer also upsets the
  // next. The first request has an extra blank line, which the reader must skip while looking for
  // the next "GET ".
  const Case cases[] = {
      {"GET / HTTP/1.0\r\n\r\n", "<html>home</html>"},
      {"GET /sub/a.txt HTTP/1.0\r\n", "alpha"},
      {"GET \\sub\\a.txt HTTP/1.0\r\n", "alpha"},
      {"GET /sub/../sub/a.txt HTTP/1.0\r\n", "alpha"},
      {"GET /inside.txt HTTP/1.0\r\n", "alpha"},
      {"GET /empty.txt HTTP/1.0\r\n", ""},
  };
  for (const Case& request : cases) {
    c.send(request.request);
    const std::string expected = answer(request.body);
    EXPECT_EQ(c.read(expected.size()), expected) << request.request;
  }
}

TEST(WwwService, RefusesWhatLiesOutsideItsFolderOrIsNoFileAndCloses) {
  WwwFolder folder;
  // In order: a missing file, two climbs out of the root, a link that points out, a folder, and a
  // climb with a backslash and no leading slash. Each needs its own connection because a refusal
  // ends the handler.
  for (const char* request : {"GET /missing.html HTTP/1.0\r\n", "GET /../secret.txt HTTP/1.0\r\n",
                              "GET /sub/../../secret.txt HTTP/1.0\r\n", "GET /escape.txt HTTP/1.0\r\n",
                              "GET /sub HTTP/1.0\r\n", "GET ..\\secret.txt HTTP/1.0\r\n"}) {
    WwwConnection c(folder.root());
    c.send(request);
    EXPECT_EQ(c.read(kBad.size()), kBad) << request;
    EXPECT_TRUE(c.closed()) << request;
  }
}

// The cuts fall inside "GET ", inside the path and between CR and LF, the places where the reader
// has to keep its state. The stream may also join some pieces, and the answer must be the same.
TEST(WwwService, SplitRequestLineIsAnsweredOnceItsEndHasCome) {
  WwwFolder folder;
  WwwConnection c(folder.root());
  c.send("GE");
  c.send("T /sub/a.t");
  c.send("xt HTTP/1.0\r");
  c.send("\nHost: x\r\n\r\n");
  const std::string expected = answer("alpha");
  EXPECT_EQ(c.read(expected.size()), expected);
  // Exactly one answer: the next bytes belong to the next request.
  c.send("GET /empty.txt HTTP/1.0\r\n");
  EXPECT_EQ(c.read(answer("").size()), answer(""));
}

TEST(WwwService, RequestLineLongerThanTheBufferIsRefused) {
  WwwFolder folder;
  WwwConnection c(folder.root());
  // There is no line end, so the text after "GET " grows past the reader's limit of 10000 and the
  // handler gives up without a path.
  c.send("GET /" + std::string(12000, 'a'));
  EXPECT_EQ(c.read(kBad.size()), kBad);
  EXPECT_TRUE(c.closed());
}

TEST(WwwRequestReader, HandsOutPipelinedRequestsInOrder) {
  TolmServer::WwwRequestReader reader;
  // The second line has no protocol version, so its path runs to the line end. The Host line
  // between the two must be skipped.
  const std::string text = "GET /a HTTP/1.0\r\nHost: x\r\n\r\nGET /b\r\n";
  reader.append(text.data(), text.size());
  std::string path;
  ASSERT_TRUE(reader.next(path));
  EXPECT_EQ(path, "/a");
  ASSERT_TRUE(reader.next(path));
  EXPECT_EQ(path, "/b");
  EXPECT_FALSE(reader.next(path));
  EXPECT_FALSE(reader.overflowed());
}

}  // namespace
