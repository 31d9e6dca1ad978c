// Projects and their options: creation, copies with and without
// instantiation, removal of everything a project owns, the default view and
// the option upgrades.
#include "Tests/Support/TaskTestSupport.h"
#include "_OdbObjectSet.h"

using namespace TaskTest;

// Reaches the stored fields an older program would have written.
struct ProjectLayout {
  // Gives the raw slot by reference, so that a test can put in it the id of an account, of an old
  // list or of nothing at all, as the options of versions 0 to 2 need.
  static Vexil::Odb::OdbObjPtr<SyncObject, 1>& accessSlot(ProjectOptions* o) { return o->fAccessRights; }
  static Vexil::Odb::OdbString& pbs(ProjectOptions* o) { return o->fPbsSeparator; }
  static Vexil::Odb::OdbString& company(ProjectOptions* o) { return o->fCompany; }
  static Vexil::Odb::OdbString& details(ProjectOptions* o) { return o->fDetails; }
  static Vexil::Odb::OdbObjPtr<SyncObject, 1>& params(ProjectOptions* o) { return o->fAccountParams; }
};

namespace {

class Projects : public TaskStoreTest {
protected:
  // Objects other than groups and their chains: what a project's removal
  // must give back.
  std::vector<std::string> liveClasses() {
    // Probes the ids from 1 to 4999 one by one. An object with a higher id would not be seen, so a
    // test that fills the storage further needs a larger bound.
    std::vector<std::string> names;
    for (std::uint32_t id = 1; id < 5000; ++id)
      if (storage->isAllocated(id) && !dynamic_cast<SyncGroupId*>(storage->findObject(id)))
        names.push_back(storage->findObject(id)->getClass()->name);
    return names;
  }
  // Chains are left out here and group ids in liveClasses, so groups that remain after a removal
  // don't upset a comparison of counts taken before and after.
  std::uint32_t ownedObjectCount() {
    std::uint32_t n = 0;
    for (const std::string& name : liveClasses()) n += name != "ObjectGroupChain";
    return n;
  }
};

TEST_F(Projects, ANewProjectHasItsDefaultsAndItsCreationInTheLog) {
  Project* p = project("Apollo");
  ProjectOptions* o = p->options();
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(text(o->minuteUnit()), "m");
  EXPECT_EQ(text(o->hourUnit()), "h");
  EXPECT_EQ(text(o->dayUnit()), "d");
  EXPECT_EQ(text(o->weekUnit()), "w");
  EXPECT_EQ(text(o->pbsSeparator()), ".");
  EXPECT_EQ(o->workingDayDuration(), GTimeDuration::hours(8));
  // One day and 16 hours are 40 hours, which is five working days of 8 hours.
  EXPECT_EQ(o->workingWeekDuration(), GTimeDuration::fromParts(1, 16 * 3600000));
  EXPECT_EQ(o->startDate(), GDateTime());
  EXPECT_EQ(o->finishDate(), GDateTime());
  EXPECT_EQ(o->defaultView(), nullptr);
  EXPECT_EQ(o->publicGroup(), nullptr);
  EXPECT_NE(o->accountParams(), nullptr);
  EXPECT_EQ(o->project(), p);
  EXPECT_EQ(o->groupId(), p->groupId());
  EXPECT_EQ(o->getAccessRightCount(), 0u);
  // Starting from 7 shows that the call really writes the account. With no rights stored, index 0
  // is already past the end and gives account 0 with right 4 instead of failing.
  std::uint32_t account = 7, right = 0;
  o->getAccessRight(0, account, right);
  EXPECT_EQ(account, 0u);
  EXPECT_EQ(right, 4u);

  EXPECT_FALSE(p->isOnServer());
  EXPECT_EQ(p->taskStateModel(), common()->taskStateModels()->at(0));
  EXPECT_EQ(p->docStateModel(), common()->docStateModels()->at(0));
  ASSERT_NE(p->taskTreeRoot(), nullptr);
  EXPECT_EQ(text(p->taskTreeRoot()->name()), "Project Tasks");
  EXPECT_EQ(p->taskTreeRoot()->plannedEnd(), GDateTime(999999, 1, 1));
  // The task tree has a group of its own, shared with the task attributes, while the working time
  // stays in the project's group. The log is kept apart from the project's group as well.
  EXPECT_NE(p->taskTreeRoot()->groupId(), p->groupId());
  EXPECT_EQ(p->taskAttributes()->groupId(), p->taskTreeRoot()->groupId());
  EXPECT_EQ(p->workingTime()->groupId(), p->groupId());
  ASSERT_NE(p->rawLog(), nullptr);
  EXPECT_NE(p->rawLog()->groupId(), p->groupId());

  // The project() helper is the sole action so far, so exactly one entry must exist, and it must
  // name both the account and the project's log.
  ASSERT_EQ(people.logs.size(), 1u);
  EXPECT_EQ(people.logs[0].text, "alice created this project.");
  EXPECT_EQ(people.logs[0].kind, 0);
  EXPECT_EQ(people.logs[0].accountId, me->getId());
  EXPECT_EQ(people.logs[0].logId, p->rawLog()->getId());
}

// The logged-in account's user ID names the user, else the profile's name:
// neither is read as a format.
TEST_F(Projects, UserTextsNeverBecomeFormats) {
  me->fName = "%s%n%x";
  project("P");
  ASSERT_EQ(people.logs.size(), 1u);
  EXPECT_EQ(people.logs[0].text, "%s%n%x created this project.");

  // With no account logged in, the name has to come from host.user, which takes the second path to
  // the same log text.
  logIn(0);
  host.user = "%d%p";
  // Drops the entry of the first project, so that the count of 1 below speaks for the second
  // alone.
  people.logs.clear();
  project("Q");
  ASSERT_EQ(people.logs.size(), 1u);
  EXPECT_EQ(people.logs[0].text, "%d%p created this project.");
}

TEST_F(Projects, ACopyIsLocalAndTakesTheTargetModelsOnlyWhenInstantiated) {
  TaskStateModelList* models = common()->taskStateModels();
  // The source must use a model other than the first in the list; otherwise keeping the model and
  // taking the target's first one would look the same.
  auto* second = TaskStateModelList::createStandardModel(storage.get(), models->groupId());
  models->append(second, true);
  Project* source = project("Template");
  source->setTaskStateModel(second);
  // Puts the source on the server so that the copy's local state is a real change and not just a
  // value carried over.
  source->setOnServer();
  addTask(source->taskTreeRoot(), "A");

  for (const bool instantiate : {false, true}) {
    SCOPED_TRACE(instantiate);
    OdbObject::DuplicateParams params;
    params.clearFlags();
    // The state models are shared, not copied.
    params.sharedClasses.insert(TaskStateModel::classDescriptor.classId());
    params.sharedClasses.insert(DocStateModel::classDescriptor.classId());
    // The project's own settings travel in the options area of the general duplication parameters,
    // so they are reached through a cast and must be set before duplicateObjectSet runs.
    auto* options = reinterpret_cast<DuplicateOptions*>(params.options);
    options->instantiate = instantiate;
    auto* copy = dynamic_cast<Project*>(source->duplicateObjectSet(params));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, source);
    EXPECT_FALSE(copy->isOnServer());
    // The instantiated copy takes the first model of the common list, while the plain copy still
    // points at the source's second model.
    EXPECT_EQ(copy->taskStateModel(), instantiate ? models->at(0) : second);
    ASSERT_NE(copy->taskTreeRoot(), nullptr);
    EXPECT_NE(copy->taskTreeRoot(), source->taskTreeRoot());
    ASSERT_EQ(copy->taskTreeRoot()->subNodeCount(), 1);
    EXPECT_EQ(text(copy->taskTreeRoot()->subNode(0)->name()), "A");
    // A copy made to instantiate is the current account's; a plain copy is nobody's.
    EXPECT_EQ(copy->taskTreeRoot()->isCheckedOutByCurrentAccount(), instantiate);
  }
}

