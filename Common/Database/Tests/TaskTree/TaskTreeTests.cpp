// The task tree: new subtasks, efforts summed up the ancestors, deletion of
// a subtree others hold, paths and PBS codes, documents, and the upgrade of
// old stored tasks.
#include "Tests/Support/TaskTestSupport.h"

#include <cstring>

#include "DbCustomDetails.h"
#include "DbTaskDocument.h"
#include "TaskLayout.h"

using namespace TaskTest;

namespace {

// Each test starts from a fresh project "P" and its root. Both pointers are raw and set once here,
// so a test that calls reopen() has to look its objects up again by the ids it saved beforehand.
class TaskTree : public TaskStoreTest {
protected:
  void SetUp() override {
    TaskStoreTest::SetUp();
    p = project("P");
    root = p->taskTreeRoot();
  }
  // Every allocated object's bytes, by id.
  std::map<std::uint32_t, std::string> snapshot() {
    // The raw bytes of each object are copied, getClass()->size of them, so comparing two maps
    // shows a changed field as well as an object that appeared or went. Content an object keeps
    // outside its own bytes is not covered, nor are ids from 5000 up.
    std::map<std::uint32_t, std::string> images;
    for (std::uint32_t id = 1; id < 5000; ++id) {
      if (!storage->isAllocated(id)) continue;
      OdbObject* o = storage->findObject(id);
      images[id] = std::string(reinterpret_cast<const char*>(o), o->getClass()->size);
    }
    return images;
  }
  DurationValue hours(int h) { return DurationValue(GTimeDuration::hours(h), duHours); }

  Project* p = nullptr;
  TaskTreeRoot* root = nullptr;
};

// The parent gets dates and two assignments first, since the new subtask takes its values from the
// parent as it stands when it is added.
TEST_F(TaskTree, ANewSubtaskStartsAtItsParentAndInheritsItsAssignments) {
  FakeAccount* bob = account("bob");
  TaskTreeNode* parent = addTask(root, "Parent");
  const GDateTime d(2024, 3, 4, 8, 0, 0, 0);
  // The three-day span lets the checks tell start from end: the subtask must both start and end at
  // d, with a span of zero, not run to d plus three days.
  parent->setPlannedDates(d, d + GTimeDuration::days(3));
  // The two assignments differ in account, type and assigner, so a swapped order or a mixed-up
  // field shows in the checks below.
  parent->createAssignment(bob, TaskAssignment::atWhenCompleted, me);
  parent->createAssignment(me, TaskAssignment::atWhenStarts, bob);
  addTask(parent, "one");
  addTask(parent, "two");
  TaskTreeNode* third = addTask(parent, "three");

  EXPECT_EQ(third->plannedStart(), d);
  EXPECT_EQ(third->plannedEnd(), d);
  EXPECT_EQ(third->getPlannedSpan(), GTimeDuration());
  EXPECT_EQ(text(third->pbs()), "3");
  EXPECT_EQ(third->groupId(), parent->groupId());
  EXPECT_EQ(third->todoList()->groupId(), parent->groupId());
  EXPECT_EQ(third->getExtra()->groupId(), parent->groupId());
  // The root is level 0 and Parent level 1, which puts its subtasks at 2.
  EXPECT_EQ(third->level(), 2u);
  EXPECT_EQ(third->root(), root);
  EXPECT_TRUE(third->useWorkingTime());
  EXPECT_EQ(third->durationUnit(), duDays);
  EXPECT_TRUE(third->hasFlag(TaskTreeNode::tfAutoDuration));
  EXPECT_TRUE(third->isCheckedOutByCurrentAccount());
  ASSERT_EQ(third->assignmentCount(), 2u);
  EXPECT_EQ(third->assignment(0)->account(), bob);
  EXPECT_EQ(third->assignment(0)->getAssignType(), TaskAssignment::atWhenCompleted);
  EXPECT_EQ(third->assignment(1)->account(), me);
  EXPECT_EQ(third->assignment(1)->assignedBy(), bob);
  // 4096 names the parent.
  const auto added = script.of(4096);
  ASSERT_FALSE(added.empty());
  // The root raises the event, and arg1 tells under which task the addition happened. The last
  // event is taken because the script still holds those of the earlier additions.
  EXPECT_EQ(added.back().objectId, root->getId());
  EXPECT_EQ(std::uint32_t(added.back().arg1), parent->getId());
}

// One row sets the effort of a single task and then lists what all five tasks must show. The
// columns follow the order of the array all in the test.
struct EffortStep {
  const char* task;
  int hours;
  int expected[5];  // root, A, B, C, D after the step
  bool summed[5];
};

// root - A - B - C, and D under B.
TEST_F(TaskTree, EffortSumsUpTheAncestors) {
  TaskTreeNode* a = addTask(root, "A");
  TaskTreeNode* b = addTask(a, "B");
  TaskTreeNode* c = addTask(b, "C");
  TaskTreeNode* d = addTask(b, "D");
  std::map<std::string, TaskTreeNode*> byName = {{"A", a}, {"B", b}, {"C", c}, {"D", d}};
  TaskTreeNode* all[5] = {root, a, b, c, d};
  // The rows build on each other: C at 8 and D at 2 give B 10, C lowered to 5 gives 7, the 40 for
  // B is ignored, and D at 0 leaves 5. A and the root follow B each time.
  const EffortStep steps[] = {
      {"C", 8, {8, 8, 8, 8, 0}, {true, true, true, false, false}},
      {"D", 2, {10, 10, 10, 8, 2}, {true, true, true, false, false}},
      {"C", 5, {7, 7, 7, 5, 2}, {true, true, true, false, false}},
      {"B", 40, {7, 7, 7, 5, 2}, {true, true, true, false, false}},  // a summing task takes no value
      {"D", 0, {5, 5, 5, 5, 0}, {true, true, true, false, false}},
  };
  for (const EffortStep& s : steps) {
    SCOPED_TRACE(std::string(s.task) + " " + std::to_string(s.hours));
    byName[s.task]->setEstimatedEffort(hours(s.hours));
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(all[i]->estimatedEffort().getDuration(), GTimeDuration::hours(s.expected[i])) << i;
      EXPECT_EQ(all[i]->hasFlag(TaskTreeNode::tfSummedEffort), s.summed[i]) << i;
    }
  }
  // The same duration in another unit is no change.
  c->setEstimatedEffort(DurationValue(GTimeDuration::hours(5), duDays));
  // The unit still being hours is the proof that the call with days was ignored, as the duration
  // alone would look the same either way.
  EXPECT_EQ(c->estimatedEffort().unit(), duHours);
}

