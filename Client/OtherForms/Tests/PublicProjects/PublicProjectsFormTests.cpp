// The real "Public Project List" offscreen: what a member and an
// administrator see, the group box, the BAU filter, the Show button, and the
// read-only modal project window it opens.
#include <QApplication>
#include <QDir>
#include <QTimer>
#include <functional>

#include "ProjectFormNonMdi.h"
#include "ProjectWindowController.h"
#include "PublicProjectsFixture.h"
#include "PublicProjectsForm.h"
#include "TreeGrid.h"
#include "Ui/Action.h"
#include "Ui/Application.h"
#include "Ui/ButtonControls.h"
#include "Ui/ListView.h"
#include "Ui/Menus.h"
#include "Ui/PanelControls.h"
#include "Ui/TextControls.h"
#include "Ui/ToolBar.h"

namespace PublicProjectsTest {
namespace {

// Runs the real list form and the read-only project window inside their own event loops, over the
// projects the fixture sets up. Showing the list blocks, so a test hands its steps to a zero-delay
// timer that fires within that loop and then clicks Close; results needed afterwards travel
// through captured locals. The account in the frame decides whether the list goes by membership or
// by the group box. A derived fixture adds tasks to Gemini and checks the project window, both
// built directly and opened with Show. The form is made after the application object and destroyed
// before the profile behind it.
class PublicProjectsForm : public PublicProjectsFixture {
protected:
  void SetUp() override {
    PublicProjectsFixture::SetUp();
    Ui::ensureApplication();
    form = std::make_unique<TPublicProjectsForm>();
  }
  void TearDown() override {
    form.reset();
    PublicProjectsFixture::TearDown();
  }

  // Runs `body` once the list shows, then closes it.
  void executeWith(bool bau, std::function<void()> body) {
    // The timer is armed before execute, which does not return until the form closes. A failed
    // ASSERT in `body` leaves that lambda alone, so the Close click after it still runs and the
    // test does not hang.
    QTimer::singleShot(0, form.get(), [this, body] {
      body();
      form->CloseButton->click();
    });
    form->execute(bau);
  }
  std::vector<std::string> rows() const {
    std::vector<std::string> out;
    for (int i = 0; i < form->ListView->itemCount(); ++i) out.push_back(form->ListView->itemCaption(i).toStdString());
    return out;
  }
  int rowOf(const char* caption) const {
    for (int i = 0; i < form->ListView->itemCount(); ++i)
      if (form->ListView->itemCaption(i) == caption) return i;
    return -1;
  }
  static void save(QWidget* w, const char* file) {
#ifdef TOLM_TEST_OUTPUT_DIR
    // A picture is written only when the build defines an output directory; otherwise the helper
    // does nothing and the tests stay the same.
    QDir().mkpath(QString::fromUtf8(TOLM_TEST_OUTPUT_DIR) + "/screenshots");
    EXPECT_TRUE(w->grab().save((QString::fromUtf8(TOLM_TEST_OUTPUT_DIR) + "/screenshots/") + file));
#else
    (void)w;
    (void)file;
#endif
  }

