// The programme window offscreen over two projects: its caption, a grid in
// which nothing can be edited, no milestone, working-time or properties
// button, no task menu, documents opened by a double-click, the filter on
// both projects and a close without the check-in question.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QCursor>
#include <filesystem>
#include <fstream>
#include <memory>

#include "../../../AppLogic/Tests/Support/SampleProject.h"
#include "CalendarGraph.h"
#include "DbAccounts.h"
#include "DocLauncher.h"
#include "DocProcessWatch.h"
#include "DocumentContent.h"
#include "MultiProjectForm.h"
#include "ProjectWindowController.h"
#include "TreeGrid.h"
#include "TreeGridInput.h"
#include "Ui/Application.h"
#include "Ui/Menus.h"
#include "Ui/PanelControls.h"
#include "Ui/Prompts.h"
#include "Ui/ScriptedPrompts.h"
#include "Ui/TextControls.h"
#include "Ui/ToolBar.h"

namespace AppLogicTest {
namespace {

using Vexil::DateTime::GDateTime;

// Starts no program: launch notes the path and reports success, so a test can count how many
// documents were opened.
class FakeLauncher final : public DocLauncher {
public:
  LaunchPlan plan(const std::string& path) override { return {path, "text/plain", {"editor", path}, {}}; }
  LaunchResult launch(const LaunchPlan& plan) override {
    paths.push_back(plan.path);
    LaunchResult r;
    r.started = true;
    return r;
  }
  std::vector<std::string> paths;
};

// Adds a second project q to the sample project p, with a document on x and a milestone x1. Tests
// call open first; grid, rowOf, doubleClick and rows all go through `window`, which is null until
// then.
class ProgrammeWindow : public SampleProjectTest {
protected:
  void SetUp() override {
    Ui::ensureApplication();
    SampleProjectTest::SetUp();
    Views::ProjectWindowHost& host = Views::projectWindowHost();
    // Resets every hook, so that nothing another test installed is still in force; only the two
    // hooks below are then set.
    host = {};
    host.accessOf = [](Vexil::Odb::OdbObject*) { return 2u; };
    host.addNodeRights = [](TaskTreeNode*) {};
    const std::string source = dir.path("brief-source");
    // The temporary stream is closed at the end of this statement, so the file is complete when
    // storeFileContent reads it below.
    std::ofstream(source, std::ios::binary) << "scope";
    inBlock([&] {
      p->setName("A");
      q = project("B");
      x = addTask(q->taskTreeRoot(), "X");
      x1 = addTask(x, "X1");
      // Gives the second project a milestone, which the filter test looks for.
      x1->setEndMilestone(true);
      brief = new (storage.get()) TaskDocument(x, "Brief", "Text", "brief.txt", 1);
      x->addDocument(brief);
      DocumentContent::storeFileContent(&brief->getContentBlob(), source);
      // Dates, so the picture shows bars.
      for (Project* project : {p, q}) {
        project->options()->setStartDate(GDateTime(2024, 3, 4, 8, 0, 0, 0));
        project->options()->setFinishDate(GDateTime(2024, 6, 28, 17, 0, 0, 0));
      }
      for (TaskTreeNode* t : {a, b, x})
        t->setPlannedDates(GDateTime(2024, 3, 4, 8, 0, 0, 0), GDateTime(2024, 3, 22, 17, 0, 0, 0));
      int week = 0;
      // The week runs 0, 1, 2 and starts over: a1 gets 4 to 8 March, a2 11 to 15, a3 18 to 22, b1
      // 4 to 8 again and x1 11 to 15. All of them lie within the 4 to 22 March given to a, b and
      // x.
      for (TaskTreeNode* t : {a1, a2, a3, b1, x1}) {
        t->setPlannedDates(GDateTime(2024, 3, 4 + 7 * week, 8, 0, 0, 0), GDateTime(2024, 3, 8 + 7 * week, 17, 0, 0, 0));
        week = (week + 1) % 3;
      }
      // The logged-in account may view documents.
      Accounts* directory = Accounts::createDirectory(storage.get());
      viewer = Account::create(directory, "viewer");
      directory->addAccount(viewer);
      viewer->setCanViewDocuments(Account::rsYes);
    });
    frame.account = viewer;
    DocProcessWatch::Options options;
    options.launcher = &launcher;
    // Does nothing, so ending the watch on a document writes nothing back into the model.
    options.saveBack = [](TaskDocument&, const std::string&) {};
    options.baseFolder = dir.path("watch");
    std::filesystem::create_directories(options.baseFolder);
    watch = std::make_unique<DocProcessWatch>(options);
    // The instance is a plain pointer to an object this fixture owns; TearDown has to clear it
    // before the watch is freed.
    DocProcessWatch::setInstance(watch.get());
  }
  void TearDown() override {
    // The window goes first, while the watch, the account and the host hooks it may use are still
    // in place. The account pointer is cleared before the base class tears down the storage it
    // belongs to.
    window.reset();
    DocProcessWatch::setInstance(nullptr);
    watch.reset();
    frame.account = nullptr;
    Views::projectWindowHost() = {};
    SampleProjectTest::TearDown();
  }
  // The order p, q decides both the caption and which project counts as the window's own. Events
  // are processed after show so that the layout is done before a test asks for cell positions.
  TMultiProjectForm& open() {
    window = std::make_unique<TMultiProjectForm>(std::vector<Project*>{p, q});
    window->resize(1000, 420);
    window->show();
    QApplication::processEvents();
    window->controller().grid().expandAll();
    return *window;
  }
  TreeGrid& grid() { return window->controller().grid(); }
  // Row 0 is the header, hence the + 1. An object without a row gives -1 + 1 = 0, so a result
  // above 0 means that it is shown.
  int rowOf(const Vexil::Odb::OdbObject* o) { return grid().findRow(o->getId()) + 1; }
  // A double-click on a row's second column, as the mouse gives it.
  void doubleClick(const Vexil::Odb::OdbObject* o) {
    // Column 1 is the second one, as columns count from 0. The click lands in the middle of the
    // cell, and its press and release come before the double-click.
    const Ui::Rect cell = grid().cellRect(1, rowOf(o));
    const int x = cell.left + cell.width() / 2, y = cell.top + cell.height() / 2;
    grid().input().mouseDown(Ui::MouseButton::Left, 0, x, y);
    grid().input().mouseUp(Ui::MouseButton::Left, 0, x, y);
    grid().input().dblClick();
  }
  // The ids of the data rows in display order. Rows under a collapsed parent may be missing, so
  // expand the tree first.
  std::vector<std::uint32_t> rows() {
    std::vector<std::uint32_t> ids;
    for (int i = 0; i < grid().dataRowCount(); ++i) ids.push_back(grid().getRowId(i));
    return ids;
  }
  // Asks whether the widget itself was hidden; isVisible would also be false when merely a parent
  // is not shown.
  static bool shown(QWidget* w) { return w && !w->isHidden(); }

