// The question asked when a task would end after its project's finish says
// that the task ends later, not earlier.
#include <gtest/gtest.h>

#include "AppMessages.h"

namespace team_week_texts {

TEST(TeamWeekTexts, TheProjectEndQuestionSaysTheTaskEndsLater) {
  EXPECT_EQ(AppLogic::appMessage(22, {"Pack", "Office Move"}),
            "Finishing time of the task \"Pack\" is later then finishing time time of th project \"Office Move\", "
            "Ignor and continue?");
}

}  // namespace team_week_texts
