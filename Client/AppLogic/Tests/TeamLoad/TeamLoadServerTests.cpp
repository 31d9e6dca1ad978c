// A team at work on one project at once: the administrator, a project
// manager and fourteen members (sixteen accounts, all from this machine's
// one address), each a client process of its own, run their turns against
// one server without waiting for each other. The manager re-plans the
// members' to-dos of one task and renames it (check-out, change, check-in),
// the administrator renames the other and hands out to-dos on it, the
// members book time on their to-dos of both tasks, change the estimates of
// those of the second task and refresh; after each refresh a client reads
// its copies of the others' to-dos.
//
// Each client's clock is read before and after each command, so every
// change and every read has its span. A round passes when every answer is
// OK and the server ends no connection, and when what was read fits what
// was done (TeamHistory.h): each refresh shows the changes acknowledged
// before it began, and nothing that no change wrote; and at the end a new
// client (the seventeenth start from this address) reads back every
// acknowledged change from the server, with nothing left checked out.
//
// Turn by turn, the team also meets a server restart in the middle of the
// first turn: one member's first booking is committed while the server is
// killed before it answers (the member is told the outcome is unknown and goes on-line
// again), and the server starts again on the same folder (or starts, stops
// in order and starts again); the rest of the work goes to it and is judged
// as above.
//
// TOLM_TEAM_ROUNDS=<n> runs the whole team n times, each on a new server
// (scripts/team-load.sh runs copies of it side by side).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <unistd.h>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../Support/ClientsOnServer.h"
#include "../Support/HeldCommitDisk.h"
#include "TeamHistory.h"

using ServerTest::answerField;

namespace {

using TeamHistory::Change;
using TeamHistory::Micros;

constexpr int kMembers = 14;  // with the administrator and the manager: sixteen accounts
constexpr int kTurns = 4;     // each a distinct day

std::string day(int turn) {
  char text[24];
  std::snprintf(text, sizeof text, "2026-12-%02d", 8 + turn);
  return text;
}
// Distinct powers of two: a booked total names its bookings.
int bookedMinutes(int turn) { return TeamHistory::kUnit << turn; }
constexpr int kMinutesPerDay = 24 * 60;

int roundsWanted() {
  const char* text = std::getenv("TOLM_TEAM_ROUNDS");
  const int rounds = text ? std::atoi(text) : 1;
  return rounds > 0 ? rounds : 1;
}

// One command of a client's script, its answer and the client's clock
// before it was sent and after its answer.
struct Step {
  std::string command, answer;
  Micros begin = 0, end = 0;
  bool ok() const { return answer.rfind("OK", 0) == 0; }
};

struct Client {
  std::string name, login, password;
  ServerTest::ClientProcess process;
  std::vector<Step> steps;
  std::vector<std::size_t> turnStarts;  // the first step of each turn
  std::size_t add(const std::string& command) {
    steps.push_back({command, "", 0, 0});
    return steps.size() - 1;
  }
};

// A change as planned: which client's step, and the value it writes.
struct Planned {
  const Client* client;
  std::size_t step;
  int value;
  Change change() const {
    const Step& s = client->steps[step];
    return {value, s.ok(), s.begin, s.end};
  }
};

std::vector<Change> changesOf(const std::vector<Planned>& planned) {
  std::vector<Change> changes;
  for (const Planned& p : planned) changes.push_back(p.change());
  return changes;
}

struct Todo {
  std::string id, task;
  const Client* owner = nullptr;
  std::map<int, Planned> bookingsByTurn;
  std::vector<Planned> planned, estimates;
  int firstPlanned = 0, firstEstimate = 0;
  std::vector<Planned> bookings() const {
    std::vector<Planned> all;
    for (const auto& [turn, booking] : bookingsByTurn) all.push_back(booking);
    return all;
  }
};

// A refresh and the read of the client's copies right after it.
struct RefreshRead {
  const Client* client;
  std::size_t refresh, read;
};

// The words of "OK todos=[ a:b:c ...]" between the brackets.
std::vector<std::string> listWords(const std::string& answer) {
  std::vector<std::string> words;
  const std::size_t open = answer.find('['), close = answer.rfind(']');
  if (open == std::string::npos || close == std::string::npos || close < open) return words;
  std::istringstream in(answer.substr(open + 1, close - open - 1));
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}
std::vector<std::string> split(const std::string& text, char at) {
  std::vector<std::string> parts;
  std::istringstream in(text);
  for (std::string part; std::getline(in, part, at);) parts.push_back(part);
  if (!text.empty() && text.back() == at) parts.emplace_back();
  return parts;
}

// One round: a new server, the team set up on it, the turns run, and what
// was read judged. run() answers what went wrong, empty when nothing did.
class TeamRound {
public:
  TeamRound(bool atOnce, int restarts) : fAtOnce(atOnce), fRestartMidway(restarts > 0), fRestarts(restarts) {}
  ~TeamRound() {
    for (Client* c : everyone()) c->process.closeInput();
    for (ServerTest::ServerProcess* running : {&server, &between, &restarted}) {
      running->signal(SIGTERM);
      running->waitExit();
    }
  }

