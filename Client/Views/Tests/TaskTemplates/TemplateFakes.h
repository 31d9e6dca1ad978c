// The project window, its shared steps and the template dialogs as scripted
// fakes over the sample project, for the template commands and the
// template-assignment tree.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "../../../AppLogic/Tests/Support/SampleProject.h"
#include "DbTemplate.h"
#include "ProjectWindowContext.h"
#include "TaskCopyParams.h"
#include "TempTaskDataProvider.h"
#include "TemplateCommands.h"
#include "TemplateDialogs.h"
#include "TreeGrid.h"
#include "Ui/Application.h"
#include "_SyncClntTrnsMngr.h"
#include "_SyncTransactBlock.h"

namespace AppLogicTest {

// Replaces the window, its steps and its dialogs so that the template commands run without a user
// or a server. A test writes its script into FakeTemplateDialogs and FakeSteps, builds the
// commands with makeCommands(), and afterwards reads what the fakes recorded. Account questions
// take a longer way: the model asks TemplateHost, which asks the dialogs, which ask the provider
// left by the last assignment dialog. TemplateTest owns these parts and puts them on top of the
// sample project, so they must be gone before the project is.
class FakeWindow : public Views::ProjectWindowContext {
public:
  explicit FakeWindow(Project* project) : fProject(project), fProvider(project), fGrid(nullptr, &fProvider) {
    // The same answer for any object, so the grid's access does not depend on the rights stored in
    // the sample.
    fProvider.services().accessOf = [](Vexil::Odb::OdbObject*) { return 2u; };
    fGrid.expandAll();
  }
  Project* project() const override { return fProject; }
  TaskTreeNode* currentTask() const override { return fCurrent; }
  // Stores the pointer and leaves the grid's row alone; a command that wants the row to follow has
  // to move it itself.
  void setCurrentTask(TaskTreeNode* task) override { fCurrent = task; }
  TaskDocument* currentDocument() const override { return nullptr; }
  void setCurrentDocument(TaskDocument*) override {}
  int rowKind() const override { return Views::rkTask; }
  TreeGrid& grid() override { return fGrid; }
  CalendarGraph* chart() override { return nullptr; }
  TreeGridDataProvider& provider() override { return fProvider; }
  bool readOnlyGrid() const override { return false; }
  std::vector<TaskTreeNode*>& selection() override { return fSelection; }
  bool canEditCell(Vexil::Sync::SyncObject*, int) override { return true; }
  // Rebuilds the rows instead of moving a focus, so the grid follows the tree as it is at this
  // moment.
  void focusGrid() override { fProvider.rebuild(); }
  void updateMenus() override {}

  Project* fProject;
  TaskTreeNode* fCurrent = nullptr;
  // Must stay declared before fGrid: members are built in this order, and the grid receives the
  // provider's address.
  ProjectTreeDataProvider fProvider;
  TreeGrid fGrid;
  std::vector<TaskTreeNode*> fSelection;
};

struct CheckoutCall {
  std::uint32_t id;
  bool inTransaction;
};

// The shared steps: the check-out answers as scripted; the insert step
// runs its own nested block and adds the node, as the window's does.
class FakeSteps : public Views::ProjectWindowSteps {
public:
  // Records first and answers afterwards, so refused requests are visible too. It does not change
  // who holds the object.
  bool checkOutForChange(Vexil::Sync::SyncObject* object, bool, bool, bool) override {
    checkouts.push_back({object->getId(), Vexil::Sync::SyncClientTransactMngr::instance().isInTransaction()});
    return allowCheckout;
  }
  void insertTask(TaskTreeNode* parent, std::int32_t index, TaskTreeNode* existing) override {
    // 0 stands for "no existing node", the case in which the step creates the task itself.
    inserts.push_back(existing ? existing->getId() : 0);
    // Read before the node is added, so it tells what the command had arranged by then.
    parentHeldAtInsert = parent->isHeldByCurrentAccount();
    Vexil::Sync::runTransactBlock(PlanningFixture::group(), [&] {
      TaskTreeNode* node = existing;
      if (!node) {
        node = new (parent->storage()) TaskTreeNode();
        node->setName("New Task");
      }
      // A negative index means append. The fake places a node in no other way, so a test that
      // needs a position has to extend it.
      if (index < 0) parent->addSubNode(node);
    });
  }
  void checkInSubtree(TaskTreeNode*, bool) override {}
  void checkOutSubtree(TaskTreeNode*) override {}
  // Just notes the id; the holder stays as it was.
  void giveBack(Vexil::Sync::SyncObject* object) override { givenBack.push_back(object->getId()); }