TEST_F(TaskTree, DeletingTheLastSubtaskKeepsTheSumButClearsTheFlag) {
  TaskTreeNode* a = addTask(root, "A");
  TaskTreeNode* b = addTask(a, "B");
  b->setEstimatedEffort(hours(6));
  ASSERT_TRUE(a->hasFlag(TaskTreeNode::tfSummedEffort));
  // A's sum drops by B's 6 hours to zero, and with no subtask left A stops being a summing task,
  // so it no longer has the flag.
  b->deleteThis();
  EXPECT_EQ(a->subNodeCount(), 0);
  EXPECT_FALSE(a->hasFlag(TaskTreeNode::tfSummedEffort));
  EXPECT_EQ(a->estimatedEffort().getDuration(), GTimeDuration());  // the difference left with it
}

TEST_F(TaskTree, DeletingATreeOthersHoldAsksAndNoLeavesItUntouched) {
  TaskTreeNode* a = addTask(root, "A");
  TaskTreeNode* b = addTask(a, "B");
  addTask(b, "C");
  FakeAccount* bob = account("bob");
  logIn(bob->getId());
  // B is held by the account that added it, so it has to be released before bob can take it. The
  // test then returns to the first account, for which B is now held by someone else.
  b->recursiveOverrideCheckin();
  b->checkout(bob->getId(), 0);
  logIn(me->getId());
  storage->commit();

  // Throwing from the handler stands for the answer "no": the exception leaves through
  // deleteThis(), so the question has to come before anything is changed.
  script.answers[Project::kEventSubtreeHeldByOthers] = [](std::intptr_t, std::intptr_t) -> int { throw UserAbort(); };
  // Taken after the commit and the change of account, so that only the refused deletion lies
  // between the two snapshots.
  const auto before = snapshot();
  EXPECT_THROW(a->deleteThis(), UserAbort);
  ASSERT_EQ(script.count(Project::kEventSubtreeHeldByOthers), 1);
  EXPECT_EQ(script.of(Project::kEventSubtreeHeldByOthers)[0].objectId, root->getId());
  // The event names A, the task being deleted, and not B, the one that is held.
  EXPECT_EQ(std::uint32_t(script.of(Project::kEventSubtreeHeldByOthers)[0].arg1), a->getId());
  // Comparing inside EXPECT_TRUE keeps a failure from printing the raw bytes of all objects.
  EXPECT_TRUE(snapshot() == before);

  // "Yes" forces the check-ins; then the subtree goes.
  TaskTreeRoot* r = root;
  // The handler runs inside deleteThis(). It releases the subtree under the id it is given, and
  // its normal return lets the deletion go on.
  script.answers[Project::kEventSubtreeHeldByOthers] = [this, r](std::intptr_t id, std::intptr_t) {
    find<TaskTreeNode>(std::uint32_t(id))->recursiveOverrideCheckin();
    static_cast<void>(r);
    return 0;
  };
  // The ids are read now because both pointers are dead after the deletion.
  const std::uint32_t aId = a->getId(), bId = b->getId();
  a->deleteThis();
  EXPECT_FALSE(storage->isAllocated(aId));
  EXPECT_FALSE(storage->isAllocated(bId));
  EXPECT_EQ(root->subNodeCount(), 0);
  bool removedEvent = false;
  // Several removal events may have been recorded, so one that carries A's id is enough.
  for (const RaisedEvent& e : script.of(4097)) removedEvent |= std::uint32_t(e.arg1) == aId;
  EXPECT_TRUE(removedEvent);
}