TEST_F(Projects, RemovalDeletesEverythingTheProjectOwns) {
  FakeAccount* bob = account("bob");
  // Counted after bob's account exists and before the project does, so the account is in both
  // counts and the difference is the project's alone.
  const std::uint32_t before = ownedObjectCount();
  Project* p = project("Doomed");
  // From here on each statement adds another sort of object that hangs on the project: a rights
  // list, a view, tasks, an assignment, a to-do and a task attribute.
  p->options()->setAccessRight(bob->getId(), 2);
  p->options()->setDefaultView(new (storage.get()) ProjectView());
  TaskTreeNode* a = addTask(p->taskTreeRoot(), "A");
  addTask(a, "A1");
  a->createAssignment(bob, TaskAssignment::atWhenCompleted, me);
  auto* todo = new (storage.get()) TodoElem(bob, a, 0, me);
  // The to-do is also entered with bob, who outlives the project, so the removal has to reach into
  // his list too.
  people.addTodo(bob, todo);
  TaskAttribute attribute;
  attribute.fontSize = 12;
  p->taskAttributes()->setAttribute(a, attribute);
  // Guards the test itself: if the setup had made hardly any objects, the equal counts at the end
  // would prove little.
  ASSERT_GT(ownedObjectCount(), before + 10);

  const std::uint32_t rights = p->options()->accessRights()->getId();
  // removeAllLinks is the step that can still be refused, as the next test shows, so it runs while
  // the project is whole and before the delete.
  p->removeAllLinks();
  delete p;
  EXPECT_EQ(ownedObjectCount(), before);
  EXPECT_EQ(bob->fTodos->count(), 0u);
  // The rights list must be reported as detached exactly once, and nothing else may be. Its id was
  // read earlier because the list no longer exists here.
  EXPECT_EQ(people.detached, std::vector<std::uint32_t>{rights});
}

