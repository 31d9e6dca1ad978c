/*
 * Connects the main window to the summary report designs and runs one of them. The design list
 * dialog is modal, and the report menus are rebuilt after it closes, so the item tags again match
 * the list positions. A click on such an item comes back to SummaryItemClick(), which resolves the
 * tag to a design and starts the run. The forms must be created first for the dialog to open.
 */
#include "MainFormSummaryReports.h"

#include "AlignmentForm.h"
#include "ClientDatabaseRoot.h"
#include "DbReport.h"
#include "DbRoot.h"
#include "DesignForm.h"
#include "GuardedCall.h"
#include "MainForm.h"
#include "MdiApp.h"
#include "PrintingOptions.h"
#include "ProfileOptions.h"
#include "ProjectSummaryPrintout.h"
#include "SelectProjectFrom.h"
#include "SummaryReportDesignListForm.h"
#include "Ui/Action.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

void createSummaryReportForms(QWidget* owner) {
  VTRACE(1, "WM: creating form TSummaryReportDesignListForm ...");
  SummaryReportDesignListForm = new TSummaryReportDesignListForm(owner);
  VTRACE(1, "WM: creating form TDesignForm ...");
  DesignForm = new TDesignForm(owner);
  VTRACE(1, "WM: creating form TAlignmentForm ...");
  AlignmentForm = new TAlignmentForm(owner);
}

void bindSummaryReportCommands(TMainForm& main) {
  main.action("SummaryReportAction")->OnExecute = [&main](Ui::Action&) {
    ClientProgram::guarded([&main] {
      if (SummaryReportDesignListForm) SummaryReportDesignListForm->showModal();
      main.rebuildReportMenus();
      // The submenu is usable as soon as it has entries.
      Ui::updateActions(&main);
    });
  };
}

void TMainForm::SummaryItemClick(int tag) {
  VTRACE(1, "TMainForm::SummaryItemClick(%d)", tag);
  MdiApp* app = MdiApp::instance();
  ClientDatabaseRoot* root = app ? app->clientRoot() : nullptr;
  CommonRoot* common = root ? root->common() : nullptr;
  auto* list = common ? dynamic_cast<SummaryReportDesignList*>(common->summaryReportDesigns()) : nullptr;
  // The list may have changed since the menu was built, so a tag out of range or a dropped design
  // ends the click quietly.
  SummaryReportDesign* design = list && tag >= 0 && std::uint32_t(tag) < list->size() ? list->at(std::uint32_t(tag)) : nullptr;
  if (!design) return;
  ProfileOptions* options = root->profileOptions();
  PrintingOptions* printing = options ? options->printing() : nullptr;
  // May be null when the profile has no options or printing settings; the run is started all the
  // same.
  DBPageProperties* page = printing ? printing->projectPage() : nullptr;
  runProjectSummary(
      *design,
      [](std::vector<Project*>& picked) {
        // A missing selection form counts as a cancelled choice.
        return SelectProjectFrom && SelectProjectFrom->selectProjects(picked) == SelectProject::kResultOpen;
      },
      page, this);
}
