// Progress states: every pair of state groups with scripted answers, the log,
// to-dos moving between the open and closed lists, subtasks, and assignments
// turning into to-dos.
#include "Tests/Support/TaskTestSupport.h"

using namespace TaskTest;

namespace {

// Fixture with task T, its subtask S and a to-do of bob's on T. The questions a state change
// raises are answered by the handlers set here, which also ask for the subtasks to follow.
class ProgressStates : public TaskStoreTest {
protected:
  void SetUp() override {
    TaskStoreTest::SetUp();
    p = project("P");
    bob = account("bob");
    task = addTask(p->taskTreeRoot(), "T");
    task->setPlannedDates(GDateTime(2024, 3, 4, 8, 0, 0, 0), GDateTime(2024, 3, 8, 17, 0, 0, 0));
    sub = addTask(task, "S");
    todo = new (storage.get()) TodoElem(bob, task, 0, me);
    people.addTodo(bob, todo);
    // The second argument is the address of an answer structure, which the handler fills in. The
    // dates are read from the fixture when the question comes, so a test can change them after
    // set-up.
    script.answers[TaskTreeNodeExtra::evStart] = [this](std::intptr_t, std::intptr_t a) {
      auto* answer = reinterpret_cast<StateDateAnswer*>(a);
      answer->date = startAnswer;
      answer->applyToSubtasks = 1;
      return 0;
    };
    script.answers[TaskTreeNodeExtra::evCloseActive] = [this](std::intptr_t, std::intptr_t a) {
      auto* answer = reinterpret_cast<StateDateAnswer*>(a);
      answer->date = endAnswer;
      answer->applyToSubtasks = 1;
      return 0;
    };
    // Closing a task that was not started skips a state, so this one answer carries both a start
    // and an end.
    script.answers[TaskTreeNodeExtra::evCloseInactive] = [this](std::intptr_t, std::intptr_t a) {
      auto* answer = reinterpret_cast<StateDatesAnswer*>(a);
      answer->start = startAnswer;
      answer->end = endAnswer;
      answer->applyToSubtasks = 1;
      return 0;
    };
    script.answers[TaskTreeNodeExtra::evStateChange] = [](std::intptr_t, std::intptr_t a) {
      reinterpret_cast<StateChangeAnswer*>(a)->applyToSubtasks = 1;
      return 0;
    };
  }
  // Puts the task (and its subtask) into a state without any of the change's work.
  void place(std::uint8_t state) {
    for (TaskTreeNode* t : {task, sub}) t->getExtra()->setUpgradedState(state, {}, {});
    AccountTodoList* list = bob->fTodos.get();
    // States 3 and 4 are both closed, so the to-do goes to the closed list for either one.
    if (state >= 3)
      list->makeClose(todo);
    else
      list->makeActive(todo);
    // Cleared last, so that marks, log entries and events left by the lines above are not counted
    // as results of the change under test.
    todo->clearUnread();
    people.logs.clear();
    script.events.clear();
  }