  std::string run() {
    if (!startServer()) return "server did not start: " + server.stderrText();
    if (setUp()) {
      planTurns();
      work();
      judgeAnswers();
      judgeRefreshes();
      readBack();
      judgeServerLog();
    }
    // A failed round's server log, for tracing what failed.
    if (const char* keep = std::getenv("TOLM_TEAM_KEEP_LOGS"); keep && !fFailures.empty()) {
      static int kept = 0;
      const std::string to =
          std::string(keep) + "/server-" + std::to_string(::getpid()) + "-" + std::to_string(++kept) + ".log";
      std::ofstream(to) << ServerTest::readFile(folder.path("tolmsrv9x.log"));
    }
    return fFailures;
  }
  std::size_t readsJudged() const { return fReadsJudged; }
  std::size_t commands() const {
    std::size_t n = 0;
    for (const Client* c : everyone()) n += c->steps.size();
    return n;
  }

private:
  std::vector<Client*> everyone() {
    std::vector<Client*> all{&admin, &manager};
    for (auto& m : members) all.push_back(m.get());
    return all;
  }
  std::vector<const Client*> everyone() const {
    std::vector<const Client*> all{&admin, &manager};
    for (const auto& m : members) all.push_back(m.get());
    return all;
  }
  void fail(const std::string& what) { fFailures += what + "\n"; }
  // With a restart to come, on the disk that can hold its commit's sync.
  bool startServer() {
#ifdef WRITE_FAULT_SHIM_PATH
    if (fRestartMidway) return bool(disk.start(folder, server));
#endif
    return folder.start(server) && server.waitReady();
  }
  // The client's clock; 0 (and a failure noted) when it does not answer.
  Micros clockOf(Client& c) {
    const std::string t = answerField(c.process.ask("clock"), "t");
    if (t.empty()) fail(c.name + ": no clock");
    return t.empty() ? 0 : std::stoll(t);
  }
  // A member's first booking of a to-do, on a day of its own: the server is
  // killed while that commit's sync is held (written, not yet told), and
  // starts again on the same folder. The booking counts as one told failed;
  // it moved the to-do into its approver's list.
  void loseAnAnswerAndRestart() {
#ifdef WRITE_FAULT_SHIM_PATH
    Client& member = *members.front();
    Todo& todo = todoOf(&member, taskA);
    lostAnswer.name = member.name;
    lostAnswer.steps.push_back({"book " + todo.id + " " + day(kTurns) + " " + std::to_string(bookedMinutes(kTurns)), ""});
    todo.bookingsByTurn[kTurns] = {&lostAnswer, 0, bookedMinutes(kTurns)};
    Step& step = lostAnswer.steps.back();
    step.begin = clockOf(member);
    if (const auto held = disk.holdTheCommitsSync(member.process, step.command); !held)
      return fail("restart: " + std::string(held.message()));
    server.signal(SIGKILL);
    server.waitExit();
    step.answer = member.process.readLine(60000).value_or("(no answer)");
    step.end = clockOf(member);
    if (step.ok()) fail(member.name + ": a booking whose answer was lost was told " + step.answer);
    // A second restart in a row, an orderly one, before anyone comes back.
    if (fRestarts > 1) {
      if (!folder.start(between) || !between.waitReady()) return fail("restart: " + between.stderrText());
      between.signal(SIGTERM);
      if (between.waitExit() != 0) return fail("restart: the orderly stop failed: " + between.stderrText());
    }
    if (!folder.start(restarted) || !restarted.waitReady()) return fail("restart: " + restarted.stderrText());
    // Told that the server could not be reached, the member's client went
    // off-line; the member goes on-line again, as a user does.
    expectOk(member, "online");
#else
    fail("restart: no write-fault library in this build");
#endif
  }
  // The answer, or a failure noted and empty.
  std::string expectOk(Client& c, const std::string& command) {
    const std::string answer = c.process.ask(command);
    if (answer.rfind("OK", 0) == 0) return answer;
    fail(c.name + ": " + command + " -> " + answer);
    return {};
  }
  bool launch(Client& c) {
    const std::string dir = profiles.path(c.name);
    ::mkdir(dir.c_str(), 0700);
    return c.process.start(dir, folder.dataPort(), c.login, c.password);
  }
  // Started at once, then each answer read: the log-in and the first fetch.
  bool startAll(const std::vector<Client*>& clients) {
    for (Client* c : clients)
      if (!launch(*c)) fail(c->name + ": not started");
    for (Client* c : clients) {
      const std::string answer = c->process.readLine(60000).value_or("(no answer)");
      if (answer.rfind("OK account=", 0) != 0) fail(c->name + ": log-in -> " + answer);
    }
    for (Client* c : clients) c->process.send("fetch");
    for (Client* c : clients) {
      const std::string answer = c->process.readLine(60000).value_or("(no answer)");
      if (answer != "OK first=1") fail(c->name + ": fetch -> " + answer);
    }
    return fFailures.empty();
  }

