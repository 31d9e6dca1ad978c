// Task links: which date of the other task follows for each link type and
// side, lags in elapsed and working time, copies that keep only the links
// whose two tasks were copied, deletion, and the lag text.
#include <gtest/gtest.h>

#include "Tests/Support/PlanTestSupport.h"
#include "DbTaskDocument.h"
#include "_OdbObjectSet.h"
#include "_assert.h"

using namespace TaskTest;

namespace {

// Fixture for the link tests. It adds a kind of task that ignores working time, so the dates
// expected after a link moves it are plain sums of dates and durations.
class TaskLinkTest : public PlanTest {
protected:
  // The dates are set a second time once working time is off, so the task has exactly this start
  // and end, even where an hour lies outside the working day, such as midnight.
  TaskTreeNode* calendarFree(const char* name, const GDateTime& start, const GDateTime& end) {
    TaskTreeNode* t = task(root, name, start, end);
    t->setUseWorkingTime(false);
    t->setPlannedDates(start, end);
    return t;
  }
};

// The date of the other task that the link is expected to set. The opposite date then follows at
// an unchanged length.
enum class Moves { None, Start, End };

// One row of the table: endStep picks the end or the start step, changedIsEarlier makes the link's
// first task (A) the changed one, and type is the raw link type number.
struct TypeCase {
  bool endStep;
  bool changedIsEarlier;
  std::uint8_t type;
  Moves follows;
};

// Runs the 16 combinations of changed date, changed side and link type. For type 2, the end of the
// earlier task sets the start of the later one and, the other way round, the start of the later
// task sets the end of the earlier one; its two other rows expect no move.
TEST_F(TaskLinkTest, EachLinkTypeTiesOneDateOfTheOtherTaskInBothDirections) {
  const TypeCase cases[] = {
      {false, true, 0, Moves::Start}, {false, true, 1, Moves::End},   {false, true, 2, Moves::None},
      {false, true, 3, Moves::None},  {false, false, 0, Moves::Start}, {false, false, 1, Moves::None},
      {false, false, 2, Moves::End},  {false, false, 3, Moves::None},  {true, true, 0, Moves::None},
      {true, true, 1, Moves::None},   {true, true, 2, Moves::Start},   {true, true, 3, Moves::End},
      {true, false, 0, Moves::None},  {true, false, 1, Moves::Start},  {true, false, 2, Moves::None},
      {true, false, 3, Moves::End},
  };
  // Equals the length of A and B, so the date that the link does not set can be worked out from
  // the one it does.
  const GTimeDuration dayLong = GTimeDuration::days(1);
  // A lag other than zero makes a forgotten lag, or one applied with the wrong sign, show up in
  // the target date.
  const GTimeDuration lag = GTimeDuration::hours(5);
  for (const TypeCase& c : cases) {
    SCOPED_TRACE(std::string(c.endStep ? "end" : "start") + (c.changedIsEarlier ? " of earlier, " : " of later, ") +
                 TaskLink::typeName(c.type));
    // A new pair for each row, since the row before has moved its own pair.
    TaskTreeNode* a = calendarFree("A", at(4, 8), at(5, 8));
    TaskTreeNode* b = calendarFree("B", at(11, 8), at(12, 8));
    TaskLink* l = link(a, b, c.type, elapsed(lag));
    // Linking must not move B yet: A ends on the 5th and B starts on the 11th, so with five hours
    // of lag the link is satisfied for all four types.
    ASSERT_EQ(b->plannedStart(), at(11, 8));
    TaskTreeNode* changed = c.changedIsEarlier ? a : b;
    TaskTreeNode* other = c.changedIsEarlier ? b : a;
    // Later dates for the earlier task, earlier ones for the later task.
    const GDateTime d = c.changedIsEarlier ? at(20, 8) : at(1, 8);
    if (c.endStep)
      changed->setPlannedDates(d - dayLong, d);
    else
      changed->setPlannedDates(d, d + dayLong);
    // Read after the changed task has its new dates, so the checks below measure the sync call
    // alone.
    const GDateTime otherStart = other->plannedStart();
    const GDateTime otherEnd = other->plannedEnd();
    PlanChangeInfo record(storage.get());
    if (c.endStep)
      l->tryLightSyncEnd(record, changed, d);
    else
      l->tryLightSyncStart(record, changed, d);
    // The lag is added towards the later task and subtracted towards the earlier one: 08:00 on the
    // 20th gives 13:00 that day, while 08:00 on the 1st gives 03:00 that day.
    const GDateTime target = c.changedIsEarlier ? d + lag : d - lag;
    switch (c.follows) {
      case Moves::None:
        EXPECT_EQ(record.count(), 0u);
        EXPECT_EQ(other->plannedStart(), otherStart);
        EXPECT_EQ(other->plannedEnd(), otherEnd);
        break;
      case Moves::Start:
        EXPECT_EQ(other->plannedStart(), target);
        EXPECT_EQ(other->plannedEnd(), target + dayLong);
        break;
      case Moves::End:
        EXPECT_EQ(other->plannedEnd(), target);
        EXPECT_EQ(other->plannedStart(), target - dayLong);
        break;
    }
    // The record must hold the start from before the step, and one entry in all: the other task,
    // not the changed one.
    if (c.follows != Moves::None) {
      PlanChangeInfo::TaskChangeInfo change;
      ASSERT_TRUE(record.findChange(other, change));
      EXPECT_EQ(change.oldStart, otherStart);
      EXPECT_EQ(record.count(), 1u);
    }
  }
}

// C is in the same tree but at neither end of the link, so there is no direction to carry the
// change in. The step must assert instead of picking a side.
TEST_F(TaskLinkTest, AStepThroughALinkThatDoesNotNameTheTaskIsAnAssertion) {
  TaskTreeNode* a = day(root, "A", 4);
  TaskTreeNode* b = day(root, "B", 5);
  TaskTreeNode* stranger = day(root, "C", 6);
  TaskLink* l = link(a, b, TaskLink::EndToStart);
  PlanChangeInfo record(storage.get());
  EXPECT_THROW(l->trySyncStartTimeChange(record, stranger, at(6, 8)), Vexil::Debug::ExAssertFailed);
}

// Times are given as a day number and milliseconds into that day, so 8 * 3600000 is 08:00.
TEST_F(TaskLinkTest, AnElapsedLagCountsCalendarTimeAndAWorkingLagTheProjectCalendar) {
  TaskTreeNode* a = calendarFree("A", GDateTime::fromParts(10, 8 * 3600000), GDateTime::fromParts(10, 9 * 3600000));
  TaskTreeNode* b = calendarFree("B", GDateTime::fromParts(11, 0), GDateTime::fromParts(11, 3600000));
  // B starts at midnight of day 11, before A's end plus one day (day 11, 09:00), so the act of
  // linking already moves it.
  link(a, b, TaskLink::EndToStart, elapsed(GTimeDuration::days(1)));
  ASSERT_EQ(b->plannedStart(), GDateTime::fromParts(11, 9 * 3600000));
  forget();
  // A's end moves from 09:00 to 18:00 and B follows by the same nine hours, to 18:00 on day 11. B
  // keeps its length of one hour, and A comes before B in what is sent.
  PlanPropagation::setPlannedEnd(a, GDateTime::fromParts(10, 18 * 3600000), false);
  EXPECT_EQ(a->plannedEnd(), GDateTime::fromParts(10, 18 * 3600000));
  EXPECT_EQ(b->plannedStart(), GDateTime::fromParts(11, 18 * 3600000));
  EXPECT_EQ(b->plannedEnd(), GDateTime::fromParts(11, 19 * 3600000));
  EXPECT_EQ(sent, ids({a, b}));

  // Day 10 is a Thursday: one working day (8 h) from 18:00 ends Friday 17:00.
  const LinkLag working(GTimeDuration::hours(8), true, duDays);
  EXPECT_EQ(PlanPropagation::addLag(a, GDateTime::fromParts(10, 18 * 3600000), working),
            GDateTime::fromParts(11, 17 * 3600000));
  // The same start with an elapsed day lands at 18:00 on Friday, after working hours: elapsed lags
  // skip nothing.
  EXPECT_EQ(PlanPropagation::addLag(a, GDateTime::fromParts(10, 18 * 3600000), elapsed(GTimeDuration::days(1))),
            GDateTime::fromParts(11, 18 * 3600000));
  // Subtracting is not an exact inverse. Eight working hours back from Friday 17:00 are used up at
  // Friday 08:00, so the result does not go back to Thursday 18:00.
  EXPECT_EQ(PlanPropagation::subtractLag(a, GDateTime::fromParts(11, 17 * 3600000), working),
            GDateTime::fromParts(11, 8 * 3600000));
}

// The links form a chain Before, A, B, After, of which just A to B lies wholly inside the copied
// group.
TEST_F(TaskLinkTest, ACopiedSubtreeKeepsExactlyTheLinksBetweenCopiedTasks) {
  TaskTreeNode* group = task(root, "Group", at(4, 8), at(8, 17));
  TaskTreeNode* a = day(group, "A", 5);
  TaskTreeNode* b = day(group, "B", 6);
  TaskTreeNode* before = day(root, "Before", 4);
  TaskTreeNode* after = day(root, "After", 7);
  link(a, b, TaskLink::EndToStart);
  link(before, a, TaskLink::EndToStart);
  link(b, after, TaskLink::EndToStart);

  OdbObject::DuplicateParams params;
  params.clearFlags();
  params.sharedClasses.insert(TaskStateModel::classDescriptor.classId());
  params.followedClasses.insert(TaskLink::classDescriptor.classId());
  auto* copy = dynamic_cast<TaskTreeNode*>(group->duplicateObjectSet(params));
  ASSERT_NE(copy, nullptr);
  root->addSubNode(copy);
  ASSERT_EQ(copy->subNodeCount(), 2);
  TaskTreeNode* ca = copy->subNode(0);
  TaskTreeNode* cb = copy->subNode(1);
  // The link from Before must be dropped, neither copied nor tied to the copy of A.
  EXPECT_EQ(ca->predecessorCount(), 0u);
  ASSERT_EQ(ca->successorCount(), 1u);
  ASSERT_EQ(cb->predecessorCount(), 1u);
  EXPECT_EQ(cb->successorCount(), 0u);
  TaskLink* kept = TaskLinks::predecessorLink(cb, 0);
  // Both copied tasks must list the same link object, not two equal ones.
  EXPECT_EQ(TaskLinks::successorLink(ca, 0), kept);
  EXPECT_EQ(kept->fromTask(), ca);
  EXPECT_EQ(kept->toTask(), cb);
  EXPECT_EQ(kept->linkType(), TaskLink::EndToStart);
  // The originals keep theirs.
  EXPECT_EQ(before->successorCount(), 1u);
  EXPECT_EQ(after->predecessorCount(), 1u);
  EXPECT_EQ(a->predecessorCount(), 1u);
  EXPECT_EQ(b->successorCount(), 1u);
  // Placed at the project's start (Monday 08:00), keeping its length.
  EXPECT_EQ(copy->plannedStart(), at(4, 8));
  // The group itself ran from the 4th 08:00 to the 8th 17:00, so the copy ends up with equal
  // dates.
  EXPECT_EQ(copy->plannedEnd(), at(8, 17));
  EXPECT_FALSE(copy->hasFlag(TaskTreeNode::tfCopyPending));
}

TEST_F(TaskLinkTest, DeletingATaskOrALinkLeavesNoListNamingIt) {
  TaskTreeNode* a = day(root, "A", 4);
  TaskTreeNode* b = day(root, "B", 5);
  TaskTreeNode* c = day(root, "C", 6);
  TaskLink* ab = link(a, b, TaskLink::EndToStart);
  TaskLink* bc = link(b, c, TaskLink::EndToStart);
  // The ids are read first because the link objects are gone after the deletion.
  const std::uint32_t abId = ab->getId(), bcId = bc->getId();
  // B is the middle of the chain, so its deletion has to take both links along and clear them from
  // the lists of A and C.
  b->deleteThis();
  EXPECT_EQ(a->successorCount(), 0u);
  EXPECT_EQ(c->predecessorCount(), 0u);
  EXPECT_FALSE(storage->isAllocated(abId));
  EXPECT_FALSE(storage->isAllocated(bcId));

  TaskLink* ac = link(a, c, TaskLink::StartToStart);
  const std::uint32_t acId = ac->getId();
  ac->deleteThis();
  EXPECT_EQ(a->successorCount(), 0u);
  EXPECT_EQ(c->predecessorCount(), 0u);
  EXPECT_FALSE(storage->isAllocated(acId));
}

TEST_F(TaskLinkTest, LinksAreReplacedAndTheirLagsShownInTheProjectWords) {
  TaskTreeNode* a = day(root, "A", 4);
  TaskTreeNode* b = day(root, "B", 11);
  TaskTreeNode* c = day(root, "C", 4);
  EXPECT_EQ(TaskLinks::addPredecessor(b, a, TaskLink::EndToStart, "2ed"), 1);
  EXPECT_EQ(TaskLinks::predecessorLink(b, 0)->lagText(), "2ed");
  // The lag is 16 working hours shown in days; at eight hours a day the text is "2d".
  TaskLinks::replacePredecessor(b, 0, c, TaskLink::StartToStart, LinkLag(GTimeDuration::hours(16), true, duDays));
  ASSERT_EQ(b->predecessorCount(), 1u);
  EXPECT_EQ(TaskLinks::predecessorLink(b, 0)->fromTask(), c);
  EXPECT_EQ(TaskLinks::predecessorLink(b, 0)->lagText(), "2d");
  // Replacing must also take the old link out of the former predecessor's successor list.
  EXPECT_EQ(a->successorCount(), 0u);
  EXPECT_EQ(c->successorCount(), 1u);
  EXPECT_STREQ(TaskLink::typeName(2), "End To Start");
}

TEST_F(TaskLinkTest, LinkingMovesTheLaterTaskOnlyWhenTheLinkIsViolated) {
  TaskTreeNode* a = day(root, "A", 5);
  TaskTreeNode* b = day(root, "B", 4);
  TaskTreeNode* held = day(root, "Held", 4);
  held->setNoReschedule(true);
  forget();
  // B lies on the 4th, before A's end on the 5th, so the link is violated and B moves to the
  // morning of the 6th.
  link(a, b, TaskLink::EndToStart);
  EXPECT_EQ(b->plannedStart(), at(6, 8));
  EXPECT_EQ(sent, ids({b}));
  forget();
  // The same violation as with B, but a task held against rescheduling stays where it is and
  // nothing is sent.
  link(a, held, TaskLink::EndToStart);
  EXPECT_EQ(held->plannedStart(), at(4, 8));
  EXPECT_TRUE(sent.empty());
}

}  // namespace

