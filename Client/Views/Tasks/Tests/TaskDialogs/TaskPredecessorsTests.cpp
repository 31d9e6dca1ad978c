// The predecessors dialog offscreen, with the program's task picker, on a
// project of three dated tasks.
#include <QTreeWidgetItem>

#include "../../../../OtherForms/Tests/SmallDialogs/SmallDialogsFixture.h"
#include "ComboTreeForm.h"
#include "DbProject.h"
#include "DbStateModel.h"
#include "DbTask.h"
#include "DbTaskLists.h"
#include "DbTimesheet.h"
#include "DbTodo.h"
#include "ProjectViews.h"
#include "WorkingTime.h"
#include "DbTaskLink.h"
#include "GuardedCall.h"
#include "ProgramEditDialogs.h"
#include "TaskPredecessorsForm.h"
#include "Ui/ButtonControls.h"
#include "Ui/ListView.h"
#include "Ui/PanelControls.h"
#include "Ui/ScriptedPrompts.h"
#include "Ui/TextControls.h"
#include "Ui/TreeView.h"

namespace TaskDialogsTest {
namespace {

using Vexil::DateTime::GDateTime;

// Drives the predecessors dialog and its task picker through their own buttons, then checks both
// the rows shown and the links stored on the tasks. Showing a dialog blocks until it is closed, so
// a test first registers a callback with whenShown, which works the controls and copies their
// state into locals; the test then opens the dialog and asserts on those locals afterwards. SetUp
// makes both forms and three dated tasks that the tests link in different ways. Refusals and
// questions arrive as scripted prompts, while errors passed to the handler error reporter collect
// in `errors`.
class TaskPredecessors : public SmallDialogsTest::SmallDialogsFixture {
protected:
  void SetUp() override {
    SmallDialogsFixture::SetUp();
    ComboTreeForm = new TComboTreeForm;
    TaskPredecessorsForm = new TTaskPredecessorsForm;
    inBlock([&] {
      plan = project("Apollo");
      // The range runs from 30 days before day0 to 90 days after it, so the two days of each task
      // lie well inside the project.
      plan->options()->setStartDate(GDateTime::fromParts(day0 - 30, 0));
      plan->options()->setFinishDate(GDateTime::fromParts(day0 + 90, 0));
      design = dated(addTask(plan->taskTreeRoot(), "Design"));
      build = dated(addTask(plan->taskTreeRoot(), "Build"));
      test = dated(addTask(plan->taskTreeRoot(), "Test"));
    });
    // The callback captures this fixture, so TearDown has to clear it before the fixture is
    // destroyed; a later report would otherwise write into a dead vector.
    ClientProgram::setHandlerErrorReporter([this](const std::string& text) { errors.push_back(text); });
  }
  void TearDown() override {
    ClientProgram::setHandlerErrorReporter(nullptr);
    delete TaskPredecessorsForm.data();
    delete ComboTreeForm.data();
    SmallDialogsFixture::TearDown();
  }
  // Plans `t` from midnight of day0 to the last millisecond (86399999) of day0 + 1, two whole
  // days, and recomputes its span. It returns `t` so the call can wrap addTask, and since it
  // writes to the task it belongs inside inBlock.
  TaskTreeNode* dated(TaskTreeNode* t) {
    t->setPlannedDates(GDateTime::fromParts(day0, 0), GDateTime::fromParts(day0 + 1, 86399999));
    t->recomputeSpan();
    return t;
  }
  // The picker's node of `t`.
  static QTreeWidgetItem* nodeOf(const TaskTreeNode* t) {
    // A node's object pointer carries the task's id rather than an address, so it is narrowed to
    // 32 bits and compared with getId; it must not be dereferenced.
    for (QTreeWidgetItem* n : ComboTreeForm->nodesInOrder())
      if (std::uint32_t(reinterpret_cast<std::uintptr_t>(Ui::TTreeView::nodeObject(n))) == t->getId()) return n;
    return nullptr;
  }
  // Clicks `button` of the dialog and answers the picker with `from` (null:
  // the preset node), after `adjust` saw it.
  void pickThrough(Ui::TButton* button, const TaskTreeNode* from, std::function<void()> adjust = {}) {
    // Registered before the click, because the click does not return until the picker has closed.
    // `adjust` runs ahead of the node change and so sees the picker's presets. The captures are
    // copies, which lets the callback hold its own `adjust` and `from`.
    whenShown(ComboTreeForm, [=] {
      if (adjust) adjust();
      if (from) ComboTreeForm->TTView->setCurrentItem(nodeOf(from));
      ComboTreeForm->OKButton->click();
    });
    button->click();
  }
  // One string for each row, as "name|link type|lag", for example "Build|End To Start|0d", so a
  // whole list can be compared at once.
  std::vector<QString> rows() const {
    std::vector<QString> r;
    Ui::TListView* list = TaskPredecessorsForm->ListView;
    for (int i = 0; i < list->itemCount(); ++i)
      r.push_back(list->itemCaption(i) + "|" + list->subItem(i, 1) + "|" + list->subItem(i, 2));
    return r;
  }

