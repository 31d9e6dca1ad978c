// "Instantiate Assignment" offscreen over templates saved from "Launch"
// (Design with bob's to-do, Build with carol's; both in Team): as specific
// individuals or as groups only, and a project template's whole tree.
#include <QStandardItem>
#include <QStandardItemModel>

#include "AppMessages.h"
#include "DbTemplate.h"
#include "DurationText.h"
#include "IconsEditor.h"
#include "InsertTemplateAssignmentForm.h"
#include "ProjectDialogsFixture.h"
#include "../TemplateCopy.h"
#include "TempTaskDataProvider.h"
#include "TreeGrid.h"
#include "Ui/ButtonControls.h"
#include "Ui/Keyboard.h"
#include "Ui/ListView.h"
#include "Ui/TextControls.h"

namespace ProjectDialogsTest {
// Local to this file: the tests of a folder are compiled as one unit.
namespace instantiate_assignment_tests {

using Vexil::Sync::SyncObject;

// Drives the modal form from inside its own event loop. A test copies the launch tree as a
// template, queues a body with whenShown, then calls execute, which returns once the body has
// clicked a closing button. The body must therefore be queued before execute is called. It records
// what it sees in locals that are checked after the form closes, and accountFor then tells which
// account each template assignment ended up with.
class InstantiateAssignment : public ProjectDialogsFixture {
protected:
  void SetUp() override {
    // The base step has to come first: it creates the storage, alice, bob, team and the project
    // that the block below uses.
    ProjectDialogsFixture::SetUp();
    form = std::make_unique<TInsertTemplateAssignmentForm>();
    inBlock([&] {
      carol = person("carol", "Carol Cook");
      dave = person("dave", "Dave Dunn");
      bob->addGroup(team);
      carol->addGroup(team);
      launch = addTask(p->taskTreeRoot(), "Launch");
      TaskTreeNode* design = addTask(launch, "Design");
      TaskTreeNode* build = addTask(launch, "Build");
      // Design is added before Build, so in a template subNode(0) belongs to bob's to-do and
      // subNode(1) to carol's. The tests rely on that order.
      for (auto [who, task] : {std::pair{bob, design}, {carol, build}}) {
        auto* todo = new (storage.get()) TodoElem(who, task, 0, alice);
        // Bob's effort is entered as "2d" and parsed with the project's own unit words, so the
        // same text is expected back when that project is the active one.
        todo->setPlannedEffort(parseDurationString(who == bob ? "2d" : "4h", durationUnitsOf(p), duDays));
        who->addTodo(todo);
      }
    });
  }
  void TearDown() override {
    // The form goes before the base class takes down the account and the managers it was working
    // with.
    form.reset();
    ProjectDialogsFixture::TearDown();
  }
  // "Launch" saved as a task template, its assignments kept.
  TaskTreeNode* saveTemplate(bool individuals) {
    TaskTreeNode* copy = nullptr;
    // With individuals true the copy keeps bob and carol as stored persons. With false an
    // assignment carries just groups, and the form has to ask for a person.
    inBlock([&] { copy = TemplateCopyTest::copyAsTemplate(launch, individuals); });
    return copy;
  }
  // The template assignment of the template's subtask i.
  static SyncObject* assignmentOf(TaskTreeNode* templ, int i) {
    // Takes the first entry without a check, so subtask i must exist and carry an assignment.
    // SetUp gives Design and Build one to-do each.
    return templ->subNode(i)->todoList()->templateAssignments()->at(0);
  }
  // findRow counts data rows from 0, while grid row 1 is the first data row. "Launch" at data row
  // 0 is thus grid row 1.
  int rowOf(const SyncObject* o) const { return form->grid()->findRow(o->getId()) + 1; }
  // Moves the grid to the row as a click does.
  void select(const SyncObject* o) { form->grid()->setRow(rowOf(o)); }
  // Selects the user with this caption in the list as it is now filled. If the caption is absent
  // the selection stays as it was, so a wrong list shows up later in the accountFor checks.
  void choose(const char* userId) {
    for (int i = 0; i < form->UserLV->itemCount(); ++i)
      if (form->UserLV->itemCaption(i) == userId) form->UserLV->setSelectedIndex(i);
  }
  // Asks the form's data provider for the text instead of reading the painted grid. Column 0 holds
  // the name and column 3 the planned effort.
  std::string cell(const SyncObject* o, int column) {
    TreeGridDataProvider::FieldData f;
    form->provider()->getFieldData(o->getId(), column, false, f, 0);
    return f.fText.c_str();
  }
  std::string nameCell(const SyncObject* o) { return cell(o, 0); }
  std::vector<QString> users() const {
    std::vector<QString> r;
    for (int i = 0; i < form->UserLV->itemCount(); ++i) r.push_back(form->UserLV->itemCaption(i));
    return r;
  }