TEST_F(TaskTree, AChangeOfATaskNobodyGaveUsAsksForACheckOut) {
  TaskTreeNode* a = addTask(root, "A");
  FakeAccount* bob = account("bob");
  logIn(bob->getId());
  // The task is still held by the account that added it. With no handler set, bob's change is
  // asked about once, then refused, and the notes stay empty.
  EXPECT_THROW(a->setNotes("x"), InProjCheckoutable::CantChangeNotCheckout);
  EXPECT_EQ(script.count(InProjCheckoutable::kEventCheckoutNeeded), 1);
  EXPECT_EQ(text(a->notes()), "");
  // A handler that checks it out lets the change through.
  script.answers[InProjCheckoutable::kEventCheckoutNeeded] = [this, bob](std::intptr_t id, std::intptr_t) {
    auto* t = find<TaskTreeNode>(std::uint32_t(id));
    // The other account's hold has to go first; only then can bob check the task out, and
    // setNotes() carries on once the handler returns.
    t->overrideCheckin();
    t->checkout(bob->getId(), 0);
    return 0;
  };
  a->setNotes("x");
  EXPECT_EQ(text(a->notes()), "x");
}

// Numbers stay unique among siblings: after a removal the count is taken,
// and the new sub-task gets the next free number.
TEST_F(TaskTree, ANewSubtaskTakesTheNextNumberNoSiblingHas) {
  TaskTreeNode* parent = addTask(root, "Parent");
  addTask(parent, "one");
  TaskTreeNode* two = addTask(parent, "two");
  addTask(parent, "three");
  two->deleteThis();
  // Siblings 1 and 3 are left, so counting gives 3, which is taken, and the task gets 4. With 1, 3
  // and 4 the count gives 4, also taken, hence 5. The freed 2 is not used again.
  EXPECT_EQ(text(addTask(parent, "four")->pbs()), "4");
  EXPECT_EQ(text(addTask(parent, "five")->pbs()), "5");
}

TEST_F(TaskTree, PathsAndFullPbsCodes) {
  TaskTreeNode* a = addTask(root, "A");
  TaskTreeNode* first = addTask(root, "First");
  static_cast<void>(first);
  TaskTreeNode* b = addTask(a, "B");
  // The codes are set by hand so that the expected texts do not hang on the automatic numbering.
  a->setPbs("2");
  b->setPbs("1");
  EXPECT_EQ(root->getPath(), "/P");
  EXPECT_EQ(b->getPath(), "/P/A/B");
  // The root adds its name to a path but nothing to a PBS code.
  EXPECT_EQ(a->getFullPbsCode(), "2");
  EXPECT_EQ(b->getFullPbsCode(), "2.1");
  // The separator is applied when the full code is asked for, so the tasks need no update after
  // the option changes.
  p->options()->setPbsSeparator("-");
  EXPECT_EQ(b->getFullPbsCode(), "2-1");
}

