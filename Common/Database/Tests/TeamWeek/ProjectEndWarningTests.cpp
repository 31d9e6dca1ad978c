// The question about a task that ends after its project's finish: the
// finish date names the project's last day, so a task ending on that day is
// inside the project and asks nothing.
#include <gtest/gtest.h>

#include "Tests/Support/PlanTestSupport.h"

using namespace TaskTest;

namespace {

class ProjectEndWarning : public PlanTest {};

TEST_F(ProjectEndWarning, OnlyATaskEndingAfterTheFinishDayAsks) {
  struct Case {
    const char* what;
    GDateTime end;
    bool asked;
  };
  // The project finishes on Friday 8 March (a date, as the project dialog stores it).
  const Case cases[] = {
      {"the day before", at(7, 17), false},
      {"the finish day's morning", at(8, 9), false},
      {"the finish day's evening", at(8, 17), false},
      {"the next working day", at(11, 9), true},
  };
  p->options()->setFinishDate(GDateTime(2024, 3, 8));
  script.answers[PlanChangeInfo::kEventAfterProjectFinish] = [](std::intptr_t, std::intptr_t) { return 0; };
  TaskTreeNode* t = day(root, "Pack", 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    forget();
    PlanChangeInfo change(storage.get());
    change.recordChange(t, at(5, 8), c.end);
    EXPECT_TRUE(change.checkProjectDates());
    EXPECT_EQ(script.count(PlanChangeInfo::kEventAfterProjectFinish), c.asked ? 1 : 0);
  }
}

}  // namespace
