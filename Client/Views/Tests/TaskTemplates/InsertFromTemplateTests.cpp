// "Insert Task From Template": the template's copy under the current task,
// its assignments given to the accounts chosen in the instantiation dialog,
// and everything rolled back when one has none.
#include <gtest/gtest.h>

#include "DbTodo.h"
#include "TemplateCommands.h"
#include "TemplateFakes.h"

namespace AppLogicTest {
namespace {

// Drives the template commands over scripted window, steps and dialogs: a test saves task A as a
// template, inserts it under another task, then checks the tree, the recorded check-outs and the
// dialog counters. templateOfA() and insertUnder() both write the shared dialogs.choice, so the
// template is saved first and the insert options are set afterwards; options set before
// templateOfA() are lost. The lists and counters in steps and dialogs add up during a test, so a
// test that loops clears the ones it compares.
class InsertFromTemplate : public TemplateTest {
protected:
  void SetUp() override {
    TemplateTest::SetUp();
    dave = nullptr;
    // Created in setup, so object counts taken later in a test already include this account.
    inBlock([&] { dave = account("dave"); });
  }
  // A saved as a template, its to-do and assignment kept as groups only.
  TaskTreeNode* templateOfA(bool withAssignments) {
    window->setCurrentTask(a);
    // Starts from default options. Without this, the name "From template" left by an earlier
    // insertUnder() would be taken as the typed name of the next template.
    dialogs.choice = {};
    dialogs.choice.folder = folder;
    dialogs.choice.includeAssignments = withAssignments;
    makeCommands(*window, steps, dialogs).saveAsTemplate();
    // Takes the last entry, because a test may save more than one template into the same folder.
    auto* t = dynamic_cast<TaskTreeNode*>(folder->at(folder->size() - 1));
    // Cleared again because insertUnder() sets just three fields; the folder and the save options
    // must not leak into the insert.
    dialogs.choice = {};
    return t;
  }
  // Returns nothing: the copy has to be looked up among the children of current. The name is fixed
  // here, so a test of another name fills dialogs.choice and calls the command itself.
  void insertUnder(TaskTreeNode* current, TaskTreeNode* templ, bool includeAssignments) {
    window->setCurrentTask(current);
    dialogs.choice.selectedTemplate = templ;
    dialogs.choice.includeAssignments = includeAssignments;
    dialogs.choice.name = "From template";
    makeCommands(*window, steps, dialogs).insertFromTemplate();
  }
  // Keeps the order of the to-do list, so comparing the result also checks the order. The cast is
  // unchecked: each to-do must have an account, and it must be a FakeAccount.
  static std::vector<std::string> todoAccounts(const TaskTreeNode* t) {
    std::vector<std::string> names;
    for (std::uint32_t i = 0; i < t->todoList()->size(); ++i)
      names.push_back(static_cast<TaskTest::FakeAccount*>(t->todoList()->at(i)->account())->fName.c_str());
    return names;
  }

