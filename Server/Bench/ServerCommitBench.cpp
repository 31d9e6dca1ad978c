// Commits per second through the real program: 1, 8 and 32 connections,
// each its own account and group, run lock, put of one object and commit
// for a fixed time. The commit latency is the commit request's round trip.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <latch>
#include <memory>
#include <mutex>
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

BENCHMARK(BM_CommitsThroughServer)
    ->ArgName("connections")
    ->Arg(1)
    ->Arg(8)
    ->Arg(kMaxConnections)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
