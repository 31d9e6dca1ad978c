// Commands a user reaches in the main window and the project window, each
// run through its real action: Close, Help Contents, Edit Document on a
// document that is not a file, and a to-do custom view chosen from the View
// menu.
#include "../OptionsApplied/OptionsAppliedFixture.h"
#include "CombiGrid.h"
#include "DbTaskDocument.h"
#include "MainFormRemoveRefresh.h"
#include "ProgramTodoActions.h"
#include "ProjectViews.h"
#include "TodoListViewForm.h"
#include "Ui/Menus.h"

namespace team_week_commands {

using namespace OptionsAppliedTest;

// Runs commands through their real actions, buttons and menu items, then checks what they leave
// behind: the list of child windows, the prompts asked, a recorded hook call or the width of a
// grid column. The tests work on the windows and projects that the base fixture sets up, and they
// change stored data inside inBlock. Answers to prompts are queued before the command that asks
// for them, because the question comes up while the command runs.
class TeamWeekCommands : public OptionsApplied {
public:
  // Public because the case table's lambdas call it through a TeamWeekCommands reference, which
  // the test's derived class could not do with a protected member.
  void closeAction() { main->action("ProjectCloseAction")->execute(); }
  void closeButton() { second->closeButton->click(); }

protected:
  // Compares addresses only and never reads through w.
  static bool isChild(TMainForm& main, const QWidget* w) {
    for (int i = 0; i < main.mdiChildCount(); ++i)
      if (main.mdiChild(i) == w) return true;
    return false;
  }
};

TEST_F(TeamWeekCommands, CloseClosesTheActiveWindowAndTheProjectWindowsButtonItsOwn) {
  struct Case {
    const char* how;
    std::function<void(TeamWeekCommands&)> run;
  };
  const Case cases[] = {
      {"Project > Close", [](TeamWeekCommands& t) { t.closeAction(); }},
      {"the window's Close button", [](TeamWeekCommands& t) { t.closeButton(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    second = open(c.how[0] == 'P' ? gemini : apollo);
    ASSERT_EQ(main->activeMdiChild(), second);
    const int before = main->mdiChildCount();
    // Turns null if the form is destroyed, so the check below accepts both a deleted window and
    // one merely taken out of the frame.
    QPointer<TProjectForm> closing(second);
    c.run(*this);
    QApplication::processEvents();
    EXPECT_TRUE(closing.isNull() || !isChild(*main, closing)) << "the window stayed open";
    EXPECT_EQ(main->mdiChildCount(), before - 1);
    EXPECT_TRUE(isChild(*main, counting));
  }
}

TEST_F(TeamWeekCommands, HelpContentsSaysThatNoHelpFileShips) {
  prompts.answerMessage(Ui::ModalResult::Ok);
  main->action("HelpContents1")->execute();
  ASSERT_EQ(prompts.asked().size(), 1u);
  EXPECT_EQ(prompts.asked()[0].text,
            "No help file is installed with this program. The README file describes the commands.");
}

TEST_F(TeamWeekCommands, EditDocumentOpensADocumentWindowForADocumentThatIsNoFile) {
  bindTodoViewProgramServices();
  std::vector<InProjCheckoutable*> opened;
  // The hook records the document instead of opening a window. It captures the local vector by
  // reference, so it is cleared before the test ends.
  mainWindowViewHooks().createDocViewForm = [&](InProjCheckoutable* d, bool) { opened.push_back(d); };
  TaskDocument* note = nullptr;
  inBlock([&] {
    TaskTreeNode* task = designOf(gemini);
    note = new (app->dataStorage()) TaskDocument(task, "Minutes", "Text", "", 0);
    task->addDocument(note);
  });
  ASSERT_FALSE(note->isFileDocument());
  second->controller().setCurrentDocument(note);
  for (int i = 0; i < 2; ++i) prompts.answerMessage(Ui::ModalResult::Ok);  // opening it read-only, if asked
  second->action("DocEditAction")->execute();
  EXPECT_EQ(opened, (std::vector<InProjCheckoutable*>{note}));
  mainWindowViewHooks().createDocViewForm = nullptr;
}

TEST_F(TeamWeekCommands, ATodoCustomViewFromTheViewMenuAppliesToTheOpenTodoList) {
  TodoCustomView* view = nullptr;
  inBlock([&] {
    view = new (app->dataStorage()) TodoCustomView();
    app->clientRoot()->common()->todoCustomViews()->append(view, true);
    view->setName("Wide task");
    const DBCombiGridColState& first = view->column(0);
    // Writes the first column back with its own values and changes only the width, to 333, so a
    // shown width of 333 points to this view.
    view->setColumn(0, first.columnId, 333, first.sortMark, first.captionText().c_str(), first.readOnly != 0,
                    first.options);
  });
  const std::uint16_t column = view->column(0).columnId;
  // Finds the column by its id, not its position in the grid, and gives -1 when the grid lacks it.
  auto widthShown = [&] {
    for (const CombiGrid::ColState& state : todo->grid()->fAllCols)
      if (state.field == column) return state.width;
    return -1;
  };
  const int before = widthShown();
  ASSERT_NE(before, 333);
  // The view was added while the main window already existed, so the menu is rebuilt to list it.
  main->rebuildCustomViewMenus();
  Ui::TMenuItem* menu = main->menuItem("TodoCustomViewsMI");
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->count(), 2);  // "<None>" and the view
  menu->item(1)->trigger();
  EXPECT_EQ(widthShown(), 333);
  EXPECT_EQ(app->clientRoot()->profileOptions()->todoListOptions()->todoViewIndex(), 1);
  // "<None>" brings the default columns back.
  menu->item(0)->trigger();
  EXPECT_EQ(widthShown(), before);
}

}  // namespace team_week_commands
