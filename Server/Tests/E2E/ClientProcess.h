// A tolm_e2e_client child: its commands go to its standard input, its
// answers come back one line each from its standard output. Every read is
// a bounded wait; a child left running is killed with the object.
#pragma once

#include <cerrno>
#include <csignal>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "../Process/ServerProcess.h"

namespace ServerTest {

class ClientProcess {
public:
  ClientProcess() = default;
  ClientProcess(const ClientProcess&) = delete;
  ClientProcess& operator=(const ClientProcess&) = delete;
  ~ClientProcess() {
    closeInput();
    if (fOut >= 0) ::close(fOut);
  }

  // Starts the client on its own storage folder; its first line says
  // whether it logged in ("READY <account id>").
  bool start(const std::string& folder, std::uint16_t port, const std::string& login, const std::string& password) {
    // A child that died must show as a failed write, not end the test.
    ::signal(SIGPIPE, SIG_IGN);
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return false;
    if (::pipe2(out, O_CLOEXEC) != 0) {
      ::close(in[0]);
      ::close(in[1]);
      return false;
    }
    const bool started =
        fChild.spawn({TOLM_E2E_CLIENT_PATH, folder, "127.0.0.1", std::to_string(port), login, password}, in[0], out[1], -1);
    ::close(in[0]);
    ::close(out[1]);
    fIn = in[1];
    fOut = out[0];
    return started;
  }

  bool send(const std::string& line) {
    if (fIn < 0) return false;
    const std::string text = line + "\n";
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(fIn, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += std::size_t(n);
    }
    return true;
  }
  // The next answer line; nothing when none came in time or the child
  // closed its output.
  std::optional<std::string> readLine(int ms = kWaitMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      const auto end = fBuffer.find('\n');
      if (end != std::string::npos) {
        std::string line = fBuffer.substr(0, end);
        fBuffer.erase(0, end + 1);
        return line;
      }
      pollfd p{fOut, POLLIN, 0};
      if (::poll(&p, 1, msLeft(deadline)) != 1) return std::nullopt;
      char chunk[4096];
      const ssize_t n = ::read(fOut, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      fBuffer.append(chunk, std::size_t(n));
    }
  }
  // Whether an answer is there already (no wait at all).
  bool hasAnswer() {
    if (fBuffer.find('\n') != std::string::npos) return true;
    pollfd p{fOut, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
  }
  std::string ask(const std::string& line) {
    if (!send(line)) return "(not sent)";
    return readLine().value_or("(no answer)");
  }

  // The end of the child's input: it rolls back what is open and ends.
  void closeInput() {
    if (fIn >= 0) ::close(fIn);
    fIn = -1;
  }
  std::optional<int> waitExit(int ms = kWaitMs) { return fChild.waitExit(ms); }
  // SIGSTOP holds it where it is (a read it has not made yet), SIGCONT lets it on.
  void signal(int sig) { fChild.signal(sig); }

private:
  ChildProcess fChild;
  int fIn = -1;
  int fOut = -1;
  std::string fBuffer;
};

// The value of `name=` in an answer line ("OK pieces=1 ids=8000012,...").
inline std::string answerField(const std::string& answer, const std::string& name) {
  std::istringstream words(answer);
  for (std::string word; words >> word;)
    if (word.rfind(name + "=", 0) == 0) return word.substr(name.size() + 1);
  return {};
}

// The ids of a fetch's answer.
inline std::set<std::uint32_t> answerIds(const std::string& answer) {
  std::set<std::uint32_t> ids;
  std::istringstream list(answerField(answer, "ids"));
  for (std::string id; std::getline(list, id, ',');) ids.insert(std::uint32_t(std::stoul(id, nullptr, 16)));
  return ids;
}

inline std::string hexId(std::uint32_t id) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", unsigned(id));
  return text;
}

// A client process logged in as `login`; its account id checked.
inline void startClient(ClientProcess& client, const std::string& folder, std::uint16_t port,
                        const std::string& login, const std::string& password, std::uint32_t account) {
  ASSERT_TRUE(client.start(folder, port, login, password));
  EXPECT_EQ(client.readLine(), "READY " + hexId(account));
}

}  // namespace ServerTest
