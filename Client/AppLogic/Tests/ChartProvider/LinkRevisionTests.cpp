// The provider's link revision: the chart keeps which lines have links while
// it stays, so it must move with every change of the rows or of the links.
#include <gtest/gtest.h>

#include "ChartFixture.h"
#include "DbTaskLink.h"

namespace AppLogicTest {
namespace {

class ChartLinkRevision : public ChartProviderTest {
protected:
  // A paint's first call; the revision it leaves.
  std::uint64_t paint() {
    Vexil::Containers::VectorT<int> heights, tops;
    chart->rowHeights(heights, tops);
    return chart->linkRevision();
  }
};

TEST_F(ChartLinkRevision, StaysBetweenPaintsOfTheSameRowsAndMovesWithEveryChange) {
  const std::uint64_t first = paint();
  EXPECT_NE(first, 0u) << "0 would make the chart read every line at every paint";
  EXPECT_EQ(paint(), first);

  // A link added in the model, outside the chart.
  inBlock([&] { TaskLinks::addPredecessor(b1, a1, 2, ""); });
  const std::uint64_t linked = paint();
  EXPECT_NE(linked, first);
  EXPECT_EQ(paint(), linked);

  // Other rows: a collapsed task hides its sub-tasks.
  grid->collapse(line(a) + 1);
  const std::uint64_t collapsed = paint();
  EXPECT_NE(collapsed, linked);
  grid->expandAll();
  const std::uint64_t expanded = paint();
  EXPECT_NE(expanded, collapsed);

  // A link dragged on the chart.
  chart->addLink(line(b), line(a2), 2);
  EXPECT_NE(paint(), expanded);
}

}  // namespace
}  // namespace AppLogicTest
