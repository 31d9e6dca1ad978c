// Durable commits: transactions that each change N objects spread over
// different file pages and commit, against the same logical work in SQLite
// with synchronous=FULL, once with its rollback journal and once in WAL
// mode, in the same folder and run. The storage's commit includes its
// integrity check of the changed pages. BM_CommitVersusSqlite runs all
// three in turns and reports the ratios of rates.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "_OdbObject.h"
#include "_OdbStorage.h"

using namespace Vexil::Odb;

namespace {

constexpr int kObjects = 20000;
constexpr std::uint32_t kMaxSize = 16u << 20;

#pragma pack(push, 1)
class BenchRecord : public OdbObject {
  ODB_DECLARE_CLASS(BenchRecord)
public:
  BenchRecord() = default;
  explicit BenchRecord(OdbVtblTag tag) : OdbObject(tag) {}
  std::uint32_t fValue = 0;
  std::int64_t fWide = 0;
  char fPayload[40] = {};
};
#pragma pack(pop)

ODB_REGISTER_CLASS(BenchRecord, OdbObject, 1)

std::string makeFolder(const char* prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) std::abort();
  return pattern;
}

// Object i of the N changed by one transaction, spread over the file.
int spreadIndex(int i, int n) { return i * (kObjects / n); }

struct OdbBench {
  OdbBench() : folder(makeFolder("odb-commit")) {
    storage = std::make_unique<OdbStorage>(Vexil::String::String((folder + "/store").c_str()), kMaxSize, true, 8);
    if (!storage->open()) std::abort();
    for (int i = 0; i < kObjects; ++i) {
      auto* record = new (storage.get()) BenchRecord;
      record->fValue = std::uint32_t(i);
      records.push_back(record);
    }
    storage->commit();
  }
  ~OdbBench() {
    storage.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  static OdbBench& instance() {
    static OdbBench bench;
    return bench;
  }
  std::string folder;
  std::unique_ptr<OdbStorage> storage;
  std::vector<BenchRecord*> records;
};

struct SqliteBench {
  // journalMode: "DELETE" (the rollback journal) or "WAL".
  explicit SqliteBench(const char* journalMode) : folder(makeFolder("sqlite-commit")) {
    if (sqlite3_open((folder + "/store.db").c_str(), &db) != SQLITE_OK) std::abort();
    exec((std::string("PRAGMA journal_mode=") + journalMode).c_str());
    exec("PRAGMA synchronous=FULL");
    exec("CREATE TABLE records(id INTEGER PRIMARY KEY, value INTEGER NOT NULL, wide INTEGER NOT NULL, "
         "payload BLOB NOT NULL)");
    exec("BEGIN");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO records VALUES(?1, ?2, 0, zeroblob(40))", -1, &insert, nullptr);
    for (int i = 0; i < kObjects; ++i) {
      sqlite3_bind_int(insert, 1, i);
      sqlite3_bind_int(insert, 2, i);
      if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    exec("COMMIT");
    sqlite3_prepare_v2(db, "UPDATE records SET value=?1 WHERE id=?2", -1, &update, nullptr);
  }
  ~SqliteBench() {
    sqlite3_finalize(update);
    sqlite3_close(db);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  void exec(const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
  }
  static SqliteBench& instance() {
    static SqliteBench bench("DELETE");
    return bench;
  }
  static SqliteBench& walInstance() {
    static SqliteBench bench("WAL");
    return bench;
  }
  std::string folder;
  sqlite3* db = nullptr;
  sqlite3_stmt* update = nullptr;
};

// One transaction of each kind: n objects spread over the file get `value`.
void odbTransaction(OdbBench& bench, int n, std::uint32_t value) {
  for (int i = 0; i < n; ++i) bench.records[std::size_t(spreadIndex(i, n))]->fValue = value;
  bench.storage->commit();
}

void sqliteTransaction(SqliteBench& bench, int n, int value) {
  bench.exec("BEGIN");
  for (int i = 0; i < n; ++i) {
    sqlite3_bind_int(bench.update, 1, value);
    sqlite3_bind_int(bench.update, 2, spreadIndex(i, n));
    if (sqlite3_step(bench.update) != SQLITE_DONE) std::abort();
    sqlite3_reset(bench.update);
  }
  bench.exec("COMMIT");
}

void BM_OdbCommit(benchmark::State& state) {
  OdbBench& bench = OdbBench::instance();
  const int n = static_cast<int>(state.range(0));
  std::uint32_t value = 0;
  for (auto _ : state) odbTransaction(bench, n, ++value);
  state.counters["txn/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["objects/s"] = benchmark::Counter(double(state.iterations()) * n, benchmark::Counter::kIsRate);
}

void BM_SqliteCommit(benchmark::State& state) {
  SqliteBench& bench = SqliteBench::instance();
  const int n = static_cast<int>(state.range(0));
  int value = 0;
  for (auto _ : state) sqliteTransaction(bench, n, ++value);
  state.counters["txn/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["objects/s"] = benchmark::Counter(double(state.iterations()) * n, benchmark::Counter::kIsRate);
}

// All on the same work in turns, one transaction each, so a change in the
// machine's load (other builds, other disks' traffic) meets them alike.
// ratio: our commit rate over SQLite's with its rollback journal;
// ratio_wal: over SQLite's in WAL mode.
void BM_CommitVersusSqlite(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  OdbBench& odb = OdbBench::instance();
  SqliteBench& lite = SqliteBench::instance();
  SqliteBench& wal = SqliteBench::walInstance();
  const int n = static_cast<int>(state.range(0));
  std::uint32_t value = 1u << 20;
  Clock::duration odbTime{}, liteTime{}, walTime{};
  for (auto _ : state) {
    ++value;
    const auto start = Clock::now();
    odbTransaction(odb, n, value);
    const auto afterOdb = Clock::now();
    sqliteTransaction(lite, n, static_cast<int>(value));
    const auto afterLite = Clock::now();
    sqliteTransaction(wal, n, static_cast<int>(value));
    odbTime += afterOdb - start;
    liteTime += afterLite - afterOdb;
    walTime += Clock::now() - afterLite;
  }
  const double odbSeconds = std::chrono::duration<double>(odbTime).count();
  const double liteSeconds = std::chrono::duration<double>(liteTime).count();
  const double walSeconds = std::chrono::duration<double>(walTime).count();
  if (odbSeconds <= 0 || liteSeconds <= 0 || walSeconds <= 0) return;
  state.counters["odb_txn/s"] = double(state.iterations()) / odbSeconds;
  state.counters["sqlite_txn/s"] = double(state.iterations()) / liteSeconds;
  state.counters["sqlite_wal_txn/s"] = double(state.iterations()) / walSeconds;
  state.counters["ratio"] = liteSeconds / odbSeconds;
  state.counters["ratio_wal"] = walSeconds / odbSeconds;
}

}  // namespace

BENCHMARK(BM_OdbCommit)->Arg(1)->Arg(10)->Arg(100)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SqliteCommit)->Arg(1)->Arg(10)->Arg(100)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CommitVersusSqlite)->Arg(1)->Arg(10)->Arg(100)->UseRealTime()->Unit(benchmark::kMicrosecond);
