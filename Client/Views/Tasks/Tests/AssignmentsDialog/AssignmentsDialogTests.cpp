// The assignments dialog offscreen with the program's add-assignment
// dialog, on a project already on the server: "Design" with two subtasks,
// accounts Admin (the manager), bob and carol. Questions of the model go to
// the scripted host, the dialog's own to scripted prompts.
#include "../../../../OtherForms/Tests/SmallDialogs/SmallDialogsFixture.h"
#include "AddUserToDoTaskForm.h"
#include "AssignmentsForm.h"
#include "ProjectModel.h"
#include "DurationText.h"
#include "GuardedCall.h"
#include "Ui/ButtonControls.h"
#include "Ui/ListView.h"
#include "Ui/PanelControls.h"
#include "Ui/ScriptedPrompts.h"
#include "Ui/TextControls.h"

namespace AssignmentsDialogTest {
namespace {

using Vexil::DateTime::GDateTime;

// Runs the assignments dialog and the add dialog behind it by clicking their real buttons, then
// checks the project model as well as what the lists showed. A test queues its actions with
// whenShown before it calls show, ends them with a click on CancelBtn, and puts its checks after
// show. What the dialog displayed is copied to locals inside the handler, since the dialog changes
// on closing. Two answer queues are kept apart: forms.answers for the model's numbered messages,
// and ScriptedPrompts for the questions the dialog asks itself.
class AssignmentsDialog : public SmallDialogsTest::SmallDialogsFixture {
protected:
  // The rights and the server flag set here are what let a plain Add go through: without the first
  // the add is refused, and without the second message 41 is asked. Tests of those two paths take
  // the right away again or use a second, local project.
  void SetUp() override {
    SmallDialogsFixture::SetUp();
    AddUserToDoTaskForm = new TAddUserToDoTaskForm;
    // Looked up at each call through the fixture, so the add dialog must be gone before the
    // fixture's directory is; TearDown sees to that.
    AddUserToDoTaskForm->directory = [this] { return directory(); };
    AssignmentsForm = new TAssignmentsForm;
    inBlock([&] {
      admin->setCanManageProjects(Account::rsYes);
      carol = account("carol");
      plan = project("Apollo");
      plan->setOnServer();
      design = addTask(plan->taskTreeRoot(), "Design");
      sketch = addTask(design, "Sketch");
      review = addTask(design, "Review");
    });
    // Collects refusals that handlers report, so a test can tell an error from a quiet cancel by
    // looking at this list.
    ClientProgram::setHandlerErrorReporter([this](const std::string& text) { errors.push_back(text); });
  }
  // Undoes SetUp in reverse: the reporter goes first because it captures this fixture, then the
  // dialogs, and the base last, as the add dialog's directory callback reads from it.
  void TearDown() override {
    ClientProgram::setHandlerErrorReporter(nullptr);
    delete AssignmentsForm.data();
    delete AddUserToDoTaskForm.data();
    SmallDialogsFixture::TearDown();
  }

