// A team's commands through the real program: the administrator, a project
// manager and members on one project, each a client process of its own
// (the scripted client), as 5 and as 16 accounts. Each round the members
// book time on their to-dos of both tasks and refresh, the manager
// re-plans a to-do and renames task A (check-out, change, check-in) and
// refreshes, the administrator renames task B the same way, gives a
// newcomer a to-do on it and refreshes.
//
// The same rounds run one client after another first (the serial
// reference: no conflict), then with every client at once, on the same
// server. Reported for both: commits per second (changing commands
// answered OK), answers "Server is busy", other failures, and the p99 of
// the answer time (from the client's previous answer, or the send, to this
// one: what its user waits, pauses and runs again included); for the team,
// the transactions the server gave up and the clients ran again. The label
// gives each command's p99 in both runs: where the tail comes from.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../Tests/Process/ServerProcess.h"

// Built with the scripted client only.
#ifdef TOLM_E2E_CLIENT_PATH

namespace {

using namespace ServerTest;

constexpr int kRounds = 6;
constexpr int kAnswerWaitMs = 120000;

// One scripted client process: command lines in, one answer line each out.
class TeamClient {
public:
  ~TeamClient() {
    if (fIn >= 0) ::close(fIn);
    if (fOut >= 0) ::close(fOut);
  }
  // Its log-in answer ("OK account=<id>"), or a failure text.
  std::string start(const std::string& folder, std::uint16_t port, const std::string& login,
                    const std::string& password) {
    ::signal(SIGPIPE, SIG_IGN);
    ::mkdir(folder.c_str(), 0700);
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return "(no pipe)";
    if (::pipe2(out, O_CLOEXEC) != 0) {
      ::close(in[0]);
      ::close(in[1]);
      return "(no pipe)";
    }
    const bool started = fChild.spawn({TOLM_E2E_CLIENT_PATH, folder, "127.0.0.1", std::to_string(port), login, password},
                                      in[0], out[1], -1);
    ::close(in[0]);
    ::close(out[1]);
    fIn = in[1];
    fOut = out[0];
    if (!started) return "(not started)";
    return readLine().value_or("(no answer)");
  }
  bool send(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(fIn, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += std::size_t(n);
    }
    return true;
  }
  std::optional<std::string> readLine(int ms = kAnswerWaitMs) {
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
  std::string ask(const std::string& line) {
    if (!send(line + "\n")) return "(not sent)";
    return readLine().value_or("(no answer)");
  }
  void quit() {
    if (fIn >= 0) ::close(fIn);
    fIn = -1;
    fChild.waitExit(kAnswerWaitMs);
  }

private:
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

// One client's commands of a run and what came back.
struct Script {
  TeamClient* client = nullptr;
  std::vector<std::string> commands;
  std::vector<std::string> answers;
  std::vector<double> answerMs;
};

struct Figures {
  double commitsPerS = 0, p99Ms = 0;
  int busy = 0, failed = 0;
  std::string firstFailure;
  std::string p99ByCommand;  // "book 412 checkout 830 ...": where the tail is
};

double answerPercentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5))];
}

