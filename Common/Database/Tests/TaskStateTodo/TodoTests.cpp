// To-dos: efforts and totals up the tree, deletion, templates stored and
// instantiated, timesheet booking and approval with the approvers' lists.
#include "Tests/Support/TaskTestSupport.h"
#include "_OdbObjectSet.h"

using namespace TaskTest;

namespace {

DurationValue hours(int h) { return DurationValue(GTimeDuration::hours(h), duHours); }

// Fixture with a chain of project root, A and B. Only B gets planned dates, and the tests hang
// their to-dos on B, so effects further up can be read from A and the root.
class Todos : public TaskStoreTest {
protected:
  void SetUp() override {
    TaskStoreTest::SetUp();
    p = project("P");
    bob = account("bob");
    a = addTask(p->taskTreeRoot(), "A");
    b = addTask(a, "B");
    b->setPlannedDates(GDateTime(2024, 3, 4, 8, 0, 0, 0), GDateTime(2024, 3, 8, 17, 0, 0, 0));
  }
  // Creates the to-do with me as its assigner, then hands it to the people model so that it also
  // enters the account's own list.
  TodoElem* todoFor(FakeAccount* account, TaskTreeNode* task) {
    auto* t = new (storage.get()) TodoElem(account, task, 0, me);
    people.addTodo(account, t);
    return t;
  }
  // Sets state 2 directly, with the planned start as the start date, instead of going through a
  // state change and its question.
  void start(TaskTreeNode* task) { task->getExtra()->setUpgradedState(2, task->plannedStart(), {}); }

