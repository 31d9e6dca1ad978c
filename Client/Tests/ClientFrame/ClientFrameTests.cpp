// The client frame over the real main window, offscreen: the to-do,
// timesheet and approvals actions per kind of account, another account's
// to-do view opened from an assignment row, the chart repainted when a grid
// column is widened, the standard edit commands on a view whose current
// object is no task or document, and a new task added without its
// properties dialog placed by the planning logic.
#include "../OptionsApplied/OptionsAppliedFixture.h"

#include <QAbstractScrollArea>
#include <QClipboard>
#include <QLineEdit>
#include <QMouseEvent>

#include "ApprovalsForm.h"
#include "DbTaskLists.h"
#include "ProgramTodoActions.h"
#include "ProgramEditDialogs.h"
#include "ProjectFormCommandSet.h"
#include "TaskInformationForm.h"
#include "TimesheetViewForm.h"
#include "TimesheetViewOpen.h"
#include "TodoListViewForm.h"
#include "Ui/Canvas.h"
#include "Ui/TextControls.h"
#include "Ui/Menus.h"
#include "Ui/NamedPoints.h"
#include "WorkingTime.h"

namespace client_frame_tests {

using namespace OptionsAppliedTest;

class ClientFrame : public OptionsApplied {
protected:
  template <class View>
  int count() const {
    int n = 0;
    for (int i = 0; i < main->mdiChildCount(); ++i) n += dynamic_cast<View*>(main->mdiChild(i)) != nullptr;
    return n;
  }
  Account* me() const { return AppLogic::AppHost::current().currentAccount(); }
  void setRights(bool projectRights) {
    inBlock([&] {
      me()->setSystemAdministrator(projectRights ? Account::rsYes : Account::rsNo);
      me()->setCanManageProjects(projectRights ? Account::rsYes : Account::rsNo);
      me()->setCanCreateProjects(projectRights ? Account::rsYes : Account::rsNo);
      me()->setTodoListUser(Account::rsYes);
      me()->setTimesheetUser(Account::rsYes);
    });
  }
};

TEST_F(ClientFrame, AManagerGetsANewViewOnEveryUseButOneApprovalsView) {
  setRights(true);
  const int todos = count<T_TodoViewForm>();
  EXPECT_NE(showTodoListView(*main, nullptr), nullptr);
  EXPECT_NE(showTodoListView(*main, nullptr), nullptr);
  EXPECT_EQ(count<T_TodoViewForm>(), todos + 2);
  EXPECT_NE(showTimesheetView(*main), nullptr);
  EXPECT_NE(showTimesheetView(*main), nullptr);
  EXPECT_EQ(count<T_TimesheetViewForm>(), 2);
  EXPECT_NE(showApprovalsView(*main), nullptr);
  first->activate();
  QApplication::processEvents();
  EXPECT_EQ(showApprovalsView(*main), nullptr);
  EXPECT_EQ(count<TApprovalsForm>(), 1);
  EXPECT_EQ(main->activeMdiChild(), first) << "the open approvals view is not brought forward";
}

TEST_F(ClientFrame, AnAccountWithoutProjectRightsKeepsItsOneViewWhereItIs) {
  setRights(false);
  ASSERT_EQ(count<T_TodoViewForm>(), 1);
  EXPECT_NE(showTimesheetView(*main), nullptr);
  first->activate();
  QApplication::processEvents();
  EXPECT_EQ(showTodoListView(*main, nullptr), nullptr);
  EXPECT_EQ(showTimesheetView(*main), nullptr);
  EXPECT_EQ(count<T_TodoViewForm>(), 1);
  EXPECT_EQ(count<T_TimesheetViewForm>(), 1);
  EXPECT_EQ(main->activeMdiChild(), first) << "no open view is brought forward";
}

// Tina's assignment to Apollo's Design, shown in its project window: the
// "Todo List" item of the Assignment menu and a double click on the row's
// image each open a new to-do view with tina picked in its user box.
TEST_F(ClientFrame, AnAssignmentRowOpensTheToDoViewOfItsAccount) {
  setRights(true);
  bindTodoViewActions(*main);
  Account* tina = nullptr;
  TaskAssignment* assignment = nullptr;
  inBlock([&] {
    auto* directory = dynamic_cast<Accounts*>(app->clientRoot()->accounts());
    tina = Account::create(directory, "tina");
    ASSERT_TRUE(directory->addAccount(tina));
    tina->setTodoListUser(Account::rsYes);
    assignment = new (app->dataStorage()) TaskAssignment(designOf(apollo), tina, TaskAssignment::atNow, me());
  });
  first->activate();
  first->controller().showRowKinds(false, true);
  TreeGrid& grid = first->controller().grid();
  grid.expandAll();
  QApplication::processEvents();
  const int row = grid.findRow(assignment->getId()) + 1;  // below the header
  ASSERT_GT(row, 0) << "no assignment row";
  auto pickedAccount = [](T_TodoViewForm* view) {
    return view ? view->userBoxAccount(view->UserCb->currentIndex()) : nullptr;
  };

  const int before = count<T_TodoViewForm>();
  ASSERT_TRUE(grid.selectId(assignment->getId()));
  auto* todoList = first->findChild<Ui::TMenuItem*>(QStringLiteral("MMAssignTodoList"));
  ASSERT_NE(todoList, nullptr);
  todoList->trigger();
  EXPECT_EQ(count<T_TodoViewForm>(), before + 1);
  EXPECT_EQ(pickedAccount(dynamic_cast<T_TodoViewForm*>(main->activeMdiChild())), tina);

  // The double click, as the mouse gives it, on the row's image.
  first->activate();
  QApplication::processEvents();
  int x = 0, y = 0;
  ASSERT_TRUE(Ui::namedPoint(grid.widget(), "row" + std::to_string(row) + ".image", x, y));
  QWidget* viewport = static_cast<QAbstractScrollArea*>(grid.widget())->viewport();
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                            QEvent::MouseButtonRelease}) {
    const bool down = type != QEvent::MouseButtonRelease;
    QMouseEvent event(type, QPointF(x, y), viewport->mapToGlobal(QPointF(x, y)), Qt::LeftButton,
                      down ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &event);
  }
  EXPECT_EQ(count<T_TodoViewForm>(), before + 2);
  EXPECT_EQ(pickedAccount(dynamic_cast<T_TodoViewForm*>(main->activeMdiChild())), tina);
}

