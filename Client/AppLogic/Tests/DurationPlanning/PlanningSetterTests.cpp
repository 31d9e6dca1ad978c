// The planning setters: a duration text moves the end and stores the unit
// and the working-time flag; the dialog's start moves into working time; a
// project's new calendar is applied to every task or given up whole.
#include <gtest/gtest.h>

#include <stdexcept>

#include "../Support/PlanningFixture.h"
#include "DbPlanPropagation.h"
#include "DurationTexts.h"
#include "InProjCheckoutable.h"
#include "PlanningSetters.h"
#include "ProjectModel.h"
#include "WorkingTime.h"
#include "_SyncClntManager.h"

using namespace AppLogicTest;
using AppLogic::Answer;
using AppLogic::OperationController;
using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;
using Vexil::Sync::SyncObject;

namespace {

// Runs the planning setters on a project tree and compares the dates, unit, flag and calendar they
// leave behind. The fixture replaces check-out and its undo with two recording functions, so the
// global lists show which objects a change took and gave back, in order. Tests build their tasks
// in blocks through task(), call a setter outside a block and then look at the result. The
// calendar tests add a second calendar from shorterDays(), and two of them use checkOutOnApply()
// to check tasks out during the change. The globals and the operation controller outlive a single
// test, so SetUp() sets them anew.
std::vector<SyncObject*> gCheckedOut;
std::vector<SyncObject*> gUndone;
int gFailAtCheckout = 0;  // the n-th check-out throws a non-library exception

// Without a server a check-out is only recorded (the tasks are the
// account's already).
void checkoutLocally(SyncObject* object) {
  // The throw comes before the object is recorded, so a failed check-out never appears in the
  // list. With gFailAtCheckout at 2 and one object recorded, 1 + 1 == 2 throws; 0 turns the
  // failure off.
  if (gFailAtCheckout && int(gCheckedOut.size()) + 1 == gFailAtCheckout) throw std::runtime_error("link lost");
  gCheckedOut.push_back(object);
}
void recordUndo(SyncObject* object) { gUndone.push_back(object); }

class Planning : public PlanningFixture {
protected:
  void SetUp() override {
    PlanningFixture::SetUp();
    gCheckedOut.clear();
    gUndone.clear();
    gFailAtCheckout = 0;
    c().setCheckoutFunction(&checkoutLocally);
    AppLogic::setUndoCheckoutFunction(&recordUndo);
    c().disableYesToAll();
    inBlock([&] {
      p = project("P");
      p->options()->setStartDate(GDateTime(2000, 1, 1));
      p->options()->setFinishDate(GDateTime(2100, 1, 1));
    });
  }
  void TearDown() override {
    // The controller is one shared instance, so the recorders are taken out again before the base
    // fixture ends.
    c().setCheckoutFunction(nullptr);
    AppLogic::setUndoCheckoutFunction(nullptr);
    PlanningFixture::TearDown();
  }
  OperationController& c() { return OperationController::instance(); }
  TaskTreeNode* task(const char* name, const GDateTime& start, const GDateTime& end) {
    TaskTreeNode* t = nullptr;
    inBlock([&] {
      t = addTask(p->taskTreeRoot(), name);
      t->setPlannedDates(start, end);
      t->recomputeSpan();
    });
    return t;
  }
  // Every task a plan change is applied to is checked out automatically,
  // as for tasks another account gave back.
  void checkOutOnApply() {
    script.answers[OperationController::kPlanApply] = [this](std::intptr_t, std::intptr_t info) {
      // The plan change arrives as an integer and has to be cast back before its tasks can be
      // walked. A task changed twice is checked out twice, which the approved-task test counts on.
      reinterpret_cast<PlanChangeInfo*>(info)->forEach(
          [this](TaskTreeNode* t, const PlanChangeInfo::TaskChangeInfo&) { c().checkoutAndRemember(t); });
      return -1;
    };
  }
  // 09:00-12:00 and 13:00-17:00 on the working days.
  WorkingTime* shorterDays() {
    WorkingTime* calendar = nullptr;
    inBlock([&] {
      // The group first: allocated inside the arguments it would take the
      // calendar's id.
      const std::uint32_t g = newGroup();
      calendar = new (storage.get()) WorkingTime(g);
      WorkingDay day = WorkingDay::defaultWorkingDay();
      // Only the morning slot is replaced, in milliseconds from midnight: 9 * 3600000 = 32400000
      // is 09:00. The afternoon slot stays, so a day shrinks from 8 working hours to 7.
      day.setSlot(0, 9 * 3600000, 12 * 3600000);
      for (int position = 0; position < 7; ++position)
        if (calendar->getWeekDay(position).isWorking()) calendar->setWeekDay(position, day);
    });
    return calendar;
  }
  Project* p = nullptr;
  const GDateTime friday16{2024, 3, 8, 16, 0, 0, 0};
  const GDateTime monday8{2024, 3, 11, 8, 0, 0, 0};
};

TEST_F(Planning, DurationTextMovesTheEndAndStoresUnitAndFlag) {
  TaskTreeNode* t = task("T", friday16, friday16 + GTimeDuration::hours(1));
  AppLogic::safeSetPlannedDurationString(t, "2ed");
  EXPECT_EQ(t->plannedStart(), friday16);
  // An elapsed day counts 8 hours and runs through nights and weekends: 2 * 8 = 16 hours from
  // Friday 16:00 end on Saturday 08:00.
  EXPECT_EQ(t->plannedEnd(), GDateTime(2024, 3, 9, 8, 0, 0, 0));
  EXPECT_FALSE(t->useWorkingTime());
  EXPECT_EQ(t->durationUnit(), 2);
  EXPECT_EQ(AppLogic::getPlannedDurationString(t), "2ed");

  AppLogic::safeSetPlannedDurationString(t, "2d");
  // Two working days are 16 working hours: 1 on Friday until 17:00, 8 on Monday and 7 on Tuesday,
  // which end at 16:00 because of the break from 12:00 to 13:00.
  EXPECT_EQ(t->plannedEnd(), GDateTime(2024, 3, 12, 16, 0, 0, 0));
  EXPECT_TRUE(t->useWorkingTime());
  EXPECT_EQ(AppLogic::getPlannedDurationString(t), "2d");

  AppLogic::safeSetPlannedDurationString(t, "3h");
  EXPECT_EQ(t->durationUnit(), 1);
  // Read after the accepted "3h", so the refused text below is compared with the latest stored
  // state.
  const GDateTime end = t->plannedEnd();
  // A word that is no unit is refused and changes nothing.
  EXPECT_THROW(AppLogic::safeSetPlannedDurationString(t, "1q"), Vexil::Exceptions::UserExceptionT<int>);
  EXPECT_EQ(t->durationUnit(), 1);
  EXPECT_EQ(t->plannedEnd(), end);
}

// 3 elapsed days, also for a sub-task inside a working-time parent.
TEST_F(Planning, AnElapsedSubTaskStaysInsideItsWorkingParent) {
  // The elapsed end, Tuesday 08:00, is where the working-time parent's next
  // interval starts: the parent grows to it and keeps its sub-task inside.
  TaskTreeNode* parent = task("A", monday8, monday8 + GTimeDuration::hours(9));
  TaskTreeNode* child = nullptr;
  inBlock([&] {
    child = addTask(parent, "A1");
    child->setPlannedDates(monday8, monday8 + GTimeDuration::hours(4));
    child->recomputeSpan();
  });
  // The blank between number and unit is accepted; the text read back below has none.
  AppLogic::safeSetPlannedDurationString(child, "3 ed");
  EXPECT_EQ(child->plannedStart(), monday8);
  // 3 * 8 = 24 hours, well past the 9 hours the parent spans at first, so the parent has to move
  // its own end.
  EXPECT_EQ(child->plannedEnd(), monday8 + GTimeDuration::hours(24));
  EXPECT_FALSE(child->useWorkingTime());
  EXPECT_EQ(child->durationUnit(), 2);
  EXPECT_EQ(AppLogic::getPlannedDurationString(child), "3ed");
  EXPECT_GE(parent->plannedEnd(), child->plannedEnd());
  EXPECT_EQ(parent->plannedStart(), monday8);
}

TEST_F(Planning, ParentGrowsLeftToAnElapsedSubTaskOutsideWorkingTime) {
  TaskTreeNode* parent = task("A", monday8, monday8 + GTimeDuration::hours(9));
  TaskTreeNode* child = nullptr;
  inBlock([&] {
    child = addTask(parent, "A1");
    // With the flag off, a start on a Sunday has to stay exactly as given.
    child->setUseWorkingTime(false);
    child->setPlannedDates(monday8, monday8 + GTimeDuration::hours(4));
    child->recomputeSpan();
  });
  const GDateTime sunday10(2024, 3, 10, 10, 0, 0, 0);
  AppLogic::safeSetStartTime(child, sunday10, 0);
  EXPECT_EQ(child->plannedStart(), sunday10);
  // The parent may begin earlier than its sub-task; what must hold is that it covers the
  // sub-task's start.
  EXPECT_LE(parent->plannedStart(), sunday10);
}

TEST_F(Planning, EmptyOrNumberlessTextsChangeNothing) {
  TaskTreeNode* t = task("T", friday16, friday16 + GTimeDuration::hours(1));
  // Unit 1 differs from the 2 that "ed" stores, so a unit written before the missing number was
  // noticed would show up below.
  inBlock([&] { t->setDurationUnit(1); });
  AppLogic::safeSetPlannedDurationString(t, "");
  // An empty text is no error: the call returns without throwing and must not leave a transaction
  // open.
  EXPECT_FALSE(Vexil::Sync::SyncClientTransactMngr::instance().isInTransaction());
  EXPECT_THROW(AppLogic::safeSetPlannedDurationString(t, "ed"), Vexil::Exceptions::UserExceptionT<int>);
  // This call brings a new start as well. The refused duration must keep that start from being
  // stored too, so the task still begins on Friday at 16:00.
  EXPECT_THROW(AppLogic::setStartAndDuration(t, monday8, "days"), Vexil::Exceptions::UserExceptionT<int>);
  EXPECT_EQ(t->plannedStart(), friday16);
  EXPECT_EQ(t->plannedEnd(), friday16 + GTimeDuration::hours(1));
  EXPECT_EQ(t->durationUnit(), 1);
  EXPECT_TRUE(t->useWorkingTime());
}

TEST_F(Planning, DialogStartMovesIntoWorkingTimeOnlyForWorkingDurations) {
  TaskTreeNode* t = task("T", friday16, friday16 + GTimeDuration::hours(1));
  const GDateTime thursday20(2024, 3, 7, 20, 0, 0, 0);
  AppLogic::setStartAndDuration(t, thursday20, "1d");
  // Thursday 20:00 lies after the working day, so the start moves on to Friday 08:00. One day is 8
  // working hours, which with the break end at 17:00.
  EXPECT_EQ(t->plannedStart(), GDateTime(2024, 3, 8, 8, 0, 0, 0));
  EXPECT_EQ(t->plannedEnd(), GDateTime(2024, 3, 8, 17, 0, 0, 0));
  TaskTreeNode* elapsed = task("E", friday16, friday16 + GTimeDuration::hours(1));
  inBlock([&] { elapsed->setUseWorkingTime(false); });
  AppLogic::setStartAndDuration(elapsed, thursday20, "1ed");
  EXPECT_EQ(elapsed->plannedStart(), thursday20);
  // The 8 elapsed hours run through the night, from Thursday 20:00 to Friday 04:00.
  EXPECT_EQ(elapsed->plannedEnd(), thursday20 + GTimeDuration::hours(8));
}

TEST_F(Planning, NewCalendarReappliesEverySpanAndStepsOncePerNode) {
  TaskTreeNode* a = task("A", monday8, monday8 + GTimeDuration::hours(4));
  TaskTreeNode* b = task("B", monday8, monday8 + GTimeDuration::hours(9));
  WorkingTime* calendar = shorterDays();
  OperationController::BusySection busy(OperationController::bfProgress);
  // Steps are measured from here, so the check does not depend on where the progress position
  // stood before.
  const std::int32_t before = c().progressPosition();
  EXPECT_TRUE(AppLogic::changeProjectWorkingTime(p, calendar));
  EXPECT_EQ(c().progressPosition() - before, 3);  // the root and two tasks
  EXPECT_EQ(frame.progressText, "Processing project tasks...");
  EXPECT_EQ(a->plannedStart(), GDateTime(2024, 3, 11, 9, 0, 0, 0));
  // The 4 working hours are kept, not the clock times: 3 from 09:00 to 12:00 and 1 from 13:00 to
  // 14:00.
  EXPECT_EQ(a->plannedEnd(), GDateTime(2024, 3, 11, 14, 0, 0, 0));
  // Monday now holds 7 of them, and the eighth runs from 09:00 to 10:00 on Tuesday.
  EXPECT_EQ(b->plannedEnd(), GDateTime(2024, 3, 12, 10, 0, 0, 0));  // 8 working hours
  // 08:30 is working time in the default calendar but not in the shorter one, so this one moment
  // tells which of them the project uses.
  EXPECT_FALSE(p->workingTime()->isWorkingTime(GDateTime(2024, 3, 11, 8, 30, 0, 0)));
  EXPECT_FALSE(Vexil::Sync::SyncClientTransactMngr::instance().isInTransaction());
}

TEST_F(Planning, ApprovedTaskInTheWayGivesUpTheWholeChange) {
  TaskTreeNode* a = task("Alpha", monday8, monday8 + GTimeDuration::hours(4));
  TaskTreeNode* b = task("Beta", monday8, monday8 + GTimeDuration::hours(4));
  // Beta is approved and Alpha is not, so the change gets through Alpha before it meets the
  // conflict and leaves something to undo.
  inBlock([&] { ASSERT_TRUE(b->getExtra()->approvePlan()); });
  checkOutOnApply();
  WorkingTime* calendar = shorterDays();
  frame.answers = {Answer::Yes, Answer::Yes, Answer::Yes};
  OperationController::BusySection busy(OperationController::bfProgress | OperationController::bfHourglass);
  EXPECT_FALSE(AppLogic::changeProjectWorkingTime(p, calendar));

  ASSERT_FALSE(frame.messages.empty());
  EXPECT_EQ(frame.messages.back(), 28);
  EXPECT_EQ(frame.texts.back(), "Cannot change working time because it conflicts with already approved task Beta'");
  EXPECT_EQ(frame.progressText, "Undoing changes...");
  // Alpha took two changes (its span, then its start into working time).
  ASSERT_EQ(gCheckedOut, (std::vector<SyncObject*>{a, a}));
  // Each recorded check-out is undone once, repeats included, so Alpha stands in this list twice
  // as well.
  EXPECT_EQ(gUndone, gCheckedOut);
  // Rolled back: calendar, dates and the check-out as before.
  EXPECT_FALSE(Vexil::Sync::SyncClientTransactMngr::instance().isInTransaction());
  EXPECT_TRUE(p->workingTime()->isWorkingTime(GDateTime(2024, 3, 11, 8, 30, 0, 0)));
  EXPECT_EQ(a->plannedStart(), monday8);
  EXPECT_EQ(a->plannedEnd(), monday8 + GTimeDuration::hours(4));
  // The next transaction opens as usual.
  AppLogic::safeSetPlannedDurationString(a, "1h");
  // One working hour from 08:00 ends at 09:00 only under the restored calendar; the shorter one
  // has no working time before 09:00.
  EXPECT_EQ(a->plannedEnd(), monday8 + GTimeDuration::hours(1));
}

TEST_F(Planning, ForeignExceptionIsUndoneRolledBackAndPassedOn) {
  TaskTreeNode* a = task("Alpha", monday8, monday8 + GTimeDuration::hours(4));
  task("Beta", monday8, monday8 + GTimeDuration::hours(4));
  checkOutOnApply();
  // The first check-out succeeds and the second throws, so the change breaks off with exactly one
  // check-out to undo.
  gFailAtCheckout = 2;
  WorkingTime* calendar = shorterDays();
  frame.answers = {Answer::Yes, Answer::Yes, Answer::Yes, Answer::Yes};
  OperationController::BusySection busy(OperationController::bfProgress);
  EXPECT_THROW(AppLogic::changeProjectWorkingTime(p, calendar), std::runtime_error);
  EXPECT_EQ(gCheckedOut, std::vector<SyncObject*>{a});
  EXPECT_EQ(gUndone, gCheckedOut);
  EXPECT_FALSE(Vexil::Sync::SyncClientTransactMngr::instance().isInTransaction());
  EXPECT_TRUE(p->workingTime()->isWorkingTime(GDateTime(2024, 3, 11, 8, 30, 0, 0)));
  EXPECT_EQ(a->plannedEnd(), monday8 + GTimeDuration::hours(4));
  // One check-out is still recorded, so without this reset the next one would be number 2 again
  // and throw. The calendar was made in a block of its own before the failed change, so it is
  // still there to be applied.
  gFailAtCheckout = 0;
  EXPECT_TRUE(AppLogic::changeProjectWorkingTime(p, calendar));
}

}  // namespace