  Project* p = nullptr;
  FakeAccount* bob = nullptr;
  TaskTreeNode* a = nullptr;
  TaskTreeNode* b = nullptr;
};

TEST_F(Todos, ANewToDoStandsInItsListsWithTheTaskEnd) {
  TodoElem* t = todoFor(bob, b);
  EXPECT_EQ(t->edc(), b->plannedEnd());
  EXPECT_TRUE(t->isChanged());
  EXPECT_EQ(t->plannedEffort().getDuration(), GTimeDuration());
  EXPECT_EQ(t->plannedEffort().unit(), duHours);
  EXPECT_EQ(b->todoList()->size(), 1u);
  EXPECT_EQ(t->groupId(), bob->fTodos->groupId());
  EXPECT_EQ(bob->fTodos->count(), 1u);
  EXPECT_NE(t->notifyRegister(), nullptr);
  t->addNotifyRegister(me, 1);
  t->addNotifyRegister(me, 1);
  EXPECT_EQ(t->notifyRegister()->count(), 2u);
}

TEST_F(Todos, EffortTotalsSumUpTheTree) {
  TodoElem* t = todoFor(bob, b);
  t->setPlannedEffort(hours(2));
  // The new value replaces the old one, so the totals above must grow by the difference: 2 + (5 -
  // 2) = 5 hours. Adding the full value again would give 7.
  t->setPlannedEffort(hours(5));
  for (TaskTreeNode* n : {b, a, static_cast<TaskTreeNode*>(p->taskTreeRoot())}) {
    EXPECT_EQ(n->todoList()->plannedEffort().getDuration(), GTimeDuration::hours(5)) << text(n->name());
    // Nothing has been booked, so the effort still to come equals the planned effort on all three
    // levels.
    EXPECT_EQ(n->todoList()->etcEffort().getDuration(), GTimeDuration::hours(5)) << text(n->name());
  }
  EXPECT_EQ(t->getEstimatedEffort().getDuration(), GTimeDuration::hours(5));
  EXPECT_EQ(t->etc().getDuration(), GTimeDuration::hours(5));

  // A zero difference changes nothing and marks nothing.
  script.events.clear();
  b->todoList()->addPlannedEffort(DurationValue());
  EXPECT_EQ(script.count(TaskTreeNode::kEventModified), 0);
}

TEST_F(Todos, DeletingAToDoTakesItOutEverywhere) {
  FakeAccount* boss = account("boss");
  p->options()->setAccessRight(boss->getId(), 2);
  start(b);
  TodoElem* t = todoFor(bob, b);
  t->setPlannedEffort(hours(4));
  ASSERT_TRUE(t->isInApprovalLists());
  ASSERT_EQ(boss->fApprovals.size(), 1u);
  // Kept because the events are matched by id after the to-do is gone.
  const std::uint32_t id = t->getId();
  script.events.clear();
  delete t;
  EXPECT_EQ(b->todoList()->size(), 0u);
  EXPECT_EQ(p->taskTreeRoot()->todoList()->plannedEffort().getDuration(), GTimeDuration());
  EXPECT_EQ(bob->fTodos->count(), 0u);
  EXPECT_EQ(boss->fApprovals.size(), 0u);
  std::vector<std::pair<std::uint32_t, int>> seen;
  for (const RaisedEvent& e : script.events)
    if (std::uint32_t(e.arg1) == id && (e.code == 4097 || e.code == 4099)) seen.push_back({e.objectId, e.code});
  // The order counts: removal is raised at the account, then at the root of the task tree, and
  // 4099 at the account comes last.
  const std::vector<std::pair<std::uint32_t, int>> expected = {
      {bob->getId(), 4097}, {p->taskTreeRoot()->getId(), 4097}, {bob->getId(), 4099}};
  EXPECT_EQ(seen, expected);
}

TEST_F(Todos, ChangesByOthersMarkTheToDoUnread) {
  TodoElem* t = todoFor(bob, b);
  t->clearUnread();
  t->setNotes("mine");
  EXPECT_TRUE(t->isChanged());  // alice is not bob
  t->clearUnread();
  logIn(bob->getId());
  // Bob changes his own to-do, so it is not marked for him.
  t->setNotes("his");
  EXPECT_FALSE(t->isChanged());
}

TEST_F(Todos, TemplatesKeepAssignmentsAndGiveThemBack) {
  FakeAccount* carol = account("carol");
  TodoElem* first = todoFor(bob, b);
  first->setPlannedEffort(hours(3));
  TodoElem* second = todoFor(carol, b);
  second->setNotes("second");
  b->createAssignment(carol, TaskAssignment::atStartedLate, me);

  const std::uint32_t templateGroup = newGroup();
  OdbObject::DuplicateParams params;
  params.clearFlags();
  // The options are written through a cast of params.options, so the layout of DuplicateOptions
  // has to fit what the duplication reads there.
  auto* store = reinterpret_cast<DuplicateOptions*>(params.options);
  store->includeAssignments = 1;
  store->targetGroupId = templateGroup;
  auto* copy = dynamic_cast<TaskTreeNode*>(b->duplicateObjectSet(params));
  ASSERT_NE(copy, nullptr);
  TaskTodoList* stored = copy->todoList();
  // The copy itself carries no planned effort; the three hours are kept in the template entry
  // instead.
  EXPECT_EQ(stored->plannedEffort().getDuration(), GTimeDuration());
  TemplateAssignmentList* templates = stored->templateAssignments();
  ASSERT_NE(templates, nullptr);
  EXPECT_EQ(templates->groupId(), templateGroup);
  // Two to-dos and one assignment. The to-dos are stored last first, so carol's "second" stands
  // before bob's three hours, and the assignment comes at the end.
  ASSERT_EQ(templates->size(), 3u);
  auto* t0 = static_cast<FakeTemplateAssignment*>(templates->at(0));
  auto* t1 = static_cast<FakeTemplateAssignment*>(templates->at(1));
  auto* t2 = static_cast<FakeTemplateAssignment*>(templates->at(2));
  EXPECT_EQ(text(t0->fNotes), "second");
  EXPECT_EQ(t1->fEffort.getDuration(), GTimeDuration::hours(3));
  EXPECT_EQ(t2->fType, TaskAssignment::atStartedLate);
  // No entry remembers bob or carol, which is why an account has to be chosen for each when the
  // template is used.
  for (auto* t : {t0, t1, t2}) EXPECT_EQ(t->fAccount.getId(), 0u);

  // Instantiated: every entry asks for its account.
  TaskTreeNode* target = addTask(a, "New");
  DuplicateOptions use{};
  use.instantiate = 1;
  use.includeAssignments = 1;
  const std::uint32_t bobId = bob->getId();
  // The handler's return value is the id of the chosen account, so bob gets all three entries,
  // including the one that was carol's.
  script.answers[TaskTodoList::kEventChooseAccount] = [bobId](std::intptr_t, std::intptr_t) { return int(bobId); };
  target->todoList()->instantiateTemplate(stored, &use);
  EXPECT_EQ(script.count(TaskTodoList::kEventChooseAccount), 3);
  // Three entries give two to-dos here; the third comes back as an assignment.
  ASSERT_EQ(target->todoList()->size(), 2u);
  // Last entry first: the assignment, the first to-do, the second.
  EXPECT_EQ(target->todoList()->at(0)->plannedEffort().getDuration(), GTimeDuration::hours(3));
  EXPECT_EQ(target->todoList()->at(1)->account(), bob);
  EXPECT_EQ(text(target->todoList()->at(1)->notes()), "second");
  ASSERT_EQ(target->assignmentCount(), 1u);
  EXPECT_EQ(target->assignment(0)->getAssignType(), TaskAssignment::atStartedLate);
  EXPECT_EQ(target->assignment(0)->account(), bob);

  // Nobody answers: the operation ends, no to-do without an account.
  TaskTreeNode* other = addTask(a, "Other");
  script.answers.erase(TaskTodoList::kEventChooseAccount);
  EXPECT_THROW(other->todoList()->instantiateTemplate(stored, &use), UserAbort);
  // The list may be empty here, in which case the loop checks nothing; whatever was made before
  // the abort must have an account.
  for (std::uint32_t i = 0; i < other->todoList()->size(); ++i) EXPECT_NE(other->todoList()->at(i)->account(), nullptr);
}

// ---- timesheet booking and approval ----

class Timesheets : public Todos {
protected:
  void SetUp() override {
    Todos::SetUp();
    boss = account("boss");
    carol = account("carol");
    // Approvers: the access list, last entry first; a non-account is passed over.
    p->options()->setAccessRight(boss->getId(), 2);
    // The project's own id serves as the entry that is not an account.
    p->options()->setAccessRight(p->getId(), 2);
    p->options()->setAccessRight(carol->getId(), 1);
    b->getExtra()->setUpgradedState(1, {}, {});
    t = todoFor(bob, b);
    // Ten planned hours are the base for the sums in the tests: the ETC is ten less what is
    // booked.
    t->setPlannedEffort(hours(10));
  }
  std::int32_t monday() const { return GDateTime(2024, 3, 4).dayNumber(); }