  static constexpr int day0 = 739403;  // 2 June 2025, a Monday
  Project* plan = nullptr;
  TaskTreeNode* design = nullptr;
  TaskTreeNode* build = nullptr;
  TaskTreeNode* test = nullptr;
  std::vector<std::string> errors;
};

TEST_F(TaskPredecessors, ASingleTaskProjectDisablesAddAndAnEmptyListEditAndDelete) {
  TaskTreeNode* solo = nullptr;
  inBlock([&] { solo = dated(addTask(project("Solo")->taskTreeRoot(), "Only")); });
  // Each flag starts as the opposite of what is expected, so the test fails if the callback never
  // runs.
  bool add = true, edit = true, del = true, close = false;
  QString caption;
  whenShown(TaskPredecessorsForm, [&] {
    add = TaskPredecessorsForm->AddBtn->isEnabled();
    edit = TaskPredecessorsForm->EditBtn->isEnabled();
    del = TaskPredecessorsForm->DelLinkBtn->isEnabled();
    close = TaskPredecessorsForm->CloseBtn->isEnabled();
    caption = TaskPredecessorsForm->TaskNamePanel->caption();
    TaskPredecessorsForm->CloseBtn->click();
  });
  // With one task in its project there is no other task to link from, which is why even Add is off
  // here.
  TaskPredecessorsForm->show(solo, true);
  EXPECT_FALSE(add);
  EXPECT_FALSE(edit);
  EXPECT_FALSE(del);
  EXPECT_TRUE(close);
  EXPECT_EQ(caption, " Predecessors to task Only");
}

TEST_F(TaskPredecessors, AddDefaultsToEndToStartAndASecondLinkFromOneTaskIsRefusedOnAddAndEdit) {
  ProgramEditDialogs dialogs;
  ASSERT_EQ(&dialogs.predecessors(), static_cast<Views::TaskPredecessorsDialog*>(TaskPredecessorsForm.data()));
  Ui::ScriptedPrompts prompts;
  Ui::ScopedPrompts scoped(prompts);
  int presetType = -1;
  QString presetLag, presetNode;
  std::vector<QString> afterAdd, afterDuplicate, afterEditDuplicate, afterEdit;
  whenShown(TaskPredecessorsForm, [&] {
    // No row is selected, so the presets read below do not come from an existing link.
    TaskPredecessorsForm->ListView->setSelectedIndex(-1);
    // The last task: the picker starts on the node before it.
    pickThrough(TaskPredecessorsForm->AddBtn, nullptr, [&] {
      presetType = ComboTreeForm->PredTypeCB->currentIndex();
      presetLag = ComboTreeForm->LagEdit->text();
      presetNode = ComboTreeForm->TTView->currentItem()->text(0);
    });
    afterAdd = rows();
    // Build again, whatever the type.
    prompts.answerMessage(Ui::ModalResult::Ok);
    // Type 0 differs from the existing link's type 2, yet the add is still refused: one link for
    // each pair of tasks is the rule, whatever its type.
    pickThrough(TaskPredecessorsForm->AddBtn, build, [] { ComboTreeForm->PredTypeCB->setCurrentIndex(0); });
    afterDuplicate = rows();
    // Only the lag is changed, so the link keeps the preset type 2 and is listed as "Design|End To
    // Start|2d".
    pickThrough(TaskPredecessorsForm->AddBtn, design, [] { ComboTreeForm->LagEdit->setText("2d"); });
    // Editing the Design link into a second Build link.
    TaskPredecessorsForm->ListView->setSelectedIndex(1);
    prompts.answerMessage(Ui::ModalResult::Ok);
    // Row 1 is the Design link; moving it to Build would duplicate row 0, so the edit is refused
    // and Design keeps its type and lag.
    pickThrough(TaskPredecessorsForm->EditBtn, build);
    afterEditDuplicate = rows();
    // Its own predecessor again, with another type: accepted.
    TaskPredecessorsForm->ListView->setSelectedIndex(1);
    // The null task leaves the preset node, Design, in place. The duplicate check must not count
    // the link being edited, or changing just its type to 3 (End To End) would be refused too.
    pickThrough(TaskPredecessorsForm->EditBtn, nullptr, [] { ComboTreeForm->PredTypeCB->setCurrentIndex(3); });
    afterEdit = rows();
    picture(TaskPredecessorsForm, "task_predecessors.png");
    TaskPredecessorsForm->CloseBtn->click();
  });
  dialogs.predecessors().show(test, true);

  // Index 2 of the type box is End To Start, as the first added row confirms.
  EXPECT_EQ(presetType, 2);
  EXPECT_EQ(presetLag, "0d");
  EXPECT_EQ(presetNode, "Build");
  EXPECT_EQ(afterAdd, (std::vector<QString>{"Build|End To Start|0d"}));
  EXPECT_EQ(afterDuplicate, afterAdd);
  EXPECT_EQ(afterEditDuplicate, (std::vector<QString>{"Build|End To Start|0d", "Design|End To Start|2d"}));
  EXPECT_EQ(afterEdit, (std::vector<QString>{"Build|End To Start|0d", "Design|End To End|2d"}));
  // One message comes from the duplicate add and one from the duplicate edit; the last edit asks
  // nothing.
  ASSERT_EQ(prompts.asked().size(), 2u);
  for (const auto& a : prompts.asked()) EXPECT_EQ(a.text, "Cannot create more then one link.");
  EXPECT_EQ(test->predecessorCount(), 2u);
  // A duplicate is turned down by a message, not by an error that reaches the reporter.
  EXPECT_TRUE(errors.empty());
}

TEST_F(TaskPredecessors, ACircularLinkRollsBackAndTheListKeepsItsRows) {
  // The first argument is the task that gets the link and the second its predecessor. Design
  // therefore precedes Build, and Test precedes Design with type 0, Start To Start.
  inBlock([&] {
    TaskLinks::addPredecessor(build, design, 2, "0d");
    TaskLinks::addPredecessor(design, test, 0, "0d");
  });
  std::vector<QString> before, after;
  whenShown(TaskPredecessorsForm, [&] {
    before = rows();
    // Making Build a predecessor of Design closes the loop Design, Build, Design.
    pickThrough(TaskPredecessorsForm->AddBtn, build);
    after = rows();
    TaskPredecessorsForm->CloseBtn->click();
  });
  TaskPredecessorsForm->show(design, true);
  EXPECT_EQ(before, (std::vector<QString>{"Test|Start To Start|0d"}));
  EXPECT_EQ(after, before);
  // Both ends are checked because a link is counted on each task: Design keeps its one
  // predecessor, Test, and its one successor, Build, and Build gains no successor.
  EXPECT_EQ(design->predecessorCount(), 1u);
  EXPECT_EQ(build->successorCount(), 0u) << "no link left half made";
  EXPECT_EQ(design->successorCount(), 1u);
  EXPECT_EQ(errors.size(), 1u) << "the error reached the error display";
}

TEST_F(TaskPredecessors, DeleteAsksFirstAndAReadOnlyShowingOnlyCloses) {
  inBlock([&] { TaskLinks::addPredecessor(test, build, 2, "0d"); });
  Ui::ScriptedPrompts prompts;
  Ui::ScopedPrompts scoped(prompts);
  // The answers are used in order: No for the first click on Delete, Yes for the second.
  prompts.answerMessage(Ui::ModalResult::No);
  prompts.answerMessage(Ui::ModalResult::Yes);
  int rowsAfterNo = -1, rowsAfterYes = -1;
  whenShown(TaskPredecessorsForm, [&] {
    TaskPredecessorsForm->ListView->setSelectedIndex(0);
    TaskPredecessorsForm->DelLinkBtn->click();
    rowsAfterNo = TaskPredecessorsForm->ListView->itemCount();
    TaskPredecessorsForm->ListView->setSelectedIndex(0);
    TaskPredecessorsForm->DelLinkBtn->click();
    rowsAfterYes = TaskPredecessorsForm->ListView->itemCount();
    TaskPredecessorsForm->CloseBtn->click();
  });
  TaskPredecessorsForm->show(test, true);
  EXPECT_EQ(rowsAfterNo, 1);
  EXPECT_EQ(rowsAfterYes, 0);
  ASSERT_EQ(prompts.asked().size(), 2u);
  EXPECT_EQ(prompts.asked()[0].text, " Are you sure you want to delete predessor. ");
  EXPECT_EQ(test->predecessorCount(), 0u);

  // The link was just deleted, so a new one is made; with an empty list Edit would be disabled
  // even in a writable showing.
  inBlock([&] { TaskLinks::addPredecessor(test, build, 2, "0d"); });
  bool add = true, edit = true, list = true;
  whenShown(TaskPredecessorsForm, [&] {
    TaskPredecessorsForm->ListView->setSelectedIndex(0);
    add = TaskPredecessorsForm->AddBtn->isEnabled();
    edit = TaskPredecessorsForm->EditBtn->isEnabled();
    list = TaskPredecessorsForm->ListView->isEnabled();
    TaskPredecessorsForm->CloseBtn->click();
  });
  TaskPredecessorsForm->show(test, false);
  EXPECT_FALSE(add);
  EXPECT_FALSE(edit);
  EXPECT_FALSE(list);
  // The form is reused between showings, so a read-only one must not leave its buttons disabled
  // for the next.
  EXPECT_TRUE(TaskPredecessorsForm->AddBtn->isEnabled()) << "enabled again after closing";
}

TEST_F(TaskPredecessors, EditLinkUsesThePickerAloneAndOnlyWithTheWriteRight) {
  inBlock([&] { TaskLinks::addPredecessor(test, build, 2, "0d"); });
  bool shown = false;
  whenShown(ComboTreeForm, [&] {
    shown = true;
    ComboTreeForm->CancelButton->click();
  });
  // Index 0 is Test's link from Build, and the last argument is the write right. Without it the
  // call returns with the picker never shown, so the Cancel callback does not run.
  TaskPredecessorsForm->editLink(test, 0, false);
  EXPECT_FALSE(shown);
  EXPECT_FALSE(TaskPredecessorsForm->isVisible());

  QString preset;
  whenShown(ComboTreeForm, [&] {
    preset = ComboTreeForm->TTView->currentItem()->text(0);
    ComboTreeForm->LagEdit->setText("1d");
    ComboTreeForm->OKButton->click();
  });
  // With the right, the picker opens on the link's current predecessor, and OK changes the lag of
  // that same link, so the count stays at one.
  TaskPredecessorsForm->editLink(test, 0, true);
  EXPECT_EQ(preset, "Build");
  ASSERT_EQ(test->predecessorCount(), 1u);
  EXPECT_EQ(TaskLinks::predecessorLink(test, 0)->lagText(), "1d");
  EXPECT_FALSE(TaskPredecessorsForm->isVisible());
}

}  // namespace
}  // namespace TaskDialogsTest
