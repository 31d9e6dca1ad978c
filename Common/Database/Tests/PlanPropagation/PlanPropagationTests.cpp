// Moving planned dates: snapping to working time, pushes and light follows
// through links, refusals that cut a move back, circular links, parents and
// subtasks, the project-date question and durations. Every case checks the
// tasks the apply step writes (and the transaction would send).
#include <gtest/gtest.h>

#include "Tests/Support/PlanTestSupport.h"

using namespace TaskTest;

namespace {

// Moves planned dates through PlanPropagation and checks where the moved task, its linked tasks,
// parents and subtasks end up. Tasks are set up first and forget() then clears what the set-up
// recorded, so that applies and sent describe the move alone. A move is tried out on the tasks
// before the apply step, and a refusal or an abort must put the old dates back. The 4th is a
// Monday, and working time runs from 8:00 to 12:00 and from 13:00 to 17:00 on weekdays.
class PlanPropagationTest : public PlanTest {};

// The end flag chooses which date is moved to the given time; start and finish are the dates
// expected afterwards for a task that fills Monday the 4th.
struct SnapCase {
  const char* what;
  bool end;
  GDateTime to;
  GDateTime start, finish;
};

TEST_F(PlanPropagationTest, DatesSnapToTheWorkingTimeOfTheDefaultCalendar) {
  // Starts snap forward and ends snap back. Saturday the 9th as a start gives Monday the 11th with
  // the full day kept; as an end it gives Friday 17:00. An end at 12:30 falls back to 12:00, but
  // one at exactly 8:00 is left alone although no work precedes it that day.
  const SnapCase cases[] = {
      {"start on a Saturday", false, at(9, 10), at(11, 8), at(11, 17)},
      {"end on a Saturday", true, at(9, 10), at(4, 8), at(8, 17)},
      {"end in the lunch break", true, at(5, 12, 30), at(4, 8), at(5, 12)},
      {"end on an interval's start", true, at(5, 8), at(4, 8), at(5, 8)},
  };
  for (const SnapCase& c : cases) {
    SCOPED_TRACE(c.what);
    TaskTreeNode* t = day(root, c.what, 4);
    forget();
    // The last argument tells whether the duration is kept: the end moves with false and leaves
    // the start in place, the start moves with true and takes the end along.
    if (c.end)
      PlanPropagation::setPlannedEnd(t, c.to, false);
    else
      PlanPropagation::setPlannedStart(t, c.to, true);
    EXPECT_EQ(t->plannedStart(), c.start);
    EXPECT_EQ(t->plannedEnd(), c.finish);
    EXPECT_EQ(applies, 1);
    EXPECT_EQ(sent, ids({t}));
    // The guard flags belong to a move in progress; one left set could get in the way of the next
    // move.
    EXPECT_EQ(t->flags() & (TaskTreeNode::tfStartGuard | TaskTreeNode::tfEndGuard), 0u);
  }
}

TEST_F(PlanPropagationTest, AnEndOnTuesdayMorningIsMeasuredFromMondayEvening) {
  // The parent is not widened: during the move the child ends Monday 17:00.
  TaskTreeNode* parent = day(root, "Parent", 4);
  TaskTreeNode* child = task(parent, "Child", at(4, 8), at(4, 12));
  TaskTreeNode* next = task(root, "Next", at(4, 17), at(4, 17));
  // Next runs on elapsed time, so its pushed start at 18:00 is not snapped to working time.
  next->setUseWorkingTime(false);
  link(child, next, TaskLink::EndToStart, elapsed(GTimeDuration::hours(1)));
  forget();
  // The child's end is stored as Tuesday 8:00 but counts as Monday 17:00 for the push. Counted
  // from the stored date, Next would start on Tuesday at 9:00 instead.
  PlanPropagation::setPlannedEnd(child, at(5, 8), false);
  EXPECT_EQ(child->plannedEnd(), at(5, 8));
  EXPECT_EQ(parent->plannedEnd(), at(4, 17));
  // Pushed one elapsed hour after Monday 17:00.
  EXPECT_EQ(next->plannedStart(), at(4, 18));
  EXPECT_EQ(sent, ids({child, next}));
}

TEST_F(PlanPropagationTest, FinishToStartPushesEveryChainedSuccessorKeepingDurations) {
  TaskTreeNode* a = day(root, "A", 4);
  TaskTreeNode* b = day(root, "B", 5);
  // C holds 12 working hours: 8 on Wednesday and 4 on Thursday. Pushed to Friday the 8th, it works
  // 8 hours there and the other 4 on Monday the 11th, ending at 12:00.
  TaskTreeNode* c = task(root, "C", at(6, 8), at(7, 12));
  TaskTreeNode* other = day(root, "Other", 4);
  link(a, b, TaskLink::EndToStart);
  link(b, c, TaskLink::EndToStart);
  forget();
  PlanPropagation::setPlannedStart(a, at(6, 8), true);
  EXPECT_EQ(a->plannedStart(), at(6, 8));
  EXPECT_EQ(a->plannedEnd(), at(6, 17));
  EXPECT_EQ(b->plannedStart(), at(7, 8));
  EXPECT_EQ(b->plannedEnd(), at(7, 17));
  EXPECT_EQ(c->plannedStart(), at(8, 8));
  EXPECT_EQ(c->plannedEnd(), at(11, 12));
  EXPECT_EQ(other->plannedStart(), at(4, 8));
  EXPECT_EQ(sent, ids({a, b, c}));
  // The whole chain goes through one apply step, not one for each pushed task.
  EXPECT_EQ(script.count(PlanChangeInfo::kEventApply), 1);
}

TEST_F(PlanPropagationTest, MovingEarlierOffersSuccessorsALightFollowAsFarAsTheirOtherLinksAllow) {
  TaskTreeNode* a = day(root, "A", 6);
  TaskTreeNode* b = day(root, "B", 7);
  TaskTreeNode* c = day(root, "C", 8);
  link(a, b, TaskLink::EndToStart);
  link(b, c, TaskLink::EndToStart);
  forget();
  // A now ends on Monday, so B can follow to Tuesday and C to Wednesday, each starting right after
  // its predecessor.
  PlanPropagation::setPlannedStart(a, at(4, 8), true);
  EXPECT_EQ(b->plannedStart(), at(5, 8));
  EXPECT_EQ(c->plannedStart(), at(6, 8));
  EXPECT_EQ(sent, ids({a, b, c}));

  // A second predecessor ending Tuesday holds B at Wednesday.
  TaskTreeNode* x = day(root, "X", 5);
  // Moving A back first pushes B to Thursday again, which leaves a gap after X; adding the second
  // link then has nothing to push.
  PlanPropagation::setPlannedStart(a, at(6, 8), true);
  ASSERT_EQ(b->plannedStart(), at(7, 8));
  link(x, b, TaskLink::EndToStart);
  forget();
  PlanPropagation::setPlannedStart(a, at(4, 8), true);
  EXPECT_EQ(b->plannedStart(), at(6, 8));
  EXPECT_EQ(b->plannedEnd(), at(6, 17));
  EXPECT_EQ(x->plannedStart(), at(5, 8));
  EXPECT_EQ(c->plannedStart(), at(7, 8));
  EXPECT_EQ(sent, ids({a, b, c}));
}

TEST_F(PlanPropagationTest, ASuccessorPastPlanningCutsTheMoveBackOrRefusesIt) {
  TaskTreeNode* a = day(root, "A", 4);
  TaskTreeNode* b = day(root, "B", 7);
  link(a, b, TaskLink::EndToStart);
  // An approved plan fixes B's dates, so a push that would reach B has to be limited or refused.
  ASSERT_TRUE(b->getExtra()->approvePlan());
  forget();
  // Friday would push B; A goes only as far as Wednesday.
  PlanPropagation::setPlannedStart(a, at(8, 8), true);
  EXPECT_EQ(a->plannedStart(), at(6, 8));
  EXPECT_EQ(a->plannedEnd(), at(6, 17));
  EXPECT_EQ(b->plannedStart(), at(7, 8));
  EXPECT_EQ(sent, ids({a}));

  // Nothing left of the move: message 186 naming B, no change, no apply.
  TaskTreeNode* c = day(root, "C", 7);
  // C would have to follow B, but B cannot move, so the refusal must name B and not C.
  link(b, c, TaskLink::EndToStart);
  b->setPlannedDates(at(7, 8), at(7, 17));
  forget();
  try {
    // A already ends on Wednesday at 17:00, right before B's start, so not even part of this move
    // is possible and it throws instead of being cut back.
    PlanPropagation::setPlannedStart(a, at(7, 8), true);
    FAIL() << "no refusal";
  } catch (const TaskTreeNode::CantChangeApprovedTask& e) {
    EXPECT_EQ(e.task, b);
    EXPECT_NE(std::string(e.what()).find("'B'"), std::string::npos) << e.what();
  }
  EXPECT_EQ(a->plannedStart(), at(6, 8));
  EXPECT_EQ(a->plannedEnd(), at(6, 17));
  EXPECT_EQ(applies, 0);

  // The task itself past planning: refused at once.
  forget();
  EXPECT_THROW(PlanPropagation::setPlannedStart(b, at(11, 8), true), TaskTreeNode::CantChangeApprovedTask);
  EXPECT_EQ(b->plannedStart(), at(7, 8));
  EXPECT_EQ(applies, 0);
}

TEST_F(PlanPropagationTest, ACircularLinkIsRefusedWithNothingChanged) {
  TaskTreeNode* a = day(root, "A", 4);
  TaskTreeNode* b = day(root, "B", 5);
  link(a, b, TaskLink::EndToStart);
  forget();
  try {
    // A already leads to B, so this link would close the loop and each task would push the other
    // without end.
    link(b, a, TaskLink::EndToStart);
    FAIL() << "no circular link error";
  } catch (const TaskTreeNode::CircularLinkError& e) {
    EXPECT_STREQ(e.what(), "Cannot create circular links between tasks.");
  }
  EXPECT_EQ(a->plannedStart(), at(4, 8));
  EXPECT_EQ(a->plannedEnd(), at(4, 17));
  EXPECT_EQ(b->plannedStart(), at(5, 8));
  EXPECT_EQ(b->plannedEnd(), at(5, 17));
  // The refused link must be missing from both of its ends, while the first link from A to B
  // stays.
  EXPECT_EQ(a->predecessorCount(), 0u);
  EXPECT_EQ(b->successorCount(), 0u);
  EXPECT_EQ(a->successorCount(), 1u);
  for (TaskTreeNode* t : {a, b}) EXPECT_EQ(t->flags() & (TaskTreeNode::tfStartGuard | TaskTreeNode::tfEndGuard), 0u);
  EXPECT_EQ(applies, 0);
}

TEST_F(PlanPropagationTest, AParentWithDatesFromSubtasksFollowsThemAndIgnoresDirectChanges) {
  TaskTreeNode* parent = day(root, "Parent", 4);
  TaskTreeNode* one = day(parent, "One", 4);
  TaskTreeNode* two = day(parent, "Two", 6);
  forget();
  // The parent takes the earliest start and the latest end of its subtasks: Monday 8:00 from One
  // and Wednesday 17:00 from Two. The subtasks keep their dates, so just the parent is sent.
  PlanPropagation::setUseSubTaskDates(parent, true);
  EXPECT_EQ(parent->plannedStart(), at(4, 8));
  EXPECT_EQ(parent->plannedEnd(), at(6, 17));
  EXPECT_EQ(sent, ids({parent}));

  forget();
  // A direct change is ignored without an error. The apply step still runs once, but it has no
  // changed task to send.
  PlanPropagation::setPlannedStart(parent, at(8, 8), false);
  EXPECT_EQ(parent->plannedStart(), at(4, 8));
  EXPECT_EQ(applies, 1);
  EXPECT_TRUE(sent.empty());

  forget();
  PlanPropagation::setPlannedStart(two, at(7, 8), true);
  EXPECT_EQ(parent->plannedEnd(), at(7, 17));
  EXPECT_EQ(sent, ids({two, parent}));
  forget();
  // The parent's start moves later along with One, so dates taken from subtasks may also shrink
  // the parent's span.
  PlanPropagation::setPlannedStart(one, at(5, 8), true);
  EXPECT_EQ(parent->plannedStart(), at(5, 8));
  EXPECT_EQ(parent->plannedEnd(), at(7, 17));
  EXPECT_EQ(sent, ids({one, parent}));
}

TEST_F(PlanPropagationTest, AParentGrowsOneSidePerStepAndNeverShrinks) {
  TaskTreeNode* parent = task(root, "Parent", at(5, 8), at(6, 17));
  // The child may be set up reaching beyond its parent; growing the parent is left to the moves
  // below.
  TaskTreeNode* child = task(parent, "Child", at(5, 8), at(8, 12));
  forget();
  // Starts before and ends after the parent: only the start side grows.
  PlanPropagation::setPlannedStart(child, at(4, 13), true);
  EXPECT_EQ(parent->plannedStart(), at(4, 13));
  EXPECT_EQ(parent->plannedEnd(), at(6, 17));
  EXPECT_EQ(sent, ids({child, parent}));

  forget();
  // Now the child's start fits inside the parent and its end on Friday at 12:00 does not, so this
  // step widens the end. The start gained earlier stays at Monday 13:00.
  PlanPropagation::setPlannedStart(child, at(5, 8), true);
  EXPECT_EQ(parent->plannedStart(), at(4, 13));
  EXPECT_EQ(parent->plannedEnd(), at(8, 12));
  EXPECT_EQ(sent, ids({child, parent}));

  // A later parent start moves the subtask along, keeping its duration.
  forget();
  // The child is put back inside the parent before the parent's start moves past it.
  child->setPlannedDates(at(5, 8), at(5, 17));
  PlanPropagation::setPlannedStart(parent, at(6, 8), false);
  EXPECT_EQ(child->plannedStart(), at(6, 8));
  EXPECT_EQ(child->plannedEnd(), at(6, 17));
  EXPECT_EQ(sent, ids({child, parent}));
}

// Holds a working-time parent and an elapsed sub-task before and after a move, and the start of an
// elapsed task linked behind the parent. That last date reveals which parent end was used for
// pushing, which can differ from the end that is stored.
struct ElapsedSubTaskCase {
  const char* what;
  bool moveParent;  // else the elapsed sub-task moves
  bool end;
  GDateTime to;
  GDateTime parentStart, parentEnd, childStart, childEnd;  // before
  GDateTime wantParentStart, wantParentEnd, wantChildStart, wantChildEnd;
  GDateTime wantNextStart;  // one elapsed hour after the parent's end during the move
};

// A working-time parent snaps a date in non-working time, but never so far
// that it cuts off an elapsed sub-task lying between the snapped date and the
// date asked for: pulling the sub-task back in would meet its own guard.
TEST_F(PlanPropagationTest, AWorkingTimeParentGrowsToAnElapsedSubTaskOutsideWorkingTime) {
  // In the first case, snapping Tuesday 8:00 back to Monday 17:00 would cut off the sub-task, so
  // the parent really ends on Tuesday and Next starts at 9:00. In the second, the parent starts on
  // Sunday at 10:00 with its sub-task instead of on Monday at 8:00. In the third the sub-task ends
  // on Friday, so nothing prevents counting from Monday 17:00, and Next starts at 18:00.
  const ElapsedSubTaskCase cases[] = {
      {"sub-task ends Tuesday 08:00 after a Friday start", false, true, at(12, 8),  //
       at(8, 8), at(8, 17), at(8, 8), at(8, 12),                                   //
       at(8, 8), at(12, 8), at(8, 8), at(12, 8), at(12, 9)},
      {"sub-task starts on a Sunday", false, false, at(10, 10),  //
       at(11, 8), at(11, 17), at(11, 8), at(11, 12),             //
       at(10, 10), at(11, 17), at(10, 10), at(11, 12), at(11, 18)},
      // Nothing in the gap: the end still counts as Monday 17:00.
      {"parent end Tuesday 08:00, sub-task ends Friday", true, true, at(12, 8),  //
       at(8, 8), at(8, 17), at(8, 8), at(8, 12),                                //
       at(8, 8), at(12, 8), at(8, 8), at(8, 12), at(11, 18)},
  };
  for (const ElapsedSubTaskCase& c : cases) {
    SCOPED_TRACE(c.what);
    TaskTreeNode* parent = task(root, "Parent", c.parentStart, c.parentEnd);
    TaskTreeNode* child = task(parent, "Child", c.childStart, c.childEnd);
    child->setUseWorkingTime(false);
    // Next starts exactly where the link allows, so creating the link moves nothing, and a later
    // difference from this date means that the move pushed it.
    const GDateTime nextStart = c.parentEnd + GTimeDuration::hours(1);
    TaskTreeNode* next = task(root, "Next", nextStart, nextStart);
    next->setUseWorkingTime(false);
    link(parent, next, TaskLink::EndToStart, elapsed(GTimeDuration::hours(1)));
    forget();
    TaskTreeNode* moved = c.moveParent ? parent : child;
    if (c.end)
      EXPECT_NO_THROW(PlanPropagation::setPlannedEnd(moved, c.to, false));
    else
      EXPECT_NO_THROW(PlanPropagation::setPlannedStart(moved, c.to, false));
    EXPECT_EQ(child->plannedStart(), c.wantChildStart);
    EXPECT_EQ(child->plannedEnd(), c.wantChildEnd);
    EXPECT_EQ(parent->plannedStart(), c.wantParentStart);
    EXPECT_EQ(parent->plannedEnd(), c.wantParentEnd);
    // Whatever was snapped, the parent must still enclose its sub-task on both sides.
    EXPECT_LE(parent->plannedStart(), child->plannedStart());
    EXPECT_GE(parent->plannedEnd(), child->plannedEnd());
    EXPECT_EQ(next->plannedStart(), c.wantNextStart);
    EXPECT_EQ(applies, 1);
    // Moving the sub-task changes the parent too, while moving the parent leaves this sub-task
    // alone. Next counts only if its start moved, which the second case does not cause. The ids
    // are sorted to match the order in sent.
    std::vector<std::uint32_t> changed;
    for (TaskTreeNode* t : {parent, child}) changed.push_back(t->getId());
    if (c.moveParent) changed = ids({parent});
    if (c.wantNextStart != nextStart) changed.push_back(next->getId());
    std::sort(changed.begin(), changed.end());
    EXPECT_EQ(sent, changed);
    for (TaskTreeNode* t : {parent, child, next})
      EXPECT_EQ(t->flags() & (TaskTreeNode::tfStartGuard | TaskTreeNode::tfEndGuard), 0u);
  }
}

TEST_F(PlanPropagationTest, DecliningTheProjectStartQuestionRollsEverythingBack) {
  TaskTreeNode* a = day(root, "A", 5);
  TaskTreeNode* b = day(root, "B", 6);
  link(a, b, TaskLink::EndToStart);
  forget();
  std::uint32_t asked = 0;
  GDateTime askedDate;
  // The handler gets the task's id and a pointer to the question, and copies the date out during
  // the call. Returning 1 declines, which ends the move with UserAbort.
  script.answers[PlanChangeInfo::kEventBeforeProjectStart] = [&](std::intptr_t id, std::intptr_t arg2) {
    asked = std::uint32_t(id);
    askedDate = reinterpret_cast<const PlanChangeInfo::DateQuestion*>(arg2)->date;
    return 1;
  };
  EXPECT_THROW(PlanPropagation::setPlannedStart(a, at(1, 8), true), UserAbort);
  EXPECT_EQ(asked, a->getId());
  EXPECT_EQ(askedDate, at(1, 8));
  EXPECT_EQ(a->plannedStart(), at(5, 8));
  EXPECT_EQ(b->plannedStart(), at(6, 8));
  EXPECT_EQ(applies, 0);

  // Answering 0 goes on.
  script.answers[PlanChangeInfo::kEventBeforeProjectStart] = [](std::intptr_t, std::intptr_t) { return 0; };
  // A lands on Friday the 1st, and B follows across the weekend to Monday the 4th.
  PlanPropagation::setPlannedStart(a, at(1, 8), true);
  EXPECT_EQ(a->plannedStart(), at(1, 8));
  EXPECT_EQ(b->plannedStart(), at(4, 8));
  EXPECT_EQ(sent, ids({a, b}));
}

TEST_F(PlanPropagationTest, DecliningTheCheckOutsRestoresEveryDryRunDate) {
  TaskTreeNode* a = day(root, "A", 4);
  TaskTreeNode* b = day(root, "B", 5);
  link(a, b, TaskLink::EndToStart);
  // The abort comes from the apply step, when the new dates of A and B have already been worked
  // out on the tasks, so both must be restored.
  script.answers[PlanChangeInfo::kEventApply] = [](std::intptr_t, std::intptr_t) -> int { throw UserAbort(); };
  EXPECT_THROW(PlanPropagation::setPlannedStart(a, at(6, 8), true), UserAbort);
  EXPECT_EQ(a->plannedStart(), at(4, 8));
  EXPECT_EQ(b->plannedStart(), at(5, 8));
  EXPECT_EQ(b->plannedEnd(), at(5, 17));
}

TEST_F(PlanPropagationTest, SixteenWorkingHoursKeepingTheStartEndTuesdayEvening) {
  TaskTreeNode* a = task(root, "A", at(4, 8), at(4, 12));
  forget();
  // Keeping the start, 16 hours fill Monday and Tuesday with 8 each. The span reads back as 16
  // working hours although 33 hours pass between the two dates.
  EXPECT_TRUE(PlanPropagation::setPlannedDuration(a, GTimeDuration::hours(16), 1, true));
  EXPECT_EQ(a->plannedStart(), at(4, 8));
  EXPECT_EQ(a->plannedEnd(), at(5, 17));
  EXPECT_EQ(a->getPlannedSpan(), GTimeDuration::hours(16));
  EXPECT_EQ(sent, ids({a}));
}

TEST_F(PlanPropagationTest, TheRecordRunsInObjectIdOrderAndMergingKeepsTheFirstOldDates) {
  TaskTreeNode* a = day(root, "A", 4);
  TaskTreeNode* b = day(root, "B", 5);
  // The order check below means something only if A has the lower id, because B is recorded first
  // on purpose.
  ASSERT_LT(a->getId(), b->getId());
  PlanChangeInfo outer(storage.get());
  // Changes are recorded before the dates are written: the call receives just the new dates, so
  // the old ones have to come from the task itself.
  outer.recordChange(b, at(6, 8), at(6, 17));
  outer.recordChange(a, at(5, 8), at(5, 17));
  a->setPlannedDates(at(5, 8), at(5, 17));
  b->setPlannedDates(at(6, 8), at(6, 17));
  std::vector<std::uint32_t> order;
  outer.forEach([&](TaskTreeNode* t, const PlanChangeInfo::TaskChangeInfo&) { order.push_back(t->getId()); });
  EXPECT_EQ(order, ids({a, b}));

  PlanChangeInfo inner(storage.get());
  inner.light = true;
  inner.recordChange(a, at(7, 8), at(7, 17));
  a->setPlannedDates(at(7, 8), at(7, 17));
  // Both records know A: the outer one from the 4th to the 5th, the inner one from the 5th to the
  // 7th. Merged, they make one change from the 4th to the 7th, so the count stays at 2.
  inner.mergeInto(outer);
  PlanChangeInfo::TaskChangeInfo change;
  ASSERT_TRUE(outer.findChange(a, change));
  EXPECT_EQ(change.oldStart, at(4, 8));
  EXPECT_EQ(change.newStart, at(7, 8));
  EXPECT_EQ(outer.count(), 2u);
  // Restoring puts A back on the 4th, not on the step between, and leaves the record empty.
  outer.restoreAll();
  EXPECT_EQ(outer.count(), 0u);
  EXPECT_EQ(a->plannedStart(), at(4, 8));
  EXPECT_EQ(b->plannedStart(), at(5, 8));
}

}  // namespace