  bool allowCheckout = true;
  std::vector<std::uint32_t> givenBack;
  bool parentHeldAtInsert = false;
  std::vector<CheckoutCall> checkouts;
  std::vector<std::uint32_t> inserts;
};

// The two dialogs. The instantiation dialog shows the template's tree in a
// real grid and gives the rows of template assignments the scripted
// accounts, in row order, as the user would pick them.
class FakeTemplateDialogs : public Views::TemplateDialogs {
public:
  bool executeSave(Views::TemplateChoice& c) override {
    // c arrives with the name preset by the command and is overwritten two lines below, so the
    // preset must be saved first. With preset "A", an empty script name gives "A" and "Kick-off"
    // gives "Kick-off".
    presetName = c.name;
    const std::string typed = choice.name;
    c = choice;
    c.name = typed.empty() ? presetName : typed;
    return answerOk;
  }
  bool executeInsert(Views::TemplateChoice& c) override {
    // Unlike the save dialog, there is no fallback here: an empty scripted name reaches the
    // command as it is.
    c = choice;
    return answerOk;
  }
  bool executeAssignments(TaskTreeNode* templateTop) override {
    ++assignmentDialogs;
    // Kept as a member because accountFor() asks it after the dialog has returned.
    provider = std::make_unique<TempTaskDataProvider>(templateTop);
    grid = std::make_unique<TreeGrid>(nullptr, provider.get());
    grid->expandAll();
    assignedBefore = provider->allAssigned();
    // Works on a copy, so the script is still complete when the dialog runs again.
    std::deque<Vexil::Sync::SyncObject*> accounts(chosenAccounts.begin(), chosenAccounts.end());
    // Stops when the rows or the accounts run out. With {dave} and two template assignments, dave
    // gets the first and the second stays unresolved.
    for (int i = 0; i < grid->dataRowCount() && !accounts.empty(); ++i) {
      auto* o = templateTop->storage()->findObject(grid->getRowId(i));
      // Rows of tasks and documents are passed over without using up an account.
      if (dynamic_cast<TaskTest::FakeTemplateAssignment*>(o)) {
        // i counts from 0, but setAccountForRow() expects rows counted from 1.
        provider->setAccountForRow(accounts.front(), i + 1);
        accounts.pop_front();
      }
    }
    assignedAfter = provider->allAssigned();
    return assignmentsOk;
  }
  Vexil::Sync::SyncObject* accountFor(Vexil::Sync::SyncObject* templateAssignment) override {
    ++accountQuestions;
    // Before any assignment dialog has run there is no provider, and the answer is that no account
    // is known.
    return provider ? provider->accountFor(templateAssignment) : nullptr;
  }

  Views::TemplateChoice choice;
  bool answerOk = true;
  bool assignmentsOk = true;
  std::vector<Vexil::Sync::SyncObject*> chosenAccounts;
  std::string presetName;
  int assignmentDialogs = 0;
  int accountQuestions = 0;
  bool assignedBefore = false;
  bool assignedAfter = false;
  std::vector<std::uint32_t> propertiesShownFor;
  // Declared before grid, so the grid, which was given its address, is destroyed first.
  std::unique_ptr<TempTaskDataProvider> provider;
  std::unique_ptr<TreeGrid> grid;
};

// The frame's answer to the model's account question: the dialog's.
class TemplateHost : public ScriptedHost {
public:
  explicit TemplateHost(FakeTemplateDialogs& dialogs) : fDialogs(dialogs) {}
  std::uint32_t templateAssignmentAccount(std::intptr_t templateAssignment) override {
    // The number is the template assignment's address, turned back into a pointer here. The answer
    // is an object id, with 0 for no account.
    Vexil::Sync::SyncObject* a = fDialogs.accountFor(reinterpret_cast<Vexil::Sync::SyncObject*>(templateAssignment));
    return a ? a->getId() : 0;
  }
  FakeTemplateDialogs& fDialogs;
};

class TemplateTest : public SampleProjectTest {
protected:
  void SetUp() override {
    Ui::ensureApplication();
    SampleProjectTest::SetUp();
    TaskCopyClasses& classes = taskCopyClasses();
    const std::uint16_t account = TaskTest::FakeAccount::classDescriptor.classId();
    // The lists outlast a single test, so without this check each SetUp() would add the same ids
    // again. Accounts are kept, meaning a copy refers to the same account, while right lists are
    // left out.
    if (std::find(classes.kept.begin(), classes.kept.end(), account) == classes.kept.end()) {
      classes.kept.push_back(account);
      classes.notCopied.push_back(TaskTest::FakeRightList::classDescriptor.classId());
    }
    inBlock([&] {
      // Wide enough that no copy asks to move the project's dates.
      p->options()->setFinishDate(Vexil::DateTime::GDateTime(2100, 1, 1));
      // The group first: an allocation inside the arguments would take the folder's id.
      const std::uint32_t g = newGroup();
      folder = new (storage.get()) SyncObjectFolder(g);
    });
    window = std::make_unique<FakeWindow>(p);
    host = std::make_unique<TemplateHost>(dialogs);
  }
  void TearDown() override {
    // Both refer to parts of the test or the sample project, so they go before the base class
    // takes the project down.
    host.reset();
    window.reset();
    SampleProjectTest::TearDown();
  }
  static std::string name(const InProjCheckoutable* o) { return o->name().c_str(); }
  static std::vector<std::string> childNames(const TaskTreeNode* t) {
    std::vector<std::string> names;
    for (int i = 0; i < t->subNodeCount(); ++i) names.push_back(name(t->subNode(i)));
    return names;
  }

  SyncObjectFolder* folder = nullptr;
  FakeSteps steps;
  // Declared before host, which holds a reference to it.
  FakeTemplateDialogs dialogs;
  std::unique_ptr<FakeWindow> window;
  std::unique_ptr<TemplateHost> host;
};

// The commands over the fakes; the properties command records the window's current task.
inline Views::TemplateCommands makeCommands(FakeWindow& window, FakeSteps& steps, FakeTemplateDialogs& dialogs) {
  // The callback reads the current task when the properties open, not when the commands are made.
  // It captures references, so window and dialogs must outlive the commands, and a current task
  // must be set by then.
  return Views::TemplateCommands(window, steps, dialogs, [&window, &dialogs] {
    dialogs.propertiesShownFor.push_back(window.currentTask()->getId());
  });
}

}  // namespace AppLogicTest
