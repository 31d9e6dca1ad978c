// A team's week in the views: hours typed as h:mm wherever a duration is
// typed, and the approval of a to-do on which more was booked than planned.
#include <gtest/gtest.h>

#include "DurationText.h"
#include "EffortCorrectionForm.h"
#include "TimesheetViewRules.h"
#include "TodoList/TodoListFixture.h"
#include "Ui/ScriptedPrompts.h"
#include "Ui/TextControls.h"

namespace TeamWeekTest {
namespace {

using Vexil::DateTime::GTimeDuration;

constexpr std::int64_t kMinute = 60000;

// Each text as the timesheet's day cell reads it (hours by default) and as
// the ETC and booked boxes read it (days by default, 8 h a day); -1 where
// the text is refused with "Invalid duration.".
TEST(TeamWeekDurations, HoursAndMinutesAreReadWholeOrRefused) {
  const struct {
    const char* text;
    std::int64_t dayCellMinutes;
    std::int64_t effortMinutes;
  } cases[] = {
      {"6:30", 390, 390},       {"0:20", 20, 20},   {"12:05", 725, 725}, {"6:30h", 390, 390},
      {" 6:30 h ", 390, 390},   {"24:00", 1440, 1440}, {"6", 360, 2880},  {"1.5h", 90, 90},
      {"6:3", -1, -1},          {"6:75", -1, -1},   {"6:30x", -1, -1},   {"6:30 d", -1, -1},
      {"1.5:30", -1, -1},       {"-1:30", -1, -1},  {"6:", -1, -1},      {"24:01", -1, 1441},
  };
  const DurationTextUnits units;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<GTimeDuration> cell = TodoViews::dayTimeFromText(c.text, units);
    EXPECT_EQ(cell ? cell->toMilliseconds() / kMinute : -1, c.dayCellMinutes);
    const std::optional<DurationValue> effort = parseTypedDuration(c.text, units, duDays);
    EXPECT_EQ(effort ? effort->getDuration().toMilliseconds() / kMinute : -1, c.effortMinutes);
  }
  // Shown back in hours, the unit it was typed in.
  EXPECT_STREQ(formatDurationString(*parseTypedDuration("6:30", units, duDays), units).c_str(), "6.5h");
}

class TeamWeekApproval : public TodoListTest::TodoListFixture {
protected:
  TEffortCorrectionForm dialog;
  Ui::ScriptedPrompts prompts;
};

// More booked than was left: the ETC falls below 0, the approval proposes
// 0, and "Approve All" approves everything at once with no negative ETC.
TEST_F(TeamWeekApproval, BookingBeyondTheEstimateApprovesNoNegativeEtc) {
  logIn(b->getId());
  inBlock([&] {
    e1->setETC(DurationValue(GTimeDuration::hours(2), duHours));
    e1->setBookedEffort(DurationValue(GTimeDuration::hours(7), duHours));
  });
  EXPECT_EQ(e1->etc().getDuration(), -GTimeDuration::hours(5));
  logIn(a->getId());
  dialog.element = e1;
  dialog.fill();
  Ui::ScopedPrompts scoped(prompts);
  dialog.AllBtnClick();
  EXPECT_EQ(dialog.modalResult(), Ui::ModalResult::Ok);
  EXPECT_TRUE(prompts.asked().empty());
  const std::optional<TodoViews::EffortApprovalChoice> choice = dialog.choice();
  const std::optional<TodoViews::EffortApproval> approval = TodoViews::prepareEffortApproval(*e1, *choice);
  ASSERT_TRUE(approval);
  inBlock([&] { TodoViews::applyEffortApproval(*e1, *approval); });
  EXPECT_EQ(e1->getToDateEffort().getDuration(), GTimeDuration::hours(7));
  EXPECT_EQ(e1->bookedEffort().getDuration().toMilliseconds(), 0);
  EXPECT_EQ(e1->etc().getDuration().toMilliseconds(), 0);
  EXPECT_EQ(e1->getEstimatedEffort().getDuration().toMilliseconds(), 0);
}

// What the approver leaves in the ETC box: a problem names the box and
// keeps the dialog open; nothing ticked says so.
TEST_F(TeamWeekApproval, AnEtcThatIsNoDurationKeepsTheDialogOpen) {
  logIn(a->getId());
  const struct {
    const char* etc;
    bool all;
    const char* said;  // null: the dialog closes with OK
  } cases[] = {
      {"-0.69d", true, "ETC Effort: Invalid duration."},
      {"soon", true, "ETC Effort: Invalid duration."},
      {"1:30", true, nullptr},
      {"0d", true, nullptr},
      {"-0.69d", false, "Nothing is ticked to approve."},
  };
  Ui::ScopedPrompts scoped(prompts);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.etc);
    dialog.element = e1;
    dialog.fill();
    dialog.setModalResult(Ui::ModalResult::None);
    dialog.ETCEdit->setText(QString::fromUtf8(c.etc));
    const std::size_t before = prompts.asked().size();
    if (c.said) prompts.answerMessage(Ui::ModalResult::Ok);
    c.all ? dialog.AllBtnClick() : dialog.OKButtonClick();
    EXPECT_EQ(dialog.modalResult(), c.said ? Ui::ModalResult::None : Ui::ModalResult::Ok);
    ASSERT_EQ(prompts.asked().size(), before + (c.said ? 1 : 0));
    if (c.said) {
      EXPECT_EQ(prompts.asked().back().text, c.said);
    }
  }
}

}  // namespace
}  // namespace TeamWeekTest
