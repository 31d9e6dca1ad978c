// Copy and Paste of a task branch through the real program, as the project
// window does it: the scripted client copies a branch of 100, 1,000 or
// 10,000 tasks and pastes it onto the project's top task (the target
// checked out for it and in again, the copy checked in with its sub-tasks
// in one block). Each iteration pastes one more copy into the same
// project; the time is the paste's answer. A rename of the top task in the
// same project (check-out, new name, check-in; the median of five after
// each paste) is the reference: what a one-task change costs there. A paste that takes longer than the bound is
// reported as such and the run ends.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "../Tests/Process/ServerProcess.h"

// Built with the scripted client only.
#ifdef TOLM_E2E_CLIENT_PATH

// Named: the benchmarks share one unity build.
namespace PasteBench {

using namespace ServerTest;

constexpr int kAnswerWaitMs = 120000;
// A paste not answered by then is not waited for.
constexpr int kPasteBoundMs = 600000;
// Renames after each paste; their median is reported.
constexpr int kRenames = 5;

// The scripted client as a process: command lines in, one answer line each out.
class ScriptedClient {
public:
  ~ScriptedClient() {
    if (fIn >= 0) ::close(fIn);
    if (fOut >= 0) ::close(fOut);
  }
  // Its log-in answer ("OK account=<id>"), or a failure text.
  std::string start(const std::string& folder, std::uint16_t port, const std::string& login) {
    ::signal(SIGPIPE, SIG_IGN);
    ::mkdir(folder.c_str(), 0700);
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return "(no pipe)";
    if (::pipe2(out, O_CLOEXEC) != 0) {
      ::close(in[0]);
      ::close(in[1]);
      return "(no pipe)";
    }
    const bool started =
        fChild.spawn({TOLM_E2E_CLIENT_PATH, folder, "127.0.0.1", std::to_string(port), login, ""}, in[0], out[1], -1);
    ::close(in[0]);
    ::close(out[1]);
    fIn = in[1];
    fOut = out[0];
    if (!started) return "(not started)";
    return readLine(kAnswerWaitMs).value_or("(no answer)");
  }
  std::string ask(const std::string& line, int ms = kAnswerWaitMs) {
    const std::string text = line + "\n";
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(fIn, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return "(not sent)";
      done += std::size_t(n);
    }
    return readLine(ms).value_or("(no answer)");
  }
  void quit() {
    if (fIn >= 0) ::close(fIn);
    fIn = -1;
    if (!fChild.waitExit(kAnswerWaitMs)) {
      fChild.signal(SIGKILL);
      fChild.waitExit(kAnswerWaitMs);
    }
  }
  void kill() {
    fChild.signal(SIGKILL);
    fChild.waitExit(kAnswerWaitMs);
  }

private:
  std::optional<std::string> readLine(int ms) {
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

  ChildProcess fChild;
  int fIn = -1;
  int fOut = -1;
  std::string fBuffer;
};

std::string field(const std::string& answer, const std::string& name) {
  std::istringstream words(answer);
  for (std::string word; words >> word;)
    if (word.rfind(name + "=", 0) == 0) return word.substr(name.size() + 1);
  return {};
}

double msSince(Clock::time_point begin) {
  return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
}

void BM_PasteBranch(benchmark::State& state) {
  const int tasks = int(state.range(0));
  ServerFolder folder;
  ServerProcess server;
  if (!folder.start(server) || !server.waitReady()) {
    state.SkipWithError(("the server did not start: " + server.stderrText()).c_str());
    return;
  }
  Vexil::Testing::TempDir profiles("pastebench");
  ScriptedClient client;
  auto stop = [&] {
    client.quit();
    server.signal(SIGTERM);
    server.waitExit();
  };
  auto fail = [&](const std::string& why) {
    state.SkipWithError(why.c_str());
    stop();
  };
  if (client.start(profiles.path("admin"), folder.dataPort(), "Admin").rfind("OK", 0) != 0 ||
      client.ask("fetch").rfind("OK", 0) != 0)
    return fail("the client did not log in");
  const std::string top = field(client.ask("add-project Pasted Top"), "task");
  if (top.empty()) return fail("add-project");
  const std::string branch = field(client.ask("add-branch " + top + " " + std::to_string(tasks), kPasteBoundMs), "task");
  if (branch.empty()) return fail("add-branch");

  double renameMs = 0, pasteMs = 0;
  int pasted = 0;
  for (auto _ : state) {
    const auto begin = Clock::now();
    const std::string answer = client.ask("copy-task " + branch + " " + top, kPasteBoundMs);
    const double ms = msSince(begin);
    if (answer.rfind("OK", 0) != 0) {
      // Not waited for further: the client and server go with the run.
      state.SkipWithError(("paste: " + answer + " after " + std::to_string(int(ms)) + " ms").c_str());
      client.kill();
      server.signal(SIGKILL);
      server.waitExit();
      return;
    }
    state.SetIterationTime(ms / 1000);
    pasteMs += ms;
    ++pasted;
    std::vector<double> renames;
    for (int i = 0; i < kRenames; ++i) {
      const auto renameBegin = Clock::now();
      if (client.ask("checkout " + top) != "OK" ||
          client.ask("set-name " + top + " Top" + std::to_string(pasted) + "." + std::to_string(i)) != "OK" ||
          client.ask("checkin " + top) != "OK")
        return fail("rename");
      renames.push_back(msSince(renameBegin));
    }
    std::sort(renames.begin(), renames.end());
    renameMs = renames[renames.size() / 2];
  }
  state.counters["tasks_in_project"] = double(tasks * (pasted + 1) + 1);
  state.counters["ms_per_task"] = pasted ? pasteMs / (double(tasks) * pasted) : 0;
  state.counters["rename_ms"] = renameMs;
  stop();
}

// A rename of one task (check-out, new name, check-in) in a project of that
// many tasks: what a one-task change costs as the project grows.
void BM_RenameInProject(benchmark::State& state) {
  const int tasks = int(state.range(0));
  ServerFolder folder;
  ServerProcess server;
  if (!folder.start(server) || !server.waitReady()) {
    state.SkipWithError(("the server did not start: " + server.stderrText()).c_str());
    return;
  }
  Vexil::Testing::TempDir profiles("renamebench");
  ScriptedClient client;
  auto stop = [&] {
    client.quit();
    server.signal(SIGTERM);
    server.waitExit();
  };
  auto fail = [&](const std::string& why) {
    state.SkipWithError(why.c_str());
    stop();
  };
  if (client.start(profiles.path("admin"), folder.dataPort(), "Admin").rfind("OK", 0) != 0 ||
      client.ask("fetch").rfind("OK", 0) != 0)
    return fail("the client did not log in");
  const std::string top = field(client.ask("add-project Renamed Top"), "task");
  if (top.empty()) return fail("add-project");
  const std::string branch = field(client.ask("add-branch " + top + " " + std::to_string(tasks), kPasteBoundMs), "task");
  if (branch.empty()) return fail("add-branch");

  int renamed = 0;
  for (auto _ : state) {
    const auto begin = Clock::now();
    if (client.ask("checkout " + branch) != "OK" ||
        client.ask("set-name " + branch + " Branch" + std::to_string(++renamed)) != "OK" ||
        client.ask("checkin " + branch) != "OK")
      return fail("rename");
    state.SetIterationTime(msSince(begin) / 1000);
  }
  state.counters["tasks_in_project"] = double(tasks + 1);
  stop();
}

BENCHMARK(BM_RenameInProject)->ArgName("tasks")->Arg(100)->Arg(10000)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK(BM_PasteBranch)->ArgName("tasks")->Arg(100)->Arg(1000)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PasteBranch)->ArgName("tasks")->Arg(10000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace PasteBench

#endif
