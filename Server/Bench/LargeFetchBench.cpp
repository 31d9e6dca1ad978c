// A large group's fetch through the real program: a reader fetches, again
// and again, a group that holds one document of 1 or 8 MiB (against stamp
// 0: the whole group comes back, the document's content with it), while a
// writer beside it commits a change of its own group as fast as it can.
// The time is each fetch's round trip, from the request to the reply's
// last byte; the counters give its median and 90th percentile and the
// writer's commits per second meanwhile. The file seeds its documents
// itself, so that it builds against the test support of earlier versions
// too and measures them side by side.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../Tests/E2E/DataClient.h"
#include "_SyncBlob.h"
#include "_SyncBlobStream.h"

namespace large_fetch_bench {

using namespace ServerTest;

constexpr std::uint32_t kSizes[] = {1u << 20, 8u << 20};

struct FetchServer {
  ServerFolder folder;
  std::map<std::uint32_t, Bytes> images;
  std::map<std::uint32_t, std::uint32_t> groupOfSize;  // document bytes -> its group
  std::uint32_t writerGroup = 0, writerObject = 0;
  ServerProcess server;
  bool ready = false;

  FetchServer() {
    const bool seeded =
        seedMaster(folder.root(), [&](Vexil::Odb::OdbStorage& storage, TolmServer::MasterDatabase& database) {
          addAccount(database, "reader", "secret");
          const std::uint32_t writer = addAccount(database, "writer", "secret");
          for (const std::uint32_t size : kSizes) {
            auto* group = new (&storage) Vexil::Sync::SyncGroupId;
            auto* blob = new (&storage) Vexil::Sync::SyncBlob(group->getId());
            keepSeeded(storage, blob);
            Vexil::Sync::SyncBlobStream content(blob);
            content.seekData(0, 0);
            std::vector<std::uint8_t> chunk(65536);
            for (std::uint32_t at = 0; at < size; at += std::uint32_t(chunk.size())) {
              for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = std::uint8_t((at + i) * 131 >> 7);
              content.writeExact(chunk.data(), unsigned(chunk.size()));
            }
            content.chsize(size);
            groupOfSize[size] = group->getId();
            images[group->getId()] = imageOf(group);
            images[blob->getId()] = imageOf(blob);
          }
          auto* group = new (&storage) Vexil::Sync::SyncGroupId;
          auto* note = new (&storage) Notification(group->getId());
          listNotification(storage, writer, note);
          writerGroup = group->getId();
          writerObject = note->getId();
          images[writerGroup] = imageOf(group);
          images[writerObject] = imageOf(note);
        });
    ready = seeded && folder.start(server) && server.waitReady();
  }
};

FetchServer& fetchServer() {
  static FetchServer running;
  return running;
}

double percentile(std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0;
  const auto at = std::size_t(p * double(sorted.size() - 1) + 0.5);
  return sorted[std::min(at, sorted.size() - 1)];
}

void BM_LargeFetchBesideAWriter(benchmark::State& state) {
  FetchServer& running = fetchServer();
  if (!running.ready) {
    state.SkipWithError(("the server did not start: " + running.server.stderrText()).c_str());
    return;
  }
  const std::uint32_t size = std::uint32_t(state.range(0)) << 20;
  const std::uint32_t group = running.groupOfSize.at(size);
  Client reader(running.folder.dataPort(), running.images);
  Client writer(running.folder.dataPort(), running.images);
  std::uint32_t account = 0;
  if (reader.logIn("reader", "secret", account) != kDone || writer.logIn("writer", "secret", account) != kDone ||
      !writer.fetch(0, {running.writerGroup})) {
    state.SkipWithError("a connection could not log in");
    return;
  }

  std::atomic<bool> stop{false}, writeFailed{false};
  std::atomic<int> commits{0};
  std::thread writing([&] {
    while (!stop) {
      if (writer.lock(running.writerGroup, {writer.lastOwnStamp()}) != kDone || !writer.put({running.writerObject}) ||
          writer.commit() != kDone) {
        writeFailed = true;
        return;
      }
      ++commits;
    }
  });
  std::vector<double> ms;
  const auto began = Clock::now();
  for (auto _ : state) {
    reader.setStamp(0);
    const auto sent = Clock::now();
    const auto objects = reader.fetch(0, {group});
    const auto took = std::chrono::duration<double>(Clock::now() - sent);
    if (!objects || objects->size() != 2) {
      state.SkipWithError("the fetch did not bring the group whole");
      break;
    }
    state.SetIterationTime(took.count());
    ms.push_back(took.count() * 1000);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
  stop = true;
  writing.join();
  if (writeFailed) state.SkipWithError("the writer's lock, put or commit failed");
  std::sort(ms.begin(), ms.end());
  state.counters["fetch_p50_ms"] = percentile(ms, 0.5);
  state.counters["fetch_p90_ms"] = percentile(ms, 0.9);
  state.counters["writer_commits_per_s"] = double(commits.load()) / seconds;
  state.SetBytesProcessed(std::int64_t(state.iterations()) * size);
}

BENCHMARK(BM_LargeFetchBesideAWriter)
    ->ArgName("MiB")
    ->Arg(1)
    ->Arg(8)
    ->Iterations(40)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace large_fetch_bench
