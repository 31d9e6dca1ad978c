// The stand-alone project window: the milestone button and the print
// titles, "Assign Me" on BAU projects (also after a retried block, a No at
// the server question making nothing, an effort that is no duration refused),
// the hidden copy that the printout paints, and the "Print Task" window
// freed after its preview.
#include <QTimer>

#include "../GanttPrintFixture.h"
#include "AssignMeCommand.h"
#include "DbAccounts.h"
#include "DbTodo.h"
#include "DbNotify.h"
#include "ProjectFormCommandSet.h"
#include "ProjectWindowPrinting.h"
#include "QRPreviewForm.h"
#include "Tests/Support/ForcedRetry.h"
#include "Ui/Action.h"
#include "Ui/Menus.h"
#include "Ui/ScriptedPrompts.h"
#include "Ui/ToolBar.h"

namespace nonmdi_window_tests {

using namespace GanttPrintTest;

// Stands in for the "Assign Me" dialog, so that the tests choose what the user enters. ask() hands
// back a copy of entry and answers with ok, and clearEntries() only counts. As entry itself is
// left alone, a later ask() gives the same input again until a test changes it.
class FakeAssignMe final : public Views::AssignMeDialog {
public:
  bool ask(GDateTime now, Views::AssignMeEntry& e) override {
    ++asked;
    presetNow = now;
    e = entry;
    return ok;
  }
  void clearEntries() override { ++cleared; }
  Views::AssignMeEntry entry;
  bool ok = true;
  int asked = 0;
  int cleared = 0;
  GDateTime presetNow;
};

class NonMdiWindow : public GanttPrintFixture {
protected:
  void SetUp() override {
    // The base set-up comes first: storage, alpha and frame, used below, belong to it.
    GanttPrintFixture::SetUp();
    inBlock([&] {
      // The group's id is taken before the Account is allocated, for the reason given at
      // newGroup().
      const std::uint32_t group = newGroup();
      user = new (storage.get()) Account(group, nullptr, "tester");
      alpha->setBau(true);
      alpha->setOnServer();
    });
    frame.account = user;
    dialog.entry = {"2", "my notes", GDateTime(2025, 3, 1) + GTimeDuration::hours(17)};
    // The lambda holds this and hands out the address of dialog, so it must not stay registered
    // beyond the fixture. TearDown removes it.
    Views::setProjectWindowDialogs([this] {
      Views::ProjectWindowDialogs d;
      d.assignMe = &dialog;
      d.printer = &programProjectPrinter();
      d.projectPrinter = &programProjectPrinter();
      return d;
    });
  }
  void TearDown() override {
    // Both links are cut before the base tears down: the registered lambda points into this
    // fixture, and frame.account points to an object made in the storage.
    Views::setProjectWindowDialogs(nullptr);
    frame.account = nullptr;
    GanttPrintFixture::TearDown();
  }
  // Made apart from the object: an allocation inside its arguments would
  // take the object's id.
  std::uint32_t newGroup() { return (new (storage.get()) Vexil::Sync::SyncGroupId())->getId(); }
  // The cast is to a reference, so a window of another class throws std::bad_cast instead of
  // giving null.
  TProjectFormNonMdi& nonMdi(TProjectForm& w) { return dynamic_cast<TProjectFormNonMdi&>(w); }
  // The grid's current row on the task.
  void select(TProjectForm& w, TaskTreeNode* task) {
    TreeGrid& grid = w.controller().grid();
    // Grid rows with data start at 1 while getRowId counts from 0, so grid row 1, the project row,
    // has the id at index 0.
    for (int r = 1; r < grid.rowCount(); ++r)
      if (grid.getRowId(r - 1) == task->getId()) {
        grid.setRow(r);
        return;
      }
    // FAIL leaves only this helper. The calling test goes on with whatever row was current before.
    FAIL() << "no row for the task";
  }
  std::vector<TodoElem*> todosOf(TaskTreeNode* task) {
    std::vector<TodoElem*> found;
    if (AccountTodoList* list = user->todoList())
      for (std::uint32_t i = 0; i < list->count(); ++i)
        if (auto* t = dynamic_cast<TodoElem*>(list->at(i)); t && t->getTask() == task) found.push_back(t);
    return found;
  }