  bool setUp() {
    admin.name = "admin";
    admin.login = "Admin";
    manager.name = manager.login = "mgr";
    manager.password = "m-secret";
    for (int i = 0; i < kMembers; ++i) {
      members.push_back(std::make_unique<Client>());
      members.back()->name = members.back()->login = "m" + std::to_string(i);
      members.back()->password = "secret";
    }
    if (!startAll({&admin})) return false;
    const std::string managerId = answerField(expectOk(admin, "add-account mgr m-secret"), "id");
    std::vector<std::string> accountIds;
    for (const auto& m : members) accountIds.push_back(answerField(expectOk(admin, "add-account " + m->login + " secret"), "id"));
    for (int i = 0; i < kTurns; ++i)
      newcomers.push_back(answerField(expectOk(admin, "add-account new" + std::to_string(i) + " secret"), "id"));
    const std::string added = expectOk(admin, "add-project Team Build Test");
    project = answerField(added, "project");
    taskA = answerField(added, "task");
    taskB = answerField(added, "task2");
    if (!fFailures.empty() || taskB.empty()) {
      fail("set-up: " + added);
      return false;
    }
    expectOk(admin, "grant " + project + " " + managerId + " 2");
    expectOk(admin, "start-task " + taskA + " 2026-12-07");
    expectOk(admin, "start-task " + taskB + " 2026-12-07");
    std::string all;
    for (int i = 0; i < kMembers; ++i)
      for (const std::string& task : {taskA, taskB}) {
        Todo todo;
        todo.id = answerField(expectOk(admin, "add-todo " + task + " " + accountIds[std::size_t(i)]), "todo");
        todo.task = task;
        todo.owner = members[std::size_t(i)].get();
        all += " " + todo.id;
        todos.push_back(todo);
      }
    if (!fFailures.empty()) return false;
    // The first figures, as their maker holds them.
    const std::vector<std::string> first = listWords(expectOk(admin, "local-todos" + all));
    for (std::size_t i = 0; i < todos.size() && i < first.size(); ++i) {
      const std::vector<std::string> f = split(first[i], ':');
      if (f.size() != 4 || f[3] != "0") {
        fail("set-up: a new to-do reads " + first[i]);
        return false;
      }
      todos[i].firstPlanned = std::stoi(f[1]);
      todos[i].firstEstimate = std::stoi(f[2]);
    }
    std::vector<Client*> rest{&manager};
    for (auto& m : members) rest.push_back(m.get());
    return startAll(rest);
  }

