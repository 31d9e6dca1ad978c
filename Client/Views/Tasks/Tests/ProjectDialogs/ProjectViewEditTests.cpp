// The project view editor: switches and bits to and from the stored view,
// the working columns, and the OK cases that store nothing.
#include "ProjectDialogsFixture.h"
#include "ProjectInfoRules.h"
#include "ProjectViewEditForm.h"
#include "Messages.h"
#include "ProjectViewEditRules.h"
#include "TreeGridColumnSettings.h"
#include "Ui/ButtonControls.h"
#include "Ui/TextControls.h"

namespace ProjectDialogsTest {
namespace {

// Opens the project view editor on a stored view and compares what OK and Cancel leave in that
// view. SetUp makes a view named "Plain" and replaces the form's column dialog with a lambda that
// records the list it was offered, then either refuses or answers with `chosen`. A dialog test
// queues its clicks with whenShown before showModal blocks, so the clicks run while the editor is
// open and the checks on the view follow. The last test needs no dialog: it reads the switches
// straight from the stored bits.
class ProjectViewEdit : public ProjectDialogsFixture {
protected:
  void SetUp() override {
    ProjectDialogsFixture::SetUp();
    inBlock([&] {
      view = ProjectDialogs::newViewFor(p);
      view->setName("Plain");
    });
    form = std::make_unique<TProjectViewEditForm>();
    form->view = view;
    // The run is counted and the offered list kept even when the answer is a refusal. A refusal
    // returns before `columns` is written, so the form's list stays as it was.
    form->editColumns = [this](std::vector<TreeGridColumn>& columns) {
      ++columnDialogRuns;
      offered = columns;
      if (!acceptColumns) return false;
      columns = chosen;
      return true;
    };
  }
  // The second column has id 5 at position 1 and is hidden, so a mix-up of id and position, or a
  // lost visibility, shows in the checks.
  static std::vector<TreeGridColumn> twoColumns() {
    std::vector<TreeGridColumn> c(2);
    c[0].fId = 0;
    c[0].fWidth = 150;
    c[0].fCaption = "Task";
    c[1].fId = 5;
    c[1].fWidth = 70;
    c[1].fCaption = "Start";
    c[1].fVisible = false;
    return c;
  }
  ProjectView* view = nullptr;
  std::unique_ptr<TProjectViewEditForm> form;
  std::vector<TreeGridColumn> chosen = twoColumns(), offered;
  bool acceptColumns = true;
  int columnDialogRuns = 0;
};

TEST_F(ProjectViewEdit, OkWithNothingShownStoresNothingAndWithoutColumnsTakesTheDefaultSet) {
  bool openAfterNothingShown = false;
  whenShown(form.get(), [&] {
    picture(form.get(), "project_view_editor.png");
    form->NameEdit->setText("Renamed");
    // With both switches off the view would show nothing, so the first OK must leave the editor
    // open and the new name unstored.
    form->ProjChB->setChecked(false);
    form->GantChB->setChecked(false);
    form->OKBtn->click();
    openAfterNothingShown = form->isVisible();
    EXPECT_STREQ(view->getName().c_str(), "Plain");
    form->GantChB->setChecked(true);
    form->OKBtn->click();  // no columns chosen: the column dialog's default set
    // An editor still open here would block showModal for good. Button2 closes it with Cancel, and
    // the result check fails instead.
    if (form->isVisible()) form->Button2->click();
  });
  EXPECT_EQ(form->showModal(), Ui::ModalResult::Ok);
  EXPECT_TRUE(openAfterNothingShown);
  EXPECT_EQ(columnDialogRuns, 0);
  EXPECT_STREQ(view->getName().c_str(), "Renamed");
  const std::vector<TreeGridColumn> defaults =
      TreeGridColumnSettings::defaultColumns([](int n) { return Texts::getMessage(n); });
  ASSERT_FALSE(defaults.empty());
  ASSERT_EQ(view->columnCount(), defaults.size());
  EXPECT_EQ(view->column(0)->columnId(), std::int32_t(defaults[0].fId));
}

TEST_F(ProjectViewEdit, OkStoresSwitchesColumnsCountAndViewType) {
  bool docEnabled = true;
  whenShown(form.get(), [&] {
    form->DocChB->setChecked(true);
    form->TaskChB->setChecked(true);
    form->ProjChB->setChecked(false);
    form->ProjChBClick();
    docEnabled = form->DocChB->isEnabled();
    form->btnCustomizeTGColumns->click();
    form->OKBtn->click();
  });
  ASSERT_EQ(form->showModal(), Ui::ModalResult::Ok);
  EXPECT_FALSE(docEnabled);
  EXPECT_TRUE(offered.empty()) << "a new view offers the dialog an empty list (its default set)";
  EXPECT_FALSE(view->showProjectTasks());
  // Only the documents box was ticked on the tree side, which gives 1. The task name box gives 4
  // in the Gantt word.
  EXPECT_EQ(view->treeGridFlags(), 1u) << "a disabled box keeps and stores its tick";
  EXPECT_TRUE(view->showGantt());
  EXPECT_EQ(view->ganttFlags(), 4u);
  ASSERT_EQ(view->columnCount(), 2u);
  EXPECT_EQ(view->savedColumnCount(), 2u);
  EXPECT_EQ(view->viewType(), 0);
  EXPECT_EQ(view->column(1)->columnId(), 5);
  EXPECT_EQ(view->column(1)->width(), 70);
  EXPECT_STREQ(view->column(1)->getCaption().c_str(), "Start");
  EXPECT_FALSE(view->column(1)->isShown());
  // A stored column joins the group of the view it belongs to.
  EXPECT_EQ(view->column(1)->groupId(), view->groupId());

  // The next showing works on the stored columns; a cancelled column dialog
  // keeps them, and Cancel in the editor stores nothing.
  acceptColumns = false;
  whenShown(form.get(), [&] {
    form->btnCustomizeTGColumns->click();
    form->NameEdit->setText("Changed");
    form->Button2->click();
  });
  EXPECT_EQ(form->showModal(), Ui::ModalResult::Cancel);
  // The list is no longer empty, because the first OK stored two columns in the view.
  ASSERT_EQ(offered.size(), 2u);
  EXPECT_EQ(form->workColumns.size(), 2u);
  EXPECT_STREQ(view->getName().c_str(), "Plain");
}

TEST_F(ProjectViewEdit, SwitchesReadTheStoredBits) {
  inBlock([&] {
    view->setTreeGridFlags(2);
    view->setGanttFlags(2);
    view->setShowGantt(false);
  });
  // The value 2 sets the assignments bit in both words. Bits 1 and 4 are clear, so documents and
  // task names read as off.
  const ProjectDialogs::ProjectViewSwitches s = ProjectDialogs::switchesOf(*view);
  EXPECT_FALSE(s.documents);
  EXPECT_TRUE(s.assignments);
  EXPECT_FALSE(s.taskNames);
  EXPECT_TRUE(s.ganttAssignments);
  EXPECT_FALSE(s.gantt);
}

}  // namespace
}  // namespace ProjectDialogsTest
