// The notification window's Next, Previous and Done over three notifications.
#include <gtest/gtest.h>

#include <vector>

#include "NotificationSteps.h"

namespace {

// A fixed list of texts to step through.
class Texts : public AppLogic::NotificationList {
public:
  explicit Texts(std::vector<std::string> texts) : fTexts(std::move(texts)) {}
  int count() const override { return int(fTexts.size()); }
  // at() throws for an index outside the list, so a step too far fails the test instead of reading
  // stray memory.
  std::string textAt(int index) const override { return fTexts.at(std::size_t(index)); }

private:
  std::vector<std::string> fTexts;
};

TEST(NotificationSteps, NextAndPreviousWalkThreeNotifications) {
  Texts three({"first", "second", "third"});
  AppLogic::NotificationSteps steps(three);
  EXPECT_EQ(steps.text(), "first");
  EXPECT_FALSE(steps.canPrevious());
  EXPECT_TRUE(steps.canNext());

  steps.next();
  EXPECT_TRUE(steps.canPrevious());
  steps.next();
  EXPECT_EQ(steps.text(), "third");
  EXPECT_FALSE(steps.canNext());
  steps.next();  // not enabled: nothing happens
  // Index 2 is the last of three; current() counts from 0.
  EXPECT_EQ(steps.current(), 2);

  steps.previous();
  EXPECT_EQ(steps.current(), 1);
  // Going back does not lower furthest(): it keeps the highest index reached.
  EXPECT_EQ(steps.furthest(), 2);
  EXPECT_EQ(steps.text(), "second");
  steps.previous();
  // The call before went from 1 to 0, so this one has nowhere to go and must leave the index at 0.
  steps.previous();
  EXPECT_EQ(steps.current(), 0);
  EXPECT_EQ(steps.text(), "first");
  EXPECT_EQ(steps.furthest(), 2);
}

// With an empty list text() must answer by itself, since asking for entry 0 would throw.
TEST(NotificationSteps, NoNotificationsEnableNeitherWay) {
  Texts none({});
  AppLogic::NotificationSteps steps(none);
  EXPECT_FALSE(steps.canNext());
  EXPECT_FALSE(steps.canPrevious());
  EXPECT_EQ(steps.text(), "");
}

}  // namespace
