// Faults of the table report dialogs: the run dialog's lists outlive the
// objects they name, "Add Items" with no level selected, a column caption
// renamed in place, and dates typed into a filter in the user's format.
#include <gtest/gtest.h>

#include <QStandardItemModel>

#include "../DialogTestSupport.h"
#include "ClientDatabaseRoot.h"
#include "ProjectModel.h"
#include "ReportColumns.h"
#include "ReportFieldValue.h"
#include "ReportRowFilter.h"
#include "SharedLists.h"
#include "TDateTime.h"
#include "TableOutputModel.h"
#include "Ui/HeaderControl.h"
#include "Vsl/_vslshortdate.h"
#include "_SyncObject.h"

namespace reports_faults_tests {

using namespace ReportDesignDialogs;
using DialogTest::level;
namespace I = ReportIterIndex;

// Checks the report dialogs in situations where stored state and screen state can drift apart. The
// run dialog keeps its project and account lists between runs, so those tests run it repeatedly,
// remove a project in between or while it is open, and read the outcome with fillRun. The designer
// tests build a Projects and Tasks tree through the form, press OK with Button5Click and compare
// the stored design. The last test leaves the dialogs aside and feeds typed dates to the row
// filter under several locale formats.
class ReportsFaults : public DialogTest::DialogFixture {
protected:
  // Runs the dialog once, with act called while it is open, and returns what execute gives: 1
  // after Ok in these tests. The default Cancel still lets the dialog collect the active window's
  // objects, which is how tests fill its lists.
  int run(IterReportDesign* design, std::function<void()> act = {}, Ui::ModalResult result = Ui::ModalResult::Cancel) {
    whenShown(*ReportPrepareForm, std::move(act), result);
    return ReportPrepareForm->execute(design);
  }
  // A project of the local list, as a copied or imported one.
  Project* localProject(const char* name) {
    Project* p = nullptr;
    inBlock([&] {
      // The group first: allocated inside the arguments it would take the project's id.
      const std::uint32_t group = (new (storage.get()) Vexil::Sync::SyncGroupId())->getId();
      p = new (storage.get()) Project(group);
      p->setName(name);
      root->localProjectList()->addProject(p);
    });
    return p;
  }
  // The project is freed here, so the caller's pointer may afterwards be neither followed nor
  // handed to the dialog.
  void removeLocal(Project* p) {
    inBlock([&] { root->localProjectList()->removeProject(p, true); });
  }
  static QStringList captions(Ui::TListView* list) {
    QStringList out;
    for (int i = 0; i < list->itemCount(); ++i) out << list->itemCaption(i);
    return out;
  }
  // Projects ▸ Tasks made in the designer and stored.
  IterReportDesign* projectsAndTasks() {
    // OK is not pressed here: the tree lives in the form's model, and a test calls Button5Click
    // when it wants the design written.
    IterReportDesign* d = newDesign();
    TNewReportDesignForm& form = *NewReportDesignForm;
    form.fDesign = d;
    form.FormShow();
    whenShown(*AddSubItemForm, [] { check(I::AllProjectIter); }, Ui::ModalResult::Ok);
    form.NodeSubItemsExecute();
    // Tasks go below the selected node, so the new root is selected first.
    form.fTree->setCurrentItem(form.fTree->topLevelItem(0));
    whenShown(*AddSubItemForm, [] { check(I::TaskIter); }, Ui::ModalResult::Ok);
    form.NodeSubItemsExecute();
    return d;
  }
  // Ticks the picker's entry of the level.
  static void check(std::uint16_t index) {
    // Searches by level instead of using a fixed row, since the picker's entries depend on the
    // parent. It has to run while the picker is open, when fClasses holds the entries of that
    // showing; its rows match those of the check list.
    const auto& entries = AddSubItemForm->fClasses;
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (entries[i].first == level(index)) {
        AddSubItemForm->RepIterChLB->setItemChecked(static_cast<int>(i), true);
        return;
      }
    // Marks the test failed without throwing, so whenShown still goes on to close the modal picker
    // and the test cannot hang.
    ADD_FAILURE() << "the picker offers no level " << index;
  }
  // Reads the stored nodes and not the form's tree, so it shows what OK really wrote, in order.
  static std::vector<std::int16_t> storedChildren(const IterReportDesign& d) {
    std::vector<std::int16_t> out;
    for (std::uint32_t i = 0; i < d.rootNode()->childCount(); ++i) out.push_back(d.rootNode()->childAt(i)->iteratorIndex());
    return out;
  }
  static std::vector<std::string> storedCaptions(const IterReportDesign& d) {
    std::vector<std::string> out;
    for (std::uint32_t i = 0; i < d.columns()->size(); ++i) out.push_back(d.columns()->at(i)->caption().c_str());
    return out;
  }
};

TEST_F(ReportsFaults, Item08_AnObjectRemovedBetweenRunsLeavesTheRunDialogsList) {
  Project* local = localProject("Local plan");
  TReportPrepareForm& form = *ReportPrepareForm;
  form.ActiveWindowObjects = [&] { return TReportPrepareForm::ActiveObjects{local, f.amy}; };
  run(f.effortByWeek);
  // Replaces the callback that captured the local project, so it is not asked for that project
  // again after the removal.
  form.ActiveWindowObjects = [&] { return TReportPrepareForm::ActiveObjects{f.alpha, nullptr}; };
  run(f.effortByWeek);
  // The list grows from run to run: the second run adds Alpha behind the project of the first.
  ASSERT_EQ(captions(form.ProjLV), (QStringList{"Local plan", "Alpha"}));
  // Freed with its entry of the local list; the next run lists what is left.
  removeLocal(local);
  ASSERT_EQ(run(f.effortByWeek, {}, Ui::ModalResult::Ok), 1);
  EXPECT_EQ(captions(form.ProjLV), QStringList{"Alpha"});
  PreparedRun prepared;
  form.fillRun(prepared);
  EXPECT_EQ(*prepared.params.manualProjects, ReportObjectList{f.alpha});
  // Amy was given only in the first run. The later runs passed no account, and she is still
  // listed.
  EXPECT_EQ(*prepared.params.manualAccounts, ReportObjectList{f.amy});
}

TEST_F(ReportsFaults, Item08_AnObjectRemovedWhileTheDialogIsOpenIsNotRun) {
  Project* local = localProject("Local plan");
  TReportPrepareForm& form = *ReportPrepareForm;
  form.ActiveWindowObjects = [&] { return TReportPrepareForm::ActiveObjects{local, nullptr}; };
  // Puts the local project into the dialog's list, so the next run opens with it already there.
  run(f.effortByWeek);
  form.ActiveWindowObjects = [&] { return TReportPrepareForm::ActiveObjects{f.beta, nullptr}; };
  // A synchronisation during the dialog takes the project away.
  ASSERT_EQ(run(f.effortByWeek, [&] { removeLocal(local); }, Ui::ModalResult::Ok), 1);
  PreparedRun prepared;
  form.fillRun(prepared);
  // The project was listed when the dialog opened and gone when OK was pressed, so the run must be
  // filled from the objects that still exist.
  EXPECT_EQ(*prepared.params.manualProjects, ReportObjectList{f.beta});
  // The next run lists what is left.
  run(f.effortByWeek);
  EXPECT_EQ(captions(form.ProjLV), QStringList{"Beta"});
}

TEST_F(ReportsFaults, Item09_AddItemsWithNoLevelSelectedAddsBelowTheRoot) {
  IterReportDesign* d = projectsAndTasks();
  TNewReportDesignForm& form = *NewReportDesignForm;
  // As after a removal: no level selected.
  form.fTree->clearSelection();
  // Taken before the picker opens, as the reference for what it should offer with the root as
  // parent.
  const std::vector<PickedLevel> belowRoot = pickerEntries(form.model().root.get());
  std::vector<PickedLevel> offered;
  whenShown(*AddSubItemForm, [&] {
    // Copied while the picker is open and before the tick, so it holds the entries as they were
    // first offered.
    offered = AddSubItemForm->fClasses;
    check(I::AccountsByProjectIter);
  }, Ui::ModalResult::Ok);
  form.NodeSubItemsExecute();
  EXPECT_EQ(offered, belowRoot) << "the levels below the root are offered";
  ASSERT_NE(form.model().root, nullptr);
  // The root must still be the projects level: the pick is added as its second child and does not
  // start a new tree.
  EXPECT_EQ(form.model().root->level, level(I::AllProjectIter));
  ASSERT_EQ(form.model().root->children.size(), 2u);
  EXPECT_EQ(form.model().root->children[0]->level, level(I::TaskIter));
  form.Button5Click();
  ASSERT_EQ(form.modalResult(), Ui::ModalResult::Ok);
  EXPECT_EQ(d->rootNode()->iteratorIndex(), I::AllProjectIter);
  // The stored children keep the order of the tree, tasks first and the new accounts level after
  // them.
  EXPECT_EQ(storedChildren(*d), (std::vector<std::int16_t>{I::TaskIter, I::AccountsByProjectIter}));
}

TEST_F(ReportsFaults, Item09_OkDropsColumnsThatNoLevelOffers) {
  IterReportDesign* d = projectsAndTasks();
  TNewReportDesignForm& form = *NewReportDesignForm;
  const auto& available = form.model().columns.available;
  const auto pbs = std::find_if(available.begin(), available.end(),
                                [](const ColAtr& c) { return c.kind == ReportAttrib::PBS; });
  ASSERT_NE(pbs, available.end());
  // The list view shows the available columns in model order, so the distance from the start is
  // the row to select.
  form.ZipColLV->setSelectedIndex(static_cast<int>(pbs - available.begin()));
  form.AddAvailableColActionExecute();
  form.Button5Click();
  // Name came with the project level and PBS was added by hand. This is the starting point for the
  // drop below.
  ASSERT_EQ(storedCaptions(*d).size(), 2u);
  // A design stored with a task column but no task level any more.
  inBlock([&] { d->rootNode()->clearChildren(); });
  form.FormShow();
  // The first OK left its result on the form. Without the reset, the check below would pass even
  // if the second click did nothing.
  form.setModalResult(Ui::ModalResult::None);
  form.Button5Click();
  ASSERT_EQ(form.modalResult(), Ui::ModalResult::Ok);
  // Name is still offered by the project level. PBS belonged to the tasks level, which the design
  // has lost, so OK leaves it out.
  EXPECT_EQ(storedCaptions(*d), std::vector<std::string>{"Name"});
}

TEST_F(ReportsFaults, Item10_AColumnCaptionRenamedInPlaceIsStoredAndHeadsTheColumn) {
  IterReportDesign* d = projectsAndTasks();
  TNewReportDesignForm& form = *NewReportDesignForm;
  ASSERT_EQ(form.ColLV->itemCaption(0), "Name");
  EXPECT_TRUE(form.ColLV->model()->item(0)->isEditable());
  // What the caption editor writes back as it closes.
  form.ColLV->model()->item(0)->setText("Task or project");
  // The header section follows at once, before OK, because the edit goes through the list's item
  // model.
  EXPECT_EQ(form.Header->sectionText(0), "Task or project");
  form.Button5Click();
  ASSERT_EQ(form.modalResult(), Ui::ModalResult::Ok);
  EXPECT_EQ(storedCaptions(*d), std::vector<std::string>{"Task or project"});
  form.FormShow();
  EXPECT_EQ(form.ColLV->itemCaption(0), "Task or project");
  // Ticking the total box is no rename.
  form.ColLV->setItemChecked(0, true);
  // A tick changes the same list item as a text edit does, so the form has to tell the two apart
  // and leave the caption alone.
  EXPECT_EQ(form.model().columns.selected[0].caption, "Task or project");
}

TEST_F(ReportsFaults, Item11_FiltersReadTypedDatesAsTheReportsPrintThem) {
  // The default format is shared by the whole process and changed in the loop below, so it is
  // remembered here and put back at the end. The loop uses EXPECT and not ASSERT, so a failed
  // check does not skip the restore.
  const std::string pinned = Vexil::Vsl::vslDefaultShortDateFormat();
  struct Case {
    const char* format;
    char separator;
    const char* dayBefore;  // 14 March 2026 typed in that format
  };
  // The three formats differ in both field order and separator. Days 14 and 15 cannot be months,
  // so a swapped day and month cannot pass for another valid date.
  const Case cases[] = {{"m/d/yyyy", '/', "3/14/2026"}, {"dd.mm.yyyy", '.', "14.03.2026"}, {"yyyy-mm-dd", '-', "2026-03-14"}};
  std::vector<RepIterColumnDesign> columns(1);
  // The filter finds its value by this identifier, and the cell at the same position in the row
  // supplies it.
  columns[0].fIdentifier = "Start_Time";
  TableRow row(1);
  const Vexil::DateTime::GDateTime start = TDateTime::encodeDate(2026, 3, 15).toGDateTime();
  row[0].fValue = Vexil::Containers::PolyVar(start);
  for (const Case& c : cases) {
    Ui::LocaleFacts facts = Ui::LocaleFacts::english();
    facts.shortDateFormat = c.format;
    facts.dateSeparator = c.separator;
    // Holds the locale for one pass of the loop. It must be in place before the next call, which
    // takes the short date format from it for the formulas.
    Ui::ScopedLocaleFacts scoped(facts);
    useLocaleShortDateInFormulas();
    const std::string printed = reportDateText(start);
    // The date is printed by the reports' own function and read back by the filter: under
    // m/d/yyyy, 3/15/2026 must equal the cell's 15 March.
    EXPECT_TRUE(reportFilterKeepsRow("Start_Time=\"" + printed + "\"", columns, row)) << c.format << " " << printed;
    EXPECT_TRUE(reportFilterKeepsRow(std::string("Start_Time>\"") + c.dayBefore + "\"", columns, row)) << c.format;
    // The comparison is strict: 15 March is later than the 14th, which kept the row above, but not
    // later than itself.
    EXPECT_FALSE(reportFilterKeepsRow("Start_Time>\"" + printed + "\"", columns, row)) << c.format;
  }
  Vexil::Vsl::setVslDefaultShortDateFormat(pinned);
}

}  // namespace reports_faults_tests