  // What the add dialog is answered with: one user, or all of a group.
  struct Add {
    int type = 0;
    // Typed as is, so a test can also enter text the dialog refuses.
    std::string effort = "0";
    Account* user = nullptr;
    // Takes precedence: when it is set, add() ignores user.
    AccountGroup* group = nullptr;
    bool recursive = false;
  };
  // Call it from a handler that runs while the assignments dialog is open. The filling of the add
  // dialog is queued first, because the click on AddUserBtn at the end is what opens that dialog.
  // The lambda takes its own copy of the argument, which is usually a temporary.
  void add(const Add& a) {
    whenShown(AddUserToDoTaskForm, [this, a] {
      TAddUserToDoTaskForm& d = *AddUserToDoTaskForm;
      d.TCB->setCurrentIndex(a.type);
      d.EfortEdit->setText(QString::fromStdString(a.effort));
      d.TodoMemo->setPlainText("see the brief");
      d.RecursiveCB->setChecked(a.recursive);
      if (a.group) {
        d.GroupCB->setCurrentIndex(d.GroupCB->findText(QString::fromUtf8(a.group->name().c_str())));
        // Without this tick the choice would be a single member rather than the whole group.
        d.AllUsersChB->setChecked(true);
      } else {
        const auto& listed = d.listedAccounts();
        // The box is set by position, so this relies on it holding the accounts in the order of
        // listedAccounts().
        d.ManagerCB->setCurrentIndex(int(std::find(listed.begin(), listed.end(), a.user) - listed.begin()));
      }
      d.SelectButton->click();
    });
    AssignmentsForm->AddUserBtn->click();
  }
  // Gives each row as one string, joined with "|", so that a whole list compares in a single
  // check.
  static std::vector<std::string> rows(Ui::TListView* list) {
    std::vector<std::string> r;
    for (int i = 0; i < list->itemCount(); ++i) {
      std::string row = list->itemCaption(i).toStdString();
      for (int c = 2; c < list->columnCount(); ++c) row += "|" + list->subItem(i, c).toStdString();
      r.push_back(row);
    }
    return r;
  }
  // The task's to-do elements as "user effort".
  static std::vector<std::string> todos(TaskTreeNode* task) {
    // Read from the model and not from the dialog, so it also serves for subtasks the dialog is
    // not showing. Efforts are formatted in the project's own duration units, giving for example
    // "Admin 3d".
    std::vector<std::string> r;
    TaskTodoList* list = task->todoList();
    for (std::uint32_t i = 0; i < list->size(); ++i) {
      TodoElem* t = list->at(i);
      r.push_back(std::string(dynamic_cast<Account*>(t->account())->userId().c_str()) + " " +
                  formatDurationString(t->plannedEffort(), durationUnitsOf(task->getProject())).c_str());
    }
    return r;
  }
  void closeTask(TaskTreeNode* task) {
    inBlock([&] {
      // Takes the first state the project's state model has in group 3, which the tests treat as
      // closed, with a start and an end one day apart. The check below confirms that the task
      // really moved.
      task->getExtra()->setUpgradedState(plan->taskStateModel()->findStateInGroup(3), GDateTime::fromParts(day0, 0),
                                         GDateTime::fromParts(day0 + 1, 0));
    });
    ASSERT_EQ(task->getExtra()->group(), 3);
  }