  Todo& todoOf(const Client* owner, const std::string& task) {
    for (Todo& t : todos)
      if (t.owner == owner && t.task == task) return t;
    throw std::logic_error("no such to-do");
  }

  // A refresh, then the client's copies of the to-dos it does not own.
  void refreshAndRead(Client& c) {
    std::string ids;
    for (const Todo& t : todos)
      if (t.owner != &c) ids += " " + t.id;
    const std::size_t refresh = c.add("refresh");
    refreshReads.push_back({&c, refresh, c.add("local-todos" + ids)});
  }

  void planTurns() {
    for (int turn = 0; turn < kTurns; ++turn) {
      for (Client* c : everyone()) c->turnStarts.push_back(c->steps.size());
      // Only the manager takes task A, only the administrator task B. The
      // manager re-plans two members' to-dos by turns: each again after
      // their bookings since.
      Todo& replanned = todoOf(members[std::size_t(turn % 2)].get(), taskA);
      const int plannedMinutes = 60 + turn;
      const std::size_t replan =
          manager.add("set-planned " + replanned.id + " " + std::to_string(plannedMinutes));
      replanned.planned.push_back({&manager, replan, plannedMinutes});
      // A new plan moves the estimate by as much (the members set only the
      // estimates of the other task's to-dos).
      replanned.estimates.push_back(
          {&manager, replan, replanned.firstEstimate + plannedMinutes - replanned.firstPlanned});
      manager.add("checkout " + taskA);
      nameA.push_back({&manager, manager.add("set-name " + taskA + " Build-" + std::to_string(turn)), turn});
      manager.add("checkin " + taskA);
      refreshAndRead(manager);

      admin.add("checkout " + taskB);
      nameB.push_back({&admin, admin.add("set-name " + taskB + " Test-" + std::to_string(turn)), turn});
      admin.add("checkin " + taskB);
      admin.add("add-todo " + taskB + " " + newcomers[std::size_t(turn)]);
      refreshAndRead(admin);

      for (auto& m : members) {
        for (const std::string& task : {taskA, taskB}) {
          Todo& todo = todoOf(m.get(), task);
          todo.bookingsByTurn[turn] = {
              m.get(), m->add("book " + todo.id + " " + day(turn) + " " + std::to_string(bookedMinutes(turn))),
              bookedMinutes(turn)};
        }
        // The estimate of the to-do nobody re-plans: one writer.
        Todo& todo = todoOf(m.get(), taskB);
        todo.estimates.push_back(
            {m.get(), m->add("set-estimate " + todo.id + " " + std::to_string(turn + 2)), (turn + 2) * kMinutesPerDay});
        refreshAndRead(*m);
      }
    }
  }

  // Each script sent whole with the clock read around every command, so
  // the clients work as fast as the server lets them; or the same turn by
  // turn, one client's turn to its end before the next client's starts.
  void work() {
    const auto run = [this](Client& c, std::size_t from, std::size_t to) {
      std::string lines = "clock";
      for (std::size_t i = from; i < to; ++i) lines += "\n" + c.steps[i].command + "\nclock";
      if (!c.process.send(lines)) fail(c.name + ": script not sent");
      return [this, &c, from, to] {
        const auto clock = [&]() -> Micros {
          const std::string answer = c.process.readLine(60000).value_or("(no answer)");
          const std::string t = answerField(answer, "t");
          if (t.empty()) fail(c.name + ": clock -> " + answer);
          return t.empty() ? 0 : std::stoll(t);
        };
        Micros before = clock();
        for (std::size_t i = from; i < to; ++i) {
          c.steps[i].begin = before;
          c.steps[i].answer = c.process.readLine(60000).value_or("(no answer)");
          c.steps[i].end = before = clock();
        }
      };
    };
    const auto started = std::chrono::steady_clock::now();
    if (fAtOnce) {
      std::vector<std::function<void()>> answers;
      for (Client* c : everyone()) answers.push_back(run(*c, 0, c->steps.size()));
      for (const auto& read : answers) read();
    } else {
      for (std::size_t turn = 0; turn < std::size_t(kTurns); ++turn)
        for (Client* c : everyone()) {
          // The restart comes in the first turn, before the members'.
          if (fRestartMidway && turn == 0 && c == members.front().get()) loseAnAnswerAndRestart();
          run(*c, c->turnStarts[turn], turn + 1 < c->turnStarts.size() ? c->turnStarts[turn + 1] : c->steps.size())();
        }
    }
    fWorkSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  }

