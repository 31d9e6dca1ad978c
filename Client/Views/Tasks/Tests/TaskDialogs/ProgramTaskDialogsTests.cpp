// The program's seams to the task dialogs: the forms made at start, each
// window dialog and main-window hook reaching its form, the client host's
// answer for a template assignment, and a press on a link in a real project
// window's chart.
#include <QApplication>
#include <filesystem>

#include "../../../../OtherForms/Tests/SmallDialogs/SmallDialogsFixture.h"
#include "AssignMeForm.h"
#include "AssignmentsForm.h"
#include "CalendarGraph.h"
#include "ClientHost.h"
#include "ComboTreeForm.h"
#include "CreateRepeatTasksForm.h"
#include "DbTaskDocument.h"
#include "DbTaskLink.h"
#include "DocPropertiesForm.h"
#include "InsertTemplateAssignmentForm.h"
#include "MainForm.h"
#include "MainFormProjectCommands.h"
#include "MdiApp.h"
#include "ProgramDocumentDialogs.h"
#include "ProgramEditDialogs.h"
#include "ProjectForm.h"
#include "ProjectWindowController.h"
#include "ProjectWindowDesktop.h"
#include "RegeneratePBSForm.h"
#include "../TemplateCopy.h"
#include "TaskEdcForm.h"
#include "TaskPredecessorsForm.h"
#include "TemplatePrejectForm.h"
#include "TreeGrid.h"
#include "Ui/ButtonControls.h"
#include "Ui/DateTimePicker.h"
#include "Ui/NamedPoints.h"
#include "Ui/Script/ScriptWidgets.h"
#include "Ui/TextControls.h"
#include "Ui/TreeView.h"
#include <QTreeWidgetItem>

namespace TaskDialogsTest {
// Local to this file: the tests of a folder are compiled as one unit.
namespace program_task_dialogs_tests {

using Vexil::DateTime::GDateTime;

// Sets up a small plan for the tests: Design runs from day0 to day0 + 2, Build from day0 + 5 to
// day0 + 8, and one link joins them. SetUp makes only this model. A test that needs the main
// window and its dialogs calls startProgram itself; the chart test does without it and makes the
// two forms it uses.
class ProgramTaskDialogs : public SmallDialogsTest::SmallDialogsFixture {
protected:
  void SetUp() override {
    SmallDialogsFixture::SetUp();
    inBlock([&] {
      plan = project("Apollo");
      // The project's range, from 30 days before day0 to 90 days after, encloses both tasks, whose
      // last day is day0 + 8.
      plan->options()->setStartDate(GDateTime::fromParts(day0 - 30, 0));
      plan->options()->setFinishDate(GDateTime::fromParts(day0 + 90, 0));
      design = addTask(plan->taskTreeRoot(), "Design");
      build = addTask(plan->taskTreeRoot(), "Build");
      design->setPlannedDates(GDateTime::fromParts(day0, 0), GDateTime::fromParts(day0 + 2, 0));
      build->setPlannedDates(GDateTime::fromParts(day0 + 5, 0), GDateTime::fromParts(day0 + 8, 0));
      for (TaskTreeNode* t : {design, build}) t->recomputeSpan();
      // Build is the successor and Design its predecessor. Type 2 is End To Start, and this is the
      // single link the chart test looks for under Build's row.
      TaskLinks::addPredecessor(build, design, 2, "0d");
    });
  }
  // The main window and the forms as the program makes them at start; the
  // application object replaces the model's host, which is given back.
  void startProgram() {
    std::filesystem::create_directories(dir.path("home"));
    app = std::make_unique<MdiApp>(dir.path("home"));
    // Done after MdiApp is made, which puts its own host in place, and before the main window, so
    // the forms are built with the fixture's host installed.
    ModelHost::install(&host);
    main = std::make_unique<TMainForm>();
    createDocumentDialogs(*main);
    createTaskDialogs(*main);
    DocPropertiesForm = new TDocPropertiesForm(main.get());
  }
  void TearDown() override {
    // The window goes before the application object, the reverse of their making. Where
    // startProgram was not called both pointers are null and the resets do nothing. The host is
    // installed once more after that, so the base TearDown runs with the fixture's own.
    main.reset();
    app.reset();
    ModelHost::install(&host);
    SmallDialogsFixture::TearDown();
  }

