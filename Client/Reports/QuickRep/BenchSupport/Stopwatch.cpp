/*
 * Reads two POSIX clocks as seconds and returns differences from the start; the CPU clock sums all
 * threads of the process, so it can outrun the wall clock.
 */
#include "Stopwatch.h"

#include <ctime>

namespace PrintBench {

namespace {

double clockSeconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace

Stopwatch::Stopwatch()
    : fWall(clockSeconds(CLOCK_MONOTONIC)), fCpu(clockSeconds(CLOCK_PROCESS_CPUTIME_ID)) {}
double Stopwatch::wallSeconds() const { return clockSeconds(CLOCK_MONOTONIC) - fWall; }
double Stopwatch::cpuSeconds() const { return clockSeconds(CLOCK_PROCESS_CPUTIME_ID) - fCpu; }

}  // namespace PrintBench