  void judgeAnswers() {
    for (const Client* c : everyone())
      for (const Step& s : c->steps)
        if (!s.ok()) fail(c->name + ": " + s.command + " -> " + s.answer);
  }

  // One to-do's figures "<planned>:<estimated>:<booked>" as read in the span.
  void judgeRead(const std::string& who, const Todo& todo, Micros begin, Micros end, const std::string& figures) {
    const std::vector<std::string> f = split(figures, ':');
    if (f.size() != 3) return fail(who + ": " + todo.id + " read as " + figures);
    ++fReadsJudged;
    const std::string booked = TeamHistory::bookedRead(changesOf(todo.bookings()), begin, end, std::stoi(f[2]));
    const std::string planned = TeamHistory::registerRead(todo.firstPlanned, changesOf(todo.planned), begin, end,
                                                          std::stoi(f[0]));
    const std::string estimated = TeamHistory::registerRead(todo.firstEstimate, changesOf(todo.estimates), begin,
                                                            end, std::stoi(f[1]));
    const std::pair<const char*, std::string> judged[] = {
        {"booked", booked}, {"planned", planned}, {"estimated", estimated}};
    for (const auto& [what, why] : judged)
      if (!why.empty()) fail(who + ": " + todo.owner->name + "'s to-do " + todo.id + " " + what + ": " + why);
  }

  void judgeRefreshes() {
    std::map<std::string, const Todo*> byId;
    for (const Todo& t : todos) byId[t.id] = &t;
    for (const RefreshRead& r : refreshReads) {
      const Step& refresh = r.client->steps[r.refresh];
      const Step& read = r.client->steps[r.read];
      if (!refresh.ok() || !read.ok()) continue;
      for (const std::string& word : listWords(read.answer)) {
        const std::size_t colon = word.find(':');
        const auto todo = byId.find(word.substr(0, colon));
        if (colon == std::string::npos || todo == byId.end()) {
          fail(r.client->name + ": read " + word);
          continue;
        }
        if (word.substr(colon + 1) == "-") continue;  // not held by this client
        judgeRead(r.client->name + "'s refresh", *todo->second, refresh.begin, refresh.end, word.substr(colon + 1));
      }
    }
  }

  // The name of a task one client renames in turn: "<base>-<turn>".
  void judgeName(const std::string& read, const std::string& base, const std::vector<Planned>& renames) {
    const std::string name = answerField(read, "name");
    const int turn = name == base ? -1 : name.rfind(base + "-", 0) == 0 ? std::stoi(name.substr(base.size() + 1)) : -2;
    const std::string why =
        TeamHistory::registerRead(-1, changesOf(renames), TeamHistory::kAtTheEnd, TeamHistory::kAtTheEnd, turn);
    if (!why.empty() || turn == -2) fail("at the end: task " + base + " reads " + read + ": " + why);
    bool allIn = true;
    for (const Planned& p : renames) allIn = allIn && p.client->steps[p.step + 1].ok();
    if (allIn && answerField(read, "holder") != "0") fail("at the end: task " + base + " still held: " + read);
  }