  Project* q = nullptr;
  TaskTreeNode *x = nullptr, *x1 = nullptr;
  TaskDocument* brief = nullptr;
  Account* viewer = nullptr;
  FakeLauncher launcher;
  std::unique_ptr<DocProcessWatch> watch;
  std::unique_ptr<TMultiProjectForm> window;
};

TEST_F(ProgrammeWindow, ShowsBothProjectsUnderItsCaptionWithoutTheProjectButtons) {
  TMultiProjectForm& w = open();
  EXPECT_EQ(w.windowTitle().toStdString(), "Programme Gantt View - A, B, ");
  EXPECT_EQ(w.objectName().toStdString(), "MultiProjectForm");
  EXPECT_EQ(w.project(), p) << "the first project is the window's";
  EXPECT_FALSE(w.controller().isProjectWindow());
  EXPECT_NE(grid().findRow(p->taskTreeRoot()->getId()), -1);
  EXPECT_NE(grid().findRow(q->taskTreeRoot()->getId()), -1);
  EXPECT_TRUE(shown(w.TreePanel) && shown(w.CalendarPanel));
  EXPECT_EQ(w.TreePanel->width(), 300);
  EXPECT_FALSE(shown(w.MailstoneTBtn));
  EXPECT_FALSE(shown(w.PWorkingTimeTBtn));
  EXPECT_FALSE(shown(w.PropertisTBtn));
  EXPECT_TRUE(shown(w.PPrintTBtn));
  EXPECT_FALSE(grid().fHighlightMarks);

  // The window may have no chart, so this step is optional.
  if (CalendarGraph* chart = w.controller().chart()) chart->scrollToPosition(0);
  QApplication::processEvents();
  const QImage picture = w.grab().toImage();
  const QString path = QString::fromUtf8(TOLM_TEST_OUTPUT_DIR) + "/programme_window.png";
  // Only the saving is checked; the picture itself is there for a person to look at.
  EXPECT_TRUE(picture.save(path, "PNG")) << path.toStdString();
}

TEST_F(ProgrammeWindow, NothingCanBeEditedAndThePointerIsTheArrowEverywhere) {
  open();
  TreeGrid& g = grid();
  ASSERT_GT(g.fShownColumns.size(), 1u);
  for (std::uint32_t i = 0; i < g.fAllColumns.size(); ++i) EXPECT_TRUE(g.fAllColumns[i].fReadOnly) << i;
  auto* area = qobject_cast<QAbstractScrollArea*>(g.widget());
  ASSERT_NE(area, nullptr);
  for (int row = 1; row <= g.dataRowCount(); ++row)
    for (int col = 0; col < int(g.fShownColumns.size()); ++col) {
      const Ui::Rect cell = g.cellRect(col, row);
      // Cells without an area have no middle to point at.
      if (cell.width() <= 0 || cell.height() <= 0) continue;
      // Sets another pointer first, so that an arrow afterwards must come from the mouse move and
      // not be left over from the cell before.
      area->viewport()->setCursor(Qt::IBeamCursor);
      g.input().mouseMove(0, cell.left + cell.width() / 2, cell.top + cell.height() / 2);
      EXPECT_EQ(area->viewport()->cursor().shape(), Qt::ArrowCursor) << "row " << row << " column " << col;
    }
}

TEST_F(ProgrammeWindow, NoTaskMenuOnAnyRow) {
  TMultiProjectForm& w = open();
  // A task of the first project, a task of the second and the second project's root, so both
  // projects and both kinds of row are covered.
  for (const Vexil::Odb::OdbObject* o : {static_cast<const Vexil::Odb::OdbObject*>(a1), static_cast<const Vexil::Odb::OdbObject*>(x),
                                         static_cast<const Vexil::Odb::OdbObject*>(q->taskTreeRoot())}) {
    w.controller().gridSelectCell(0, rowOf(o));
    for (Ui::TMenuItem* m : {w.TasksMMI, w.DocumentsMMI, w.AssignmentMMI, w.GroupMMI}) EXPECT_FALSE(m->isVisible());
  }
}

TEST_F(ProgrammeWindow, ADoubleClickOpensADocumentRowAndNothingOnATaskRow) {
  TMultiProjectForm& w = open();
  // The document needs a row of its own before it can be clicked; the assertion on rowOf confirms
  // that it has one.
  w.controller().setShowOptions(true, false);
  grid().expandAll();
  ASSERT_GT(rowOf(brief), 0);
  Ui::ScriptedPrompts prompts;
  Ui::ScopedPrompts scopedPrompts{prompts};
  // Queued before the double-click, since the message would otherwise come up with no answer
  // ready.
  prompts.answerMessage(Ui::ModalResult::Ok);  // the program gives no process to follow

  // The task row comes first, while the launcher's list is still empty, so any launch it caused
  // would show.
  doubleClick(x1);
  EXPECT_TRUE(launcher.paths.empty());
  EXPECT_EQ(x1->name(), Vexil::String::String("X1")) << "no editor, no properties";

  doubleClick(brief);
  ASSERT_EQ(launcher.paths.size(), 1u);
  EXPECT_TRUE(watch->isWatched(brief));
  // Ends the watch while the document still exists, before TearDown removes the storage.
  watch->finishEditing(brief);
}

TEST_F(ProgrammeWindow, TheFilterActsOnBothProjects) {
  TMultiProjectForm& w = open();
  (void)w.grab();
  QApplication::processEvents();
  w.FilterCB->setItemIndex(1);  // "Milestone"
  // The change handler is called directly after the index is set, so the test does not rely on the
  // combo box reporting the change.
  w.FilterCBChange();
  grid().expandAll();
  const std::vector<std::uint32_t> shownRows = rows();
  auto has = [&](const Vexil::Odb::OdbObject* o) {
    return std::find(shownRows.begin(), shownRows.end(), o->getId()) != shownRows.end();
  };
  // One milestone from each project must remain, which shows that the filter reached both; a plain
  // task from the first project must be gone.
  EXPECT_TRUE(has(a2));
  EXPECT_TRUE(has(x1));
  EXPECT_FALSE(has(a1));
  EXPECT_FALSE(has(b1));
}

TEST_F(ProgrammeWindow, ClosingAsksNoCheckInQuestion) {
  TMultiProjectForm& w = open();
  int tasks = 0, documents = 0;
  // Without checked-out items the missing question would prove nothing, so this condition is made
  // sure of first.
  ASSERT_TRUE(Views::ProjectWindowController::countCheckedOut(p->taskTreeRoot(), tasks, documents))
      << "the first project has items checked out";
  // If the question did come up, it would be answered with Cancel and leave a message in the
  // frame, and the checks below would notice.
  frame.answers = {AppLogic::Answer::Cancel};
  EXPECT_TRUE(w.close());
  EXPECT_TRUE(frame.messages.empty());
}

}  // namespace
}  // namespace AppLogicTest
