// The summary design list: Create with its default layout, Cancel after
// Create, Move Up and Down, the button states, a cancelled editor save, and
// a plain user's writes refused.
#include "../Support/SummaryDesignFixture.h"
#include "DesignForm.h"
#include "SharedLists.h"
#include "SummaryDesignListLogic.h"
#include "SummaryReportDesignListForm.h"
#include "Ui/ButtonControls.h"
#include "Ui/ListView.h"
#include "Ui/TextControls.h"

namespace summary_design_list_tests {

// Runs the list form against the stored design list, with the editor replaced by a hook that notes
// the design it was given and returns editorResult. A result of 1 accepts the design and 2 cancels
// it.
class SummaryDesignList : public SummaryDesignTest::SummaryDesignFixture {
protected:
  void SetUp() override {
    SummaryDesignFixture::SetUp();
    form = std::make_unique<TSummaryReportDesignListForm>();
    form->commonRoot = [this] { return common(); };
    // The hook reads editorResult through this when it is called, so a test can change the answer
    // after SetUp.
    form->editDesign = [this](SummaryReportDesign* d) {
      edited = d;
      return editorResult;
    };
  }
  void TearDown() override {
    // The form goes first, while the fixture that its hooks reach into is still set up.
    form.reset();
    SummaryDesignFixture::TearDown();
  }
  std::string title(std::uint32_t i) const { return list()->at(i)->title().c_str(); }