  // Every client ends; a new one reads back from the server each to-do's
  // days, its figures and the tasks' names.
  void readBack() {
    for (Client* c : everyone()) {
      c->process.closeInput();
      if (c->process.waitExit(60000) != 0) fail(c->name + ": did not end cleanly");
    }
    Client auditor;
    auditor.name = "auditor";
    auditor.login = "Admin";
    if (!startAll({&auditor})) return;
    std::map<std::string, std::string> daysOf;
    for (const auto& m : members)
      for (const std::string& word : listWords(expectOk(auditor, "days login:" + m->login))) {
        const std::size_t colon = word.find(':');
        daysOf[word.substr(0, colon)] = word.substr(colon + 1);
      }
    std::string all;
    for (const Todo& t : todos) all += " " + t.id;
    const std::vector<std::string> figures = listWords(expectOk(auditor, "local-todos" + all));
    for (std::size_t i = 0; i < todos.size(); ++i) {
      const Todo& todo = todos[i];
      const std::string figure = i < figures.size() ? figures[i].substr(figures[i].find(':') + 1) : "-";
      judgeRead("at the end", todo, TeamHistory::kAtTheEnd, TeamHistory::kAtTheEnd, figure);
      judgeDays(todo, daysOf[todo.id]);
    }
    judgeName(expectOk(auditor, "read " + taskA), "Build", nameA);
    judgeName(expectOk(auditor, "read " + taskB), "Test", nameB);
    auditor.process.closeInput();
    auditor.process.waitExit(60000);
  }

  // "<booked>:<day>=<minutes>,...": each day as its booking left it, and a
  // total that is their sum.
  void judgeDays(const Todo& todo, const std::string& days) {
    const std::size_t colon = days.find(':');
    if (colon == std::string::npos) return fail("at the end: " + todo.id + " has no days: " + days);
    const int booked = std::stoi(days.substr(0, colon));
    std::map<std::string, int> cells;
    int sum = 0;
    for (const std::string& cell : split(days.substr(colon + 1), ','))
      if (!cell.empty()) {
        const std::size_t eq = cell.find('=');
        const int minutes = eq == std::string::npos ? -1 : std::atoi(cell.c_str() + eq + 1);
        cells[cell.substr(0, eq)] = minutes;
        sum += minutes;
      }
    if (sum != booked)
      fail("at the end: " + todo.owner->name + "'s to-do " + todo.id + " books " + std::to_string(booked) +
           " but its days hold " + std::to_string(sum) + ": " + days);
    for (const auto& [turn, booking] : todo.bookingsByTurn) {
      const auto cell = cells.find(day(turn));
      const bool acknowledged = booking.change().acknowledged;
      const bool there = cell != cells.end();
      if ((there && cell->second != booking.value) || (!there && acknowledged))
        fail("at the end: " + todo.owner->name + "'s to-do " + todo.id + " on " + day(turn) + " holds " +
             (there ? std::to_string(cell->second) : "nothing") + ", booked " + std::to_string(booking.value) +
             (acknowledged ? "" : " (told failed)"));
      if (there) cells.erase(cell);
    }
    for (const auto& [date, minutes] : cells)
      fail("at the end: " + todo.id + " holds " + std::to_string(minutes) + " on " + date + ", never booked");
  }

  // The server ended no connection and refused nothing: no put, no
  // request by rights, no commit.
  void judgeServerLog() {
    const std::string log = ServerTest::readFile(folder.path("tolmsrv9x.log"));
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
      if ((line.find("Data connection") != std::string::npos && line.find(" ended") != std::string::npos) ||
          line.find(" refused") != std::string::npos)
        fail("server: " + line);
      if (line.find("the client runs it again") != std::string::npos) ++fRetried;
    }
  }

public:
  double workSeconds() const { return fWorkSeconds; }
  std::size_t retried() const { return fRetried; }

private:
  const bool fAtOnce;
  const bool fRestartMidway;
  const int fRestarts;
  ServerTest::ServerFolder folder;
  ServerTest::ServerProcess server, between, restarted;
  Vexil::Testing::TempDir profiles{"team"};
#ifdef WRITE_FAULT_SHIM_PATH
  HeldCommitDisk disk{profiles.path("write-faults")};
#endif
  // The booking whose answer the restart lost, as a step of its own.
  Client lostAnswer;
  Client admin, manager;
  std::vector<std::unique_ptr<Client>> members;
  std::vector<std::string> newcomers;
  std::string project, taskA, taskB;
  std::vector<Todo> todos;
  std::vector<Planned> nameA, nameB;
  std::vector<RefreshRead> refreshReads;
  std::string fFailures;
  std::size_t fReadsJudged = 0, fRetried = 0;
  double fWorkSeconds = 0;
};

