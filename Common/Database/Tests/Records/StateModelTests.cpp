// State models and timesheet value kinds of a new database.
#include <sstream>

#include "Tests/Support/ModelTestSupport.h"

// Local to this file: the tests of a folder are compiled as one unit.
namespace state_model_tests {


using namespace ModelTest;

namespace {

class StateModels : public ModelStoreTest {};

TEST_F(StateModels, ANewDatabaseHoldsTheTwoStandardModels) {
  const std::uint32_t g = newGroup();
  // The list's constructor adds the standard model itself, so nothing is appended before the
  // checks.
  auto* tasks = new (storage.get()) TaskStateModelList(g);
  auto* docs = new (storage.get()) DocStateModelList(g);

  ASSERT_EQ(tasks->size(), 1u);
  TaskStateModel* standard = tasks->at(0);
  EXPECT_STREQ(standard->name().c_str(), "Standard");
  EXPECT_TRUE(standard->inUse());
  EXPECT_TRUE(standard->isStandard());
  // The columns after flags are the fields packed into it: the group in the lowest bits, the to-do
  // category from bit 3, manager and user in bits 5 and 6, changeBy from bit 7 and approval in bit
  // 10. For "Complete", 0x573 is 3 + 0x10 + 0x20 + 0x40 + 0x100 + 0x400, hence group 3, category
  // 2, both selections, changeBy 2 and approval.
  struct Expected {
    const char* name;
    std::uint32_t flags;
    int group, category, manager, user, changeBy, approve;
  };
  const Expected taskStates[] = {
      {"Planning", 0x120, 0, 0, 1, 0, 2, 0},    {"Not Started", 0x1A9, 1, 1, 1, 0, 3, 0},
      {"In Progress", 0x1EA, 2, 1, 1, 1, 3, 0}, {"Complete", 0x573, 3, 2, 1, 1, 2, 1},
      {"Cancelled", 0x133, 3, 2, 1, 0, 2, 0},
  };
  ASSERT_EQ(standard->count(), 5u);
  for (std::uint32_t i = 0; i < 5; ++i) {
    const TaskStateDescr* s = standard->at(i);
    const Expected& e = taskStates[i];
    SCOPED_TRACE(e.name);
    EXPECT_STREQ(s->name().c_str(), e.name);
    EXPECT_EQ(s->flags(), e.flags);
    EXPECT_EQ(s->group(), e.group);
    EXPECT_EQ(s->todoCategory(), e.category);
    EXPECT_EQ(s->selectByManager(), e.manager != 0);
    EXPECT_EQ(s->selectByUser(), e.user != 0);
    EXPECT_EQ(s->changeBy(), e.changeBy);
    EXPECT_EQ(s->requiresApprove(), e.approve != 0);
    // The states take the group that was handed to the list.
    EXPECT_EQ(s->groupId(), g);
  }

  ASSERT_EQ(docs->size(), 1u);
  DocStateModel* formal = docs->at(0);
  EXPECT_STREQ(formal->name().c_str(), "Standard Formal");
  EXPECT_TRUE(formal->inUse() && formal->isStandard());
  const std::pair<const char*, std::uint32_t> docStates[] = {{"Planning", 0x0F}, {"Draft", 0x0F},
                                                              {"Complete", 0x2F}, {"Ready for review", 0x2F},
                                                              {"Approved", 0x09}, {"Rejected", 0x09}};
  ASSERT_EQ(formal->count(), 6u);
  for (std::uint32_t i = 0; i < 6; ++i) {
    EXPECT_STREQ(formal->at(i)->name().c_str(), docStates[i].first);
    EXPECT_EQ(formal->at(i)->flags(), docStates[i].second);
  }
}

TEST_F(StateModels, FindStateInGroupTakesTheFirstStateOfTheGroup) {
  const std::uint32_t tasksGroup = newGroup();
  auto* tasks = new (storage.get()) TaskStateModelList(tasksGroup);
  const TaskStateModel* standard = tasks->at(0);
  // The result is a position in the model, which here happens to equal the group number. Group 3
  // holds both "Complete" at 3 and "Cancelled" at 4, and the earlier one wins.
  EXPECT_EQ(standard->findStateInGroup(1), 1);
  EXPECT_EQ(standard->findStateInGroup(2), 2);
  EXPECT_EQ(standard->findStateInGroup(3), 3);

  auto* bare = new (storage.get()) TaskStateModel(0, "Bare", false);
  // The flags 0x01 put the sole state in group 1, so group 2 is empty. The search then fails with
  // a message instead of returning a position that a caller might use.
  bare->append(new (storage.get()) TaskStateDescr(0, "Only", 0x01), true);
  EXPECT_FALSE(bare->inUse());
  EXPECT_NE(failureOf([&] { bare->findStateInGroup(2); }).find("Could not find state in a mandatory group."),
            std::string::npos);
  bare->markInUse();
  EXPECT_TRUE(bare->inUse());
}

TEST_F(StateModels, FieldSettersKeepTheOtherBits) {
  const std::uint32_t docsGroup = newGroup();
  auto* docs = new (storage.get()) DocStateModelList(docsGroup);
  DocStateDescr* complete = docs->at(0)->at(2);
  // In a document state changeBy fills bits 2 and 3. Going from 3 to 2 clears bit 2 alone, so 0x2F
  // becomes 0x2B.
  complete->setChangeBy(2);
  EXPECT_EQ(complete->flags(), 0x2Bu);  // select bits and bit 5 kept
  const std::uint32_t tasksGroup = newGroup();
  auto* tasks = new (storage.get()) TaskStateModelList(tasksGroup);
  TaskStateDescr* planning = tasks->at(0)->at(0);
  // Category 2 starts at bit 3 and so adds 0x10, and approval adds 0x400. The 0x120 that
  // "Planning" began with must remain.
  planning->setTodoCategory(2);
  planning->setRequiresApprove(true);
  EXPECT_EQ(planning->flags(), 0x120u | 0x10u | 0x400u);
}

class ValueKinds : public ModelStoreTest {};

TEST_F(ValueKinds, ANewDatabaseHasStandardHours) {
  auto* list = TimesheetValueDescrList::createForDatabase(storage.get(), newGroup());
  ASSERT_EQ(list->getCount(), 1u);
  TimesheetValueDescr* hours = list->getAt(0);
  EXPECT_EQ(hours->code(), 1);
  EXPECT_STREQ(hours->getName().c_str(), "Standard Hours");
  EXPECT_EQ(hours->type(), TimesheetValueDescr::vtTime);
  EXPECT_TRUE(hours->isUsed());
  EXPECT_TRUE(hours->includeInTotal());
  EXPECT_EQ(list->defaultDescr(), hours);
  // The counter already stands past the one kind made, so the next creation gets 2.
  EXPECT_EQ(list->nextId(), 2);
  EXPECT_EQ(list->findById(1), hours);
  // An id without a kind gives null and no failure, so callers have to test the result.
  EXPECT_EQ(list->findById(0), nullptr);
  EXPECT_EQ(hours->groupId(), list->groupId());
  // A used kind can never be deleted.
  EXPECT_NE(failureOf([&] { list->deleteDescr(hours); }).find("isUsed"), std::string::npos);
  EXPECT_EQ(list->getCount(), 1u);
}

// Ids rise; a deleted id comes back only once the counter has wrapped.
TEST_F(ValueKinds, IdsAreReusedOnlyAfterWrapping) {
  struct Case {
    const char* name;
    std::uint16_t minId, maxId;
    const char* steps;  // c: create, dN: delete the kind with id N
    std::vector<int> created;  // id of each creation, 0 for null
  };
  // In "wrapped lowest free" the ids 1 to 4 are used up, then 3 and 2 are deleted. The next
  // creations give 2 and 3, the lowest free id first whatever the order of deletion, and the last
  // gives null because the range is full. In "rising" id 2 is free too, but the counter has not
  // reached its end and gives 4.
  const Case cases[] = {
      {"rising", 1, 100, "c c c d2 c", {1, 2, 3, 4}},
      {"wrapped", 1, 4, "c c c c d2 c c", {1, 2, 3, 4, 2, 0}},
      {"wrapped lowest free", 1, 4, "c c c c d3 d2 c c c", {1, 2, 3, 4, 2, 3, 0}},
      {"single id", 5, 5, "c c", {5, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint32_t listGroup = newGroup();
    // The narrow range makes the counter wrap after a few steps. No kind is marked used here,
    // which is what allows them to be deleted.
    auto* list = new (storage.get()) TimesheetValueDescrList(listGroup, c.minId, c.maxId);
    std::vector<int> created;
    std::istringstream steps(c.steps);
    for (std::string step; steps >> step;) {
      if (step == "c") {
        TimesheetValueDescr* kind = list->createDescr();
        created.push_back(kind ? kind->code() : 0);
      } else {
        // Cuts off the "d" and reads the rest as the id, so "d2" deletes the kind with id 2.
        list->deleteDescr(list->findById(static_cast<std::uint16_t>(std::stoi(step.substr(1)))));
      }
    }
    EXPECT_EQ(created, c.created);
  }
  // The bounds may be equal, as "single id" shows, but a maximum below the minimum is refused by
  // the constructor.
  EXPECT_NE(failureOf([&] { new (storage.get()) TimesheetValueDescrList(0, 5, 4); }).find("_maxId>=_minId"),
            std::string::npos);
}

TEST_F(ValueKinds, TheIdMapIsRebuiltAfterReopening) {
  auto* list = TimesheetValueDescrList::createForDatabase(storage.get(), newGroup());
  // The named root is how the list is found again after reopening, when the old pointers no longer
  // serve.
  storage->setNamedRoot("tsdescr", list);
  TimesheetValueDescr* second = list->createDescr();
  second->setType(TimesheetValueDescr::vtCheckBox);
  reopen();
  list = namedDescrList(storage.get());
  ASSERT_NE(list, nullptr);
  ASSERT_NE(list->findById(2), nullptr);
  EXPECT_EQ(list->findById(2)->type(), TimesheetValueDescr::vtCheckBox);
  // The next id is 3, so the counter and the ids in use both survived; starting afresh would have
  // handed out 1 or 2 a second time.
  EXPECT_EQ(list->createDescr()->code(), 3);
}

}  // namespace

}  // namespace state_model_tests
