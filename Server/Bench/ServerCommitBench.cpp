// Commits per second through the real program: 1, 8 and 32 connections,
// each its own account and group, run lock, put of one object and commit
// for a fixed time. The commit latency is the commit request's round trip.
//
// A team's shape: K writers share a project's two groups, each changing an
// object of its own in both, half of them locking the groups in one order
// and half in the other (as a booking and a re-planning do); a transaction
// the server gives up for a lock conflict runs again. The same work done by
// one writer after another is the reference of the same run. The answer
// time is each request's round trip, also given as the mean for each of a
// transaction's requests; a transaction's time includes the pauses before
// it ran again, and the writers at work are the mean number not pausing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <latch>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../Tests/E2E/DataClient.h"

namespace {

using namespace ServerTest;

constexpr int kMaxConnections = 32;
constexpr auto kRunFor = std::chrono::seconds(3);

// One account, one group and one object in it for each connection.
struct Seeded {
  std::vector<std::uint32_t> groups, objects;
  std::map<std::uint32_t, Bytes> images;
};

std::string loginOf(int i) { return "bench" + std::to_string(i); }

// The program on its seeded folder, started once for all runs.
struct RunningServer {
  ServerFolder folder;
  Seeded seeded;
  ServerProcess server;
  bool ready = false;

  RunningServer() {
    const bool seededOk =
        seedMaster(folder.root(), [&](Vexil::Odb::OdbStorage& storage, TolmServer::MasterDatabase& database) {
          for (int i = 0; i < kMaxConnections; ++i) {
            const std::uint32_t account = addAccount(database, loginOf(i).c_str(), "secret");
            auto* group = new (&storage) Vexil::Sync::SyncGroupId;
            auto* object = new (&storage) Notification(group->getId());
            listNotification(storage, account, object);
            seeded.groups.push_back(group->getId());
            seeded.objects.push_back(object->getId());
            seeded.images[group->getId()] = imageOf(group);
            seeded.images[object->getId()] = imageOf(object);
          }
        });
    ready = seededOk && folder.start(server) && server.waitReady();
  }
};

RunningServer& runningServer() {
  static RunningServer running;
  return running;
}

double percentile(std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0;
  const auto at = std::size_t(p * double(sorted.size() - 1) + 0.5);
  return sorted[std::min(at, sorted.size() - 1)];
}

void BM_CommitsThroughServer(benchmark::State& state) {
  RunningServer& running = runningServer();
  if (!running.ready) {
    state.SkipWithError(("the server did not start: " + running.server.stderrText()).c_str());
    return;
  }
  const int connections = int(state.range(0));
  std::vector<std::unique_ptr<Client>> clients;
  for (int i = 0; i < connections; ++i) {
    auto client = std::make_unique<Client>(running.folder.dataPort(), running.seeded.images);
    std::uint32_t account = 0;
    // The fetch brings the client's stamp past the seeding.
    if (!client->connected() || client->logIn(loginOf(i), "secret", account) != kDone ||
        !client->fetch(running.seeded.objects[std::size_t(i)], {running.seeded.groups[std::size_t(i)]})) {
      state.SkipWithError("a connection could not log in");
      return;
    }
    clients.push_back(std::move(client));
  }

  for (auto _ : state) {
    std::latch start(connections + 1);
    std::atomic<bool> failed{false};
    std::mutex merge;
    std::vector<double> latencies;  // microseconds
    Clock::time_point end;
    std::vector<std::thread> threads;
    for (int i = 0; i < connections; ++i) {
      threads.emplace_back([&, i] {
        Client& client = *clients[std::size_t(i)];
        const std::uint32_t group = running.seeded.groups[std::size_t(i)];
        const std::uint32_t object = running.seeded.objects[std::size_t(i)];
        std::vector<double> mine;
        mine.reserve(1 << 14);
        start.arrive_and_wait();
        while (Clock::now() < end) {
          // The group's last change is the client's own commit.
          if (client.lock(group, {client.lastOwnStamp()}) != kDone || !client.put({object})) {
            failed = true;
            break;
          }
          const auto sent = Clock::now();
          if (client.commit() != kDone) {
            failed = true;
            break;
          }
          mine.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
        }
        std::lock_guard lock(merge);
        latencies.insert(latencies.end(), mine.begin(), mine.end());
      });
    }
    const auto begin = Clock::now();
    end = begin + kRunFor;
    start.arrive_and_wait();
    for (auto& t : threads) t.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    state.SetIterationTime(seconds);
    if (failed) {
      state.SkipWithError("a lock, put or commit failed");
      return;
    }
    std::sort(latencies.begin(), latencies.end());
    state.counters["commits"] = double(latencies.size());
    state.counters["commits_per_s"] = double(latencies.size()) / seconds;
    state.counters["commit_p50_us"] = percentile(latencies, 0.50);
    state.counters["commit_p99_us"] = percentile(latencies, 0.99);
  }
}

// ---- a team's shape ----

constexpr int kMaxTeam = 16;
constexpr std::uint16_t kBusy = 0xFFFC;

std::string teamLoginOf(int i) { return "team" + std::to_string(i); }

// Two shared groups; each writer an object of its own in each.
struct TeamServer {
  ServerFolder folder;
  std::uint32_t groups[2] = {};
  std::vector<std::uint32_t> objects[2];
  std::map<std::uint32_t, Bytes> images;
  std::vector<std::uint32_t> accountGroups;
  ServerProcess server;
  bool ready = false;