// The parameter: all clients at once, or turn by turn, one client after
// another (the same work without any conflict: what it gets wrong is not
// a matter of load), and turn by turn with a restart in the middle, or two
// in a row.
struct TeamMode {
  const char* name;
  bool atOnce;
  int restarts;
};

void PrintTo(const TeamMode& mode, std::ostream* os) { *os << mode.name; }

class TeamLoad : public ::testing::TestWithParam<TeamMode> {};

TEST_P(TeamLoad, SixteenAccountsOnOneProjectLoseNoAcknowledgedChangeAndReadNothingUnwritten) {
  const int rounds = roundsWanted();
  int failed = 0;
  std::string first;
  for (int round = 1; round <= rounds; ++round) {
    TeamRound team(GetParam().atOnce, GetParam().restarts);
    const std::string failures = team.run();
    std::printf("team load round %d/%d: %s (%zu commands in %.1f s, %zu reads judged, %zu conflicts run again)\n",
                round, rounds, failures.empty() ? "passed" : "FAILED", team.commands(), team.workSeconds(),
                team.readsJudged(), team.retried());
    if (!failures.empty()) {
      std::istringstream lines(failures);
      for (std::string line; std::getline(lines, line);) std::printf("  ! %s\n", line.c_str());
      if (!failed) first = failures;
      ++failed;
    }
    std::fflush(stdout);
  }
  EXPECT_EQ(failed, 0) << "of " << rounds << " rounds; the first:\n" << first;
}

INSTANTIATE_TEST_SUITE_P(Team, TeamLoad,
                         ::testing::Values(TeamMode{"AtOnce", true, 0}, TeamMode{"OneAfterAnother", false, 0},
                                           TeamMode{"RestartMidway", false, 1}, TeamMode{"RestartTwiceMidway", false, 2}),
                         [](const ::testing::TestParamInfo<TeamMode>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A write lock's rights check reads records outside what it locks (the
// account among them); none of them stays read-locked
// while the lock is held, so another account's change of them is answered
// at once, not after the holder's transaction ends.
class HeldGroupLock : public ClientsOnServer {
protected:
  HeldGroupLock() : ClientsOnServer("held") {}
};

TEST_F(HeldGroupLock, WhatItsCheckReadStaysFreeForOthers) {
  ClientProcess admin, mona;
  ASSERT_FALSE(answerField(start(admin, "admin", "Admin", ""), "account").empty());
  ASSERT_EQ(admin.ask("fetch"), "OK first=1");
  const std::string monaId = answerField(admin.ask("add-account mona m-secret"), "id");
  const std::string added = admin.ask("add-project Plans Design");
  const std::string project = answerField(added, "project"), task = answerField(added, "task");
  ASSERT_FALSE(task.empty()) << added;
  ASSERT_EQ(admin.ask("grant " + project + " " + monaId + " 2"), "OK");
  ASSERT_FALSE(answerField(start(mona, "mona", "mona", "m-secret"), "account").empty());
  ASSERT_EQ(mona.ask("fetch"), "OK first=1");
  ASSERT_EQ(mona.ask("read " + task).rfind("OK", 0), 0u);

  ASSERT_EQ(mona.ask("hold-group " + task), "OK status=0");
  for (const std::string& change : {"set-account " + monaId + " 1 0", "rename-account " + monaId + " Mona"}) {
    ASSERT_TRUE(admin.send(change));
    EXPECT_EQ(admin.readLine(5000).value_or("(no answer within 5 s)"), "OK") << change;
  }
  EXPECT_EQ(mona.ask("let-go"), "OK status=0");
  quit(mona);
  quit(admin);
}

}  // namespace