// The chart paints itself anew when a grid column is widened: feedback drawn
// into its buffer meanwhile is gone.
TEST_F(ClientFrame, AWidenedGridColumnRepaintsTheChart) {
  CalendarGraph* chart = first->controller().chart();
  ASSERT_NE(chart, nullptr);
  const Ui::Color mark = Ui::rgb(1, 2, 3);
  {
    std::unique_ptr<Ui::Canvas> feedback = chart->bufferCanvas();
    feedback->setBrushColor(mark);
    feedback->fillRect(Ui::Rect{0, 0, 40, 40});
  }
  auto marked = [&] { return chart->buffer().image().pixel(5, 5) == qRgb(1, 2, 3); };
  ASSERT_TRUE(marked());
  TreeGrid& grid = first->controller().grid();
  grid.setColWidth(0, grid.colWidth(0) + 60);
  EXPECT_FALSE(marked()) << "the chart was not repainted";
}

// A view whose current object is neither a task nor a document (a to-do,
// here the account itself): Copy, Cut and Paste act on its focused text.
class TextView : public CountingView {
public:
  explicit TextView(std::uint32_t current) : fCurrent(current) {
    edit = new QLineEdit(this);
    edit->setObjectName(QStringLiteral("NotesEdit"));
  }
  std::uint32_t currentObjectId() const override { return fCurrent; }
  QLineEdit* edit;

private:
  std::uint32_t fCurrent;
};

TEST_F(ClientFrame, EditCommandsOnAViewWhoseObjectIsNoTaskActOnItsText) {
  auto* view = new TextView(me()->getId());
  main->addChild(view);
  view->show();
  view->activate();
  main->activateWindow();
  QApplication::processEvents();
  view->edit->setText(QStringLiteral("Week 51 notes"));
  view->edit->setFocus();
  view->edit->setSelection(0, 7);
  QApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), view->edit);
  QApplication::clipboard()->setText(QStringLiteral("before"));

  EXPECT_FALSE(main->windowState().currentObjectInProject);
  main->action("EditCopy1")->execute();
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("Week 51"));
  main->action("EditCut1")->execute();
  EXPECT_EQ(view->edit->text(), QStringLiteral(" notes"));
  view->edit->setCursorPosition(6);
  main->action("EditPaste1")->execute();
  EXPECT_EQ(view->edit->text(), QStringLiteral(" notesWeek 51"));
}

// With "Show Properties Dialog When New Task Adding." off the dialog saves
// the new task unshown: the planning logic places it at the working time
// of its day (not at its parent's hour) for one working day.
TEST_F(ClientFrame, ANewTaskWithoutTheDialogIsPlacedByThePlanningLogic) {
  TaskInformationForm = new TTaskInformationForm(main.get());
  static ProgramEditDialogs editDialogs;
  ProgramEditDialogs::install(editDialogs);
  inBlock([&] { profile().setBehaviourFlags(profile().behaviourFlags() & ~ProfileOptions::kTaskPropertiesOnAdd); });
  Project* mercury = nullptr;
  const GDateTime parentStart(2026, 12, 15, 10, 0, 0, 0);  // a Tuesday
  inBlock([&] {
    mercury = project("Mercury");
    mercury->options()->setStartDate(GDateTime(2026, 12, 1));
    mercury->options()->setFinishDate(GDateTime(2027, 1, 31));
    designOf(mercury)->setPlannedDates(parentStart, GDateTime(2026, 12, 16, 17, 0, 0, 0));
  });
  TProjectForm* window = open(mercury);
  ASSERT_NE(window, nullptr);
  TaskTreeNode* design = designOf(mercury);
  const int before = design->subNodeCount();
  window->controller().grid().selectId(design->getId());
  window->controller().setCurrentTask(design);
  ASSERT_NE(window->action("InsertnewsubtaskA"), nullptr);
  window->action("InsertnewsubtaskA")->execute();
  Views::setProjectWindowDialogs({});
  ASSERT_EQ(design->subNodeCount(), before + 1);
  TaskTreeNode* added = design->subNode(before);
  EXPECT_EQ(added->name(), "SubTask " + std::to_string(before + 1));
  GDateTime start, end;
  mercury->workingTime()->findWorkingIntervalForward(GDateTime(2026, 12, 15), start, end);
  EXPECT_EQ(added->plannedStart(), start) << "the day's first working time, not the parent's hour";
  GDateTime dayEnd;
  mercury->workingTime()->findWorkingIntervalBackward(GDateTime(2026, 12, 16), start, dayEnd);
  EXPECT_EQ(added->plannedEnd(), dayEnd) << "one working day";
}

}  // namespace client_frame_tests