// Every client's script, all at once or one after another.
Figures runScripts(std::vector<Script>& scripts, bool atOnce) {
  const auto begin = Clock::now();
  auto play = [](Script& s) {
    std::string all;
    for (const std::string& c : s.commands) all += c + "\n";
    auto last = Clock::now();
    if (!s.client->send(all)) return;
    for (std::size_t i = 0; i < s.commands.size(); ++i) {
      s.answers.push_back(s.client->readLine().value_or("(no answer)"));
      const auto now = Clock::now();
      s.answerMs.push_back(std::chrono::duration<double, std::milli>(now - last).count());
      last = now;
    }
  };
  if (atOnce) {
    std::vector<std::thread> threads;
    for (Script& s : scripts) threads.emplace_back([&play, &s] { play(s); });
    for (auto& t : threads) t.join();
  } else {
    for (Script& s : scripts) play(s);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
  Figures f;
  int commits = 0;
  std::vector<double> times;
  for (const Script& s : scripts) {
    times.insert(times.end(), s.answerMs.begin(), s.answerMs.end());
    for (std::size_t i = 0; i < s.answers.size(); ++i) {
      const bool ok = s.answers[i].rfind("OK", 0) == 0;
      if (ok && s.commands[i] != "refresh") ++commits;
      if (ok) continue;
      if (s.answers[i].find("busy") != std::string::npos)
        ++f.busy;
      else
        ++f.failed;
      if (f.firstFailure.empty()) f.firstFailure = s.commands[i] + " -> " + s.answers[i];
    }
  }
  std::map<std::string, std::vector<double>> byCommand;
  for (const Script& s : scripts)
    for (std::size_t i = 0; i < s.answerMs.size(); ++i)
      byCommand[s.commands[i].substr(0, s.commands[i].find(' '))].push_back(s.answerMs[i]);
  for (const auto& [command, ms] : byCommand)
    f.p99ByCommand += (f.p99ByCommand.empty() ? "" : " ") + command + " " +
                      std::to_string(int(answerPercentile(ms, 0.99) + 0.5));
  f.commitsPerS = double(commits) / seconds;
  f.p99Ms = answerPercentile(times, 0.99);
  return f;
}

struct Member {
  std::string account, todoA, todoB;
};

void BM_TeamCommands(benchmark::State& state) {
  const int accounts = int(state.range(0));
  const int members = accounts - 2;
  ServerFolder folder;
  ServerProcess server;
  if (!folder.start(server) || !server.waitReady()) {
    state.SkipWithError(("the server did not start: " + server.stderrText()).c_str());
    return;
  }
  Vexil::Testing::TempDir profiles("teambench");
  std::vector<std::unique_ptr<TeamClient>> clients;
  auto startClient = [&](const std::string& login, const std::string& password) -> TeamClient* {
    clients.push_back(std::make_unique<TeamClient>());
    TeamClient* c = clients.back().get();
    if (c->start(profiles.path(login), folder.dataPort(), login, password).rfind("OK", 0) != 0) return nullptr;
    if (c->ask("fetch").rfind("OK", 0) != 0) return nullptr;
    return c;
  };
  auto fail = [&](const std::string& why) { state.SkipWithError(("setting up: " + why).c_str()); };

  // The project: tasks A and B, the manager's right, a to-do of each member
  // on each task, newcomers for the administrator's to-dos.
  TeamClient* admin = startClient("Admin", "");
  if (!admin) return fail("the administrator's client");
  const std::string manager = field(admin->ask("add-account mgr m-secret"), "id");
  std::vector<Member> crew(static_cast<std::size_t>(members));
  for (int i = 0; i < members; ++i)
    crew[std::size_t(i)].account = field(admin->ask("add-account m" + std::to_string(i) + " secret"), "id");
  std::vector<std::string> newcomers;
  for (int i = 0; i < kRounds; ++i) newcomers.push_back(field(admin->ask("add-account n" + std::to_string(i) + " secret"), "id"));
  const std::string added = admin->ask("add-project Team Build Test");
  const std::string project = field(added, "project"), taskA = field(added, "task"), taskB = field(added, "task2");
  if (taskB.empty()) return fail(added);
  if (admin->ask("grant " + project + " " + manager + " 2") != "OK") return fail("grant");
  for (const std::string& task : {taskA, taskB})
    if (admin->ask("start-task " + task + " 2026-12-07") != "OK") return fail("start-task");
  for (Member& m : crew) {
    m.todoA = field(admin->ask("add-todo " + taskA + " " + m.account), "todo");
    m.todoB = field(admin->ask("add-todo " + taskB + " " + m.account), "todo");
    if (m.todoA.empty() || m.todoB.empty()) return fail("add-todo");
  }
  TeamClient* mgr = startClient("mgr", "m-secret");
  if (!mgr) return fail("the manager's client");
  std::vector<TeamClient*> memberClients;
  for (int i = 0; i < members; ++i) {
    memberClients.push_back(startClient("m" + std::to_string(i), "secret"));
    if (!memberClients.back()) return fail("a member's client");
  }

  // Each run's rounds; `run` 0 serial, 1 at once (other days, other newcomers).
  auto scriptsOf = [&](int run) {
    std::vector<Script> scripts(std::size_t(members + 2));
    scripts[0].client = admin;
    scripts[1].client = mgr;
    for (int i = 0; i < members; ++i) scripts[std::size_t(i + 2)].client = memberClients[std::size_t(i)];
    for (int r = 0; r < kRounds; ++r) {
      const int round = run * kRounds + r;
      const std::string day = "2026-12-" + std::to_string(10 + round);
      const Member& planned = crew[std::size_t(r % members)];
      scripts[1].commands.insert(scripts[1].commands.end(),
                                 {"set-planned " + planned.todoA + " " + std::to_string(60 + round), "checkout " + taskA,
                                  "set-name " + taskA + " Build-" + std::to_string(round), "checkin " + taskA,
                                  "refresh"});
      scripts[0].commands.insert(scripts[0].commands.end(), {"checkout " + taskB,
                                                             "set-name " + taskB + " Test-" + std::to_string(round),
                                                             "checkin " + taskB});
      if (r % 2 == 0) scripts[0].commands.push_back("add-todo " + taskB + " " + newcomers[std::size_t(round / 2)]);
      scripts[0].commands.push_back("refresh");
      for (int i = 0; i < members; ++i)
        scripts[std::size_t(i + 2)].commands.insert(
            scripts[std::size_t(i + 2)].commands.end(),
            {"book " + crew[std::size_t(i)].todoA + " " + day + " " + std::to_string(30 + r),
             "book " + crew[std::size_t(i)].todoB + " " + day + " 15", "refresh"});
    }
    return scripts;
  };

  // Transactions the server gave up for a lock conflict (each run again by
  // its client), as its log tells them.
  auto givenUp = [&] {
    const std::string log = readFile(folder.path("tolmsrv9x.log"));
    std::size_t n = 0;
    for (std::size_t at = log.find("the client runs it again"); at != std::string::npos;
         at = log.find("the client runs it again", at + 1))
      ++n;
    return double(n);
  };
  for (auto _ : state) {
    std::vector<Script> serialScripts = scriptsOf(0);
    const Figures serial = runScripts(serialScripts, false);
    const double givenUpBefore = givenUp();
    std::vector<Script> teamScripts = scriptsOf(1);
    const auto begin = Clock::now();
    const Figures team = runScripts(teamScripts, true);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - begin).count());
    state.counters["given_up"] = givenUp() - givenUpBefore;
    state.counters["commits_per_s"] = team.commitsPerS;
    state.counters["busy"] = team.busy;
    state.counters["failed"] = team.failed;
    state.counters["answer_p99_ms"] = team.p99Ms;
    state.counters["serial_commits_per_s"] = serial.commitsPerS;
    state.counters["serial_busy"] = serial.busy;
    state.counters["serial_failed"] = serial.failed;
    state.counters["serial_answer_p99_ms"] = serial.p99Ms;
    state.counters["vs_serial"] = serial.commitsPerS > 0 ? team.commitsPerS / serial.commitsPerS : 0;
    std::string label = "team p99 ms: " + team.p99ByCommand + "; serial: " + serial.p99ByCommand;
    if (!team.firstFailure.empty() || !serial.firstFailure.empty())
      label += "; first failure: " + (team.firstFailure.empty() ? serial.firstFailure : team.firstFailure);
    state.SetLabel(label);
  }
  for (auto& c : clients) c->quit();
  server.signal(SIGTERM);
  server.waitExit();
}

BENCHMARK(BM_TeamCommands)
    ->ArgName("accounts")
    ->Arg(5)
    ->Arg(16)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

#endif
