/*
 * Creates the table report dialogs once and wires them to the main window. A run starts from a
 * Reports menu item or from the custom design dialog, and both paths meet in preperReportParams(),
 * which shows the result in a modal preview. The prepare dialog learns about open windows through
 * callbacks, so it sees the state at the time it asks. The forms must exist before any of these
 * commands is used.
 */
#include "MainFormTableReports.h"

#include "AddSubItemForm.h"
#include "ClientDatabaseRoot.h"
#include "CreateFormulaForm.h"
#include "GanttPrintForm.h"
#include "GuardedCall.h"
#include "MainForm.h"
#include "MdiApp.h"
#include "NewReportDesignForm.h"
#include "ProjectForm.h"
#include "QRPreviewForm.h"
#include "ReportDesignListForm.h"
#include "ReportLevels.h"
#include "ReportPrepareForm.h"
#include "SelectReportStructuresForm.h"
#include "SelectReportUsersForm.h"
#include "TableReportCommands.h"
#include "TableReportRun.h"
#include "TimesheetExportForm.h"
#include "TodoAndTimesheetBaseForm.h"
#include "Ui/Action.h"
#include "Ui/Menus.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace {

// The run's printout in the print preview, modal.
class PreviewViewer final : public TableReportViewer {
public:
  explicit PreviewViewer(QWidget* owner) : fOwner(owner) {}
  // The preview lives on the stack, so the form and page properties are needed only until this
  // call returns.
  void showReport(TGanttPrintForm& form, DBPageProperties* pageProperties) override {
    TQRPreviewForm preview(fOwner);
    preview.showReport(form, pageProperties);
  }

private:
  QWidget* fOwner;
};

// The project or account a view shows, which the run dialog lists.
TReportPrepareForm::ActiveObjects objectsShownBy(Ui::MdiChild* child) {
  // Either field stays unset when the window is of another kind; a null child matches neither
  // cast.
  TReportPrepareForm::ActiveObjects shown;
  if (auto* project = dynamic_cast<TProjectForm*>(child)) shown.project = project->project();
  if (auto* view = dynamic_cast<TTodoAndTimesheetBaseForm*>(child)) shown.account = view->shownAccount();
  return shown;
}

}  // namespace

void TMainForm::preperReportParams(IterReportDesign* design) {
  // A local viewer is enough only as long as the run finishes with it before
  // prepareAndRunTableReport() returns.
  PreviewViewer viewer(this);
  prepareAndRunTableReport(design, viewer);
}

void createTableReportForms(TMainForm& main) {
  registerReportLevels();
  VTRACE(1, "WM: creating the table report forms ...");
  AddSubItemForm = new TAddSubItemForm(&main);
  CreateFormulaForm = new TCreateFormulaForm(&main);
  NewReportDesignForm = new TNewReportDesignForm(&main);
  ReportDesignListForm = new TReportDesignListForm(&main);
  ReportPrepareForm = new TReportPrepareForm(&main);
  SelectReportUsersForm = new TSelectReportUsersForm(&main);
  // The timesheet export's "Select..." picks from the accounts its view offers.
  TTimesheetExportForm::usersPicker = [](const std::vector<Account*>& offered,
                                         const std::vector<Account*>& preselected, std::vector<Account*>& picked) {
    return SelectReportUsersForm->pickAccounts(offered, preselected, picked);
  };
  SelectReportStructuresForm = new TSelectReportStructuresForm(&main);
  ReportPrepareForm->ActiveWindowObjects = [&main] { return objectsShownBy(main.activeMdiChild()); };
  // Lists ids in window order without removing repeats, so a project open in two windows appears
  // twice.
  ReportPrepareForm->OpenWindowObjects = [&main] {
    ReportDesignDialogs::ReportObjectIds shown;
    for (int i = 0; i < main.mdiChildCount(); ++i) {
      const TReportPrepareForm::ActiveObjects objects = objectsShownBy(main.mdiChild(i));
      if (objects.project) shown.push_back(objects.project->getId());
      if (objects.account) shown.push_back(objects.account->getId());
    }
    return shown;
  };

  using ClientProgram::guarded;
  main.action("ReportDesignAction")->OnExecute = [&main](Ui::Action&) {
    guarded([&main] {
      ReportDesignListForm->showModal();
      main.rebuildReportMenus();
    });
  };
  main.OnTableReportItem = [&main](int tag) {
    // The tag is the design's index from the last menu rebuild, turned back into a design at the
    // click.
    guarded([&] { main.preperReportParams(tableReportDesignAt(tag)); });
  };
  if (Ui::TMenuItem* custom = main.menuItem("ReportDesign"))
    custom->OnClick = [&main](Ui::TMenuItem&) {
      guarded([&main] {
        ClientDatabaseRoot* root = MdiApp::instance() ? MdiApp::instance()->clientRoot() : nullptr;
        IterReportDesign* design = root ? customTableReportDesign(*root) : nullptr;
        if (!design || !NewReportDesignForm) return;
        // Must be set before the dialog opens, as this is how it is told which design to edit. The
        // report runs only after Ok; any other result ends here.
        NewReportDesignForm->fDesign = design;
        if (NewReportDesignForm->showModal() == Ui::ModalResult::Ok) main.preperReportParams(design);
      });
    };
}