namespace {

TEST(TaskLinkRegistration, LinksDocumentsAndRevisionsAreRegisteredAsStoredFilesExpect) {
  struct Row {
    // Held by reference because the address is compared below: the lookup by name must return this
    // very descriptor, not an equal one.
    const Vexil::Odb::OdbClassDescriptor& descriptor;
    const char* name;
    std::uint32_t size;
    std::uint32_t version;
    const char* parent;
  };
  const Row rows[] = {
      {TaskLink::classDescriptor, "TaskLink", 64, 0, "SyncObject"},
      {Revision::classDescriptor, "Revision", 48, 0, "SyncObject"},
      {DocRevision::classDescriptor, "DocRevision", 56, 1, "Revision"},
      {TaskDocumentExtra::classDescriptor, "TaskDocumentExtra", 32, 0, "SyncObject"},
      {TaskDocument::classDescriptor, "TaskDocument", 92, 3, "InProjCheckoutable"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_STREQ(r.descriptor.name, r.name);
    EXPECT_EQ(r.descriptor.size, r.size);
    EXPECT_EQ(r.descriptor.classVersion, r.version);
    EXPECT_STREQ(r.descriptor.parentName, r.parent);
    EXPECT_EQ(&r.descriptor, Vexil::Odb::findClassDescriptor(r.name));
  }
  EXPECT_EQ(DocRevision::classDescriptor.postUpgradeHook, &DocRevision::postUpgrade);
  EXPECT_EQ(TaskDocument::classDescriptor.postUpgradeHook, &TaskDocument::postUpgrade);
}

}  // namespace