TEST_F(Projects, RemovalAsksWhenOthersHoldTasksAndStopsOnNo) {
  Project* p = project();
  TaskTreeNode* a = addTask(p->taskTreeRoot(), "A");
  FakeAccount* bob = account("bob");
  logIn(bob->getId());
  // The override check-in clears any hold on the task before bob takes it. The login then returns
  // to the first account, so that the task is held by somebody other than the one who removes the
  // project.
  a->recursiveOverrideCheckin();
  a->checkout(bob->getId(), 0);
  logIn(me->getId());
  // The answer "no" is an exception thrown from the event handler, and it must pass through
  // removeAllLinks to the caller.
  script.answers[Project::kEventSubtreeHeldByOthers] = [](std::intptr_t, std::intptr_t) -> int { throw UserAbort(); };
  EXPECT_THROW(p->removeAllLinks(), UserAbort);
  ASSERT_EQ(script.count(Project::kEventSubtreeHeldByOthers), 1);
  // The question is asked once for the whole tree and carries the root's id, not that of the held
  // task.
  EXPECT_EQ(script.of(Project::kEventSubtreeHeldByOthers)[0].objectId, p->taskTreeRoot()->getId());
  // A refused removal must not have taken the task away from bob.
  EXPECT_EQ(a->checkoutOwnerId(), bob->getId());
}

TEST_F(Projects, TheDefaultViewIsNamedAfterTheProjectAndReplacedViewsGo) {
  Project* p = project("Apollo");
  ProjectOptions* o = p->options();
  auto* first = new (storage.get()) ProjectView();
  o->setDefaultView(first);
  // The name is the project's name followed by "DefaultView", so "Apollo" gives
  // "ApolloDefaultView". The view also moves into the group of the options.
  EXPECT_EQ(text(first->getName()), "ApolloDefaultView");
  EXPECT_EQ(first->groupId(), o->groupId());
  const std::uint32_t firstId = first->getId();

  // Setting a view deletes the one it replaces. Without a check for the same object this call
  // would free the view and leave the slot pointing at it.
  o->setDefaultView(first);  // the same view again changes nothing
  EXPECT_TRUE(storage->isAllocated(firstId));
  EXPECT_EQ(o->defaultView(), first);

  auto* second = new (storage.get()) ProjectView();
  o->setDefaultView(second);
  EXPECT_FALSE(storage->isAllocated(firstId));
  EXPECT_EQ(o->defaultView(), second);

  const std::uint32_t secondId = second->getId();
  // Null is a valid argument: it deletes the current view and leaves none.
  o->setDefaultView(nullptr);
  EXPECT_FALSE(storage->isAllocated(secondId));
  EXPECT_EQ(o->defaultView(), nullptr);
}

TEST_F(Projects, AccessRightsAreSetAndCleared) {
  Project* p = project();
  FakeAccount* bob = account("bob");
  ProjectOptions* o = p->options();
  o->setAccessRight(bob->getId(), 2);
  o->setAccessRight(me->getId(), 1);
  // A second right for the same account replaces the first. There are still two entries, and bob
  // keeps index 0, now with right 3.
  o->setAccessRight(bob->getId(), 3);
  ASSERT_EQ(o->getAccessRightCount(), 2u);
  std::uint32_t account = 0, right = 0;
  o->getAccessRight(0, account, right);
  EXPECT_EQ(account, bob->getId());
  EXPECT_EQ(right, 3u);
  // Index 2 is one past the two entries and yields the same pair, 0 and 4, as an empty list does.
  o->getAccessRight(2, account, right);
  EXPECT_EQ(account, 0u);
  EXPECT_EQ(right, 4u);
  // Clearing must free the list object itself and not just empty it, so its id is kept for the
  // check.
  const std::uint32_t listId = o->accessRights()->getId();
  o->clearAccessRights();
  EXPECT_EQ(o->getAccessRightCount(), 0u);
  EXPECT_FALSE(storage->isAllocated(listId));
}

