// The two link dialogs offscreen: "Linking" as the project window's link
// dialog, and "Predecessor" with its tree that skips the edited task.
#include <QTreeWidgetItem>

#include "ComboTreeForm.h"
#include "LinkingForm.h"
#include "ProgramEditDialogs.h"
#include "SmallDialogsFixture.h"
#include "Ui/ButtonControls.h"
#include "Ui/TextControls.h"
#include "Ui/TreeView.h"

namespace SmallDialogsTest {
namespace {

// Drives both link dialogs without a user. A test first registers its steps with whenShown and
// then calls showModal, which runs them while the form is up; the steps must end by pressing a
// button so that the call returns. The link dialog is reached through the global LinkingForm,
// created and deleted around each test, while the predecessor form belongs to its fixture. There
// the skip over the edited task is delayed by a timer, which the tests fire by hand.
class Linking : public SmallDialogsFixture {
protected:
  void SetUp() override {
    SmallDialogsFixture::SetUp();
    LinkingForm = new TLinkingForm;
  }
  void TearDown() override {
    // The global has to read as null after this, which the test without the form asserts.
    delete LinkingForm.data();
    SmallDialogsFixture::TearDown();
  }
};

// The first showing leaves item 1 and "2d" in the controls. The second must start from the
// defaults again, and because it is cancelled, the dialog keeps the values of the first.
TEST_F(Linking, EveryShowingStartsFromEndToStartAndLagZero) {
  ProgramEditDialogs dialogs;
  Views::LinkingDialog& dialog = dialogs.linking();
  ASSERT_EQ(&dialog, static_cast<Views::LinkingDialog*>(LinkingForm.data())) << "the program's link dialog";
  dialog.task1Label = "Design";
  dialog.task2Label = "Build";
  QString from, to, type, lag;
  whenShown(LinkingForm, [&] {
    from = LinkingForm->Task1Label->text();
    to = LinkingForm->Task2Label->text();
    type = LinkingForm->PredTypeCB->currentText();
    lag = LinkingForm->LagEdit->text();
    picture(LinkingForm, "small_dialogs_linking.png");
    // Item 1 is "Start To End ", and its index is what comes back as linkType.
    LinkingForm->PredTypeCB->setItemIndex(1);
    LinkingForm->LagEdit->setText(QStringLiteral("2d"));
    LinkingForm->OKBtn->click();
  });
  ASSERT_EQ(dialog.showModal(), Ui::ModalResult::Ok);
  EXPECT_EQ(from, "Design");
  EXPECT_EQ(to, "Build");
  EXPECT_EQ(type, "End To Start");
  EXPECT_EQ(lag, "0");
  EXPECT_EQ(dialog.linkType, 1);
  EXPECT_EQ(dialog.lag, "2d");
  EXPECT_EQ(LinkingForm->PredTypeCB->itemText(1), "Start To End ") << "the item keeps its blank";

  whenShown(LinkingForm, [&] {
    type = LinkingForm->PredTypeCB->currentText();
    lag = LinkingForm->LagEdit->text();
    LinkingForm->LagEdit->setText(QStringLiteral("5"));
    LinkingForm->CancelBtn->click();
  });
  EXPECT_EQ(dialog.showModal(), Ui::ModalResult::Cancel);
  EXPECT_EQ(type, "End To Start");
  EXPECT_EQ(lag, "0");
  EXPECT_EQ(dialog.lag, "2d") << "a cancelled showing hands nothing back";
}

TEST(ProgramEditDialogs, WithoutTheFormTheLinkDialogAnswersCancel) {
  ProgramEditDialogs dialogs;
  ASSERT_TRUE(LinkingForm.isNull());
  EXPECT_EQ(dialogs.linking().showModal(), Ui::ModalResult::Cancel);
}

// Five tasks in index order: A, B (with child B1), C, D; B1 is the task
// whose predecessors are edited.
class Predecessor : public SmallDialogsFixture {
protected:
  void SetUp() override {
    SmallDialogsFixture::SetUp();
    form = std::make_unique<TComboTreeForm>();
    a = form->addTask(nullptr, "A", 11, 1);
    b = form->addTask(nullptr, "B", 12, 1);
    // The last argument is the node's image number, and 2 marks the barred task. In index order A
    // is 0, B 1, B1 2, C 3 and D 4.
    b1 = form->addTask(b, "B1", 13, 2);
    c = form->addTask(nullptr, "C", 14, 1);
    d = form->addTask(nullptr, "D", 15, 1);
  }
  void TearDown() override {
    form.reset();
    SmallDialogsFixture::TearDown();
  }
  // A selection by the user: the change, then the timer's skip if one is due.
  void userSelects(QTreeWidgetItem* node) {
    form->TTView->setCurrentItem(node);
    // Firing the timer by hand completes the skip at once, without waiting for an event loop. It
    // is enabled only when a skip is due.
    if (form->Timer1.enabled()) form->Timer1.fire();
  }

  std::unique_ptr<TComboTreeForm> form;
  QTreeWidgetItem *a, *b, *b1, *c, *d;
};

// B1 has index 2. Coming from B at 1 the selection goes on to 3, which is C; coming back from C it
// goes to 1, which is B.
TEST_F(Predecessor, AMoveOntoTheEditedTaskJumpsOverIt) {
  userSelects(b);
  userSelects(b1);
  EXPECT_EQ(form->TTView->currentItem(), c) << "from above: the node below";
  EXPECT_FALSE(form->Timer1.enabled());
  userSelects(b1);
  EXPECT_EQ(form->TTView->currentItem(), b) << "from below: the node above";
  EXPECT_EQ(Ui::TTreeView::nodeImageIndex(b1), 2) << "still barred";
  EXPECT_EQ(form->selectedTaskId(), 12u);
}

TEST_F(Predecessor, TheEditedTaskLastInTheTreeKeepsTheSelection) {
  // This role holds the image number, so the two lines move the bar from B1 to D. D is index 4 of
  // five nodes, and with nothing below it the selection returns to C.
  d->setData(0, Qt::UserRole + 2, 2);
  b1->setData(0, Qt::UserRole + 2, 1);
  userSelects(c);
  userSelects(d);
  EXPECT_EQ(form->TTView->currentItem(), c);
}

TEST_F(Predecessor, APreselectedEditedTaskStaysBarredOnceLeft) {
  // Set directly, without firing the timer, so the selection rests on the barred node until the
  // user leaves it.
  form->TTView->setCurrentItem(b1);  // the caller's preselection
  userSelects(a);
  userSelects(b1);
  EXPECT_NE(form->TTView->currentItem(), b1);
}

TEST_F(Predecessor, OkWithoutASelectedNodeIsCancel) {
  whenShown(form.get(), [&] {
    form->TTView->setCurrentItem(nullptr);
    form->OKButton->click();
  });
  EXPECT_EQ(form->showModal(), Ui::ModalResult::Cancel);

  // Set before the showing: unlike the link dialog, this form must not reset its type and lag when
  // it opens.
  form->PredTypeCB->setItemIndex(3);
  form->LagEdit->setText(QStringLiteral("1"));
  whenShown(form.get(), [&] {
    form->ExpButton->click();
    userSelects(a);
    picture(form.get(), "small_dialogs_predecessor.png");
    form->OKButton->click();
  });
  EXPECT_EQ(form->showModal(), Ui::ModalResult::Ok);
  EXPECT_EQ(form->selectedTaskId(), 11u);
  EXPECT_EQ(form->PredTypeCB->currentText(), "End To End") << "the caller's values stay";
}

}  // namespace
}  // namespace SmallDialogsTest