  TeamServer() {
    const bool seededOk =
        seedMaster(folder.root(), [&](Vexil::Odb::OdbStorage& storage, TolmServer::MasterDatabase& database) {
          Vexil::Sync::SyncGroupId* shared[2] = {new (&storage) Vexil::Sync::SyncGroupId,
                                                 new (&storage) Vexil::Sync::SyncGroupId};
          for (int g = 0; g < 2; ++g) groups[g] = shared[g]->getId();
          for (int i = 0; i < kMaxTeam; ++i) {
            const std::uint32_t account = addAccount(database, teamLoginOf(i).c_str(), "secret");
            for (int g = 0; g < 2; ++g) {
              auto* object = new (&storage) Notification(groups[g]);
              listNotification(storage, account, object);
              objects[g].push_back(object->getId());
            }
          }
          for (int g = 0; g < 2; ++g) {
            images[groups[g]] = imageOf(shared[g]);
            for (std::uint32_t id : objects[g]) images[id] = imageOf(storage.findObject(id));
          }
        });
    ready = seededOk && folder.start(server) && server.waitReady();
  }
};

TeamServer& teamServer() {
  static TeamServer running;
  return running;
}

// A transaction's requests in their order, for the answer time of each.
enum TeamStep { kFirstGroup, kFirstObject, kSecondGroup, kSecondObject, kPut, kCommit, kTeamSteps };
constexpr const char* kTeamStepNames[kTeamSteps] = {"first_group_us", "first_object_us", "second_group_us",
                                                    "second_object_us", "put_us", "commit_us"};

// One writer of the team on its connection.
struct TeamWriter {
  std::unique_ptr<Client> client;
  int index = 0;
  std::uint64_t committed = 0;  // the stamp of its last committed put
  std::vector<double> answers;  // microseconds per request
  std::vector<double> transactions;
  double stepSum[kTeamSteps] = {};
  int stepCount[kTeamSteps] = {};
  int retries = 0;
  double pausedSeconds = 0;  // asleep before a given-up transaction ran again

  template <class Call>
  std::optional<std::uint16_t> timed(TeamStep step, Call&& call) {
    const auto sent = Clock::now();
    const auto status = call();
    answers.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
    stepSum[step] += answers.back();
    ++stepCount[step];
    return status;
  }

