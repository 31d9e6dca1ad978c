// An account's to-do lists: the running index, closing and re-opening, the
// merging iterator, the timesheet week and the totals.
#include "Tests/Support/ModelTestSupport.h"

// Local to this file: the tests of a folder are compiled as one unit.
namespace todo_list_tests {


using namespace ModelTest;

namespace {

GDateTime day(int n) { return GDateTime(2024, 1, 1) + GTimeDuration::days(n); }

class TodoLists : public ModelStoreTest {
protected:
  void SetUp() override {
    ModelStoreTest::SetUp();
    const std::uint32_t statesGroup = newGroup();
    states = (new (storage.get()) TaskStateModelList(statesGroup))->at(0);
    list = AccountTodoList::create(storage.get());
  }
  const TaskStateDescr* state(int index) { return states->at(static_cast<std::uint32_t>(index)); }
  // A to-do of a new task starting at `start` in the standard state `s`
  // (0 Planning, 1 Not Started, 2 In Progress, 3 Complete).
  TestTodo* make(const GDateTime& start, int s = 1) { return todo(list, task(start, state(s))); }
  std::vector<std::uint32_t> iterate(int mode, const GDateTime& from = {}, const GDateTime& end = {}) {
    std::vector<std::uint32_t> ids;
    AccountTodoList::Iterator it;
    for (it.begin(list, mode, from, end); it.isValid(); it.next()) ids.push_back(it.current()->getId());
    return ids;
  }