  // A fixed day number, so the dates do not depend on the day the tests run.
  static constexpr int day0 = 739403;
  Account* carol = nullptr;
  Project* plan = nullptr;
  TaskTreeNode* design = nullptr;
  TaskTreeNode* sketch = nullptr;
  TaskTreeNode* review = nullptr;
  std::vector<std::string> errors;
};

// The recursive add makes three elements, for Design, Sketch and Review. Had each received the
// typed effort, the total would be 9d; with 3d, 0d and 0d it stays at the 3d that was typed.
TEST_F(AssignmentsDialog, TypeZeroOverTwoSubtasksGivesTheTypedEffortToTheFirstElementOnly) {
  QString caption, planned, effortBox;
  Ui::TTabSheet* page = nullptr;
  std::vector<std::string> listed;
  whenShown(AssignmentsForm, [&] {
    caption = AssignmentsForm->windowTitle();
    add({0, "3d", admin, nullptr, true});
    page = AssignmentsForm->PageControl->activePage();
    listed = rows(AssignmentsForm->TodoLV);
    planned = AssignmentsForm->PlannedEffortLabel->text();
    effortBox = AddUserToDoTaskForm->EfortEdit->text();
    picture(AssignmentsForm, "assignments_dialog_offscreen.png");
    AssignmentsForm->CancelBtn->click();
  });
  // Starting from the first page makes the later check for TabSheet2 meaningful: it is the add
  // that turned the page. The second opening below adds nothing and so stays on TabSheet1.
  AssignmentsForm->selectFirstPage();
  AssignmentsForm->show(design, true);
  EXPECT_EQ(todos(design), std::vector<std::string>{"Admin 3d"});
  EXPECT_EQ(todos(sketch), std::vector<std::string>{"Admin 0d"});
  EXPECT_EQ(todos(review), std::vector<std::string>{"Admin 0d"});
  EXPECT_EQ(page, AssignmentsForm->TabSheet2) << "the Active / Todo page";
  EXPECT_EQ(listed, std::vector<std::string>{"Admin|Put in Todo now (assign task to)|3d"});
  EXPECT_EQ(planned, "3d ") << "the subtasks' efforts count in the task's total";
  EXPECT_EQ(effortBox, "0");
  EXPECT_EQ(std::string(design->todoList()->at(0)->notes().c_str()), "see the brief");
  EXPECT_EQ(design->assignmentCount(), 0u);
  EXPECT_EQ(caption, "Design Assignments...");
  EXPECT_EQ(AssignmentsForm->windowTitle(), "Assignments...") << "restored on close";
  EXPECT_TRUE(errors.empty());

  // Opened again: the caption names the task once.
  whenShown(AssignmentsForm, [&] {
    caption = AssignmentsForm->windowTitle();
    page = AssignmentsForm->PageControl->activePage();
    AssignmentsForm->CancelBtn->click();
  });
  AssignmentsForm->selectFirstPage();
  AssignmentsForm->show(sketch, true);
  EXPECT_EQ(caption, "Sketch Assignments...");
  EXPECT_EQ(page, AssignmentsForm->TabSheet1);
}

// Design and Review are open, so each gets a waiting assignment and no to-do. Sketch is closed
// beforehand and gets a to-do at once instead; as the one element made, it carries the full 2d.
TEST_F(AssignmentsDialog, TypeOneOnAnOpenTaskWaitsAndGivesToDosForItsClosedSubtasks) {
  closeTask(sketch);
  std::vector<std::string> waiting;
  Ui::TTabSheet* page = nullptr;
  whenShown(AssignmentsForm, [&] {
    add({1, "2d", bob, nullptr, true});
    waiting = rows(AssignmentsForm->UserListView);
    page = AssignmentsForm->PageControl->activePage();
    AssignmentsForm->CancelBtn->click();
  });
  AssignmentsForm->show(design, true);
  EXPECT_EQ(waiting, std::vector<std::string>{"bob|Notify / put in Todo when completed"});
  ASSERT_EQ(design->assignmentCount(), 1u);
  EXPECT_EQ(design->assignment(0)->getAssignType(), 1);
  EXPECT_EQ(review->assignmentCount(), 1u);
  EXPECT_EQ(sketch->assignmentCount(), 0u);
  EXPECT_EQ(todos(sketch), std::vector<std::string>{"bob 2d"}) << "the closed subtask's condition is met";
  EXPECT_TRUE(todos(design).empty());
  EXPECT_EQ(page, AssignmentsForm->TabSheet2);
  EXPECT_TRUE(errors.empty());
}

// The deleted account joins between bob and carol, so the result shows both that it is passed over
// and that the add carries on to the members after it.
TEST_F(AssignmentsDialog, AGroupsEffortGoesToItsFirstMemberAndNoneToADeletedOne) {
  AccountGroup* team = nullptr;
  inBlock([&] {
    team = new (storage.get()) AccountGroup(directory(), "Team");
    directory()->addGroup(team);
    bob->addGroup(team);
    Account* gone = account("gone");
    gone->addGroup(team);
    carol->addGroup(team);
  });
  inBlock([&] { directory()->deleteAccount("gone"); });
  whenShown(AssignmentsForm, [&] {
    add({0, "2d", nullptr, team, false});
    AssignmentsForm->CancelBtn->click();
  });
  AssignmentsForm->show(review, true);
  EXPECT_EQ(todos(review), (std::vector<std::string>{"bob 2d", "carol 0d"}));
  EXPECT_TRUE(errors.empty());
}

// Four openings: a server project and a local one, each with types 0 and 1. The local one shows
// the order of the checks, since the right is tested before message 41 could be asked. One error
// per add is expected, although the recursive add covers a subtask too.
TEST_F(AssignmentsDialog, WithoutTheRightToManageProjectsNeitherPathMakesAnything) {
  TaskTreeNode* draft = nullptr;
  inBlock([&] {
    admin->setCanManageProjects(Account::rsNo);
    draft = addTask(project("Local")->taskTreeRoot(), "Draft");
    addTask(draft, "Outline");
  });
  for (TaskTreeNode* task : {design, draft})
    for (int type : {0, 1}) {
      SCOPED_TRACE(testing::Message() << task->name().c_str() << " type " << type);
      // The reporter appends, so without this the second round would compare against two texts.
      errors.clear();
      whenShown(AssignmentsForm, [&] {
        add({type, "1d", bob, nullptr, true});
        AssignmentsForm->CancelBtn->click();
      });
      AssignmentsForm->show(task, true);
      EXPECT_EQ(errors, std::vector<std::string>{"You are not authorized to assign tasks to users."});
      for (TaskTreeNode* t : {task, task->subNode(0)}) {
        EXPECT_TRUE(todos(t).empty());
        EXPECT_EQ(t->assignmentCount(), 0u);
      }
      EXPECT_TRUE(forms.messages.empty()) << "not even asked to add the local project to the server";
    }
}

// The add covers Draft and Outline, yet the question comes once and its No holds for both. The
// refusal leaves the error list empty, unlike a missing right.
TEST_F(AssignmentsDialog, DecliningToAddALocalProjectToTheServerCancelsTheWholeAdd) {
  TaskTreeNode* draft = nullptr;
  inBlock([&] {
    draft = addTask(project("Local")->taskTreeRoot(), "Draft");
    addTask(draft, "Outline");
  });
  forms.answers.push_back(AppLogic::Answer::No);
  whenShown(AssignmentsForm, [&] {
    add({0, "1d", bob, nullptr, true});
    AssignmentsForm->CancelBtn->click();
  });
  AssignmentsForm->show(draft, true);
  EXPECT_EQ(forms.messages, std::vector<int>{41}) << "asked once";
  EXPECT_TRUE(todos(draft).empty());
  EXPECT_TRUE(todos(draft->subNode(0)).empty());
  EXPECT_TRUE(errors.empty()) << "a cancel, not an error";
}

TEST_F(AssignmentsDialog, DeleteGoesOnOnlyOnYesAndTypeZeroAsksAboutTheToDos) {
  inBlock([&] {
    design->createAssignment(bob, 1, admin);
    // Carol's type 0 assignment comes with a to-do element, which is what leads to message 57;
    // bob's type 1 is deleted without it.
    design->createAssignment(carol, 0, admin);
    auto* todo = new (storage.get()) TodoElem(carol, design, 0, admin);
    carol->addTodo(todo);
  });
  Ui::ScriptedPrompts prompts;
  Ui::ScopedPrompts scoped(prompts);
  // One answer for each click made with a row chosen: bob declined, bob's question closed, bob
  // confirmed, carol confirmed. The first click, with no row chosen, must not use one up, or the
  // later answers would shift.
  for (auto r : {Ui::ModalResult::No, Ui::ModalResult::Cancel, Ui::ModalResult::Yes, Ui::ModalResult::Yes})
    prompts.answerMessage(r);
  forms.answers.push_back(AppLogic::Answer::Yes);  // message 57: the to-do goes too
  bool deleteBeforeChoice = false;
  // A value the check cannot accept, so the test fails if the handler did not run.
  std::size_t askedWithoutRow = 99;
  std::vector<std::string> afterNo, afterClose, afterBob, afterCarol, todoRows;
  // Finds the row by user name, as positions shift once bob's row is gone.
  auto select = [](Ui::TListView* list, const char* user) {
    for (int i = 0; i < list->itemCount(); ++i)
      if (list->itemCaption(i) == user) list->setSelectedIndex(i);
  };
  whenShown(AssignmentsForm, [&] {
    deleteBeforeChoice = AssignmentsForm->DelUserBtn->isEnabled();
    AssignmentsForm->DelUserBtn->click();
    askedWithoutRow = prompts.asked().size();
    select(AssignmentsForm->UserListView, "bob");
    AssignmentsForm->DelUserBtn->click();
    afterNo = rows(AssignmentsForm->UserListView);
    select(AssignmentsForm->UserListView, "bob");
    AssignmentsForm->DelUserBtn->click();
    afterClose = rows(AssignmentsForm->UserListView);
    select(AssignmentsForm->UserListView, "bob");
    AssignmentsForm->DelUserBtn->click();
    afterBob = rows(AssignmentsForm->UserListView);
    select(AssignmentsForm->UserListView, "carol");
    AssignmentsForm->DelUserBtn->click();
    afterCarol = rows(AssignmentsForm->UserListView);
    todoRows = rows(AssignmentsForm->TodoLV);
    AssignmentsForm->CancelBtn->click();
  });
  AssignmentsForm->show(design, true);
  EXPECT_TRUE(deleteBeforeChoice);
  EXPECT_EQ(askedWithoutRow, 0u) << "nothing chosen, nothing asked";
  const std::vector<std::string> both{"bob|Notify / put in Todo when completed",
                                      "carol|Put in Todo now (assign task to)"};
  EXPECT_EQ(afterNo, both);
  EXPECT_EQ(afterClose, both) << "closing the question deletes nothing";
  EXPECT_EQ(afterBob, std::vector<std::string>{"carol|Put in Todo now (assign task to)"});
  EXPECT_TRUE(afterCarol.empty());
  EXPECT_TRUE(todoRows.empty()) << "carol's to-do went with her assignment";
  ASSERT_EQ(prompts.asked().size(), 4u);
  EXPECT_EQ(prompts.asked()[0].text, " Are you sure you want to delete assignment on User \"bob\"");
  EXPECT_EQ(forms.messages, std::vector<int>{57});
  EXPECT_NE(forms.texts[0].find("carol"), std::string::npos);
  EXPECT_EQ(design->assignmentCount(), 0u);
}

// Three edits of one element that starts at 1d: a cancelled input leaves 1d, "2" without a unit
// becomes 2d, and "4h" through a double click becomes 4h.
TEST_F(AssignmentsDialog, EffortEditChangesTheElementAndTheTotals) {
  inBlock([&] {
    auto* todo = new (storage.get()) TodoElem(bob, sketch, 0, admin);
    todo->setPlannedEffort(parseDurationString("1d", durationUnitsOf(plan), duDays));
    bob->addTodo(todo);
  });
  Ui::ScriptedPrompts prompts;
  Ui::ScopedPrompts scoped(prompts);
  prompts.answerInput(std::nullopt);
  prompts.answerInput("2");
  prompts.answerInput("4h");
  // Set to the opposite of what is expected, so that a handler that did not run cannot pass.
  bool editBeforeChoice = true, editAfterChoice = false;
  std::vector<std::string> afterCancel, afterEdit, afterDoubleClick;
  QString planned, actual, etc;
  whenShown(AssignmentsForm, [&] {
    editBeforeChoice = AssignmentsForm->EditBitBtn->isEnabled();
    AssignmentsForm->TodoLV->setSelectedIndex(0);
    editAfterChoice = AssignmentsForm->EditBitBtn->isEnabled();
    AssignmentsForm->EditBitBtn->click();
    afterCancel = rows(AssignmentsForm->TodoLV);
    AssignmentsForm->TodoLV->setSelectedIndex(0);
    AssignmentsForm->EditBitBtn->click();
    afterEdit = rows(AssignmentsForm->TodoLV);
    planned = AssignmentsForm->PlannedEffortLabel->text();
    AssignmentsForm->TodoLV->setSelectedIndex(0);
    AssignmentsForm->TodoLV->OnDblClick(0);
    afterDoubleClick = rows(AssignmentsForm->TodoLV);
    actual = AssignmentsForm->ActualEffortLabel->text();
    etc = AssignmentsForm->ETCEffortLabel->text();
    AssignmentsForm->CancelBtn->click();
  });
  AssignmentsForm->show(sketch, true);
  EXPECT_FALSE(editBeforeChoice);
  EXPECT_TRUE(editAfterChoice);
  ASSERT_EQ(prompts.asked().size(), 3u);
  EXPECT_EQ(prompts.asked()[0].caption, "Effort Editing");
  EXPECT_EQ(prompts.asked()[0].text, "Entry new Effort please");
  EXPECT_EQ(afterCancel, std::vector<std::string>{"bob|Put in Todo now (assign task to)|1d"});
  EXPECT_EQ(afterEdit, std::vector<std::string>{"bob|Put in Todo now (assign task to)|2d"}) << "days by default";
  EXPECT_EQ(planned, "2d ");
  EXPECT_EQ(afterDoubleClick, std::vector<std::string>{"bob|Put in Todo now (assign task to)|4h"});
  EXPECT_EQ(actual, "0h ");
  EXPECT_FALSE(etc.isEmpty());
  EXPECT_EQ(todos(design), std::vector<std::string>{}) << "the parent's own list is untouched";
}

// An effort typed as h:mm, on Add and on Edit Effort: read whole, or refused
// with "Invalid duration." and nothing made or changed.
TEST_F(AssignmentsDialog, HoursAndMinutesAreReadWholeOrRefused) {
  const struct {
    const char* text;
    // 6:30 is 6 + 30/60 = 6.5 hours, and 0:20 is 20/60, shown as 0.33. Refused are a single minute
    // digit, minutes above 59 and text left over after the minutes.
    const char* effort;  // "" where refused
  } cases[] = {{"6:30", "6.5h"}, {"0:20", "0.33h"}, {"6:3", ""}, {"6:75", ""}, {"6:30x", ""}};
  inBlock([&] {
    auto* todo = new (storage.get()) TodoElem(carol, sketch, 0, admin);
    todo->setPlannedEffort(parseDurationString("1d", durationUnitsOf(plan), duDays));
    carol->addTodo(todo);
  });
  // Carol's one element is edited in every round, so its expected effort carries over: 1d, then
  // 6.5h, then 0.33h, which the three refused texts leave in place.
  std::string carolsEffort = "1d";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const bool refused = *c.effort == 0;
    TaskTreeNode* task = nullptr;
    // A new task for each case, so bob's list starts out empty.
    inBlock([&] { task = addTask(design, c.text); });
    Ui::ScriptedPrompts prompts;
    Ui::ScopedPrompts scoped(prompts);
    if (refused) prompts.answerMessage(Ui::ModalResult::Ok);
    whenShown(AssignmentsForm, [&] {
      add({0, c.text, bob, nullptr, false});
      AssignmentsForm->CancelBtn->click();
    });
    AssignmentsForm->show(task, true);
    std::vector<std::string> bobs;
    if (!refused) bobs.push_back("bob " + std::string(c.effort));
    EXPECT_EQ(todos(task), bobs);

    prompts.answerInput(c.text);
    if (refused) prompts.answerMessage(Ui::ModalResult::Ok);
    whenShown(AssignmentsForm, [&] {
      AssignmentsForm->TodoLV->setSelectedIndex(0);
      AssignmentsForm->EditBitBtn->click();
      AssignmentsForm->CancelBtn->click();
    });
    AssignmentsForm->show(sketch, true);
    if (!refused) carolsEffort = c.effort;
    EXPECT_EQ(todos(sketch), std::vector<std::string>{"carol " + carolsEffort});
    std::vector<std::string> messages;
    // The input question of Edit Effort is recorded among the prompts as well, so only messages
    // are picked out. A refused text gives two, one from Add and one from Edit.
    for (const auto& a : prompts.asked())
      if (a.kind == Ui::ScriptedPrompts::Kind::Message) messages.push_back(a.text);
    EXPECT_EQ(messages, refused ? std::vector<std::string>(2, "Invalid duration.") : std::vector<std::string>{});
    EXPECT_TRUE(prompts.allAnswersUsed());
    EXPECT_TRUE(errors.empty());
  }
}

// Passing false to show turns off both lists and the Add, Delete and Edit buttons, while the
// contents and totals are still filled in. The dialog object is used again for later openings,
// hence the last check that Add is enabled after closing.
TEST_F(AssignmentsDialog, AReadOnlyOpeningShowsEverythingAndOnlyCloses) {
  inBlock([&] {
    design->createAssignment(bob, 2, admin);
    auto* todo = new (storage.get()) TodoElem(carol, design, 0, admin);
    carol->addTodo(todo);
  });
  bool users = true, todoList = true, add = true, del = true, edit = true, close = false;
  QString planned;
  std::size_t waiting = 0;
  whenShown(AssignmentsForm, [&] {
    users = AssignmentsForm->UserListView->isEnabled();
    todoList = AssignmentsForm->TodoLV->isEnabled();
    add = AssignmentsForm->AddUserBtn->isEnabled();
    del = AssignmentsForm->DelUserBtn->isEnabled();
    edit = AssignmentsForm->EditBitBtn->isEnabled();
    close = AssignmentsForm->CancelBtn->isEnabled();
    planned = AssignmentsForm->PlannedEffortLabel->text();
    waiting = rows(AssignmentsForm->UserListView).size();
    AssignmentsForm->CancelBtn->click();
  });
  AssignmentsForm->show(design, false);
  EXPECT_FALSE(users);
  EXPECT_FALSE(todoList);
  EXPECT_FALSE(add);
  EXPECT_FALSE(del) << "Delete follows the read-only opening";
  EXPECT_FALSE(edit);
  EXPECT_TRUE(close);
  EXPECT_EQ(planned, "0h ");
  EXPECT_EQ(waiting, 1u);
  EXPECT_TRUE(AssignmentsForm->AddUserBtn->isEnabled()) << "enabled again after closing";
}

}  // namespace
}  // namespace AssignmentsDialogTest
