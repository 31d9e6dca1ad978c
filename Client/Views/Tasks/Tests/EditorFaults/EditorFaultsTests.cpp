// Faults mended in the custom views dialog and the state models editor:
// what another administrator changed while an editor dialog was open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CustomViewRules.h"
#include "CustomizeTodoListForm.h"
#include "DescrAddForm.h"
#include "DocStateDescrForm.h"
#include "ProjectDialogsFixture.h"
#include "ProjectViews.h"
#include "StateModelRules.h"
#include "TaskStateFlags.h"
#include "TaskStateModelsForm.h"
#include "Ui/ButtonControls.h"
#include "Ui/ListView.h"
#include "Ui/TextControls.h"

namespace ProjectDialogsTest {
namespace {

using CustomViewRules::ViewKind;

// Swaps the view editor for one that removes the view it was given and still reports OK. The
// dialog must then cope with a view that has gone from the shared list.
class CustomViewsFaults : public ProjectDialogsFixture {
protected:
  void SetUp() override {
    ProjectDialogsFixture::SetUp();
    form = std::make_unique<TCustomizeTodoListForm>();
    form->profileRoot = [this] { return root; };
    // The editor's OK after another administrator removed the view.
    form->editTodoView = [this](TodoCustomView* view) {
      // The id is read while the view still exists, and the removal looks the position up from it
      // instead of trusting a row number.
      const std::uint32_t id = view->getId();
      inBlock([&] {
        const int index = CustomViewRules::indexOfView(*common(), ViewKind::Todo, id);
        if (index >= 0) CustomViewRules::removeView(*common(), ViewKind::Todo, std::uint32_t(index));
      });
      return true;
    };
  }
  void TearDown() override {
    // The form's callbacks use the fixture's profile, so the form goes first.
    form.reset();
    ProjectDialogsFixture::TearDown();
  }
  // Runs body inside the modal dialog and then clicks Close, without which execute() would not
  // return. The body is queued first because execute() blocks.
  void showing(std::function<void()> body) {
    whenShown(form.get(), [this, body = std::move(body)] {
      body();
      form->CloseBtn->click();
    });
    form->execute(1);
  }
  std::vector<std::string> rows() const {
    std::vector<std::string> out;
    for (int r = 0; r < form->ListView->itemCount(); ++r) out.push_back(form->ListView->itemCaption(r).toStdString());
    return out;
  }
  std::unique_ptr<TCustomizeTodoListForm> form;
};

TEST_F(CustomViewsFaults, Item07_AViewRemovedDuringItsEditorLeavesTheList) {
  inBlock([&] {
    for (const char* name : {"Mine", "Theirs"}) {
      auto* view = new (storage.get()) TodoCustomView();
      common()->todoCustomViews()->append(view, true);
      view->setName(name);
    }
  });
  // Filled while the dialog is open and compared after it has closed, so a failed check cannot
  // keep it from closing.
  std::vector<std::string> afterEdit, afterCreate;
  showing([&] {
    form->ListView->setSelectedIndex(0);
    form->EditBtn->click();
    afterEdit = rows();
    form->CreateBtn->click();
    afterCreate = rows();
  });
  EXPECT_EQ(afterEdit, std::vector<std::string>{"Theirs"});
  // The view made by Create is removed by the same editor, so the list is again just "Theirs" and
  // no stray row stays.
  EXPECT_EQ(afterCreate, std::vector<std::string>{"Theirs"});
  EXPECT_EQ(common()->todoCustomViews()->size(), 1u);
}

// Holds the models form and the two description dialogs it opens.
class StateModelsFaults : public ProjectDialogsFixture {
protected:
  void SetUp() override {
    ProjectDialogsFixture::SetUp();
    descr = std::make_unique<TDescrAddForm>();
    docDescr = std::make_unique<TDocStateDescrForm>();
    // The models form reaches its editor dialogs through these globals, so they are set before it
    // is created, and it is destroyed before them.
    DescrAddForm = descr.get();
    DocStateDescrForm = docDescr.get();
    form = std::make_unique<TTaskStateModelsForm>();
    form->commonRoot = [this] { return common(); };
  }
  void TearDown() override {
    form.reset();
    descr.reset();
    docDescr.reset();
    ProjectDialogsFixture::TearDown();
  }
  std::unique_ptr<TDescrAddForm> descr;
  std::unique_ptr<TDocStateDescrForm> docDescr;
  std::unique_ptr<TTaskStateModelsForm> form;
};

// The model is free when the dialog opens and in use when OK is clicked, so a check made only at
// opening would let both cases through. A changed locked field must be refused, while a new name
// alone may be stored.
TEST_F(StateModelsFaults, Item07_ATaskStateEditRechecksInUseInsideItsBlock) {
  Ui::ScopedPrompts scoped(prompts);
  struct Case {
    const char* name;
    bool changeApproval;  // a field an in-use model locks
    bool stored;
  } cases[] = {{"locked field", true, false}, {"name only", false, true}};
  int n = 0;
  for (const Case& c : cases) {
    TaskStateModel* model = nullptr;
    // The names Free0 and Free1 differ, so findText() picks the model of the current case.
    const std::string modelName = "Free" + std::to_string(n++);
    inBlock([&] {
      model = StateModelRules::createTaskModel(*common()->taskStateModels(), modelName);
      // The group goes into the low bits, which are clear in 0x1E8, so the states S0 to S3 get
      // flags 0x1E8 to 0x1EB.
      for (int group = 0; group < 4; ++group)
        StateModelRules::addTaskState(*model, "S" + std::to_string(group), 0x1E8u | std::uint32_t(group), nullptr,
                                      true);
    });
    form->FormShow();
    form->StateModelCB->setCurrentIndex(form->StateModelCB->findText(QString::fromStdString(modelName)));
    form->ListView->setSelectedIndex(2);
    TaskStateDescr* state = model->at(2);
    const std::uint32_t flagsBefore = state->flags();
    // The record of prompts grows across both cases, so only the difference from here counts.
    const std::size_t askedBefore = prompts.asked().size();
    prompts.answerMessage(Ui::ModalResult::Ok);
    whenShown(descr.get(), [&] {
      // A project takes the model while the dialog is open.
      inBlock([&] { model->markInUse(); });
      descr->NameEdit->setText(QStringLiteral("Renamed"));
      // Toggled instead of set to a fixed value, so the field really changes whatever it was
      // before.
      if (c.changeApproval) descr->RequiresApproveChB->setChecked(!descr->RequiresApproveChB->isChecked());
      descr->OKBtn->click();
    });
    form->EditDeskrActionExecute();
    if (c.stored) {
      EXPECT_STREQ(state->name().c_str(), "Renamed") << c.name;
      EXPECT_EQ(prompts.asked().size(), askedBefore) << c.name;
    } else {
      // The edit is refused as a whole: even the new name, which would be allowed alone, is not
      // stored.
      EXPECT_STREQ(state->name().c_str(), "S2") << c.name;
      EXPECT_EQ(state->flags(), flagsBefore) << c.name;
      ASSERT_EQ(prompts.asked().size(), askedBefore + 1) << c.name;
      EXPECT_EQ(prompts.asked().back().messageKind, Ui::MessageKind::Warning) << c.name;
    }
  }
}

}  // namespace
}  // namespace ProjectDialogsTest