  std::unique_ptr<TPublicProjectsForm> form;
};

using Names = std::vector<std::string>;

TEST_F(PublicProjectsForm, AMemberSeesItsGroupsProjectsWithoutTheGroupBox) {
  frame.account = bob;
  // Set from inside the timer's lambda, so the check after execute also fails if that lambda never
  // ran.
  bool shown = false;
  executeWith(false, [&] {
    shown = form->isVisible();
    EXPECT_EQ(form->windowTitle(), "Public Project List");
    EXPECT_TRUE(form->GroupCB->isHidden());
    EXPECT_TRUE(form->Label5->isHidden());
    EXPECT_EQ(rows(), (Names{"Gemini", "Orion", "Zeta"}));
    const int gemini = rowOf("Gemini");
    // The fixture gives bob right 0 and the administrator right 2 on Gemini, and column 1 names
    // them both as managers.
    EXPECT_EQ(form->ListView->subItem(gemini, 1), "bob, Admin");
    EXPECT_EQ(form->ListView->subItem(gemini, 2), "");
    // Show waits for a selected row.
    EXPECT_FALSE(form->ShowButton->isEnabled());
    form->ListView->setSelectedIndex(gemini);
    EXPECT_TRUE(form->ShowButton->isEnabled());
    // The local row number hides the fixture's project of the same name, hence `this->`.
    EXPECT_EQ(form->selectedProject(), this->gemini);
  });
  EXPECT_TRUE(shown);
  // BAU: the same caption, only the BAU projects.
  executeWith(true, [&] {
    EXPECT_EQ(form->windowTitle(), "Public Project List");
    EXPECT_TRUE(form->bauOnly());
    EXPECT_EQ(rows(), (Names{"Gemini"}));
    EXPECT_FALSE(form->ShowButton->isEnabled()) << "every execute starts without a selection";
  });
}

TEST_F(PublicProjectsForm, TheAdministratorFiltersByGroup) {
  executeWith(false, [&] {
    EXPECT_FALSE(form->GroupCB->isHidden());
    EXPECT_FALSE(form->Label5->isHidden());
    // Entry 0 stands for all groups and group i sits at i + 1, so the box holds one entry more
    // than there are groups. The ASSERT guards the index lookups that follow.
    ASSERT_EQ(form->GroupCB->count(), static_cast<int>(directory()->groupCount()) + 1);
    EXPECT_EQ(form->GroupCB->itemText(0), "All Users");
    EXPECT_EQ(form->GroupCB->currentIndex(), 0);
    // alpha comes first because the sort ignores case; by plain character codes its small letter
    // would put it after Zeta.
    EXPECT_EQ(rows(), (Names{"alpha", "Gemini", "Orion", "Zeta"}));
    form->ListView->setSelectedIndex(0);
    EXPECT_TRUE(form->ShowButton->isEnabled());
    // A group change lists that group's projects and needs a new selection.
    form->GroupCB->setCurrentIndex(entryOf(builders));
    EXPECT_EQ(rows(), (Names{"alpha"}));
    EXPECT_FALSE(form->ShowButton->isEnabled());
    form->GroupCB->setCurrentIndex(entryOf(sales));
    EXPECT_EQ(rows(), (Names{"Gemini", "Orion", "Zeta"}));
    form->ListView->setSelectedIndex(0);
    save(form.get(), "public_projects.png");
  });
  // The next execute starts at "All Users" again, the BAU filter kept by group changes.
  executeWith(true, [&] {
    EXPECT_EQ(form->GroupCB->currentIndex(), 0);
    EXPECT_EQ(rows(), (Names{"alpha", "Gemini"}));
    form->GroupCB->setCurrentIndex(entryOf(sales));
    // Sales owns Gemini, Orion and Zeta here, but of these just Gemini is marked BAU, so the group
    // change must combine both filters to leave one row.
    EXPECT_EQ(rows(), (Names{"Gemini"}));
  });
}

TEST_F(PublicProjectsForm, ListStyleIsStoredUnderListEleven) {
  executeWith(false, [&] {
    EXPECT_EQ(form->ListView->viewStyle(), Ui::TListView::Report);
    form->SmallImages1->trigger();
    EXPECT_EQ(form->ListView->viewStyle(), Ui::TListView::SmallIcon);
    // The check marks are brought in line with the list's style when the menu pops up, so the
    // handler is called by hand before they are read.
    form->PopupMenu1Popup();
    EXPECT_TRUE(form->SmallImages1->checked());
    EXPECT_FALSE(form->Report1->checked());
  });
  EXPECT_EQ(root->profileDesktop()->listViewStyles()[11], 1);
  // Puts the widget out of step with the stored style. SmallIcon can then come back only if the
  // next execute applies the profile's entry 11, which holds 1.
  form->ListView->setViewStyle(Ui::TListView::Report);
  executeWith(false, [&] { EXPECT_EQ(form->ListView->viewStyle(), Ui::TListView::SmallIcon); });
}

// ---- the read-only project window ----

class ReadOnlyWindow : public PublicProjectsForm {
protected:
  void SetUp() override {
    PublicProjectsForm::SetUp();
    inBlock([&] {
      design = addTask(gemini->taskTreeRoot(), "Design");
      addTask(design, "Sketches");
      addTask(gemini->taskTreeRoot(), "Build");
    });
  }
  std::size_t taskCount() const { return gemini->taskTreeRoot()->subNodeCount(); }
  // Asks the toolbar's action rather than the button, because a widget counts as visible only once
  // its window is shown, while the action keeps its own flag. A button that is not on the bar
  // gives false.
  static bool toolButtonShown(Ui::TToolBar* bar, QWidget* button) {
    for (QAction* a : bar->actions())
      if (bar->widgetForAction(a) == button) return a->isVisible();
    return false;
  }

