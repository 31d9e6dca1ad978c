// Wall and process CPU time since it was made: on a shared machine the CPU
// time is the steadier of the two.
#pragma once

namespace PrintBench {

class Stopwatch {
public:
  Stopwatch();
  double wallSeconds() const;
  double cpuSeconds() const;

private:
  double fWall, fCpu;
};

}  // namespace PrintBench
