// The state models editor over a profile storage: new models, the insertion
// and enabling rules, moves, removals by identity after the lists changed
// behind the window, the 255-state limit, the "Select By" texts and the
// document state dialog. Dialogs run offscreen; questions are scripted.
#include <QApplication>
#include <QKeyEvent>
#include <vector>

#include "DescrAddForm.h"
#include "DocStateDescrForm.h"
#include "ProjectDialogsFixture.h"
#include "StateModelRules.h"
#include "TaskStateFlags.h"
#include "TaskStateModelsForm.h"
#include "Ui/Action.h"
#include "Ui/ButtonControls.h"
#include "Ui/ListView.h"
#include "Ui/PanelControls.h"
#include "Ui/TextControls.h"

namespace ProjectDialogsTest {
namespace {

using StateModelRules::Change;
using StateModelRules::PageActions;

// Checks the state models editor on two levels: the rules alone, on plain numbers, and the whole
// window over models in a profile storage. A window test builds its models inside inBlock, calls
// FormShow so that the window reads them, picks one with showTask or showDoc, and then calls an
// action handler. Handlers that open a state dialog block until it closes, so the dialog's answer
// is queued beforehand with whenShown or answerDescr, while name and message boxes are answered
// from `prompts`. Afterwards the stored model and the rows on screen are compared.
constexpr std::uint32_t flagsOf(int group) { return 0x1E8u | std::uint32_t(group); }

class StateModelsEditor : public ProjectDialogsFixture {
protected:
  void SetUp() override {
    ProjectDialogsFixture::SetUp();
    descr = std::make_unique<TDescrAddForm>();
    docDescr = std::make_unique<TDocStateDescrForm>();
    // The editor's handlers find the two state dialogs through these global pointers, so both are
    // set before the editor is made and before a handler can run.
    DescrAddForm = descr.get();
    DocStateDescrForm = docDescr.get();
    form = std::make_unique<TTaskStateModelsForm>();
    form->commonRoot = [this] { return common(); };
  }
  void TearDown() override {
    // The editor is destroyed before the dialogs it uses, and all three before the base fixture
    // takes down the storage they work on.
    form.reset();
    descr.reset();
    docDescr.reset();
    ProjectDialogsFixture::TearDown();
  }

