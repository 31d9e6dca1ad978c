// Moving a date by working time on the default week: the whole-week skip
// against the plain interval walk it must agree with, over one and ten
// years of working time; and a ten-year span, which multiplies whole weeks.
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "WorkingCalendar.h"

namespace {

using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;

struct DefaultWeek {
  DefaultWeek() {
    for (int i = 0; i < 7; ++i) week[i] = WorkingCalendar::defaultWeekDay(i);
    // A holiday every 30 days over the years measured.
    const std::int32_t start = GDateTime(2024, 1, 1).dayNumber();
    for (int k = 1; k < 130; ++k) {
      WorkingDay d;
      d.setSpecial(true);
      d.setDate(GDateTime::fromParts(start + 30 * k, 0));
      special.push_back(d);
    }
  }
  WorkingCalendar view() const { return WorkingCalendar(week.data(), special.data(), std::uint32_t(special.size())); }
  std::array<WorkingDay, 7> week;
  std::vector<WorkingDay> special;
};

const GDateTime kStart(2024, 1, 1, 9, 30, 0, 0);

void BM_AddWithWeekSkip(benchmark::State& state) {
  const DefaultWeek w;
  const WorkingCalendar cal = w.view();
  const GTimeDuration d = GTimeDuration::hours(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(cal.addWorkingDuration(kStart, d));
}
BENCHMARK(BM_AddWithWeekSkip)->Arg(2000)->Arg(20000);

void BM_AddByPlainWalk(benchmark::State& state) {
  const DefaultWeek w;
  const WorkingCalendar cal = w.view();
  const GTimeDuration d = GTimeDuration::hours(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(cal.addWorkingDurationByWalk(kStart, d));
}
BENCHMARK(BM_AddByPlainWalk)->Arg(2000)->Arg(20000);

void BM_TenYearSpan(benchmark::State& state) {
  const DefaultWeek w;
  const WorkingCalendar cal = w.view();
  const GDateTime end = kStart + GTimeDuration::days(3652);
  for (auto _ : state) benchmark::DoNotOptimize(cal.workingDuration(kStart, end));
}
BENCHMARK(BM_TenYearSpan);

}  // namespace
