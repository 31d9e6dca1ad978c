// Commits per second and the server's memory against the size of its master
// database: the real program on a database seeded to 10 MB and to 100 MB
// (folders with long names under the organisation's project folder, so the
// start's collection keeps them), one connection running lock, put of one
// object and commit for a fixed time. Memory is the server's resident size
// once it is ready and after the commits (MB), beside the data file's size.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <fstream>
#include <string>

#include "../Tests/E2E/DataClient.h"
#include "DbOrgStruct.h"

namespace database_size_bench {

using namespace ServerTest;

constexpr auto kRunFor = std::chrono::seconds(3);
constexpr std::uint32_t kNameBytes = 16 * 1024;
constexpr int kFoldersPerGroup = 100;

double residentMb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

double fileMb(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? double(st.st_size) / (1 << 20) : 0;
}

// The program on a folder seeded to about `megabytes`.
struct SizedServer {
  ServerFolder folder;
  std::uint32_t group = 0, object = 0;
  std::map<std::uint32_t, Bytes> images;
  ServerProcess server;
  bool ready = false;

  explicit SizedServer(int megabytes) {
    const bool seeded =
        seedMaster(folder.root(), [&](Vexil::Odb::OdbStorage& storage, TolmServer::MasterDatabase& database) {
          const std::uint32_t account = addAccount(database, "bench", "secret");
          auto* own = new (&storage) Vexil::Sync::SyncGroupId;
          auto* note = new (&storage) Notification(own->getId());
          listNotification(storage, account, note);
          group = own->getId();
          object = note->getId();
          images[group] = imageOf(own);
          images[object] = imageOf(note);
          auto* projects = dynamic_cast<OrgStructRoot*>(database.root()->common()->orgStructRoot())->getProjectFolder();
          const std::string name(kNameBytes, 'b');
          const int folders = megabytes * (1 << 20) / int(kNameBytes);
          std::uint32_t ballast = 0;
          for (int i = 0; i < folders; ++i) {
            if (i % kFoldersPerGroup == 0) ballast = (new (&storage) Vexil::Sync::SyncGroupId)->getId();
            auto* f = new (&storage) SyncObjectFolder(ballast);
            f->setName(name.c_str());
            projects->addSubFolder(f);
            // Filed into its own group again, as the model files folders.
            f->setGroupId(ballast);
          }
        });
    ready = seeded && folder.start(server) && server.waitReady();
  }
};

void BM_CommitsAgainstDatabaseSize(benchmark::State& state) {
  const int megabytes = int(state.range(0));
  SizedServer running(megabytes);
  if (!running.ready) {
    state.SkipWithError(("the server did not start: " + running.server.stderrText()).c_str());
    return;
  }
  const double startMb = residentMb(running.server.pid());
  Client client(running.folder.dataPort(), running.images);
  std::uint32_t account = 0;
  if (!client.connected() || client.logIn("bench", "secret", account) != kDone ||
      !client.fetch(running.object, {running.group})) {
    state.SkipWithError("the connection could not log in");
    return;
  }
  for (auto _ : state) {
    std::uint64_t commits = 0;
    const auto begin = Clock::now();
    while (Clock::now() - begin < kRunFor) {
      if (client.lock(running.group, {client.lastOwnStamp()}) != kDone || !client.put({running.object}) ||
          client.commit() != kDone) {
        state.SkipWithError("a lock, put or commit failed");
        return;
      }
      ++commits;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    state.SetIterationTime(seconds);
    state.counters["commits_per_s"] = double(commits) / seconds;
  }
  state.counters["data_file_mb"] = fileMb(running.folder.path("tolm.odb"));
  state.counters["rss_start_mb"] = startMb;
  state.counters["rss_after_mb"] = residentMb(running.server.pid());
}
BENCHMARK(BM_CommitsAgainstDatabaseSize)->Arg(10)->Arg(100)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace database_size_bench
