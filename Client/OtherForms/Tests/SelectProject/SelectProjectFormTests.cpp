// The real "Open Project" dialog offscreen over the small structure: the
// two entry points, check boxes across pages and folders, moves by drop,
// the refresh and the list styles.
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeWidgetItem>
#include <functional>

#include "SelectProjectFixture.h"
#include "SelectProjectFrom.h"
#include "Ui/Application.h"
#include "Ui/ButtonControls.h"
#include "Ui/ListView.h"
#include "Ui/Menus.h"
#include "Ui/PanelControls.h"
#include "Ui/TextControls.h"
#include "Ui/TreeView.h"
#include "_SyncAbort.h"

namespace SelectProjectTest {
namespace {

// Exercises the real project dialog over the fixture's folders and local projects, in its
// one-project and several-projects forms. The modal entry points block, so a test first arms a
// timer with its steps and a closing action, then calls the entry point and compares what the
// steps copied into locals. Tests of dragging, styles and refresh show the dialog without blocking
// and call its handlers directly. Page 0 with ListView holds the local projects, page 1 with
// ListView1 the projects of the selected tree node. The dialog is created after the application
// object and destroyed before the profile.
class SelectProjectForm : public SelectProjectFixture {
protected:
  void SetUp() override {
    SelectProjectFixture::SetUp();
    Ui::ensureApplication();
    form = std::make_unique<TSelectProjectFrom>();
  }
  void TearDown() override {
    form.reset();
    SelectProjectFixture::TearDown();
  }

  // Runs `body` once the dialog shows, then ends it with `end` (which must
  // close it: a click on an enabled button or a modal result).
  void whileShown(std::function<void()> body, std::function<void()> end) {
    // Only arms the timer; the caller must enter the dialog next. `end` is separate from `body`
    // because a failed ASSERT returns from `body` alone, and the dialog must still be closed. Both
    // are copied, but what they capture by reference has to outlive the modal call.
    QTimer::singleShot(0, form.get(), [body, end] {
      body();
      end();
    });
  }
  std::function<void()> open() {
    return [this] { form->OpenBtnClick(); };
  }
  std::function<void()> cancel() {
    return [this] { form->CancelBtn->click(); };
  }
  // Accepts a structure node or a folder, as both have tree items. Making the item current is what
  // fills ListView1. A failed ASSERT here returns to the caller, which carries on.
  void selectNode(Vexil::Sync::SyncObject* object) {
    QTreeWidgetItem* item = form->treeNodeOf(object);
    ASSERT_NE(item, nullptr);
    form->TreeView1->setCurrentItem(item);
  }
  // Keeps the order of the rows, so comparing with a fixed list checks the sorting too.
  static std::vector<std::string> captions(Ui::TListView* list) {
    std::vector<std::string> out;
    for (int i = 0; i < list->itemCount(); ++i) out.push_back(list->itemCaption(i).toStdString());
    return out;
  }
  static int rowOf(Ui::TListView* list, const char* caption) {
    for (int i = 0; i < list->itemCount(); ++i)
      if (list->itemCaption(i) == caption) return i;
    return -1;
  }

