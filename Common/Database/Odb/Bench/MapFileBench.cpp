// Cost of write tracking: the first write to a protected page (fault,
// unprotect, event, return) and flushing dirty pages (pwrite, re-protect,
// fdatasync).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "_MapFile.h"

using namespace Vexil::Odb;

namespace {

// Times what write tracking costs in a mapped file: the first store to a protected page, a store
// to a page already writable, and the two ways back to protected pages, flush and discard. Each
// benchmark builds its own BenchFile, whose setup ends with a flush so that the pages start out
// protected. Stores in the loops go through a volatile pointer, so the compiler cannot drop or
// merge them. They begin at page 1, so the files are one page larger than the number of pages
// written.
constexpr std::uint32_t kPage = 4096;

class CountingHandler : public MapFile::WriteAccessHandler {
public:
  bool onWriteAccess(MapFile*, void*, void*, std::uint32_t) override {
    ++fEvents;
    return true;
  }
  std::uint64_t fEvents = 0;
};

// A mapped file of `pages` pages in a private temporary folder, flushed.
struct BenchFile {
  explicit BenchFile(std::uint32_t pages) {
    std::string pattern = (std::filesystem::temp_directory_path() / "odbbench-XXXXXX").string();
    dir = ::mkdtemp(pattern.data()) ? pattern : std::string(".");
    file = std::make_unique<MapFile>(Vexil::String::String(dir + "/bench.odb"), 0, 64u << 20);
    file->setWriteAccessHandler(&handler);
    if (!file->open() || !file->setSize(pages * kPage) || !file->flush()) std::abort();
  }
  ~BenchFile() {
    file.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  char* page(std::uint32_t i) const { return static_cast<char*>(file->getBase()) + std::uint64_t(i) * kPage; }

  std::string dir;
  // Declared before the file, which holds a pointer to it, so the handler is destroyed after the
  // file.
  CountingHandler handler;
  std::unique_ptr<MapFile> file;
};

void BM_FirstWriteToProtectedPage(benchmark::State& state) {
  constexpr std::uint32_t kPages = 4096;
  BenchFile f(kPages + 1);
  std::uint32_t next = 1;
  for (auto _ : state) {
    // After 4096 stores no protected page is left. The discard protects them again with the clock
    // stopped, so each timed store still meets a fault.
    if (next > kPages) {
      state.PauseTiming();
      f.file->discardChanges();
      next = 1;
      state.ResumeTiming();
    }
    *reinterpret_cast<volatile char*>(f.page(next++)) = 1;
  }
  state.counters["events"] = static_cast<double>(f.handler.fEvents);
}
BENCHMARK(BM_FirstWriteToProtectedPage);

void BM_WriteToWritablePage(benchmark::State& state) {
  // The store before the loop takes the fault, so the loop times plain stores.
  BenchFile f(2);
  *f.page(1) = 0;
  for (auto _ : state) *reinterpret_cast<volatile char*>(f.page(1)) = 1;
}
BENCHMARK(BM_WriteToWritablePage);

// Flushing `range(0)` dirty pages (one contiguous run).
void BM_FlushDirtyPages(benchmark::State& state) {
  const auto pages = static_cast<std::uint32_t>(state.range(0));
  BenchFile f(pages + 1);
  for (auto _ : state) {
    state.PauseTiming();
    for (std::uint32_t i = 1; i <= pages; ++i) *reinterpret_cast<volatile char*>(f.page(i)) = 2;
    state.ResumeTiming();
    if (!f.file->flush()) state.SkipWithError("flush failed");
  }
  // Counts pages, not flushes: with 64 pages an iteration adds 64 items, which makes the rates of
  // both arguments comparable.
  state.SetItemsProcessed(state.iterations() * pages);
}
BENCHMARK(BM_FlushDirtyPages)->Arg(1)->Arg(64)->Unit(benchmark::kMicrosecond);

// Discarding (re-protecting without writing) for comparison.
void BM_DiscardDirtyPages(benchmark::State& state) {
  const auto pages = static_cast<std::uint32_t>(state.range(0));
  BenchFile f(pages + 1);
  for (auto _ : state) {
    state.PauseTiming();
    for (std::uint32_t i = 1; i <= pages; ++i) *reinterpret_cast<volatile char*>(f.page(i)) = 3;
    state.ResumeTiming();
    f.file->discardChanges();
  }
  state.SetItemsProcessed(state.iterations() * pages);
}
BENCHMARK(BM_DiscardDirtyPages)->Arg(1)->Arg(64)->Unit(benchmark::kMicrosecond);

}  // namespace