TEST_F(TaskTree, CheckOutAndCheckInWriteTheLog) {
  TaskTreeNode* a = addTask(root, "A");
  people.logs.clear();
  ASSERT_TRUE(a->checkin(false));
  EXPECT_FALSE(a->isCheckedOut());
  ASSERT_TRUE(a->checkoutInProject(me->getId(), 0, true));
  EXPECT_EQ(people.logTexts(), (std::vector<std::string>{"alice checked in task A", "alice checked out task A"}));
}

// The log names the logged-in account as the check-out line does, whatever
// name the profile was opened under (none at all, or the log-in typed in
// other letters), for a task and a document alike.
TEST_F(TaskTree, TheCheckInLineNamesTheLoggedInAccount) {
  TaskTreeNode* a = addTask(root, "A");
  auto* brief = new (storage.get()) TaskDocument(a, "brief", "Text", "brief.txt", 1);
  a->addDocument(brief);
  // Both kinds are handled through their common base, so one loop checks the task and the document
  // alike.
  const std::pair<InProjCheckoutable*, const char*> objects[] = {{a, "alice checked in task A"},
                                                                 {brief, "alice checked in document brief"}};
  for (const char* profileName : {"", "ALICE"})
    for (const auto& [object, line] : objects) {
      host.user = profileName;
      // In the second round both objects are already checked in from the first, and a check-in
      // needs a held object.
      if (!object->isCheckedOut()) {
        ASSERT_TRUE(object->checkoutInProject(me->getId(), 0, false));
      }
      // Cleared after the check-out, so that its line is not counted with the check-in's.
      people.logs.clear();
      ASSERT_TRUE(object->checkin(false));
      EXPECT_EQ(people.logTexts(), std::vector<std::string>{line}) << "profile \"" << profileName << "\"";
    }
}

// The holder's name shows only while the task is held: a check-in keeps the
// last holder's reference, which no view may show as holding it.
TEST_F(TaskTree, TheHoldersNameIsEmptyOnceCheckedIn) {
  TaskTreeNode* a = addTask(root, "A");
  EXPECT_EQ(a->getCheckoutOwnerName(), "alice");
  ASSERT_TRUE(a->checkin(false));
  EXPECT_EQ(a->getCheckoutOwnerName(), "");
  ASSERT_TRUE(a->checkoutInProject(me->getId(), 0, true));
  EXPECT_EQ(a->getCheckoutOwnerName(), "alice");
}

TEST_F(TaskTree, MovingADocumentChecksOutAndMarksTheTask) {
  TaskTreeNode* a = addTask(root, "A");
  // Plain task nodes serve as documents here, since only their order in the list matters.
  auto* d1 = new (storage.get()) TaskTreeNode();
  auto* d2 = new (storage.get()) TaskTreeNode();
  a->addDocument(d1);
  a->addDocument(d2);
  script.events.clear();
  // Moves the entry at index 1 one place up, which swaps the two.
  a->moveDocument(1, true);
  EXPECT_EQ(a->document(0), d2);
  EXPECT_EQ(a->document(1), d1);
  ASSERT_EQ(script.count(TaskTreeNode::kEventModified), 1);
  EXPECT_EQ(std::uint32_t(script.of(TaskTreeNode::kEventModified)[0].arg1), a->getId());

  // Held by someone else, the order cannot change.
  FakeAccount* bob = account("bob");
  logIn(bob->getId());
  EXPECT_THROW(a->moveDocument(0, false), InProjCheckoutable::CantChangeNotCheckout);
  EXPECT_EQ(a->document(0), d2);
}