  Account* user = nullptr;
  FakeAssignMe dialog;
};

TEST_F(NonMdiWindow, MilestoneButtonFiltersExpandsAndTitlesThePrintout) {
  TProjectFormNonMdi& w = nonMdi(open());
  EXPECT_EQ(projectPrintTitles(w), (std::vector<std::string>{"", "Alpha"}));
  EXPECT_TRUE(w.MailstoneTBtn->isCheckable());
  w.MailstoneTBtn->click();
  EXPECT_EQ(w.FilterCB->currentText().toStdString(), "Milestone");
  EXPECT_EQ(projectPrintTitles(w), (std::vector<std::string>{"Milestone", "Alpha"}));
  const int filteredRows = w.controller().grid().dataRowCount();
  // Collapsing first gives the row count below its meaning: the rows can all be back only if
  // releasing the button expands the tree.
  w.controller().grid().collapseAll();
  w.MailstoneTBtn->click();  // released
  EXPECT_FALSE(w.MailstoneTBtn->isChecked());
  EXPECT_EQ(w.FilterCB->currentText().toStdString(), "All");
  EXPECT_EQ(projectPrintTitles(w)[0], "");
  // Expanded again: every task row is there.
  EXPECT_EQ(w.controller().grid().dataRowCount(), 1 + kSummaries * (kChildren + 1));
  EXPECT_LT(filteredRows, w.controller().grid().dataRowCount());
  ASSERT_NE(w.TasksMMI, nullptr);
  EXPECT_FALSE(w.TasksMMI->isVisible());
  EXPECT_FALSE(w.TasksMMI->isEnabled());
}

TEST_F(NonMdiWindow, AssignMeMakesOneToDoOfTheEnteredEffortAlsoAfterARetry) {
  for (bool retried : {false, true}) {
    TProjectFormNonMdi& w = nonMdi(open());
    // Each pass takes a summary of its own, so the to-do from the first pass cannot be counted in
    // the second.
    TaskTreeNode* task = summaries[retried ? 1 : 0];
    select(w, task);
    {
      // The forced retry lives only in this inner scope, and the checks after it run without it.
      SyncTest::ForcedRetry retry({}, retried);
      w.MakeAssignAction->execute();
      EXPECT_EQ(retry.retries(), retried ? 1 : 0);
    }
    const std::vector<TodoElem*> made = todosOf(task);
    // The retried block ran twice, yet one to-do is expected: nothing from the abandoned run may
    // remain.
    ASSERT_EQ(made.size(), 1u) << (retried ? "retried" : "first");
    TodoElem* todo = made[0];
    EXPECT_EQ(todo->plannedEffort().getDuration(), GTimeDuration::hours(16)) << "2 working days of 8 hours";
    EXPECT_EQ(std::string(todo->notes().c_str()), "my notes");
    EXPECT_EQ(todo->edc(), dialog.entry.edc);
    ASSERT_NE(todo->notifyRegister(), nullptr);
    EXPECT_EQ(todo->notifyRegister()->count(), 1u);
    // The counter runs on over both passes: 1 after the first, 2 after the second. A clearing
    // repeated by the retry would make it 3.
    EXPECT_EQ(dialog.cleared, retried ? 2 : 1);
    EXPECT_EQ(w.controller().grid().updateLevel(), 0) << "the update level closed";
  }
}

// The effort as h:mm: read whole, or refused with "Invalid duration." and
// no to-do made, the entries kept for another try.
TEST_F(NonMdiWindow, AssignMeReadsHoursAndMinutesWholeOrRefusesThem) {
  const struct {
    const char* text;
    std::int64_t minutes;  // -1 where refused
  } cases[] = {{"6:30", 390}, {"6:3", -1}, {"6:75", -1}};
  TProjectFormNonMdi& w = nonMdi(open());
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.text);
    Ui::ScriptedPrompts prompts;
    Ui::ScopedPrompts scoped(prompts);
    // An answer is scripted only where a message is expected. For the accepted text the list of
    // asked prompts must stay empty.
    if (c.minutes < 0) prompts.answerMessage(Ui::ModalResult::Ok);
    TaskTreeNode* task = summaries[i];
    select(w, task);
    dialog.entry.effortText = c.text;
    // The dialog is shared by the cases, so the count starts again for each one.
    dialog.cleared = 0;
    w.MakeAssignAction->execute();
    const std::vector<TodoElem*> made = todosOf(task);
    if (c.minutes < 0) {
      EXPECT_TRUE(made.empty());
      EXPECT_EQ(dialog.cleared, 0);
      ASSERT_EQ(prompts.asked().size(), 1u);
      EXPECT_EQ(prompts.asked()[0].text, "Invalid duration.");
    } else {
      ASSERT_EQ(made.size(), 1u);
      EXPECT_EQ(made[0]->plannedEffort().getDuration(), GTimeDuration::minutes(c.minutes));
      EXPECT_TRUE(prompts.asked().empty());
    }
    EXPECT_EQ(w.controller().grid().updateLevel(), 0);
  }
}

