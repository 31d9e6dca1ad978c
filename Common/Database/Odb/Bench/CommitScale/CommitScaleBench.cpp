// Durable commit of one changed object against storages of 20,000, 200,000
// and 2,000,000 objects, built once for the client and once for the server
// (odb_commit_scale_bench, odb_server_commit_scale_bench). The server's
// commit takes the object's undo image at its write lock and discards it at
// the commit; both builds check only the changed pages (against their
// committed images) before the page commit, so the time should stay flat
// as the storage grows.
//
// Reference in the same run: one 4 KB write made durable with fdatasync in
// the same temporary folder (the floor any durable commit pays).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "_OdbObject.h"
#include "_OdbStorage.h"
#include "_OdbStorageImp.h"

using namespace Vexil::Odb;

namespace {

#pragma pack(push, 1)
class ScaleRecord : public OdbObject {
  ODB_DECLARE_CLASS(ScaleRecord)
public:
  ScaleRecord() = default;
  explicit ScaleRecord(OdbVtblTag tag) : OdbObject(tag) {}
  std::uint32_t fValue = 0;
  char fPayload[16] = {};
};
#pragma pack(pop)

ODB_REGISTER_CLASS(ScaleRecord, OdbObject, 1)

#ifdef VEXIL_SERVER_BUILD
constexpr bool kServer = true;
#else
constexpr bool kServer = false;
#endif
constexpr std::uint32_t kMaxSize = 512u << 20;
constexpr int kFillBatch = 200000;

std::string makeFolder(const char* prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) std::abort();
  return pattern;
}

// One storage of a given size at a time: the next size replaces it.
struct ScaleStorage {
  explicit ScaleStorage(int count) : folder(makeFolder("odb-scale")), count(count) {
    storage = std::make_unique<OdbStorage>(Vexil::String::String((folder + "/store").c_str()), kMaxSize, !kServer, 8);
    if (!storage->open()) std::abort();
#ifdef VEXIL_SERVER_BUILD
    // Filling takes no undo images: nobody else is in the storage yet.
    storage->imp()->setExclusive(true);
#endif
    for (int done = 0; done < count;) {
      storage->beginTransaction();
      for (int i = 0; i < kFillBatch && done < count; ++i, ++done) {
        auto* record = new (storage.get()) ScaleRecord;
        record->fValue = std::uint32_t(done);
        ids.push_back(record->getId());
      }
      storage->commit();
    }
#ifdef VEXIL_SERVER_BUILD
    storage->imp()->setExclusive(false);
#endif
  }
  ~ScaleStorage() {
    storage->close();
    storage.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  static ScaleStorage& of(int count) {
    static std::unique_ptr<ScaleStorage> current;
    if (!current || current->count != count) {
      current.reset();
      current = std::make_unique<ScaleStorage>(count);
    }
    return *current;
  }

  std::string folder;
  int count;
  std::unique_ptr<OdbStorage> storage;
  std::vector<std::uint32_t> ids;
};

void BM_CommitOneChangedObject(benchmark::State& state) {
  ScaleStorage& s = ScaleStorage::of(int(state.range(0)));
  std::uint32_t value = 0;
  std::size_t next = 0;
  for (auto _ : state) {
    s.storage->beginTransaction();
    // A different object each time, spread over the file.
    next = (next + 7919) % s.ids.size();
    auto* record = static_cast<ScaleRecord*>(s.storage->getWriteableObject(s.ids[next]));
    record->fValue = ++value;
    if (s.storage->commit() != 1) state.SkipWithError("commit failed");
  }
  state.counters["commits/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.SetLabel(kServer ? "server build" : "client build");
}
BENCHMARK(BM_CommitOneChangedObject)->Arg(20000)->Arg(200000)->Arg(2000000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DurableWriteReference(benchmark::State& state) {
  const std::string folder = makeFolder("odb-fsync");
  const int fd = ::open((folder + "/probe").c_str(), O_RDWR | O_CREAT, 0600);
  if (fd < 0) std::abort();
  std::vector<char> page(4096, 'x');
  for (auto _ : state) {
    if (::pwrite(fd, page.data(), page.size(), 0) != ssize_t(page.size()) || ::fdatasync(fd) != 0)
      state.SkipWithError("write failed");
  }
  ::close(fd);
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  state.counters["syncs/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DurableWriteReference)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