  // A free task model with one state per entry of `groups`, named by `names`.
  TaskStateModel* taskModel(const char* name, const std::vector<int>& groups, const std::vector<const char*>& names) {
    TaskStateModel* model = nullptr;
    inBlock([&] {
      // `names` is read with the index of `groups`, so it must be at least as long. The states are
      // added in append mode, which puts them in exactly the order given instead of sorting them
      // in by group.
      model = StateModelRules::createTaskModel(*common()->taskStateModels(), name);
      for (std::size_t i = 0; i < groups.size(); ++i)
        StateModelRules::addTaskState(*model, names[i], flagsOf(groups[i]), nullptr, true);
    });
    return model;
  }
  DocStateModel* docModel(const char* name, const std::vector<std::pair<const char*, std::uint32_t>>& states) {
    DocStateModel* model = nullptr;
    inBlock([&] {
      model = StateModelRules::createDocModel(*common()->docStateModels(), name);
      // The flags are stored as given, so a test can set bits that the dialog does not show.
      for (const auto& [stateName, flags] : states) StateModelRules::addDocState(*model, stateName, flags);
    });
    return model;
  }
  // The model is found by its text, as its position depends on how many models a test made before.
  // A failed ASSERT leaves only this helper; the calling test goes on.
  void showTask(const char* modelName) {
    const int i = form->StateModelCB->findText(QString::fromUtf8(modelName));
    ASSERT_GE(i, 0) << modelName;
    form->StateModelCB->setCurrentIndex(i);
  }
  void showDoc(const char* modelName) {
    const int i = form->DocModelCB->findText(QString::fromUtf8(modelName));
    ASSERT_GE(i, 0) << modelName;
    form->DocModelCB->setCurrentIndex(i);
  }
  // Column 0 is the row's caption; the other columns are its sub-items.
  std::vector<std::string> rows(Ui::TListView* list, int column = 0) const {
    std::vector<std::string> out;
    for (int r = 0; r < list->itemCount(); ++r)
      out.push_back((column == 0 ? list->itemCaption(r) : list->subItem(r, column)).toStdString());
    return out;
  }
  static std::vector<std::string> names(const TaskStateModel* model) {
    std::vector<std::string> out;
    for (std::uint32_t i = 0; i < model->size(); ++i) out.push_back(model->at(i)->name().c_str());
    return out;
  }
  // The order matters for reading the expected values below: move up, move down, remove state,
  // edit state, remove model, add state.
  PageActions taskActions() const {
    return {form->MoveUpAction->isEnabled(),   form->MoveDownAction->isEnabled(),
            form->RemoveDescrAction->isEnabled(), form->EditDeskrAction->isEnabled(),
            form->RemoveModelAction->isEnabled(), form->AddDescrAction->isEnabled()};
  }
  // Same order as in taskActions, so the expected values of both pages read alike and
  // PageActions{} means that all six are off.
  PageActions docActions() const {
    return {form->DocMoveUpAction->isEnabled(),      form->DocMoveDownAction->isEnabled(),
            form->DocRemoveDescrAction->isEnabled(), form->DocEditDeskrAction->isEnabled(),
            form->DocRemoveModelAction->isEnabled(), form->DocAddDescrAction->isEnabled()};
  }
  // Answers the state dialog when the handler shows it.
  void answerDescr(std::function<void()> body) {
    // The body is moved into the queued lambda because it runs only when the dialog appears, after
    // this helper has returned. Its checks therefore see the dialog as the handler filled it,
    // before OK is clicked.
    whenShown(descr.get(), [this, body = std::move(body)] {
      body();
      descr->OKBtn->click();
    });
  }