// ---- upgrades of stored options ----

TEST_F(Projects, OptionsOfVersionZeroGetTheSeparatorAndNoAccessList) {
  Project* p = project();
  ProjectOptions* o = p->options();
  ProjectLayout::pbs(o) = "";
  // An arbitrary number stands in the slot. The upgrade from version 0 must reset it without
  // following it as a reference.
  ProjectLayout::accessSlot(o).setId(12345);
  // A field that the upgrade has no business with; it must come through unchanged.
  o->setHourUnit("hrs");
  const std::uint32_t id = o->getId();
  setStoredVersion(storage.get(), "ProjectOptions", 0);
  reopen();
  o = find<ProjectOptions>(id);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(text(o->pbsSeparator()), ".");
  EXPECT_EQ(o->accessRights(), nullptr);
  EXPECT_EQ(text(o->hourUnit()), "hrs");
}

TEST_F(Projects, OptionsOfVersionOneMakeTheirManagerAnAccessRight) {
  FakeAccount* boss = account("boss");
  Project* p = project();
  ProjectOptions* o = p->options();
  // At version 1 the slot that now holds the rights list held the manager's account directly. The
  // upgrade has to read that id before it puts a new list in its place.
  ProjectLayout::accessSlot(o).setId(boss->getId());
  const std::uint32_t id = o->getId(), bossId = boss->getId();
  setStoredVersion(storage.get(), "ProjectOptions", 1);
  reopen();
  o = find<ProjectOptions>(id);
  ASSERT_EQ(o->getAccessRightCount(), 1u);
  std::uint32_t account = 0, right = 0;
  o->getAccessRight(0, account, right);
  EXPECT_EQ(account, bossId);
  EXPECT_EQ(right, 2u);
  // The account was referred to and not owned, so replacing the reference must not delete it.
  EXPECT_TRUE(storage->isAllocated(bossId));
}

TEST_F(Projects, OptionsOfVersionTwoTurnTheirManagerListIntoRights) {
  FakeAccount* a = account("a");
  FakeAccount* b = account("b");
  Project* p = project();
  ProjectOptions* o = p->options();
  // At version 2 the slot refers to a plain list of accounts. Each becomes an entry with right 2
  // in the same order, and the list is then freed while its accounts stay.
  auto* legacy = new (storage.get()) Vexil::Sync::SyncObjPtrVectorBase(o->groupId());
  legacy->append(a, false);
  legacy->append(b, false);
  ProjectLayout::accessSlot(o).setId(legacy->getId());
  ProjectLayout::company(o) = "old company";
  const std::uint32_t id = o->getId(), legacyId = legacy->getId(), aId = a->getId(), bId = b->getId();
  setStoredVersion(storage.get(), "ProjectOptions", 2);
  reopen();
  o = find<ProjectOptions>(id);
  EXPECT_FALSE(storage->isAllocated(legacyId));
  EXPECT_TRUE(storage->isAllocated(aId));
  ASSERT_EQ(o->getAccessRightCount(), 2u);
  std::uint32_t account = 0, right = 0;
  o->getAccessRight(0, account, right);
  EXPECT_EQ(account, aId);
  EXPECT_EQ(right, 2u);
  o->getAccessRight(1, account, right);
  EXPECT_EQ(account, bId);
  EXPECT_EQ(text(o->company()), "");
}

TEST_F(Projects, OptionsOfVersionFiveMoveTheirTextsIntoDetailValues) {
  Project* p = project();
  ProjectOptions* o = p->options();
  ProjectLayout::company(o) = "ACME";
  ProjectLayout::details(o) = "launch pad";
  // The id of the current values is kept to show that the upgrade puts a new object in their
  // place.
  const std::uint32_t id = o->getId(), oldParams = o->accountParams()->getId();
  setStoredVersion(storage.get(), "ProjectOptions", 5);
  reopen();
  o = find<ProjectOptions>(id);
  auto* params = dynamic_cast<FakeParams*>(o->accountParams());
  ASSERT_NE(params, nullptr);
  EXPECT_NE(params->getId(), oldParams);
  // The company goes into the first value and the details into the second, in the order of the
  // common root's "Company:" and "Comments:" descriptors.
  EXPECT_EQ(text(params->fFirst), "ACME");
  EXPECT_EQ(text(params->fSecond), "launch pad");
  EXPECT_EQ(params->groupId(), o->groupId());
}

}  // namespace