  std::unique_ptr<TSelectProjectFrom> form;
};

TEST_F(SelectProjectForm, OpenWithAHighlightedRowButNothingCheckedPicksNothing) {
  QString caption;
  int panelHeight = 0;
  bool boxes = false;
  whileShown(
      [&] {
        // Copied while the dialog is open, since closing it restores the title and turns the check
        // boxes off.
        caption = form->windowTitle();
        panelHeight = form->UprPanel->maximumHeight();
        boxes = form->ListView1->checkBoxes() && form->ListView->checkBoxes();
        // The first use shows the server page with the root's folder.
        EXPECT_EQ(form->PageControl->currentIndex(), 1);
        EXPECT_EQ(captions(form->ListView1), (std::vector<std::string>{"alpha", "Zeta"}));
        EXPECT_EQ(form->ListView1->selectedIndex(), 0);
        EXPECT_TRUE(form->OpenBtn->isEnabled());
      },
      [this] { form->OpenBtn->click(); });
  std::vector<Project*> picked{zeta};
  // The result is 2 when nothing is picked, and the list passed in keeps its old content. A
  // highlighted row does not count as a choice while check boxes are in use.
  EXPECT_EQ(form->selectProjects(picked), 2);
  EXPECT_EQ(picked, std::vector<Project*>{zeta});
  EXPECT_EQ(caption, "Select Projects");
  EXPECT_EQ(panelHeight, 33);
  EXPECT_TRUE(boxes);
  EXPECT_EQ(form->windowTitle(), "Open Project");
  EXPECT_FALSE(form->ListView1->checkBoxes()) << "closing turns the boxes off";
}

TEST_F(SelectProjectForm, ACheckedProjectStaysCheckedAcrossFoldersAndPagesAndComesOnce) {
  bool openAfterEmptyFolder = true;
  bool checkedAgainInFolder = false;
  bool checkedOnLocal = false;
  bool checkedAfterPages = false;
  whileShown(
      [&] {
        selectNode(node);
        ASSERT_EQ(captions(form->ListView1), std::vector<std::string>{"Gemini"});
        form->ListView1->setItemChecked(0, true);
        selectNode(web);
        EXPECT_EQ(captions(form->ListView1), std::vector<std::string>{"Hermes"});
        // Gemini was checked in this same row 0 a moment ago. Hermes must come up unchecked,
        // because the check belongs to the project and not to the row.
        EXPECT_FALSE(form->ListView1->itemChecked(0));
        // An empty folder leaves Open disabled, checked projects or not.
        selectNode(archive);
        EXPECT_EQ(form->ListView1->itemCount(), 0);
        openAfterEmptyFolder = form->OpenBtn->isEnabled();
        selectNode(node);
        checkedAgainInFolder = form->ListView1->itemChecked(0);

        form->PageControl->setCurrentIndex(0);
        // The fixture puts Gemini in both the node's folder and the local projects, so one project
        // can be reached from both pages.
        ASSERT_EQ(captions(form->ListView), (std::vector<std::string>{"Apollo", "Borealis", "Gemini"}));
        checkedOnLocal = form->ListView->itemChecked(2);
        EXPECT_FALSE(form->ListView->itemChecked(0));
        form->ListView->setItemChecked(0, true);  // Apollo
        form->ListView->setItemChecked(2, true);  // Gemini again: still once

        form->PageControl->setCurrentIndex(1);
        selectNode(node);
        checkedAfterPages = form->ListView1->itemChecked(0);
        EXPECT_TRUE(form->OpenBtn->isEnabled());
      },
      [this] { form->OpenBtn->click(); });
  std::vector<Project*> picked{zeta};
  EXPECT_EQ(form->selectProjects(picked), 1);
  // Checked projects are added behind what the list already held, in the order they were first
  // checked: zeta was there, Gemini came from the server page, then Apollo. Checking Gemini a
  // second time adds nothing.
  EXPECT_EQ(picked, (std::vector<Project*>{zeta, gemini, apollo}));
  EXPECT_FALSE(openAfterEmptyFolder);
  EXPECT_TRUE(checkedAgainInFolder);
  EXPECT_TRUE(checkedOnLocal) << "checked on the server page, shown checked on the local page";
  EXPECT_TRUE(checkedAfterPages);
  EXPECT_EQ(form->windowTitle(), "Open Project");
}

TEST_F(SelectProjectForm, AfterSeveralProjectsTheOneProjectDialogIsPlainAgain) {
  // Goes through the several-projects form once and cancels it, so that the run below would show
  // any title, panel height or check box left behind.
  whileShown([] {}, cancel());
  std::vector<Project*> picked;
  EXPECT_EQ(form->selectProjects(picked), 2);
  EXPECT_TRUE(picked.empty());

  QString caption;
  bool nameRowShown = false, boxes = true, boxDrawn = true;
  int panelHeight = 0;
  QString name;
  whileShown(
      [&] {
        caption = form->windowTitle();
        nameRowShown = form->NameRow->isVisible();
        panelHeight = form->UprPanel->maximumHeight();
        boxes = form->ListView->checkBoxes() || form->ListView1->checkBoxes();
        // Qt draws a box whenever the item has a check state, even an unchecked one. The role must
        // therefore hold no value at all, which the list's own flag does not prove.
        boxDrawn = form->ListView1->model()->index(0, 0).data(Qt::CheckStateRole).isValid();
        form->PageControl->setCurrentIndex(0);
        // Row 1 of the local list, Apollo and Borealis and Gemini in order, is Borealis; selecting
        // it also fills the name field.
        form->ListView->setSelectedIndex(1);
        name = form->NameEdit->text();
      },
      [this] { form->OpenBtn->click(); });
  EXPECT_EQ(form->selectProject(), borealis);
  EXPECT_EQ(caption, "Open Project");
  EXPECT_TRUE(nameRowShown);
  EXPECT_EQ(panelHeight, 65);
  EXPECT_FALSE(boxes);
  EXPECT_FALSE(boxDrawn);
  EXPECT_EQ(name, "Borealis");

  // The dialog opens on the page it closed on; Cancel picks nothing.
  int page = -1;
  // Uses -1 as the start value, so the comparison with page 0 also shows that the steps really
  // ran.
  whileShown([&] { page = form->PageControl->currentIndex(); }, cancel());
  EXPECT_EQ(form->selectProject(), nullptr);
  EXPECT_EQ(page, 0);
}

TEST_F(SelectProjectForm, ADropMovesTheProjectOnlyOntoAnotherNode) {
  // Shown without blocking, so the steps follow directly and no timer is needed; the test closes
  // the form itself.
  form->showForm();
  selectNode(node);
  ProjectFolder* engineering = node->getProjectFolder();
  ASSERT_EQ(captions(form->ListView1), std::vector<std::string>{"Gemini"});
  EXPECT_FALSE(form->TreeView1DragOver()) << "nothing dragged yet";
  form->ListView1StartDrag();
  EXPECT_TRUE(form->TreeView1DragOver());

  // Dropping on the node the project already belongs to, or on no node, must leave both folders
  // with one project each.
  form->TreeView1DragDrop(form->TreeView1->currentItem());
  form->TreeView1DragDrop(nullptr);
  ASSERT_EQ(engineering->size(), 1u);
  EXPECT_EQ(engineering->at(0), gemini);
  EXPECT_EQ(web->size(), 1u);

  form->TreeView1DragDrop(form->treeNodeOf(web));
  form->ListView1EndDrag();
  EXPECT_EQ(engineering->size(), 0u);
  ASSERT_EQ(web->size(), 2u);
  // The folder appends the moved project behind Hermes, at index 1, while the list view sorts by
  // name and shows Gemini first. The project's own link to its folder has to follow the move as
  // well.
  EXPECT_EQ(web->at(1), gemini);
  EXPECT_EQ(gemini->folder(), web);
  // The target is selected and lists the project.
  EXPECT_EQ(form->TreeView1->currentItem(), form->treeNodeOf(web));
  EXPECT_EQ(captions(form->ListView1), (std::vector<std::string>{"Gemini", "Hermes"}));
  EXPECT_FALSE(form->TreeView1DragOver());
  form->close();
}

TEST_F(SelectProjectForm, AStyleChosenOnOnePageChangesThatListOnlyAndComesBack) {
  form->showForm();
  ASSERT_EQ(form->PageControl->currentIndex(), 1);
  // Acts on the list of the active page. Style 2 is List and goes to entry 8 for the server page;
  // the local list keeps 3, Report, in entry 9.
  form->setListViewStyle(2);
  EXPECT_EQ(form->ListView1->viewStyle(), Ui::TListView::List);
  EXPECT_EQ(form->ListView->viewStyle(), Ui::TListView::Report);
  const auto& styles = root->profileDesktop()->listViewStyles();
  EXPECT_EQ(styles[8], 2);
  EXPECT_EQ(styles[9], 3);
  form->PopupMenu1Popup();
  EXPECT_TRUE(form->List1->checked());
  EXPECT_FALSE(form->Report1->checked());
  form->PageControl->setCurrentIndex(0);
  form->PopupMenu1Popup();
  EXPECT_TRUE(form->Report1->checked()) << "the menu shows the active page's list";
  EXPECT_FALSE(form->List1->checked());
  form->close();

  // The next show applies the stored styles.
  form->ListView1->setViewStyle(Ui::TListView::Icon);
  form->showForm();
  EXPECT_EQ(form->ListView1->viewStyle(), Ui::TListView::List);
  EXPECT_EQ(form->ListView->viewStyle(), Ui::TListView::Report);
  form->close();
}

TEST_F(SelectProjectForm, ARefreshBuildsTheTreeAgainAndKeepsTheSelectedNode) {
  form->showForm();
  EXPECT_TRUE(form->RefreshBtn->isVisibleTo(form.get()));
  selectNode(node);
  std::vector<std::uint32_t> asked;
  // Stands in for the server: it records the id asked for, takes Hermes out of the Web folder and
  // hands back the same root object, so the dialog has a changed structure to build from.
  form->FetchFromServer = [&](std::uint32_t id) -> Vexil::Odb::OdbObject* {
    asked.push_back(id);
    // What the server sent: a folder of the node is gone.
    web->removeProject(hermes, true);
    return orgRoot;
  };
  // Kept just for comparing addresses. The refresh replaces the tree items, so this pointer must
  // not be followed afterwards.
  QTreeWidgetItem* before = form->treeNodeOf(node);
  form->RefreshBtnClick();
  EXPECT_EQ(asked.size(), 1u);
  QTreeWidgetItem* current = form->TreeView1->currentItem();
  ASSERT_NE(current, nullptr);
  // The item is new but stands for the same object, which shows that the selection is found again
  // by object and not by tree item.
  EXPECT_EQ(Ui::TTreeView::nodeObject(current), node);
  EXPECT_NE(current, before) << "built again";
  EXPECT_EQ(captions(form->ListView1), std::vector<std::string>{"Gemini"});

  // A cancelled refresh changes nothing in the dialog.
  form->FetchFromServer = [&](std::uint32_t) -> Vexil::Odb::OdbObject* { throw UserAbort(); };
  form->RefreshBtnClick();
  EXPECT_EQ(form->TreeView1->currentItem(), current);
  form->PageControl->setCurrentIndex(0);
  // The button belongs to the server page's work and is hidden on the local page. Visibility is
  // asked relative to the form, so the state of the form itself does not matter.
  EXPECT_FALSE(form->RefreshBtn->isVisibleTo(form.get()));
  form->close();
}

}  // namespace
}  // namespace SelectProjectTest
