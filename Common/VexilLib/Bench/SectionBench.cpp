// A critical section under contention: threads enter, hold it briefly and
// leave, as connections take the storage's section. Reports the rate of
// entries and the slowest single enter: with more threads than cores a
// waiter that sleeps may lose the section to spinners again and again.
// Run it pinned to two cores as well (taskset -c 0,1).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>

#include "_synchro.h"

namespace {

using Clock = std::chrono::steady_clock;

Vexil::Synchro::CriticalSection gSection;
std::atomic<std::int64_t> gSlowestNs{0};

void busyFor(std::chrono::nanoseconds span) {
  const auto until = Clock::now() + span;
  while (Clock::now() < until) {
  }
}

void BM_SectionUnderContention(benchmark::State& state) {
  const std::chrono::nanoseconds hold(state.range(0));
  if (state.thread_index() == 0) gSlowestNs = 0;
  std::int64_t slowest = 0;
  for (auto _ : state) {
    const auto asked = Clock::now();
    gSection.enter();
    const std::int64_t waited = (Clock::now() - asked).count();
    // Shared at once: the loop's end waits for every thread, the report
    // after it does not.
    if (waited > slowest) {
      slowest = waited;
      for (std::int64_t seen = gSlowestNs; seen < slowest && !gSlowestNs.compare_exchange_weak(seen, slowest);) {
      }
    }
    busyFor(hold);
    gSection.leave();
    busyFor(hold);
  }
  state.SetItemsProcessed(state.iterations());
  if (state.thread_index() == 0)
    state.counters["slowest_enter_ms"] = benchmark::Counter(double(gSlowestNs.load()) / 1e6);
}
BENCHMARK(BM_SectionUnderContention)->Arg(2000)->Threads(4)->Threads(32)->UseRealTime()->MinTime(2.0);

}  // namespace