  static constexpr int day0 = 739403;  // 2 June 2025
  std::unique_ptr<MdiApp> app;
  std::unique_ptr<TMainForm> main;
  Project* plan = nullptr;
  TaskTreeNode* design = nullptr;
  TaskTreeNode* build = nullptr;
};

// Each step follows one pattern: whenShown is given what to do in the form, then the seam is
// called, and the captured values are checked after it returns. The callback has to be registered
// before the call, because it is what presses the button that ends the showing.
TEST_F(ProgramTaskDialogs, EveryWindowSeamReachesItsForm) {
  startProgram();
  for (QObject* form : std::initializer_list<QObject*>{AssignmentsForm, RegeneratePBSForm, CreateRepeatTasksForm,
                                                       AssignMeForm, SetTaskEDCForm, InsertTemplateAssignmentForm})
    ASSERT_NE(form, nullptr);
  ProgramEditDialogs edit;
  // The cast turns the form's pointer into one to its AssignmentsDialog base, so both sides are
  // addresses of the same type and equality means the seam hands out this very form.
  EXPECT_EQ(&edit.assignments(), static_cast<Views::AssignmentsDialog*>(AssignmentsForm.data()));
  ProgramSideDialogs& side = programSideDialogs();

  QString pbsName;
  whenShown(RegeneratePBSForm, [&] {
    pbsName = RegeneratePBSForm->NameLabel->text();
    RegeneratePBSForm->RecursiveCB->setChecked(true);
    RegeneratePBSForm->Button1->click();
  });
  // Starts false, so the true expected below can come only from the box ticked in the form.
  bool recursive = false;
  EXPECT_TRUE(side.regeneratePbs("Design", recursive));
  EXPECT_EQ(pbsName, "Design");
  EXPECT_TRUE(recursive);

  // One structure carries both directions: the duration text goes in and is read back from the
  // form's edit, while the name and the count come out of it, the text "3" as the number 3.
  Views::RepeatTasksAnswer repeat;
  repeat.project = plan;
  repeat.durationText = "1d";
  QString duration;
  whenShown(CreateRepeatTasksForm, [&] {
    duration = CreateRepeatTasksForm->DurEdit->text();
    CreateRepeatTasksForm->NameEdit->setText("Check");
    CreateRepeatTasksForm->NumberEdit->setText("3");
    CreateRepeatTasksForm->OKBtn->click();
  });
  EXPECT_TRUE(side.repeatTasks(repeat));
  EXPECT_EQ(duration, "1d");
  EXPECT_EQ(repeat.name, "Check");
  EXPECT_EQ(repeat.count, 3);

  Views::EdcAnswer edc;
  edc.taskName = "Build";
  edc.edc = GDateTime::fromParts(day0 + 8, 0);
  QString edcName;
  whenShown(SetTaskEDCForm, [&] {
    edcName = SetTaskEDCForm->NameLab->text();
    // The index chosen here is what comes back as the mode, 1.
    SetTaskEDCForm->TypeRG->setItemIndex(1);
    SetTaskEDCForm->Button1->click();
  });
  EXPECT_TRUE(side.setEdc(edc));
  EXPECT_EQ(edcName, "Build");
  EXPECT_EQ(edc.mode, 1);

  TaskDocument* brief = nullptr;
  inBlock([&] {
    brief = new (storage.get()) TaskDocument(build, "Brief", "Text", "brief.txt", 0);
    build->addDocument(brief);
  });
  QString shownName;
  // Starts true, so the expected false proves that the callback ran and found the button disabled.
  // That is also why the form is left through CancelBtn.
  bool okEnabled = true;
  whenShown(DocPropertiesForm, [&] {
    shownName = DocPropertiesForm->NameEdit->text();
    okEnabled = DocPropertiesForm->BitBtn1->isEnabled();
    DocPropertiesForm->CancelBtn->click();
  });
  side.documentProperties(brief, true);
  EXPECT_EQ(shownName, "Brief");
  EXPECT_FALSE(okEnabled) << "read-only";
}

TEST_F(ProgramTaskDialogs, TemplateSeamsAndTheHostAnswerTheChosenAccount) {
  startProgram();
  TaskTreeNode* templ = nullptr;
  inBlock([&] {
    auto* todo = new (storage.get()) TodoElem(bob, design, 0, admin);
    bob->addTodo(todo);
    templ = TemplateCopyTest::copyAsTemplate(design, true);
  });
  ASSERT_NE(templ, nullptr);
  Vexil::Sync::SyncObject* assignment = templ->todoList()->templateAssignments()->at(0);
  // Made beside the installed host and called directly, so the fixture's host goes on serving the
  // model. The assignment reaches it as an integer holding the object's address.
  ClientHost client(*app);
  EXPECT_EQ(client.templateAssignmentAccount(reinterpret_cast<std::intptr_t>(assignment)), 0u)
      << "no dialog shown yet: the copy would stop";

  // OK is pressed with nothing changed in the form, so bob is the account it proposes by itself.
  // The dialogs and the host must then agree on him, the host by his id instead of 0.
  whenShown(InsertTemplateAssignmentForm, [&] { InsertTemplateAssignmentForm->OKBtn->click(); });
  EXPECT_TRUE(programTemplateDialogs().executeAssignments(templ));
  EXPECT_EQ(programTemplateDialogs().accountFor(assignment), bob);
  EXPECT_EQ(client.templateAssignmentAccount(reinterpret_cast<std::intptr_t>(assignment)), bob->getId());

  // The main window's hooks: New From Template, Save As Template, the instantiation.
  ProjectWindowHooks& hooks = projectWindowHooks();
  QString caption;
  // The same form serves both template hooks, and the caption tells which one opened it. Cancel
  // must make the hook return false each time.
  whenShown(TemplatePrejectForm, [&] {
    caption = TemplatePrejectForm->windowTitle();
    TemplatePrejectForm->CancelButton->click();
  });
  AppLogic::TemplateChoice choice;
  ASSERT_TRUE(hooks.chooseTemplate);
  EXPECT_FALSE(hooks.chooseTemplate(choice));
  EXPECT_EQ(caption, "New Project From Template");
  QString presetName;
  whenShown(TemplatePrejectForm, [&] {
    caption = TemplatePrejectForm->windowTitle();
    presetName = TemplatePrejectForm->NameEdit->text();
    TemplatePrejectForm->CancelButton->click();
  });
  // The name set in the choice must turn up in the form's edit, which shows that the hook passes
  // the choice on before asking.
  choice.name = "Apollo";
  ASSERT_TRUE(hooks.chooseTemplateFolder);
  EXPECT_FALSE(hooks.chooseTemplateFolder(choice));
  EXPECT_EQ(caption, "Save Template Project");
  EXPECT_EQ(presetName, "Apollo");
  // A false result alone would also fit a dialog that never opened; this flag tells the two apart.
  bool shown = false;
  whenShown(InsertTemplateAssignmentForm, [&] {
    shown = true;
    InsertTemplateAssignmentForm->Button2->click();
  });
  ASSERT_TRUE(hooks.instantiateAssignments);
  EXPECT_FALSE(hooks.instantiateAssignments(plan->taskTreeRoot()));
  EXPECT_TRUE(shown);
}

TEST_F(ProgramTaskDialogs, APressOnAChartLinkEditsThatLinkOnlyWithTheWriteRight) {
  ComboTreeForm = new TComboTreeForm;
  TaskPredecessorsForm = new TTaskPredecessorsForm;
  installProjectWindowChart();
  std::uint32_t readOnlyId = 0;
  // The id is read at each call, so assigning readOnlyId later makes Build read-only without
  // another hook. Access is 1 for that object and 2 for the others, a null pointer included.
  Views::projectWindowHost().accessOf = [&readOnlyId](Vexil::Odb::OdbObject* o) {
    return o && o->getId() == readOnlyId ? 1u : 2u;
  };
  auto window = std::make_unique<TProjectForm>(plan, nullptr);
  window->resize(1000, 500);
  window->show();
  QApplication::processEvents();
  CalendarGraph* chart = window->controller().chart();
  ASSERT_NE(chart, nullptr);
  chart->setZoom(3, false);
  chart->refresh();
  QApplication::processEvents();
  // Link points are named by the successor's row and the link's index: with Build in row 2, its
  // first link would be link2.0 and a second one link2.1.
  const int line = window->controller().grid().findRow(build->getId());
  ASSERT_GE(line, 0);
  const std::string name = "link" + std::to_string(line) + ".0";
  int x = 0, y = 0;
  ASSERT_TRUE(Ui::namedPoint(chart->widget(), name, x, y)) << name;
  EXPECT_FALSE(Ui::namedPoint(chart->widget(), "link" + std::to_string(line) + ".1", x, y)) << "one link only";
  // Asked again because the failed lookup was handed the same x and y and may have changed them.
  ASSERT_TRUE(Ui::namedPoint(chart->widget(), name, x, y));

  // What "drag ProjectForm.Chart link<line>.0 +0 +0" does.
  auto press = [&] {
    Ui::Script::Effect effect;
    ASSERT_EQ(Ui::Script::drag(chart->widget(), QPoint(x, y), QPoint(x, y), effect), "");
    effect();
    QApplication::processEvents();
  };
  int pickerShown = 0;
  QString preset;
  whenShown(ComboTreeForm, [&] {
    ++pickerShown;
    preset = ComboTreeForm->TTView->currentItem()->text(0);
    ComboTreeForm->LagEdit->setText("2d");
    ComboTreeForm->OKButton->click();
  });
  press();
  EXPECT_EQ(pickerShown, 1);
  EXPECT_EQ(preset, "Design");
  // Still one link: the press edited the existing one and did not add another.
  ASSERT_EQ(build->predecessorCount(), 1u);
  EXPECT_EQ(TaskLinks::predecessorLink(build, 0)->lagText(), "2d");

  // Build read-only, the project still writable: the press shows nothing.
  readOnlyId = build->getId();
  // The callback may run although no form opened, and then it must return without counting. Should
  // the picker open after all, it is counted and cancelled, so the test fails on the count and
  // does not wait in the dialog.
  whenShown(ComboTreeForm, [&] {
    if (!ComboTreeForm->isVisible()) return;
    ++pickerShown;
    ComboTreeForm->CancelButton->click();
  });
  press();
  EXPECT_EQ(pickerShown, 1);

  window.reset();
  // These settings are static and would outlast the test, so they are cleared once the window is
  // gone and before the forms are deleted.
  CalendarGraph::setPredecessorsDialog(nullptr);
  Views::setChartProviderFactory({});
  delete TaskPredecessorsForm.data();
  delete ComboTreeForm.data();
}

}  // namespace program_task_dialogs_tests
}  // namespace TaskDialogsTest
