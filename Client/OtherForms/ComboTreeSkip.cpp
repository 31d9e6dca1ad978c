/*
 * Finds the barred node and steps one index past it: with it at 2 of 5, coming from 1 gives 3,
 * from 4 gives 1.
 */
#include "ComboTreeSkip.h"

namespace ComboTreeSkip {

int barredIndex(const std::vector<int>& marks) {
  for (std::size_t i = 0; i < marks.size(); ++i)
    if (marks[i] == kBarredMark) return int(i);
  return 0;
}

int skipTarget(int barred, int last, int count) {
  if (barred >= last) return barred + 1 < count ? barred + 1 : -1;
  return barred - 1 >= 0 ? barred - 1 : -1;
}

}  // namespace ComboTreeSkip