  // Both groups in this writer's order, its two objects, the commit; run
  // again while the server gives it up. False on any other failure.
  bool transaction(TeamServer& team) {
    const auto began = Clock::now();
    pause = 50;
    for (;;) {
      std::optional<std::uint16_t> status = kDone;
      for (int step = 0; step < 2 && status == kDone; ++step) {
        const int g = (index + step) % 2;
        status = timed(step ? kSecondGroup : kFirstGroup, [&] { return client->lock(team.groups[g], {committed}); });
        // Changed since this writer saw it: its own object alone.
        if (status == kFailed)
          status = timed(step ? kSecondObject : kFirstObject,
                         [&] { return client->lockObject(team.objects[g][std::size_t(index)], {committed}); });
      }
      std::uint64_t put = 0;
      if (status == kDone) {
        status = timed(kPut, [&] {
          return client->putAnswer({team.objects[0][std::size_t(index)], team.objects[1][std::size_t(index)]});
        });
        put = client->lastOwnStamp();
      }
      if (status == kDone) status = timed(kCommit, [&] { return client->commit(); });
      if (status == kDone) {
        committed = put;
        transactions.push_back(std::chrono::duration<double, std::micro>(Clock::now() - began).count());
        return true;
      }
      if (status != kBusy) return false;
      ++retries;
      // As the client's transaction block: 50 ms doubling to 1 s, each
      // spread by up to half, before the work runs again.
      const int ms = pause + int(spread() % std::uint32_t(pause / 2 + 1));
      const auto asleep = Clock::now();
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      pausedSeconds += std::chrono::duration<double>(Clock::now() - asleep).count();
      pause = std::min(pause * 2, 1000);
    }
  }
  int pause = 50;
  std::minstd_rand spread{std::random_device{}()};
};

void BM_TeamCommitsThroughServer(benchmark::State& state) {
  TeamServer& team = teamServer();
  if (!team.ready) {
    state.SkipWithError(("the server did not start: " + team.server.stderrText()).c_str());
    return;
  }
  const int writers = int(state.range(0));
  const bool serial = state.range(1) != 0;
  std::vector<TeamWriter> crew(static_cast<std::size_t>(writers));
  for (int i = 0; i < writers; ++i) {
    TeamWriter& w = crew[std::size_t(i)];
    w.index = i;
    w.client = std::make_unique<Client>(team.folder.dataPort(), team.images);
    std::uint32_t account = 0;
    if (!w.client->connected() || w.client->logIn(teamLoginOf(i), "secret", account) != kDone ||
        !w.client->fetch(0, {team.groups[0], team.groups[1]})) {
      state.SkipWithError("a connection could not log in");
      return;
    }
  }

  for (auto _ : state) {
    std::atomic<bool> failed{false};
    const auto begin = Clock::now();
    const auto end = begin + kRunFor;
    if (serial) {
      // One writer after another, on the same connections.
      for (int i = 0; Clock::now() < end && !failed; i = (i + 1) % writers)
        if (!crew[std::size_t(i)].transaction(team)) failed = true;
    } else {
      std::latch start(writers + 1);
      std::vector<std::thread> threads;
      for (int i = 0; i < writers; ++i)
        threads.emplace_back([&, i] {
          start.arrive_and_wait();
          while (Clock::now() < end && !failed)
            if (!crew[std::size_t(i)].transaction(team)) failed = true;
        });
      start.arrive_and_wait();
      for (auto& t : threads) t.join();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    state.SetIterationTime(seconds);
    if (failed) {
      state.SkipWithError("a request failed other than as busy");
      return;
    }
    std::vector<double> answers, transactions;
    int retries = 0;
    double paused = 0;
    for (TeamWriter& w : crew) {
      answers.insert(answers.end(), w.answers.begin(), w.answers.end());
      transactions.insert(transactions.end(), w.transactions.begin(), w.transactions.end());
      retries += w.retries;
      paused += w.pausedSeconds;
    }
    std::sort(answers.begin(), answers.end());
    std::sort(transactions.begin(), transactions.end());
    state.counters["commits_per_s"] = double(transactions.size()) / seconds;
    state.counters["answer_p99_ms"] = percentile(answers, 0.99) / 1000;
    state.counters["txn_p99_ms"] = percentile(transactions, 0.99) / 1000;
    state.counters["retries"] = double(retries);
    // Writers asleep after a give-up do not contend: the rate at once is
    // read beside how many of them were at work.
    if (!serial) state.counters["writers_at_work"] = double(writers) - paused / seconds;
    state.counters["answers_per_txn"] = double(answers.size()) / double(transactions.size());
    // The mean answer of each request: where a writer waits its turn.
    for (int step = 0; step < kTeamSteps; ++step) {
      double sum = 0;
      int count = 0;
      for (TeamWriter& w : crew) {
        sum += w.stepSum[step];
        count += w.stepCount[step];
      }
      state.counters[kTeamStepNames[step]] = count ? sum / count : 0;
    }
  }
}

BENCHMARK(BM_TeamCommitsThroughServer)
    ->ArgNames({"writers", "serial"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({2, 0})
    ->Args({5, 0})
    ->Args({5, 1})
    ->Args({kMaxTeam, 0})
    ->Args({kMaxTeam, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

BENCHMARK(BM_CommitsThroughServer)
    ->ArgName("connections")
    ->Arg(1)
    ->Arg(8)
    ->Arg(kMaxConnections)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