  std::unique_ptr<TInsertTemplateAssignmentForm> form;
  Account* carol = nullptr;
  Account* dave = nullptr;
  TaskTreeNode* launch = nullptr;
};

TEST_F(InstantiateAssignment, StoredLivePersonsEnableOkAtOnceAndAreTheAnswers) {
  TaskTreeNode* templ = saveTemplate(true);
  bool ok = false;
  std::string effort;
  whenShown(form.get(), [&] {
    ok = form->OKBtn->isEnabled();
    effort = cell(assignmentOf(templ, 0), 3);
    form->OKBtn->click();
  });
  EXPECT_EQ(form->execute(templ), Ui::ModalResult::Ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(effort, "") << "no project window is active";
  // The second run differs from the first just in having an active project, which is what turns
  // the empty effort cell into "2d".
  form->activeProject = [this] { return p; };
  whenShown(form.get(), [&] {
    effort = cell(assignmentOf(templ, 0), 3);
    form->OKBtn->click();
  });
  EXPECT_EQ(form->execute(templ), Ui::ModalResult::Ok);
  EXPECT_EQ(effort, "2d") << "in the active project's words";
  EXPECT_EQ(form->accountFor(assignmentOf(templ, 0)), bob);
  EXPECT_EQ(form->accountFor(assignmentOf(templ, 1)), carol) << "still answering after the dialog closed";
  EXPECT_EQ(form->accountFor(templ), nullptr) << "a task is no assignment";
}

TEST_F(InstantiateAssignment, AGroupOnlyAssignmentWaitsForAPersonChosenFromItsGroups) {
  TaskTreeNode* templ = saveTemplate(false);
  SyncObject* forDesign = assignmentOf(templ, 0);
  SyncObject* forBuild = assignmentOf(templ, 1);
  // The flags start at the opposite of the expected values, so a body that did not run fails the
  // test.
  bool okAtFirst = true, okAfterOne = true, okAfterBoth = false;
  std::string dots;
  QString described;
  std::vector<QString> members;
  whenShown(form.get(), [&] {
    okAtFirst = form->OKBtn->isEnabled();
    dots = nameCell(forDesign);
    select(forDesign);
    described = form->lblDescr->text();
    members = users();
    // Design was bob's, so picking carol shows that the answer comes from the choice made here and
    // not from the original to-do.
    choose("carol");
    form->Button1->click();
    // One of the two assignments still has no person, which must keep OK disabled.
    okAfterOne = form->OKBtn->isEnabled();
    select(forBuild);
    form->Button1->click();  // the first member, focused after the refill
    okAfterBoth = form->OKBtn->isEnabled();
    picture(form.get(), "instantiate_assignment_groups.png");
    form->OKBtn->click();
  });
  EXPECT_EQ(form->execute(templ), Ui::ModalResult::Ok);
  EXPECT_FALSE(okAtFirst);
  EXPECT_EQ(dots, "...");
  // Message 206 is the text for an assignment without a person and takes the task name. Message
  // 205, used in the next test, also takes the stored user.
  EXPECT_EQ(described.toStdString(), AppLogic::appMessage(206, {"Design"}));
  EXPECT_EQ(members, (std::vector<QString>{"bob", "carol"}));
  EXPECT_FALSE(okAfterOne);
  EXPECT_TRUE(okAfterBoth);
  EXPECT_EQ(form->accountFor(forDesign), carol);
  EXPECT_EQ(form->accountFor(forBuild), bob);
}

TEST_F(InstantiateAssignment, ADeletedStoredPersonIsLikeAGroupOnlyOneAndArrowsBackRestoresALiveOne) {
  TaskTreeNode* templ = saveTemplate(true);
  // The account is deleted after the template was saved, so the template's Build assignment refers
  // to a person who no longer exists.
  inBlock([&] { directory()->deleteAccount("carol"); });
  SyncObject* forDesign = assignmentOf(templ, 0);
  SyncObject* forBuild = assignmentOf(templ, 1);
  bool ok = true;
  QString aboutBuild, aboutDesign;
  std::string buildName;
  SyncObject *chosen = nullptr, *restored = nullptr;
  whenShown(form.get(), [&] {
    ok = form->OKBtn->isEnabled();
    buildName = nameCell(forBuild);
    select(forBuild);
    aboutBuild = form->lblDescr->text();
    select(forDesign);
    aboutDesign = form->lblDescr->text();
    form->GroupCB->setItemIndex(1);  // "All Users"
    // The handler is called explicitly after the index is set, and the user list is refilled from
    // it before dave is chosen.
    form->GroupCBChange();
    choose("dave");
    form->Button1->click();
    // Read while the dialog is open, because Button3 replaces this answer before the form closes.
    chosen = form->accountFor(forDesign);
    form->Button3->click();
    restored = form->accountFor(forDesign);
    form->Button2->click();
  });
  EXPECT_EQ(form->execute(templ), Ui::ModalResult::Cancel);
  EXPECT_FALSE(ok);
  EXPECT_EQ(buildName, "...");
  EXPECT_EQ(aboutBuild.toStdString(), AppLogic::appMessage(206, {"Build"}));
  EXPECT_EQ(aboutDesign.toStdString(), AppLogic::appMessage(205, {"Design", "bob"}));
  EXPECT_EQ(chosen, dave);
  EXPECT_EQ(restored, bob) << "\">>\" gives the assignment its own person back";
  // No person was chosen for Build and its stored one is deleted, so there is no account to answer
  // with.
  EXPECT_EQ(form->accountFor(forBuild), nullptr);
}

TEST_F(InstantiateAssignment, AShiftRangeGetsTheChosenUserInOneClick) {
  TaskTreeNode* templ = saveTemplate(false);
  Ui::FakeKeyboard keys;
  Ui::ScopedKeyboard scoped(keys);
  bool ok = false;
  whenShown(form.get(), [&] {
    // The row set without Shift is the start of the range, so it has to be set before the modifier
    // goes down.
    form->grid()->setRow(1);  // "Launch"
    keys.setModifiers(Ui::ssShift);
    // The range runs over grid rows 1 to 5: Launch, Design, its assignment, Build, its assignment.
    // The task rows in between must not get in the way of assigning the user.
    select(assignmentOf(templ, 1));  // down to Build's assignment, tasks between
    // Shift is released so that the following steps run without a modifier.
    keys.setModifiers({});
    form->GroupCB->setItemIndex(1);
    form->GroupCBChange();
    choose("dave");
    form->Button1->click();
    ok = form->OKBtn->isEnabled();
    form->OKBtn->click();
  });
  EXPECT_EQ(form->execute(templ), Ui::ModalResult::Ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(form->accountFor(assignmentOf(templ, 0)), dave);
  EXPECT_EQ(form->accountFor(assignmentOf(templ, 1)), dave);
}

TEST_F(InstantiateAssignment, MemberGroupUsersBeforeAnyAssignmentRowLeavesTheListAndIconsComeFromTheSharedLists) {
  TaskTreeNode* templ = saveTemplate(false);
  TIconsEdit icons;
  // The global points at a local object, so it is set back to null below before the object goes
  // out of scope.
  IconsEdit = &icons;
  std::vector<QString> all, after;
  bool withIcon = false;
  whenShown(form.get(), [&] {
    form->GroupCB->setItemIndex(1);
    form->GroupCBChange();
    all = users();
    withIcon = !form->UserLV->model()->item(0, 0)->icon().isNull();
    // No assignment row has been selected yet, so there are no groups to take members from and the
    // list keeps the users it had.
    form->GroupCB->setItemIndex(0);
    form->GroupCBChange();
    after = users();
    form->Button2->click();
  });
  form->execute(templ);
  IconsEdit = nullptr;
  // The four are alice, bob, carol and dave.
  EXPECT_GE(all.size(), 4u);
  EXPECT_EQ(after, all);
  EXPECT_TRUE(withIcon);
  EXPECT_EQ(form->GroupCB->itemText(0).toStdString(), AppLogic::appMessage(211));
  EXPECT_GE(form->GroupCB->findText("Team"), 2) << "the groups follow the two fixed entries";
}

TEST_F(InstantiateAssignment, AProjectTemplatesWholeTreeIsShown) {
  Project* copy = nullptr;
  // Copies the project itself, so execute is given the copy's root below instead of a single task.
  // "Launch" is that root's first subtask.
  inBlock([&] { copy = TemplateCopyTest::copyAsTemplate(p, true); });
  ASSERT_NE(copy, nullptr);
  TaskTreeNode* templ = copy->taskTreeRoot()->subNode(0);
  int rows = 0;
  whenShown(form.get(), [&] {
    rows = form->grid()->dataRowCount();
    form->OKBtn->click();
  });
  EXPECT_EQ(form->execute(copy->taskTreeRoot()), Ui::ModalResult::Ok);
  EXPECT_EQ(rows, 5) << "Launch, Design with its assignment, Build with its";
  EXPECT_EQ(form->accountFor(assignmentOf(templ, 1)), carol);
}

}  // namespace instantiate_assignment_tests
}  // namespace ProjectDialogsTest