  Project* p = nullptr;
  FakeAccount* bob = nullptr;
  TaskTreeNode* task = nullptr;
  TaskTreeNode* sub = nullptr;
  TodoElem* todo = nullptr;
  // Both answers differ from the planned dates (4 March 08:00 and 8 March 17:00), so an actual
  // date taken from the plan would fail the checks.
  GDateTime startAnswer = GDateTime(2024, 3, 5, 9, 0, 0, 0);
  GDateTime endAnswer = GDateTime(2024, 3, 9, 12, 0, 0, 0);
};

// States of the standard model: 0 Planning, 1 Not Started, 2 In Progress,
// 3 Complete, 4 Cancelled (groups 0, 1, 2, 3, 3).
struct Transition {
  std::uint8_t from, to;
  std::uint8_t expected;  // the state afterwards
  int event;              // the question asked, 0 for none
  std::vector<std::string> log;
};

TEST_F(ProgressStates, EveryPairOfGroups) {
  const std::string s = "day " + std::to_string(startAnswer.dayNumber());
  const std::string e = "day " + std::to_string(endAnswer.dayNumber());
  // Rows without a question are of three kinds: the state is unchanged, as in 0 to 0; the change
  // is refused, as in 0 to 2, which stays at 0; or it stays within the closed group, as in 3 to 4,
  // which takes effect without a log entry.
  const Transition table[] = {
      {0, 0, 0, 0, {}},
      {0, 1, 1, 4203, {"alice approved plan of task T"}},
      {0, 2, 0, 0, {}},
      {0, 3, 0, 0, {}},
      {1, 0, 0, 4203, {"alice marked task T as \"Planning\""}},
      {1, 1, 1, 0, {}},
      {1, 2, 2, 4200, {"alice marked task T as started on " + s}},
      {1, 3, 3, 4202, {"alice marked task T as started on " + s, "alice marked task T as finished on " + e}},
      {2, 0, 0, 4203, {"alice marked task T as \"Planning\""}},
      {2, 1, 1, 4203, {"alice marked task T as \"Not Started\""}},
      {2, 2, 2, 0, {}},
      {2, 3, 3, 4201, {"alice marked task T as finished on " + e}},
      {3, 0, 0, 4203, {"alice marked task T as \"Planning\""}},
      {3, 1, 1, 4203, {"alice marked task T as \"Not Started\""}},
      {3, 2, 2, 4203, {"alice marked task T as \"In Progress\""}},
      {3, 4, 4, 0, {}},
  };
  const int questions[] = {4200, 4201, 4202, 4203};
  for (const Transition& t : table) {
    SCOPED_TRACE(std::to_string(t.from) + " -> " + std::to_string(t.to));
    place(t.from);
    task->setProgressState(t.to, false);
    EXPECT_EQ(task->progressState(), t.expected);
    // Counting all four questions catches a wrong or repeated one as well as a missing one.
    for (int q : questions) EXPECT_EQ(script.count(q), q == t.event ? 1 : 0) << q;
    // The task's own entries (a subtask that follows writes its own).
    std::vector<std::string> own;
    for (const LogEntry& entry : people.logs)
      if (entry.text.find("task T") != std::string::npos) {
        own.push_back(entry.text);
        // The kind is 1 when the state number goes down, as in 3 to 1, and 0 when it goes up.
        EXPECT_EQ(entry.kind, t.to < t.from ? 1 : 0);
      }
    EXPECT_EQ(own, t.log);
    // Subtasks follow when the question said so; a refused change leaves them.
    EXPECT_EQ(sub->progressState(), t.event ? t.expected : t.from);
    // The to-do stands where the state in effect puts it.
    const bool closed = t.expected >= 3;
    // For 3 to 4 the task becomes Cancelled while the subtask stays Complete, and the to-do
    // remains in the closed list.
    EXPECT_EQ(todo->isClosed(), closed);
    EXPECT_EQ(bob->fTodos->closedCount(), closed ? 1u : 0u);
    EXPECT_TRUE(todo->isChanged());
    std::vector<std::intptr_t> changed;
    for (const RaisedEvent& ev : script.of(TaskTreeNodeExtra::evStateChanged))
      if (ev.objectId == task->getId()) changed.push_back(ev.arg1);
    // The task raises this event exactly once per row, with the state it had before, even when the
    // change is refused or the state is the same.
    EXPECT_EQ(changed, std::vector<std::intptr_t>{t.from});
    if (t.event == 4200 || t.event == 4202) {
      EXPECT_EQ(task->actualStart(), startAnswer);
    }
    if (t.event == 4201 || t.event == 4202) {
      EXPECT_EQ(task->actualEnd(), endAnswer);
      // The end date answered also becomes the EDC of the task's to-do list.
      EXPECT_EQ(task->todoList()->edc(), endAnswer);
    }
  }
}

// Going from state 1 to state 2 uses up the first and third assignments, which wait for the start
// and for the approval. The atNow and atWhenCompleted ones stay, in their old order.
TEST_F(ProgressStates, DueAssignmentsBecomeToDos) {
  FakeAccount* carol = account("carol");
  place(1);
  task->createAssignment(carol, TaskAssignment::atWhenStarts, me);
  task->createAssignment(bob, TaskAssignment::atNow, me);
  task->createAssignment(carol, TaskAssignment::atWhenApproved, bob);
  task->createAssignment(bob, TaskAssignment::atWhenCompleted, me);
  // Read now because the assignment no longer exists after the change.
  const std::uint32_t first = task->assignment(0)->getId();
  script.events.clear();
  task->setProgressState(2, false);
  ASSERT_EQ(task->assignmentCount(), 2u);
  EXPECT_EQ(task->assignment(0)->getAssignType(), TaskAssignment::atNow);
  EXPECT_EQ(task->assignment(1)->getAssignType(), TaskAssignment::atWhenCompleted);
  ASSERT_EQ(carol->fTodos->count(), 2u);
  // Carol's to-dos come in the order of the assignments, so index 1 is the one made from
  // atWhenApproved.
  auto* made = static_cast<TodoElem*>(carol->fTodos->at(1));
  EXPECT_EQ(made->getAssignType(), TaskAssignment::atWhenApproved);
  // The to-do keeps the assigner of the assignment, bob, not the account that changed the state.
  EXPECT_EQ(made->assignedBy(), bob);
  EXPECT_EQ(made->getTask(), task);
  bool removed = false;
  for (const RaisedEvent& e : script.of(4097)) removed |= std::uint32_t(e.arg1) == first;
  EXPECT_TRUE(removed);
}

struct LateCase {
  int startOffsetMs;
  bool converts;
};

TEST_F(ProgressStates, AStartedLateAssignmentWaitsForALateStart) {
  // The limit is strict: a start exactly at the planned time leaves the assignment waiting, and
  // one millisecond later turns it into a to-do.
  const LateCase cases[] = {{0, false}, {1, true}};
  for (const LateCase& c : cases) {
    SCOPED_TRACE(c.startOffsetMs);
    place(1);
    while (task->assignmentCount()) delete task->assignment(0);
    task->createAssignment(bob, TaskAssignment::atStartedLate, me);
    task->getExtra()->startWork(task->plannedStart() + GTimeDuration::milliseconds(c.startOffsetMs));
    EXPECT_EQ(task->assignmentCount(), c.converts ? 0u : 1u);
  }
}

// The task was not added to a tree, so deleting it with an assignment still attached must work and
// raise no removal event.
TEST_F(ProgressStates, AnAssignmentOfATaskWithoutATreeGoesQuietly) {
  auto* loose = new (storage.get()) TaskTreeNode();
  loose->createAssignment(bob, TaskAssignment::atWhenCompleted, me);
  script.events.clear();
  delete loose;
  EXPECT_EQ(script.count(4097), 0);
}

}  // namespace