  std::unique_ptr<TSummaryReportDesignListForm> form;
  SummaryReportDesign* edited = nullptr;
  int editorResult = 1;
};

TEST_F(SummaryDesignList, CreateLaysTheDefaultDesignOut) {
  form->fillList();
  form->CreateBtnClick();
  ASSERT_EQ(list()->size(), 1u);
  SummaryReportDesign* d = list()->at(0);
  EXPECT_EQ(edited, d);
  EXPECT_EQ(title(0), "Summary Design1");
  EXPECT_EQ(form->ListView->itemCount(), 1);
  EXPECT_EQ(form->ListView->itemCaption(0), "Summary Design1");
  // Five detail and caption pairs, then one pair per live custom detail.
  ASSERT_EQ(d->elementCount(), 14u);
  const char* captions[] = {"Project Name", "Start Time", "End Time", "Working Day Duration", "Working Week Duration"};
  // Details sit at the even positions and their labels right after them, so pair k is found at 2k
  // and 2k + 1. Both share the top 10 + 30k, which puts the last standard pair, k = 4, at 130.
  for (std::uint32_t k = 0; k < 5; ++k) {
    auto* detail = dynamic_cast<SummaryReportStandardDetail*>(d->elementAt(2 * k));
    auto* label = dynamic_cast<SummaryReportLabel*>(d->elementAt(2 * k + 1));
    ASSERT_TRUE(detail && label) << k;
    EXPECT_EQ(detail->detailKind(), k);
    EXPECT_EQ((std::array{detail->left(), detail->top(), detail->width(), detail->height()}),
              (std::array{140, int(10 + 30 * k), 120, 20}));
    EXPECT_EQ((std::array{label->left(), label->top(), label->width(), label->height()}),
              (std::array{10, int(10 + 30 * k), 120, 20}));
    EXPECT_EQ(std::string(label->displayText().c_str()), captions[k]);
    EXPECT_EQ(detail->flags() & 1, 1);
    EXPECT_EQ(label->flags() & 1, 1);
  }
  // The custom pairs carry on in the same 30 unit steps: 10 + 30 * 5 = 160 for Client and 190 for
  // Budget. Their lefts and sizes differ from the standard pairs and from one another, so they are
  // checked one by one.
  auto* client = dynamic_cast<SummaryReportCustomDetail*>(d->elementAt(10));
  auto* clientLabel = dynamic_cast<SummaryReportLabel*>(d->elementAt(11));
  auto* budget = dynamic_cast<SummaryReportCustomDetail*>(d->elementAt(12));
  auto* budgetLabel = dynamic_cast<SummaryReportLabel*>(d->elementAt(13));
  ASSERT_TRUE(client && clientLabel && budget && budgetLabel);
  EXPECT_EQ(client->descriptorId(), descr(0)->getId());
  EXPECT_EQ((std::array{client->left(), client->top(), client->width(), client->height()}),
            (std::array{150, 160, 180, 21}));
  EXPECT_EQ((std::array{clientLabel->left(), clientLabel->top(), clientLabel->width(), clientLabel->height()}),
            (std::array{10, 160, 100, 20}));
  EXPECT_EQ(std::string(clientLabel->displayText().c_str()), "Client");
  EXPECT_EQ(budget->descriptorId(), descr(1)->getId());
  EXPECT_EQ((std::array{budget->left(), budget->top(), budget->width(), budget->height()}),
            (std::array{160, 190, 90, 22}));
  EXPECT_EQ(budgetLabel->left(), 20);
  EXPECT_EQ(std::string(budgetLabel->displayText().c_str()), "Budget");

  form->CreateBtnClick();
  // The number in the default title goes up while the first design is still in the list.
  EXPECT_EQ(title(1), "Summary Design2");
}

// The first design is accepted and stays as a control: cancelling the second must take away that
// one alone, from the list, the view and the storage.
TEST_F(SummaryDesignList, CancelAfterCreateRemovesAndDeletesTheDesign) {
  form->CreateBtnClick();
  editorResult = 2;
  std::uint32_t editedId = 0;
  form->editDesign = [&](SummaryReportDesign* d) {
    edited = d;
    // The id is taken while the editor hook runs, because the design is deleted before
    // CreateBtnClick returns. After that the edited pointer is good for comparing but must not be
    // followed.
    editedId = d->getId();
    return editorResult;
  };
  form->CreateBtnClick();
  ASSERT_TRUE(edited);
  EXPECT_EQ(list()->size(), 1u);
  EXPECT_EQ(form->ListView->itemCount(), 1);
  EXPECT_EQ(std::string(list()->at(0)->title().c_str()), "Summary Design1");
  EXPECT_NE(list()->at(0), edited);
  // Leaving the list is not enough; the object itself has to be gone from the storage.
  EXPECT_EQ(storage->findObject(editedId), nullptr);
}

TEST_F(SummaryDesignList, MovesSwapTheStoredEntriesAndLeaveNothingSelected) {
  for (int i = 0; i < 3; ++i) form->CreateBtnClick();
  inBlock([&] {
    // Short titles make the order readable as one string. They are written inside a block, and
    // fillList afterwards brings the new captions into the view.
    for (std::uint32_t i = 0; i < 3; ++i) list()->at(i)->setTitle(("D" + std::to_string(i)).c_str());
  });
  form->fillList();
  form->ListView->setSelectedIndex(2);
  form->ListViewChange();
  ASSERT_TRUE(form->MoveUpBtn->isEnabled());
  // Moving index 2 up swaps it with index 1, so D0 D1 D2 becomes D0 D2 D1. Afterwards nothing is
  // selected, which is why the four buttons must be disabled and each later step selects its entry
  // anew.
  form->MoveUpBtnClick();
  EXPECT_EQ(title(0) + title(1) + title(2), "D0D2D1");
  EXPECT_EQ(form->ListView->itemCaption(1), "D2");
  EXPECT_EQ(form->ListView->selectedIndex(), -1);
  for (Ui::TButton* b : {form->EditBtn, form->RemoveBtn, form->MoveUpBtn, form->MoveDownBtn}) EXPECT_FALSE(b->isEnabled());
  form->ListView->setSelectedIndex(0);
  // Moving index 0 down turns D0 D2 D1 into D2 D0 D1; removing index 1 then takes D0 out and
  // leaves D2 D1.
  form->MoveDownBtnClick();
  EXPECT_EQ(title(0) + title(1) + title(2), "D2D0D1");
  form->ListView->setSelectedIndex(1);
  form->RemoveBtnClick();
  EXPECT_EQ(title(0) + title(1), "D2D1");
  // A double click with nothing selected does nothing.
  edited = nullptr;
  form->ListViewDblClick();
  EXPECT_FALSE(edited);
}

TEST_F(SummaryDesignList, ButtonStates) {
  using SummaryDesigns::ButtonStates;
  // expected lists edit, remove, move up and move down. With no selection all four are off;
  // otherwise the first two are on, moving up needs an entry above and moving down one below.
  // Entry 0 of 3 can therefore only go down, entry 2 only up, and a single entry neither way.
  struct Case {
    int selected, count;
    ButtonStates expected;
  };
  const Case cases[] = {
      {-1, 0, {false, false, false, false}}, {-1, 3, {false, false, false, false}},
      {0, 1, {true, true, false, false}},    {0, 3, {true, true, false, true}},
      {2, 3, {true, true, true, false}},     {1, 3, {true, true, true, true}},
  };
  for (const Case& c : cases) EXPECT_EQ(SummaryDesigns::buttonStates(c.selected, c.count), c.expected) << c.selected << "/" << c.count;
  // The same rule seen through the form: the middle one of three designs enables all four buttons.
  for (int i = 0; i < 3; ++i) form->CreateBtnClick();
  form->ListView->setSelectedIndex(1);
  form->ListViewChange();
  EXPECT_TRUE(form->EditBtn->isEnabled() && form->RemoveBtn->isEnabled() && form->MoveUpBtn->isEnabled() &&
              form->MoveDownBtn->isEnabled());
}

TEST_F(SummaryDesignList, ACancelledEditorSaveDoesNotReportOk) {
  form->CreateBtnClick();
  TDesignForm editor;
  editor.fDesign = list()->at(0);
  editor.FormShow();
  // The replaced block returns normally without running its body, so the absence of an exception
  // does not prove that the save took place. The editor must not close with Ok then, and the
  // stored title stays.
  editor.transactBlock = [](const std::function<void()>&) {};  // cancelled before the body ran
  editor.TitleEdit->setText("Changed");
  editor.OKBtnClick();
  EXPECT_NE(editor.modalResult(), Ui::ModalResult::Ok);
  EXPECT_EQ(title(0), "Summary Design1");
}

TEST_F(SummaryDesignList, APlainUsersWritesAreRefused) {
  // The design is created before the plain user logs in, so that there is an entry to remove and
  // edit. Opening the editor is still allowed to that user; creating, removing and saving have to
  // throw.
  form->CreateBtnClick();
  logIn(plain);
  EXPECT_ANY_THROW(form->CreateBtnClick());
  form->ListView->setSelectedIndex(0);
  EXPECT_ANY_THROW(form->RemoveBtnClick());
  TDesignForm editor;
  editor.fDesign = list()->at(0);
  editor.FormShow();
  editor.TitleEdit->setText("Mine");
  EXPECT_ANY_THROW(editor.OKBtnClick());
  // A refused write must leave nothing behind: no half-created second design, no removal and no
  // new title.
  EXPECT_EQ(list()->size(), 1u);
  EXPECT_EQ(title(0), "Summary Design1");
}

}  // namespace summary_design_list_tests
