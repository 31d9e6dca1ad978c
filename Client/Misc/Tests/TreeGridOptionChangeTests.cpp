#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "FakeTreeProvider.h"

namespace {

class Application : public TreeGrid::OptionChanger {};

class CountingHandler final : public TreeGrid::OptionChanger::TreeGridOptionChangeHandler {
public:
  explicit CountingHandler(std::vector<int>& log, int tag) : fLog(log), fTag(tag) {}
  void optionsChanged(const void*) override { fLog.push_back(fTag); }

private:
  std::vector<int>& fLog;
  int fTag;
};

}  // namespace

TEST(TreeGridOptionChange, NotifiesInAttachOrderAndAttachingTwiceGivesTwoEntries) {
  std::vector<int> log;
  Application app;
  CountingHandler a(log, 1), b(log, 2);
  attach(app.optionChangeEvent(), b);
  attach(app.optionChangeEvent(), a);
  attach(app.optionChangeEvent(), b);
  app.optionChangeEvent().fire(nullptr);
  EXPECT_EQ(log, (std::vector<int>{2, 1, 2}));
  EXPECT_EQ(b.events().size(), 2u);
}

TEST(TreeGridOptionChange, AGridDestroyedFirstLeavesNoEntry) {
  std::vector<int> log;
  Application app;
  FakeTreeProvider provider;
  CountingHandler other(log, 7);
  auto grid = std::make_unique<TreeGrid>(nullptr, &provider);
  grid->setColumnCount(2);
  attach(app.optionChangeEvent(), grid->optionHandler());
  attach(app.optionChangeEvent(), other);
  attach(app.optionChangeEvent(), grid->optionHandler());
  int rows = grid->rowCount();
  app.optionChangeEvent().fire(&log);
  EXPECT_EQ(grid->rowCount(), rows) << "the grid's receiver ignores the notice";
  grid.reset();
  EXPECT_EQ(app.optionChangeEvent().handlers().size(), 1u);
  app.optionChangeEvent().fire(nullptr);
  EXPECT_EQ(log, (std::vector<int>{7, 7}));
}

// The grid's destruction walks its list of events: every entry of a
// destroyed broadcaster must be gone from it by then, or the grid would
// write into freed memory. The list itself shows it, with no sanitizer.
TEST(TreeGridOptionChange, TheBroadcasterDestroyedFirstEmptiesTheGridsList) {
  FakeTreeProvider provider;
  auto grid = std::make_unique<TreeGrid>(nullptr, &provider);
  std::vector<int> log;
  auto other = std::make_unique<CountingHandler>(log, 3);
  {
    Application app;
    Application second;
    attach(app.optionChangeEvent(), grid->optionHandler());
    attach(second.optionChangeEvent(), grid->optionHandler());
    attach(app.optionChangeEvent(), grid->optionHandler());
    attach(app.optionChangeEvent(), *other);
    EXPECT_EQ(grid->optionHandler().events().size(), 3u);
  }
  if (!grid->optionHandler().events().empty() || !other->events().empty()) {
    // Destroying them now would touch the freed broadcasters: leak them.
    static_cast<void>(grid.release());
    static_cast<void>(other.release());
    FAIL() << "a receiver still lists a destroyed broadcaster";
  }
  // A broadcaster that lives on keeps its other receivers when the grid goes.
  Application later;
  attach(later.optionChangeEvent(), grid->optionHandler());
  attach(later.optionChangeEvent(), *other);
  grid.reset();
  ASSERT_EQ(later.optionChangeEvent().handlers().size(), 1u);
  EXPECT_EQ(later.optionChangeEvent().handlers().front(), other.get());
  other.reset();
  EXPECT_TRUE(later.optionChangeEvent().handlers().empty());
}