TEST_F(NonMdiWindow, AssignMeOnTheProjectRowOrAfterNoMakesNothing) {
  TProjectFormNonMdi& w = nonMdi(open());
  w.controller().grid().setRow(1);  // the project row
  w.MakeAssignAction->execute();
  // The dialog does come up on the project row. It is after the entry that no to-do is made.
  EXPECT_EQ(dialog.asked, 1);
  EXPECT_EQ(user->todoList() ? user->todoList()->count() : 0u, 0u);

  // A local project: No at the question puts nothing on the server and makes no to-do.
  Project* local = nullptr;
  TaskTreeNode* task = nullptr;
  // Unlike alpha, this project is not put on the server, which is what brings up the question. It
  // is BAU like alpha, so that setting makes no difference here.
  inBlock([&] {
    local = project("Local");
    local->setBau(true);
    task = addTask(local->taskTreeRoot(), "Here");
  });
  windows.push_back(std::make_unique<TProjectFormNonMdi>(nullptr, local));
  TProjectFormNonMdi& lw = nonMdi(*windows.back());
  lw.show();
  QApplication::processEvents();
  select(lw, task);
  frame.answers = {AppLogic::Answer::No};
  lw.MakeAssignAction->execute();
  // Comparing the whole list also shows that the question came once and no other message followed.
  EXPECT_EQ(frame.messages, (std::vector<int>{41}));
  EXPECT_TRUE(todosOf(task).empty());
  EXPECT_EQ(dialog.cleared, 0) << "the entries stay for another try";
  EXPECT_EQ(lw.controller().grid().updateLevel(), 0);
}

TEST_F(NonMdiWindow, AssignMeIsShownOnBauProjectsOnly) {
  TProjectFormNonMdi& w = nonMdi(open());
  ASSERT_NE(w.AssignMe1, nullptr);
  w.MakeAssignAction->update();
  EXPECT_TRUE(w.MakeAssignAction->isVisible());
  inBlock([&] { alpha->setBau(false); });
  // Visibility is worked out in update(), so the test calls it again after changing the project.
  w.MakeAssignAction->update();
  EXPECT_FALSE(w.MakeAssignAction->isVisible());
}

TEST_F(NonMdiWindow, TheCopySharesTheProvidersAndGoesWithThePrintForm) {
  TProjectForm& w = open();
  // A QPointer turns null when its object is destroyed, so the check after the scope can tell that
  // the copy went with the form without touching freed memory.
  QPointer<TProjectForm> copy;
  {
    std::unique_ptr<TGanttPrintForm> form = makeProjectPrintForm(w, page);
    auto& reporter = dynamic_cast<GanttReporter&>(form->reporter());
    reporter.fShowProgress = false;
    form->printToPdf(dir2.filePath("copy.pdf"));
    copy = reporter.copyWindow();
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->isVisible());
    // The addresses are compared: it must be the same provider object, not an equal one.
    EXPECT_EQ(&copy->controller().treeProvider(), &w.controller().treeProvider());
  }
  EXPECT_TRUE(copy.isNull());
  // The live grid keeps the shared provider.
  EXPECT_EQ(w.controller().grid().dataRowCount(), 1 + kSummaries * (kChildren + 1));
}

TEST_F(NonMdiWindow, PrintTaskPreviewsTheSubtreeInAWindowFreedAfterwards) {
  TProjectForm& w = open();
  select(w, summaries[2]);
  std::vector<std::string> captions;
  int rows = 0;
  // Queued before the action runs, because the modal preview holds execute() in its own event
  // loop. The lambda runs inside that loop, looks at the open windows and closes the preview,
  // which lets execute() return.
  QTimer::singleShot(0, [&] {
    auto* preview = dynamic_cast<TQRPreviewForm*>(QApplication::activeModalWidget());
    ASSERT_NE(preview, nullptr);
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* t = dynamic_cast<TProjectFormNonMdi*>(top); t && t != &w) {
        captions.push_back(t->windowTitle().toStdString());
        // Only the "Print Task" window has " - " in its caption, so rows comes from it and not
        // from the printout's copy.
        if (captions.back().find(" - ") != std::string::npos) rows = t->controller().grid().dataRowCount();
      }
    preview->close();
  });
  w.action("PrintTaskAction")->execute();
  // Message 136 ("Task"), " - " and the task's name; the printout's copy beside it.
  EXPECT_NE(std::find(captions.begin(), captions.end(), "Task - Phase 3"), captions.end());
  // The printed subtree is the summary itself and its children.
  EXPECT_EQ(rows, 1 + kChildren);
  int left = 0;
  // Windows released with deleteLater go only when their deferred delete event is handled. Without
  // this call they could still be among the top-level widgets counted below.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* t = dynamic_cast<TProjectFormNonMdi*>(top); t && t != &w) ++left;
  EXPECT_EQ(left, 0);
  EXPECT_EQ(TQRPreviewForm::liveCount(), 0);
  EXPECT_EQ(TGanttPrintForm::liveCount(), 0);
}

}  // namespace nonmdi_window_tests
