// The search for changed pieces of a synchronised blob, which every send of
// the object runs: over contents of 16 MB and 1 GB with three marked blocks,
// the word-skipping search against a test of every block's mark, the plain
// way it must agree with.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "Tests/Support/TempDir.h"
#include "_OdbStorage.h"
#include "_SyncBlob.h"
#include "_SyncBlobFormat.h"
#include "_SyncBlobStream.h"

namespace {

using Vexil::Sync::SyncBlob;
using Vexil::Sync::SyncBlobStream;

// One storage for the run, one blob per content size.
struct Fixture {
  Fixture() {
    storage = std::make_unique<Vexil::Odb::OdbStorage>(Vexil::String::String(dir.path("store").c_str()), 5000000,
                                                       true, 8);
    storage->open();
  }
  ~Fixture() {
    storage->rollback();
    storage->close();
  }
  // A sparse content of `size` bytes with marks at its start, middle and end.
  SyncBlob* blobOf(std::uint32_t size) {
    auto* blob = new (storage.get()) SyncBlob(0u);
    SyncBlobStream stream(blob);
    stream.chsizeInt(size);
    const std::uint32_t last = Vexil::Sync::SyncBlobFormat::blockCount(size) - 1;
    for (std::uint32_t b : {1u, last / 2, last}) stream.markBlockModified(b);
    return blob;
  }
  Vexil::Testing::TempDir dir{"syncblob-bench"};
  std::unique_ptr<Vexil::Odb::OdbStorage> storage;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

SyncBlob* blobFor(std::int64_t megabytes) {
  static SyncBlob* small = fixture().blobOf(16u << 20);
  static SyncBlob* large = fixture().blobOf(1u << 30);
  return megabytes == 16 ? small : large;
}

void BM_PieceSearch(benchmark::State& state) {
  SyncBlobStream stream(blobFor(state.range(0)));
  for (auto _ : state) {
    SyncBlobStream::FindModifiedPiece fmp;
    int pieces = 0;
    for (bool found = stream.findFirstModifiedPiece(fmp); found; found = stream.findNextModifiedPiece(fmp)) ++pieces;
    benchmark::DoNotOptimize(pieces);
  }
}
BENCHMARK(BM_PieceSearch)->Arg(16)->Arg(1024)->Unit(benchmark::kMicrosecond);

// The reference: every block's mark tested on its own.
void BM_EveryBlockTested(benchmark::State& state) {
  SyncBlobStream stream(blobFor(state.range(0)));
  const std::uint32_t blocks = Vexil::Sync::SyncBlobFormat::blockCount(stream.dataSize());
  for (auto _ : state) {
    int marked = 0;
    for (std::uint32_t b = 0; b < blocks; ++b) marked += stream.isBlockModified(b);
    benchmark::DoNotOptimize(marked);
  }
}
BENCHMARK(BM_EveryBlockTested)->Arg(16)->Arg(1024)->Unit(benchmark::kMicrosecond);

}  // namespace