  TaskTreeNode* design = nullptr;
};

TEST_F(ReadOnlyWindow, IsArrangedForReadingOnly) {
  for (bool milestone : {false, true}) {
    // The window has the form as its Qt parent but is owned by the pointer here. Deleting it at
    // the end of each round also takes it off the parent's child list, so the form does not delete
    // it again.
    std::unique_ptr<TProjectFormNonMdi> w(TPublicProjectsForm::makeReadOnlyWindow(form.get(), gemini, milestone, false));
    EXPECT_EQ(w->parentWidget(), form.get());
    EXPECT_TRUE(w->isWindow());
    EXPECT_EQ(w->project(), gemini);
    EXPECT_FALSE(w->Panel3->isHidden());
    EXPECT_EQ(w->Panel3->height(), 30);
    EXPECT_EQ(w->ToolBar1->parentWidget(), w->Panel3);
    EXPECT_EQ(w->Panel2->parentWidget(), w->Panel3);
    EXPECT_TRUE(w->Panel2->isHidden());
    EXPECT_FALSE(w->ToolBar1->isHidden());
    EXPECT_TRUE(toolButtonShown(w->ToolBar1, w->ZoomInBtn));
    EXPECT_TRUE(toolButtonShown(w->ToolBar1, w->ZoomOutBtn));
    EXPECT_EQ(toolButtonShown(w->ToolBar1, w->MailstoneTBtn), milestone);
    EXPECT_TRUE(w->pnlLog->isHidden());
    // Buttons that act through the main window have nothing to act on; the
    // print buttons print this window.
    EXPECT_FALSE(w->PropertisTBtn->isEnabled());
    EXPECT_FALSE(w->PWorkingTimeTBtn->isEnabled());
    EXPECT_TRUE(w->PPrintTBtn->isEnabled());
    EXPECT_FALSE(w->TasksMMI->isVisible());
    EXPECT_FALSE(w->columnOptionsEnabled());
    // The options are a bit mask, so a zero result means column moving is off; the other bits are
    // not looked at.
    EXPECT_EQ(w->controller().grid().options() & Ui::goColMoving, 0u);
  }
  // With the columns flag the titles move and the column menu opens.
  std::unique_ptr<TProjectFormNonMdi> w(TPublicProjectsForm::makeReadOnlyWindow(form.get(), gemini, true, true));
  EXPECT_TRUE(w->columnOptionsEnabled());
  EXPECT_NE(w->controller().grid().options() & Ui::goColMoving, 0u);
}

TEST_F(ReadOnlyWindow, RefusesEdits) {
  std::unique_ptr<TProjectFormNonMdi> w(TPublicProjectsForm::makeReadOnlyWindow(form.get(), gemini, false, false));
  w->resize(900, 400);
  w->show();
  QApplication::processEvents();
  Views::ProjectWindowController& c = w->controller();
  TreeGrid& grid = c.grid();
  EXPECT_TRUE(c.readOnlyGrid());
  for (int id = 0; id < static_cast<int>(grid.fAllColumns.size()); ++id)
    EXPECT_TRUE(grid.fAllColumns[static_cast<unsigned>(id)].fReadOnly) << "column " << id;
  EXPECT_FALSE(c.canEditCell(design, 0));
  // The editing commands are off, and running them anyway changes nothing.
  for (const char* name : {"InsertnewtaskA", "InsertnewsubtaskA", "RemoveA", "CheckoutA"}) {
    Ui::Action* a = w->action(name);
    ASSERT_NE(a, nullptr) << name;
    // Recomputes the enabled state first, so the check sees the command as it stands for this
    // window and not a value left from construction.
    a->update();
    EXPECT_FALSE(a->isEnabled()) << name;
  }
  const std::size_t before = taskCount();
  // Calls the grid's append hook directly, going round the disabled commands. With or without a
  // hook set, the number of tasks must stay as it was.
  if (grid.OnAppendRow) grid.OnAppendRow();
  EXPECT_EQ(taskCount(), before);
  save(w.get(), "public_project_window.png");
}

TEST_F(ReadOnlyWindow, ShowOpensItModallyAndCloseEndsIt) {
  frame.account = bob;
  bool inWindow = false;
  // Starts as true so that the final check fails if the button is not found on the bar, just as
  // `inWindow` starts as false.
  bool milestoneShown = true;
  // A QPointer turns null when its widget is destroyed, so it can tell afterwards that the window
  // was deleted and not merely hidden.
  QPointer<QWidget> opened;
  executeWith(false, [&] {
    form->ListView->setSelectedIndex(rowOf("Gemini"));
    // Queued before the Show click, because that click blocks in the window's own modal loop. This
    // second timer fires inside that loop, finds the window as the active modal widget and closes
    // it, which lets the click return.
    QTimer::singleShot(0, form.get(), [&] {
      auto* w = dynamic_cast<TProjectFormNonMdi*>(QApplication::activeModalWidget());
      ASSERT_NE(w, nullptr);
      opened = w;
      inWindow = w->isVisible() && w->project() == gemini;
      // bob has no milestone-chart right.
      for (QAction* a : w->ToolBar1->actions())
        if (w->ToolBar1->widgetForAction(a) == w->MailstoneTBtn) milestoneShown = a->isVisible();
      w->CloseBtn->click();
    });
    form->ShowButton->click();
    // Back in the list, the window is gone.
    EXPECT_TRUE(opened.isNull());
    EXPECT_TRUE(form->isVisible());
  });
  EXPECT_TRUE(inWindow);
  EXPECT_FALSE(milestoneShown);
}

}  // namespace
}  // namespace PublicProjectsTest