TEST_F(TaskTree, AVersionThreeTaskGetsItsProgressRecord) {
  TaskTreeNode* a = addTask(root, "A");
  const GDateTime old(2020, 5, 6, 9, 30, 0, 0);
  const PackedDateTime packed(old);
  // Builds the old layout by hand: the date lies in the bytes that now hold the detail values, and
  // the upgrade must take it as both actual start and actual end.
  std::memcpy(a->detailValueBytes(), &packed, sizeof packed);
  // 0x102 has the low byte 2, the state expected below; the higher byte must not leak into it.
  a->legacyStateField() = 0x102;  // the low byte is the state
  const std::uint32_t extraId = a->getExtra()->getId();
  delete a->getExtra();
  // The reference is cleared along with the deleted record, so the stored task points to no
  // progress record, and the upgrade has to create one.
  TaskLayout::extra(a).setId(0);
  const std::uint32_t id = a->getId(), group = a->groupId();
  ASSERT_FALSE(storage->isAllocated(extraId));
  setStoredVersion(storage.get(), "TaskTreeNode", 3);
  reopen();

  a = find<TaskTreeNode>(id);
  ASSERT_NE(a, nullptr);
  TaskTreeNodeExtra* extra = a->getExtra();
  ASSERT_NE(extra, nullptr);
  EXPECT_EQ(extra->task(), a);
  EXPECT_EQ(extra->groupId(), group);
  EXPECT_EQ(extra->stateIndex(), 2);
  EXPECT_EQ(extra->actualStart(), old);
  EXPECT_EQ(extra->actualEnd(), old);
  const std::uint8_t zero[12] = {};
  // The date must be wiped once it is moved, or its bytes would be read as detail values.
  EXPECT_EQ(std::memcmp(a->detailValueBytes(), zero, sizeof zero), 0);
}

// A task of version 8 that exists only here keeps the values of details
// that still exist, numbers converted to floating point.
TEST_F(TaskTree, AVersionEightTaskConvertsItsDetailValues) {
  const std::uint32_t g = newGroup();
  auto* numeric = new (storage.get()) AccountExtraParamDescr(g);
  numeric->setType(AccountExtraParamDescr::ptNumeric);
  auto* gone = new (storage.get()) AccountExtraParamDescr(g);
  const std::uint32_t numericId = numeric->getId(), goneId = gone->getId();
  // The descriptor is deleted but its id is kept, so the task can hold a value whose detail no
  // longer exists.
  delete gone;
  TaskTreeNode* a = addTask(root, "A");
  auto& details = *reinterpret_cast<DbCustomDetails*>(a->detailValueBytes());
  // The dead detail goes in first, so the surviving value has to end up at index 0 once the other
  // is dropped.
  for (std::uint32_t d : {goneId, numericId}) {
    details.pushBack(AccountExtraParam{});
    details.at(details.size() - 1).descriptor.setId(d);
    details.at(details.size() - 1).setIntValue(42);
  }
  const std::uint32_t id = a->getId();
  // A precondition of this case: the values are kept for a task that exists only in this storage.
  ASSERT_TRUE(storage->isLocalOnly(id));
  setStoredVersion(storage.get(), "TaskTreeNode", 8);
  reopen();

  auto& upgraded = *reinterpret_cast<DbCustomDetails*>(find<TaskTreeNode>(id)->detailValueBytes());
  ASSERT_EQ(upgraded.size(), 1u);
  EXPECT_EQ(upgraded.at(0).descriptor.getId(), numericId);
  // The integer 42 stored above must come back through the floating-point accessor.
  EXPECT_EQ(upgraded.at(0).doubleValue(), 42.0);
}

TEST_F(TaskTree, TaskAttributesKeepOneEntryPerTask) {
  TaskTreeNode* a = addTask(root, "A");
  TaskAttributes* attributes = p->taskAttributes();
  TaskAttribute first, second, found;
  first.fontColour = 1;
  second.fontColour = 2;
  attributes->setAttribute(a, first);
  // The second call replaces the entry of the same task, so the size stays 1 and colour 2 is what
  // survives the reopening.
  attributes->setAttribute(a, second);
  EXPECT_EQ(attributes->size(), 1u);
  const std::uint32_t id = attributes->getId(), taskId = a->getId();
  reopen();
  attributes = find<TaskAttributes>(id);
  ASSERT_TRUE(attributes->findAttribute(find<TaskTreeNode>(taskId), found));
  EXPECT_EQ(found.fontColour, 2u);
  attributes->removeAttribute(find<TaskTreeNode>(taskId));
  EXPECT_FALSE(attributes->findAttribute(find<TaskTreeNode>(taskId), found));
  EXPECT_EQ(attributes->size(), 0u);
}

}  // namespace