  std::unique_ptr<TDescrAddForm> descr;
  std::unique_ptr<TDocStateDescrForm> docDescr;
  std::unique_ptr<TTaskStateModelsForm> form;
};

TEST_F(StateModelsEditor, NewTaskModelHasOneStatePerGroup) {
  Ui::ScopedPrompts scoped(prompts);
  form->FormShow();
  EXPECT_EQ(form->StatusPanel->caption().toStdString(), " In Use.") << "Standard comes first and is in use";

  // A cancelled name box creates nothing, yet the last model becomes current.
  prompts.answerInput(std::nullopt);
  form->CeiateBtnClick();
  EXPECT_EQ(common()->taskStateModels()->size(), 2u);
  EXPECT_EQ(form->currentTaskModel(), taskModels[1]);
  EXPECT_EQ(form->StateModelCB->currentText().toStdString(), "Engineering");

  prompts.answerInput("Support");
  form->CeiateBtnClick();
  ASSERT_EQ(common()->taskStateModels()->size(), 3u);
  TaskStateModel* model = common()->taskStateModels()->at(2);
  EXPECT_EQ(form->currentTaskModel(), model);
  EXPECT_STREQ(model->name().c_str(), "Support");
  EXPECT_FALSE(model->inUse());
  EXPECT_FALSE(model->isStandard());
  ASSERT_EQ(model->size(), 4u);
  // The group sits in the lowest bits of the flag word, so the four states carry 0x1E8, 0x1E9,
  // 0x1EA and 0x1EB. The row's picture has the same number as the group.
  for (std::uint32_t g = 0; g < 4; ++g) {
    EXPECT_EQ(model->at(g)->flags(), flagsOf(int(g))) << g;
    EXPECT_EQ(model->at(g)->groupId(), model->groupId());
    EXPECT_EQ(form->ListView->itemImageIndex(int(g)), int(g));
  }
  EXPECT_EQ(rows(form->ListView), (std::vector<std::string>{"Planning", "Inactive", "Active", "Closed"}));
  EXPECT_EQ(rows(form->ListView, 1), (std::vector<std::string>{"Planning", "Inactive", "Active", "Closed"}));
  EXPECT_EQ(rows(form->ListView, 2), std::vector<std::string>(4, "Active Visible"));
  EXPECT_EQ(rows(form->ListView, 3), std::vector<std::string>(4, "User"));
  EXPECT_EQ(form->StatusPanel->caption().toStdString(), " Not Used.");
  EXPECT_EQ(form->ListView->selectedIndex(), 0);
  EXPECT_EQ(descr->stateName(), "Planning") << "the first row is loaded into the dialog";
  ASSERT_EQ(prompts.asked().size(), 2u);
  EXPECT_EQ(prompts.asked()[1].text, "Entry new name");
  EXPECT_EQ(prompts.asked()[1].caption, "");
}

TEST(StateModelRules, InsertionPosition) {
  // Planning, Active, Closed, Closed.
  const std::vector<int> groups{0, 2, 3, 3};
  // `selected` is an index into `groups`, not a group. In the case {0, 2, false, 1} the selected
  // state at index 2 is of group 3, which differs from the new group 0. The last state of group 0
  // is at index 0, so the new one goes to 0 + 1 = 1.
  const struct {
    int group, selected;
    bool append;
    std::size_t expected;
  } cases[] = {
      {3, 2, false, 2},  // same group as the selected state: just before it
      {3, 3, false, 3},
      {0, 2, false, 1},  // another group: after its last state
      {2, 3, false, 2},
      {1, 2, false, 4},  // no state of that group: at the end
      {0, 0, true, 4},   // append mode: at the end
  };
  for (const auto& c : cases)
    EXPECT_EQ(StateModelRules::taskStateInsertPosition(groups, c.group, c.selected, c.append), c.expected)
        << "group " << c.group << " selected " << c.selected;
}

TEST_F(StateModelsEditor, AddPlacesTheNewStateByGroup) {
  // Two Closed states are needed, so that "before the selected one" and "after the last of the
  // group" are different places.
  taskModel("Flow", {0, 1, 2, 3, 3}, {"Plan", "Idle", "Run", "Done", "Shelved"});
  form->FormShow();
  showTask("Flow");
  form->ListView->setSelectedIndex(3);  // the first of the two Closed states
  EXPECT_EQ(descr->GroupCB->itemIndex(), 3);

  // A Planning state goes after the last Planning state.
  answerDescr([this] {
    EXPECT_TRUE(descr->NameEdit->text().isEmpty()) << "Add clears the name only";
    EXPECT_EQ(descr->GroupCB->itemIndex(), 3) << "the selected state's settings stay";
    descr->NameEdit->setText("Draft");
    descr->GroupCB->setItemIndex(0);
  });
  // Blocks until the queued answer has clicked OK, so the list already shows the new state when
  // the next line reads it.
  form->AddDescrActionExecute();
  EXPECT_EQ(rows(form->ListView), (std::vector<std::string>{"Plan", "Draft", "Idle", "Run", "Done", "Shelved"}));
  EXPECT_EQ(form->ListView->selectedIndex(), 1) << "the new state's row is selected";

  // A Closed state goes just before the selected Closed state.
  form->ListView->setSelectedIndex(4);
  // "Draft" has pushed the rows down by one, so the first Closed state is now row 4. The group box
  // was filled from that row and already stands at 3, so the answer leaves it alone.
  answerDescr([this] {
    descr->NameEdit->setText("Verified");
    descr->RequiresApproveChB->setChecked(true);
  });
  form->AddDescrActionExecute();
  EXPECT_EQ(rows(form->ListView),
            (std::vector<std::string>{"Plan", "Draft", "Idle", "Run", "Verified", "Done", "Shelved"}));
  const TaskStateDescr* verified = form->currentTaskModel()->at(4);
  // The approval box adds 0x400 to the word of a Closed state: 0x1EB becomes 0x5EB.
  EXPECT_EQ(verified->flags(), flagsOf(3) | 0x400u);
}

TEST_F(StateModelsEditor, EnablingFollowsGroupsAndTheInUseFlag) {
  taskModel("Single", {0, 1, 2, 3}, {"P", "I", "A", "C"});
  taskModel("TwoClosed", {0, 1, 2, 3, 3}, {"P", "I", "A", "C1", "C2"});
  form->FormShow();

  // One state per group: nothing moves or goes; Edit and Add stay.
  showTask("Single");
  for (int row = 0; row < 4; ++row) {
    form->ListView->setSelectedIndex(row);
    EXPECT_EQ(taskActions(), (PageActions{false, false, false, true, true, true})) << row;
  }
  showTask("TwoClosed");
  form->ListView->setSelectedIndex(3);
  // C1 cannot go up, because the state above it is of another group, but it can change places with
  // C2. It can also be removed, since C2 would still stand for the group.
  EXPECT_EQ(taskActions(), (PageActions{false, true, true, true, true, true}));
  form->ListView->setSelectedIndex(4);
  // The mirror image: C2 is the last of its group and can only go up.
  EXPECT_EQ(taskActions(), (PageActions{true, false, true, true, true, true}));

  // A model in use: only Edit of the state actions, and the status says so.
  inBlock([&] { form->currentTaskModel()->markInUse(); });
  // The mark was set behind the window's back. Showing the form again makes it read the model
  // anew, after which the model and its row have to be chosen once more.
  form->FormShow();
  showTask("TwoClosed");
  form->ListView->setSelectedIndex(3);
  EXPECT_EQ(form->StatusPanel->caption().toStdString(), " In Use.");
  EXPECT_EQ(taskActions(), (PageActions{false, false, false, true, false, false}));
  // Its edit keeps the group, the to-do category and the approval.
  bool groupOn = true, categoryOn = true, approveOn = true, nameOn = false;
  whenShown(descr.get(), [&] {
    groupOn = descr->GroupCB->isEnabled();
    categoryOn = descr->TodoCategoryCB->isEnabled();
    approveOn = descr->RequiresApproveChB->isEnabled();
    nameOn = descr->NameEdit->isEnabled();
    // The dialog is cancelled, because only its enabled controls matter here.
    descr->CancelBtn->click();
  });
  form->EditDeskrActionExecute();
  EXPECT_FALSE(groupOn);
  EXPECT_FALSE(categoryOn);
  EXPECT_FALSE(approveOn);
  EXPECT_TRUE(nameOn);
  EXPECT_TRUE(descr->GroupCB->isEnabled()) << "closing the dialog enables its lists again";

  // The document page of a model in use offers nothing.
  DocStateModel* doc = docModel("Frozen", {{"Draft", 0x0F}, {"Final", 0x0D}});
  inBlock([&] { doc->markInUse(); });
  form->FormShow();
  showDoc("Frozen");
  EXPECT_EQ(form->DocStatusPanel->caption().toStdString(), " In Use.");
  // Edit is off as well, unlike on the task page, where a state of a model in use can still be
  // edited.
  EXPECT_EQ(docActions(), PageActions{});
}

TEST_F(StateModelsEditor, MovesStayInTheGroupAndEditWritesTheMovedState) {
  TaskStateModel* model = taskModel("Flow", {0, 1, 2, 3, 3}, {"P", "I", "A", "Done", "Shelved"});
  form->FormShow();
  showTask("Flow");
  form->ListView->setSelectedIndex(3);
  // Rows 3 and 4 change places within the Closed group, and the selection goes along with the
  // moved state to row 4.
  form->MoveDownActionExecute();
  EXPECT_EQ(names(model), (std::vector<std::string>{"P", "I", "A", "Shelved", "Done"}));
  EXPECT_EQ(form->ListView->selectedIndex(), 4);
  EXPECT_EQ(descr->stateName(), "Done") << "the dialog shows the moved state again";

  answerDescr([this] {
    EXPECT_EQ(descr->NameEdit->text().toStdString(), "Done");
    EXPECT_FALSE(descr->GroupCB->isEnabled());
    descr->NameEdit->setText("Finished");
    descr->ChangeByCB->setItemIndex(1);
    // A disabled box can still be set from code, so this checks that storing the edit leaves the
    // group out, not just that the user cannot reach the box.
    descr->GroupCB->setItemIndex(0);  // ignored: the group never changes
  });
  form->EditDeskrActionExecute();
  // The new name lands on the moved state at position 4. An edit that remembered the row from
  // before the move would have renamed "Shelved".
  EXPECT_EQ(names(model), (std::vector<std::string>{"P", "I", "A", "Shelved", "Finished"}));
  EXPECT_EQ(model->at(4)->changeBy(), 1);
  EXPECT_EQ(model->at(4)->group(), 3);
  EXPECT_EQ(form->ListView->selectedIndex(), 4);

  // No move across a group.
  inBlock([&] { EXPECT_EQ(StateModelRules::moveTaskState(*model, model->at(3), -1), Change::NoMove); });
}

// Admin is part of every text. The user right brings the managers along even when their own flag
// is off, so with the user flag set the manager flag changes nothing.
TEST(StateModelRules, SelectByTexts) {
  const struct {
    bool manager, user;
    const char* text;
  } cases[] = {{true, false, "Admin,Managers"}, {false, true, "Admin,Managers,User"},
               {true, true, "Admin,Managers,User"}, {false, false, "Admin"}};
  for (const auto& c : cases) EXPECT_EQ(StateModelRules::selectByText(c.manager, c.user), c.text);
}

// Bit 0 is selection by managers, bit 1 selection by users, and the next two bits hold who may
// change the state. {true, false, 3} gives 1 + (3 << 2) = 13, which is 0x0D. Reading 0x2E gives no
// managers, users and (0x2E >> 2) & 3 = 3; its bit 5 belongs to none of the fields and is left
// out.
TEST(StateModelRules, DocumentFlagWord) {
  EXPECT_EQ(StateModelRules::encodeDoc({true, false, 3}), 0x0Du);
  EXPECT_EQ(StateModelRules::decodeDoc(0x2Eu), (StateModelRules::DocFields{false, true, 3}));
}

TEST_F(StateModelsEditor, DocumentPageRowsAndANewEmptyModel) {
  // Draft has 0 in the change bits, shown as None. Shared has 0x08, which is 2 and shown as
  // Manager, and Final has 0x0C, which is 3 and shown as User. Final has neither selection bit, so
  // only Admin is left in its last column.
  docModel("Review", {{"Draft", 0x01}, {"Shared", 0x02 | 0x08}, {"Final", 0x0C | 0x20}});
  Ui::ScopedPrompts scoped(prompts);
  form->FormShow();
  showDoc("Review");
  EXPECT_EQ(rows(form->DocListView, 1), (std::vector<std::string>{"None", "Manager", "User"}));
  EXPECT_EQ(rows(form->DocListView, 2), (std::vector<std::string>{"Admin,Managers", "Admin,Managers,User", "Admin"}));
  EXPECT_EQ(form->DocListView->itemImageIndex(2), 8);

  // Edit keeps the bits the dialog does not show (bit 5 of "Final").
  form->DocListView->setSelectedIndex(2);
  whenShown(docDescr.get(), [this] {
    docDescr->SelByUserChB->setChecked(true);
    docDescr->OKBtn->click();
  });
  form->DocEditDeskrActionExecute();
  // The word was 0x2C. The ticked user box adds 0x02, giving 0x2E, and 0x20 comes through the edit
  // although the dialog has no control for it.
  EXPECT_EQ(form->currentDocModel()->at(2)->flags(), 0x0Cu | 0x20u | 0x02u);

  prompts.answerInput("Empty");
  form->Button1Click();
  EXPECT_EQ(form->DocModelCB->currentText().toStdString(), "Empty");
  EXPECT_EQ(form->DocListView->itemCount(), 0);
  EXPECT_EQ(form->DocStatusPanel->caption().toStdString(), " Not Used.");
  // Without a state there is nothing to move, remove or edit; removing the model and adding a
  // first state remain.
  EXPECT_EQ(docActions(), (PageActions{false, false, false, false, true, true}));

  // Add starts from the settings shown last, with an empty name.
  bool keptSettings = false;
  whenShown(docDescr.get(), [&] {
    // The settings come from "Final", the state edited last: change by 3 and the user box ticked.
    keptSettings = docDescr->NameEdit->text().isEmpty() && docDescr->ChangeByCB->itemIndex() == 3 &&
                   docDescr->SelByUserChB->isChecked();
    docDescr->OKBtn->click();
  });
  form->DocAddDescrActionExecute();
  EXPECT_TRUE(keptSettings);
  DocStateModel* empty = form->currentDocModel();
  ASSERT_EQ(empty->size(), 1u);
  EXPECT_STREQ(empty->at(0)->name().c_str(), "") << "an empty name is stored";
  // Change by 3 gives 0x0C and the user box 0x02, together 0x0E. The 0x20 of "Final" is not
  // carried over, though its visible settings were.
  EXPECT_EQ(empty->at(0)->flags(), 0x0Eu) << "a new state has the other bits zero";
  EXPECT_EQ(form->DocListView->selectedIndex(), 0);
}

TEST_F(StateModelsEditor, DocumentDialogCancelStoresNothing) {
  DocStateModel* model = docModel("Review", {{"Draft", 0x05}});
  form->FormShow();
  showDoc("Review");
  whenShown(docDescr.get(), [this] {
    docDescr->NameEdit->setText("Typed");
    docDescr->ChangeByCB->setItemIndex(0);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(docDescr.get(), &escape);
    // The handler returns only after the dialog has closed, so a dialog that Escape left open is
    // closed by Cancel. Neither way may store what was typed.
    if (docDescr->isVisible()) docDescr->CancelBtn->click();
  });
  form->DocEditDeskrActionExecute();
  EXPECT_STREQ(model->at(0)->name().c_str(), "Draft");
  EXPECT_EQ(model->at(0)->flags(), 0x05u);
}

TEST_F(StateModelsEditor, RemovalTakesTheSelectedObjectAfterTheListsChanged) {
  taskModel("Old", {0, 1, 2, 3}, {"P", "I", "A", "C"});
  // Made after "Old", so the combo box lists Standard, Engineering, Old and Kept, with Kept at
  // index 3.
  TaskStateModel* kept = taskModel("Kept", {0, 1, 2, 3, 3}, {"P", "I", "A", "C1", "C2"});
  Ui::ScopedPrompts scoped(prompts);
  form->FormShow();
  showTask("Kept");

  // Another client removed "Old" meanwhile: index 3 of the combo box is stale.
  inBlock([&] { common()->taskStateModels()->removeAt(2, false); });
  // The stored list is now Standard, Engineering and Kept, which puts Kept at index 2 and leaves
  // the combo box's index 3 past the end. The removal has to go by the model itself.
  prompts.answerMessage(Ui::ModalResult::Yes);
  form->RemoveModelActionExecute();
  EXPECT_NE(prompts.asked().back().text.find("\"Kept\""), std::string::npos) << prompts.asked().back().text;
  ASSERT_EQ(common()->taskStateModels()->size(), 2u);
  EXPECT_STREQ(common()->taskStateModels()->at(1)->name().c_str(), "Engineering");
  EXPECT_TRUE(storage->isAllocated(kept->getId())) << "a removed model is only unlinked";
  EXPECT_EQ(form->currentTaskModel(), taskModels[0]) << "the first model is shown again";

  // A project took the shown model meanwhile: the removal is refused.
  showTask("Engineering");
  // The form is not shown again after the mark, so the window still takes the model for a free
  // one. The refusal must come from a check made at the moment of removal.
  inBlock([&] { taskModels[1]->markInUse(); });
  prompts.answerMessage(Ui::ModalResult::Yes);
  // The second answer closes the warning that reports the refusal.
  prompts.answerMessage(Ui::ModalResult::Ok);
  form->RemoveModelActionExecute();
  EXPECT_EQ(common()->taskStateModels()->size(), 2u);
  EXPECT_EQ(prompts.asked().back().messageKind, Ui::MessageKind::Warning);

  // A state: the selected one goes, though another state moved in front.
  TaskStateModel* flow = taskModel("Flow", {0, 1, 2, 3, 3}, {"P", "I", "A", "C1", "C2"});
  form->FormShow();
  showTask("Flow");
  form->ListView->setSelectedIndex(4);
  // The id is taken before the removal, so the storage can be asked later whether the object is
  // still there.
  const std::uint32_t c2 = flow->at(4)->getId();
  // C2 is now at position 3 and C1 at 4, while the window still has row 4 selected for C2. Removal
  // by row would take C1.
  inBlock([&] { flow->swap(3, 4); });
  prompts.answerMessage(Ui::ModalResult::Yes);
  form->RemoveDescrActionExecute();
  EXPECT_EQ(names(flow), (std::vector<std::string>{"P", "I", "A", "C1"}));
  EXPECT_TRUE(storage->isAllocated(c2)) << "a removed state is only unlinked";
  EXPECT_EQ(rows(form->ListView), (std::vector<std::string>{"P", "I", "A", "C1"}));
  EXPECT_NE(prompts.asked().back().text.find("\"C2\""), std::string::npos);
  // No scripted answer is left over, so every expected box did appear.
  EXPECT_TRUE(prompts.allAnswersUsed());

  // No: nothing goes.
  form->ListView->setSelectedIndex(3);
  prompts.answerMessage(Ui::ModalResult::No);
  form->RemoveDescrActionExecute();
  EXPECT_EQ(flow->size(), 4u);
}

TEST_F(StateModelsEditor, AModelOf255StatesTakesNoMore) {
  // The model is filled to the limit with Active states, then the first two and the last are given
  // the other groups, so that each group has at least one state.
  std::vector<int> groups(StateModelRules::kMaxTaskStates, 2);
  groups[0] = 0, groups[1] = 1, groups.back() = 3;
  std::vector<const char*> stateNames(groups.size(), "S");
  TaskStateModel* model = taskModel("Full", groups, stateNames);
  ASSERT_EQ(model->size(), 255u);
  Ui::ScopedPrompts scoped(prompts);
  form->FormShow();
  showTask("Full");
  form->ListView->setSelectedIndex(2);
  // The action stays enabled on a full model; the limit is checked when it is executed, and a
  // message box tells about it.
  EXPECT_TRUE(form->AddDescrAction->isEnabled());
  prompts.answerMessage(Ui::ModalResult::Ok);
  form->AddDescrActionExecute();  // no dialog: the test would hang on it
  EXPECT_EQ(model->size(), 255u);
  ASSERT_EQ(prompts.asked().size(), 1u);
  EXPECT_NE(prompts.asked()[0].text.find("255"), std::string::npos);
  // The rule refuses by itself too, without the window and even in append mode.
  inBlock([&] { EXPECT_EQ(StateModelRules::addTaskState(*model, "X", flagsOf(2), nullptr, true), Change::Full); });
}

}  // namespace
}  // namespace ProjectDialogsTest
