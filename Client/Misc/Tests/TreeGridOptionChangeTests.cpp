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

TEST(TreeGridOptionChange, TheBroadcasterDestroyedFirstEmptiesTheGridsList) {
  FakeTreeProvider provider;
  TreeGrid grid(nullptr, &provider);
  {
    Application app;
    Application second;
    attach(app.optionChangeEvent(), grid.optionHandler());
    attach(second.optionChangeEvent(), grid.optionHandler());
    EXPECT_EQ(grid.optionHandler().events().size(), 2u);
  }
  EXPECT_TRUE(grid.optionHandler().events().empty());
  // The grid's destruction afterwards touches no freed event (checked under ASan).
}