  TaskTest::FakeAccount* dave = nullptr;
};

TEST_F(InsertFromTemplate, TheChosenAccountsBecomeTheToDosAndAssignments) {
  TaskTreeNode* templ = templateOfA(true);
  // Used for the scan alone; insertUnder() builds its own commands object.
  Views::TemplateCommands commands = makeCommands(*window, steps, dialogs);
  commands.scanTemplateAssignments(templ);
  EXPECT_TRUE(commands.templateHasAssignments());
  // Row order: the to-do's template assignment first, then the assignment's.
  dialogs.chosenAccounts = {dave, carol};
  insertUnder(b, templ, true);

  EXPECT_EQ(dialogs.assignmentDialogs, 1);
  // The template was saved as groups only, so no row has an account until the fake dialog hands
  // out dave and carol.
  EXPECT_FALSE(dialogs.assignedBefore);
  EXPECT_TRUE(dialogs.assignedAfter);
  // b starts with the one child B1, so the copy lands at index 1.
  ASSERT_EQ(b->subNodeCount(), 2);
  TaskTreeNode* copy = b->subNode(1);
  EXPECT_EQ(name(copy), "From template");
  EXPECT_EQ(childNames(copy), (std::vector<std::string>{"A1", "A2", "A3"}));
  EXPECT_EQ(copy->getProject(), p);
  EXPECT_EQ(copy->groupId(), b->groupId());
  EXPECT_TRUE(copy->isHeldByCurrentAccount());
  EXPECT_EQ(todoAccounts(copy), std::vector<std::string>{"dave"});
  // The template's assignment of type "In Progress", given to carol.
  ASSERT_EQ(copy->assignmentCount(), 1u);
  EXPECT_EQ(copy->assignment(0)->account(), carol);
  EXPECT_EQ(copy->assignment(0)->getAssignType(), TaskAssignment::atWhenStarts);

  // Checked out first, outside any block; the insert step found it held.
  ASSERT_EQ(steps.checkouts.size(), 1u);
  EXPECT_EQ(steps.checkouts[0].id, b->getId());
  EXPECT_FALSE(steps.checkouts[0].inTransaction);
  EXPECT_TRUE(steps.parentHeldAtInsert);
  // The insert step was given the finished copy itself; a recorded 0 would mean it had been asked
  // to make a new task.
  EXPECT_EQ(steps.inserts, std::vector<std::uint32_t>{copy->getId()});
  // Then the copy is the window's current task, with its properties open.
  EXPECT_EQ(window->currentTask(), copy);
  // row() counts from 1 while getRowId() counts from 0, hence the - 1.
  EXPECT_EQ(window->grid().getRowId(window->grid().row() - 1), copy->getId());
  EXPECT_EQ(dialogs.propertiesShownFor, std::vector<std::uint32_t>{copy->getId()});
  EXPECT_TRUE(frame.messages.empty());
  // The template is as it was.
  EXPECT_EQ(templ->todoList()->templateAssignments()->size(), 2u);
  // The to-do for dave went to the copy; the template still holds nothing but template
  // assignments.
  EXPECT_EQ(templ->todoList()->size(), 0u);
}

TEST_F(InsertFromTemplate, WithoutAssignmentsToInstantiateNoDialogAndNoToDos) {
  // Either condition alone must skip the dialog: assignments exist but are not asked for, or they
  // are asked for and there are none.
  struct Case {
    const char* what;
    bool templateWithAssignments;
    bool includeAssignments;
  };
  for (const Case& c : {Case{"IncAssCB off", true, false}, Case{"a template without any", false, true}}) {
    TaskTreeNode* templ = templateOfA(c.templateWithAssignments);
    // a3 keeps the copy from the first case, so the second case needs its own starting count. The
    // new copy then sits at index before.
    const int before = a3->subNodeCount();
    // The counter and the list would otherwise still hold the first case's entries.
    dialogs.assignmentDialogs = 0;
    dialogs.propertiesShownFor.clear();
    insertUnder(a3, templ, c.includeAssignments);
    EXPECT_EQ(dialogs.assignmentDialogs, 0) << c.what;
    ASSERT_EQ(a3->subNodeCount(), before + 1) << c.what;
    TaskTreeNode* copy = a3->subNode(before);
    EXPECT_EQ(copy->todoList()->size(), 0u) << c.what;
    for (int i = 0; i < copy->subNodeCount(); ++i) EXPECT_EQ(copy->subNode(i)->todoList()->size(), 0u) << c.what;
    EXPECT_EQ(dialogs.propertiesShownFor, std::vector<std::uint32_t>{copy->getId()}) << c.what;
  }
}

TEST_F(InsertFromTemplate, NoTemplateChosenInsertsAPlainSubTask) {
  window->setCurrentTask(b1);
  dialogs.choice.selectedTemplate = nullptr;
  makeCommands(*window, steps, dialogs).insertFromTemplate();
  // FakeSteps records 0 when it gets no existing node, and then makes "New Task" itself. So the
  // command passed null and left the creation to the step.
  EXPECT_EQ(steps.inserts, std::vector<std::uint32_t>{0});
  EXPECT_EQ(childNames(b1), std::vector<std::string>{"New Task"});
  EXPECT_TRUE(dialogs.propertiesShownFor.empty());
  EXPECT_EQ(dialogs.assignmentDialogs, 0);
}

TEST_F(InsertFromTemplate, AMissingAccountRollsEverythingBackWithoutAMessage) {
  TaskTreeNode* templ = templateOfA(true);
  dialogs.chosenAccounts = {dave};  // the second assignment stays unresolved
  // Counted after the template is saved, so the template belongs to the baseline and just the
  // leftovers of the insert would show.
  const std::uint32_t objects = objectCount();
  insertUnder(b, templ, true);
  EXPECT_FALSE(dialogs.assignedAfter);
  // dave takes the first row and the second gets nobody. When the copy asks for that account the
  // fake dialog answers null, which TemplateHost turns into 0. The exact number of questions is
  // left open.
  EXPECT_GE(dialogs.accountQuestions, 1);
  EXPECT_EQ(childNames(b), std::vector<std::string>{"B1"});
  EXPECT_EQ(objectCount(), objects);
  EXPECT_TRUE(frame.messages.empty());
  EXPECT_TRUE(host->messages.empty());
  EXPECT_TRUE(dialogs.propertiesShownFor.empty());
  EXPECT_EQ(window->currentTask(), b);
}

// Stopped at an account question after the task was checked out for the
// copy, the insert gives that check-out back; a task held before stays held.
TEST_F(InsertFromTemplate, AStoppedInsertGivesBackTheCheckOutTakenForIt) {
  TaskTreeNode* templ = templateOfA(true);
  for (const bool heldBefore : {true, false}) {
    SCOPED_TRACE(heldBefore ? "held before" : "taken for the insert");
    // A holder of 0 means nobody holds the task. It is set in each round, so the rounds do not
    // depend on what the previous one left.
    setHolder(b, heldBefore ? me->getId() : 0);
    ASSERT_EQ(b->isCheckedOutByCurrentAccount(), heldBefore);
    steps.givenBack.clear();
    dialogs.chosenAccounts = {dave};  // the second assignment stays unresolved
    insertUnder(b, templ, true);
    EXPECT_EQ(childNames(b), std::vector<std::string>{"B1"});
    // The check-out is returned just in the round where the insert took it; in the other round the
    // list stays empty.
    EXPECT_EQ(steps.givenBack, heldBefore ? std::vector<std::uint32_t>{} : std::vector<std::uint32_t>{b->getId()});
  }
}

TEST_F(InsertFromTemplate, CancelledDialogsOrARefusedCheckOutChangeNothing) {
  TaskTreeNode* templ = templateOfA(true);
  const std::uint32_t objects = objectCount();
  // First stop: the insert dialog is cancelled, so the assignment dialog must not be reached.
  dialogs.answerOk = false;
  insertUnder(b, templ, true);
  EXPECT_EQ(dialogs.assignmentDialogs, 0);
  dialogs.answerOk = true;
  // Second stop: the assignment dialog opens and is cancelled. The check-out comes after it, so
  // none has been requested yet.
  dialogs.assignmentsOk = false;
  insertUnder(b, templ, true);
  EXPECT_EQ(dialogs.assignmentDialogs, 1);
  EXPECT_TRUE(steps.checkouts.empty());
  // Third stop. assignmentsOk is still false, but with includeAssignments off that dialog is
  // skipped and the run gets as far as the check-out.
  steps.allowCheckout = false;
  insertUnder(b, templ, false);
  // FakeSteps records a request before answering it, so the refused one counts as well.
  EXPECT_EQ(steps.checkouts.size(), 1u);
  EXPECT_TRUE(steps.inserts.empty()) << "no block was opened";
  EXPECT_EQ(objectCount(), objects);
  EXPECT_EQ(childNames(b), std::vector<std::string>{"B1"});
}

TEST_F(InsertFromTemplate, AnEmptiedNameGivesAnEmptyTaskName) {
  TaskTreeNode* templ = templateOfA(false);
  window->setCurrentTask(b);
  dialogs.choice.selectedTemplate = templ;
  // insertUnder() would overwrite this name. The template itself is called "A", so an empty result
  // also shows that its name is not used as a fallback.
  dialogs.choice.name = "";
  makeCommands(*window, steps, dialogs).insertFromTemplate();
  ASSERT_EQ(b->subNodeCount(), 2);
  EXPECT_EQ(name(b->subNode(1)), "");
}

}  // namespace
}  // namespace AppLogicTest