  FakeAccount* boss = nullptr;
  FakeAccount* carol = nullptr;
  TodoElem* t = nullptr;
};

// Follows one day's booking through its stages: it starts the task, is corrected, waits for
// approval and then moves from the booked effort to the effort to date.
TEST_F(Timesheets, BookingStartsTheTaskAndApprovalMovesTheTime) {
  script.answers[TaskTreeNodeExtra::evStart] = [](std::intptr_t, std::intptr_t a) {
    // Booking asks for a confirmation but no date. The handler sets none, and the actual start
    // checked below equals B's planned start.
    auto* answer = reinterpret_cast<StateDateAnswer*>(a);
    EXPECT_EQ(answer->confirm, 1);
    EXPECT_EQ(answer->askDate, 0);
    return 0;
  };
  t->setTimesheetValue(monday(), GTimeDuration::hours(2));
  EXPECT_EQ(script.count(TaskTreeNodeExtra::evStart), 1);
  EXPECT_TRUE(b->isStarted());
  EXPECT_EQ(b->actualStart(), GDateTime(2024, 3, 4, 8, 0, 0, 0));
  EXPECT_TRUE(t->isBookedByTimesheet());
  EXPECT_TRUE(t->isTimesheetDayPending(monday()));
  EXPECT_EQ(t->bookedEffort().getDuration(), GTimeDuration::hours(2));
  // 10 planned less 2 booked leaves 8 hours.
  EXPECT_EQ(t->etc().getDuration(), GTimeDuration::hours(8));
  EXPECT_TRUE(t->isInApprovalLists());
  EXPECT_EQ(boss->fApprovals.size(), 1u);
  EXPECT_EQ(carol->fApprovals.size(), 1u);
  EXPECT_EQ(t->groupId(), boss->groupId());  // the approver handled last

  // The value is a difference, not a new total: 2 - 1 leaves 1 hour booked and an ETC of 9. It is
  // the same day, so one day stays pending.
  t->setTimesheetValue(monday(), GTimeDuration::hours(-1));
  EXPECT_EQ(t->bookedEffort().getDuration(), GTimeDuration::hours(1));
  EXPECT_EQ(t->etc().getDuration(), GTimeDuration::hours(9));
  EXPECT_EQ(t->pendingDayCount(), 1u);

  // Without a timesheet there is nothing to approve.
  t->approveTimesheet(monday());
  EXPECT_TRUE(t->isTimesheetDayPending(monday()));

  t->ensureTimesheet();
  // The day's time in the timesheet matches the hour still booked on the to-do, and approval moves
  // that hour.
  timesheet.dayTimes[{t->getId(), monday()}] = GTimeDuration::hours(1);
  t->approveTimesheet(monday());
  EXPECT_EQ(timesheet.held, 0);
  EXPECT_FALSE(t->isTimesheetDayPending(monday()));
  EXPECT_EQ(t->getToDateEffort().getDuration(), GTimeDuration::hours(1));
  EXPECT_EQ(t->bookedEffort().getDuration(), GTimeDuration());
  EXPECT_EQ(b->todoList()->actualEffort().getDuration(), GTimeDuration::hours(1));
  EXPECT_TRUE(t->isInApprovalLists());  // the ETC and the EDC still wait

  // Both are needed before the to-do leaves the approvers' lists, since approving the time left
  // the ETC and the EDC open.
  t->acceptETC();
  t->approveEDC();
  EXPECT_FALSE(t->needsApproval());
  EXPECT_FALSE(t->isInApprovalLists());
  EXPECT_EQ(boss->fApprovals.size(), 0u);
  EXPECT_EQ(carol->fApprovals.size(), 0u);
}

TEST_F(Timesheets, SwitchingFromListBookingAsksAndNoChangesNothing) {
  start(b);
  t->setBookedEffort(hours(3));
  EXPECT_EQ(t->etc().getDuration(), GTimeDuration::hours(7));
  // The answer 0 refuses the switch, so the booking aborts and the three hours booked from the
  // list remain.
  script.answers[TodoElem::evSwitchBooking] = [](std::intptr_t, std::intptr_t) { return 0; };
  EXPECT_THROW(t->setTimesheetValue(monday(), GTimeDuration::hours(2)), UserAbort);
  EXPECT_EQ(t->bookedEffort().getDuration(), GTimeDuration::hours(3));
  EXPECT_FALSE(t->isBookedByTimesheet());

  // With the answer 1 the timesheet time replaces the list booking: 2 hours are booked, not 3 + 2
  // = 5, and the ETC is 10 - 2 = 8.
  script.answers[TodoElem::evSwitchBooking] = [](std::intptr_t, std::intptr_t) { return 1; };
  t->setTimesheetValue(monday(), GTimeDuration::hours(2));
  EXPECT_EQ(t->bookedEffort().getDuration(), GTimeDuration::hours(2));
  EXPECT_EQ(t->etc().getDuration(), GTimeDuration::hours(8));
  // Booking from the list now fails: the timesheet has the time.
  EXPECT_THROW(t->setBookedEffort(hours(1)), Vexil::Exceptions::ExceptionBase);
}

TEST_F(Timesheets, APlanningTaskCannotBeBookedOn) {
  b->getExtra()->setUpgradedState(0, {}, {});
  EXPECT_THROW(t->setTimesheetValue(monday(), GTimeDuration::hours(1)), UserAbort);
  // The start question is raised once even from state 0, and this test scripts no answer to it.
  EXPECT_EQ(script.count(TaskTreeNodeExtra::evStart), 1);
}

TEST_F(Timesheets, AnEmptyAccessListStillMarksTheToDo) {
  p->options()->clearAccessRights();
  start(b);
  const std::uint32_t before = boss->fApprovals.size() + carol->fApprovals.size();
  TodoElem* other = todoFor(bob, b);
  other->setApprovalRequested(true);
  // The mark says that listing was carried out, not that some approver holds the to-do: with no
  // approvers it is set while the approval lists stay as they were.
  EXPECT_TRUE(other->isInApprovalLists());
  EXPECT_EQ(boss->fApprovals.size() + carol->fApprovals.size(), before);
}

}  // namespace