  TaskStateModel* states = nullptr;
  AccountTodoList* list = nullptr;
};

TEST_F(TodoLists, TheRunningIndexCountsClosedEntriesFirst) {
  TestTodo* a = make(day(1));
  TestTodo* b = make(day(2));
  TestTodo* c = make(day(3));
  TestTodo* d = make(day(4));
  TestTodo* e = make(day(5));
  list->makeClose(d);
  list->makeClose(b);
  EXPECT_EQ(list->groupId() != 0, true);
  ASSERT_EQ(list->count(), 5u);
  const SyncObject* expected[] = {b, d, a, c, e};
  for (std::uint32_t i = 0; i < 5; ++i) EXPECT_EQ(list->at(i), expected[i]) << i;
  EXPECT_EQ(list->at(5), nullptr);
  EXPECT_EQ(b->fFlags & 0x10, 0x10);
  list->makeClose(b);  // not active: nothing changes
  EXPECT_EQ(list->closedCount(), 2u);
}

TEST_F(TodoLists, EqualKeysFindExactlyTheRightEntry) {
  std::vector<TestTodo*> same;
  for (int i = 0; i < 4; ++i) same.push_back(make(day(3)));
  for (TestTodo* t : same) list->makeClose(t);
  list->makeActive(same[2]);
  EXPECT_EQ(list->closedCount(), 3u);
  EXPECT_EQ(list->at(3), same[2]);
  EXPECT_EQ(same[2]->fFlags & 0x10, 0);
  const std::uint32_t removed = list->at(1)->getId();
  list->removeAt(1);
  EXPECT_EQ(list->count(), 3u);
  for (std::uint32_t i = 0; i < list->count(); ++i) EXPECT_NE(list->at(i)->getId(), removed);
  list->removeAt(7);  // past the end: nothing
  EXPECT_EQ(list->count(), 3u);
}

// A task whose planned start moved after its to-do was closed: the keyed
// search misses, the fall-back finds it, and a deleted to-do leaves no
// reference behind.
TEST_F(TodoLists, AClosedToDoWhoseKeyMovedIsStillFound) {
  TestTodo* early = make(day(1));
  TestTodo* moved = make(day(5));
  TestTodo* late = make(day(9));
  for (TestTodo* t : {early, moved, late}) list->makeClose(t);
  static_cast<TestTask*>(storage->findObject(moved->fTaskId))->fStart = day(20);
  const std::uint32_t id = moved->getId();
  delete moved;
  EXPECT_EQ(list->count(), 2u);
  for (std::uint32_t i = 0; i < list->count(); ++i) EXPECT_NE(list->at(i)->getId(), id);

  static_cast<TestTask*>(storage->findObject(early->fTaskId))->fStart = day(30);
  list->makeActive(early);
  EXPECT_EQ(list->activeCount(), 1u);
  EXPECT_EQ(list->at(1), early);
}

TEST_F(TodoLists, TheIteratorMergesBothListsInKeyOrder) {
  // Keys: closed 2, 4, 4; active visible 1, 4, 6; active invisible (Planning)
  // 3. A to-do closed later goes before the equal keys already closed.
  TestTodo* c2 = make(day(2));
  TestTodo* c4a = make(day(4));
  TestTodo* c4b = make(day(4));
  TestTodo* a1 = make(day(1));
  TestTodo* a4 = make(day(4));
  TestTodo* a6 = make(day(6));
  TestTodo* p3 = make(day(3), 0);
  for (TestTodo* t : {c2, c4a, c4b}) list->makeClose(t);
  auto ids = [](std::initializer_list<TestTodo*> todos) {
    std::vector<std::uint32_t> v;
    for (TestTodo* t : todos) v.push_back(t->getId());
    return v;
  };
  struct Case {
    const char* name;
    int mode;
    GDateTime from, end;
    std::vector<std::uint32_t> expected;
  };
  const Case cases[] = {
      {"mode 4: closed only", 4, {}, {}, ids({c2, c4b, c4a})},
      {"mode 1: visible active only", 1, {}, {}, ids({a1, a4, a6})},
      {"mode 2: invisible active only", 2, {}, {}, ids({p3})},
      // Equal keys start on the closed side, which keeps its turn while its
      // next key is not later.
      {"mode 5 merged", 5, {}, {}, ids({a1, c2, c4b, c4a, a4, a6})},
      {"mode 7 every to-do", 7, {}, {}, ids({a1, c2, p3, a4, c4b, c4a, a6})},
      {"starting on equal keys", 5, day(4), {}, ids({c4b, c4a, a4, a6})},
      {"an end equal to a key is inclusive", 5, day(0), day(4), ids({a1, c2, c4b, c4a, a4})},
      {"the end before every key", 7, day(0), day(0) + GTimeDuration::milliseconds(1), {}},
      {"from after every key", 7, day(7), {}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(iterate(c.mode, c.from, c.end), c.expected) << c.name;

  // Advancing past the end is misuse.
  AccountTodoList::Iterator it;
  it.begin(list, 4, day(4), {});
  it.next();
  it.next();
  EXPECT_FALSE(it.isValid());
  EXPECT_NE(failureOf([&] { it.next(); }), "");
}

TEST_F(TodoLists, TheTimesheetWeekTakesItsBoundariesAndStates) {
  const int start = day(7).dayNumber();
  TestTodo* before = make(day(0));
  TestTodo* lastDay = make(day(14));  // 00:00 seven days after the start: included
  TestTodo* after = make(day(14) + GTimeDuration::milliseconds(1));
  TestTodo* planning = make(day(8), 0);
  TestTodo* closedEarly = make(day(1), 3);
  static_cast<TestTask*>(storage->findObject(closedEarly->fTaskId))->fActualEnd = day(6);
  TestTodo* closedDuring = make(day(2), 3);
  static_cast<TestTask*>(storage->findObject(closedDuring->fTaskId))->fActualEnd = day(9);
  list->makeClose(closedDuring);
  std::vector<SyncObject*> week;
  list->getTodosInPeriod(start, week);
  const std::vector<SyncObject*> expected = {before, closedDuring, lastDay};
  EXPECT_EQ(week, expected);
  (void)after;
  (void)planning;
}

TEST_F(TodoLists, TotalsAndTheProjectGrouping) {
  auto* p1 = new (storage.get()) TestProject(0);
  auto* p2 = new (storage.get()) TestProject(0);
  TestTodo* a = todo(list, task(day(1), state(1), p1->getId()));
  TestTodo* b = todo(list, task(day(2), state(1), p2->getId()));
  TestTodo* c = todo(list, task(day(3), state(1), p1->getId()));
  model.values[a->getId()] = PolyVar(GTimeDuration::hours(1));
  model.values[b->getId()] = PolyVar(GTimeDuration::hours(2));
  model.values[c->getId()] = PolyVar(GTimeDuration::hours(4));
  list->makeClose(c);

  TimesheetValueQuery all;
  EXPECT_EQ(list->sumTimesheetValues(all, 1).toGTimeDuration(), GTimeDuration::hours(7));
  TimesheetValueQuery onlyP1;
  onlyP1.projects.insert(p1->getId());
  EXPECT_EQ(list->sumTimesheetValues(onlyP1, 1).toGTimeDuration(), GTimeDuration::hours(5));
  TimesheetValueQuery none;
  none.projects.insert(0x7777);
  EXPECT_EQ(list->sumTimesheetValues(none, 1).getType(), Vexil::Containers::PolyVarType::Empty);

  AccountTodoList::TRANSIENT_FIELDS* grouping = &list->transientFields();
  EXPECT_EQ(grouping->projects.size(), 2u);
  EXPECT_EQ(grouping->byProject[p1->getId()].todos, (std::vector<std::uint32_t>{a->getId(), c->getId()}));
  EXPECT_EQ(grouping->byProject[p1->getId()].sumTimesheetValues(storage.get(), all, 1).toGTimeDuration(),
            GTimeDuration::hours(5));
  // Closing keeps the grouping; adding drops it.
  list->makeActive(c);
  EXPECT_EQ(storage->getTransientFields(list->getId()), grouping);
  make(day(9));
  EXPECT_EQ(storage->getTransientFields(list->getId()), nullptr);
}

TEST_F(TodoLists, DeleteAllDeletesEveryToDo) {
  std::vector<std::uint32_t> ids;
  for (int i = 0; i < 4; ++i) ids.push_back(make(day(i))->getId());
  list->makeClose(find<TestTodo>(ids[1]));
  list->deleteAll();
  EXPECT_EQ(list->count(), 0u);
  for (std::uint32_t id : ids) EXPECT_EQ(storage->findObject(id), nullptr);
}

}  // namespace

}  // namespace todo_list_tests
