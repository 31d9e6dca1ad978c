/*
 * Fills the hooks through which the to-do, timesheet and approvals views reach the program's
 * windows and dialogs. bindTodoViewActions sets the main window's actions, and
 * bindTodoViewProgramServices sets the shared service entries. The entries use the same global
 * forms as the project windows, so they set every field they depend on before showing one.
 */
#include "ProgramTodoActions.h"

#include "CheckInOutForms.h"
#include "ProjectModel.h"
#include "DbTaskDocument.h"
#include "DocHistoryForms.h"
#include "GuardedCall.h"
#include "MainForm.h"
#include "MainFormRemoveRefresh.h"
#include "ProjectWindowServices.h"
#include "PublicProjectsForm.h"
#include "TaskDocumentsForm.h"
#include "TimesheetViewOpen.h"
#include "TodoListViewOpen.h"
#include "TodoViewServices.h"
#include "Ui/Action.h"

void bindTodoViewActions(TMainForm& main) {
  TMainForm* frame = &main;
  main.action("ViewTodoAction")->OnExecute = [frame](Ui::Action&) {
    ClientProgram::guarded([frame] { showTodoListView(*frame, nullptr); });
  };
  mainWindowViewHooks().showTodoListOf = [frame](Account* account) { showTodoListOf(*frame, account); };
  main.action("TimesheetAction")->OnExecute = [frame](Ui::Action&) {
    ClientProgram::guarded([frame] { showTimesheetView(*frame); });
  };
  main.action("ViewApprovalsAction")->OnExecute = [frame](Ui::Action&) {
    ClientProgram::guarded([frame] { showApprovalsView(*frame); });
  };
}

void bindTodoViewProgramServices() {
  TodoViews::TodoViewServices& b = TodoViews::TodoViewServices::programBindings();
  b.askCheck = [](TodoViews::TodoViewServices::CheckChoice& choice) {
    if (choice.checkIn) {
      // Without the form the check-in goes ahead with the choice as it came; the check-out below
      // does the same. The project windows ask their unattended dialog instead.
      if (!CheckInForm) return true;
      // The interface reference makes objectName mean the dialog's field, not the one of Qt's
      // QObject.
      Views::CheckInDialog& dialog = *CheckInForm;
      dialog.objectName = choice.objectName;
      dialog.recursiveVisible = choice.recursiveVisible;
      dialog.recursive = choice.recursive;
      if (CheckInForm->showModal() != Ui::ModalResult::Ok) return false;
      choice.recursive = dialog.recursive;
      choice.keepCheckedOut = dialog.keepCheckedOut;
      dialog.recursiveVisible = false;
      return true;
    }
    if (!CheckOutForm) return true;
    Views::CheckOutDialog& dialog = *CheckOutForm;
    dialog.objectName = choice.objectName;
    dialog.recursiveVisible = choice.recursiveVisible;
    dialog.recursive = choice.recursive;
    const bool ok = CheckOutForm->showModal() == Ui::ModalResult::Ok;
    // Copied before the result is returned, so the caller's recursive follows the form even after
    // a cancel; the check-in above copies it only after Ok.
    choice.recursive = dialog.recursive;
    dialog.recursiveVisible = false;
    return ok;
  };
  b.attachedDocuments = [](TaskTreeNode* task, TodoElem* element) {
    if (!TaskDocumentsForm || !task) return;
    TaskDocumentsForm->task = task;
    TaskDocumentsForm->element = element;
    TaskDocumentsForm->editable = true;
    TaskDocumentsForm->showModal();
    // The element is cleared once the form closes, so the shared form keeps no pointer to a to-do
    // element that may be deleted later.
    TaskDocumentsForm->element = nullptr;
  };
  b.documentHistory = [](TaskDocument* document) {
    if (DocHistoryForm && document) DocHistoryForm->showHistory(document);
  };
  b.openDocumentWindow = [](TaskDocument* document) { openDocument(document); };
  // The project window's "Edit Document" opens the same document window.
  Views::ProjectWindowServices::programDocumentWindow() = [](TaskDocument* document) { openDocument(document); };
  b.showProject = [](QWidget* owner, Project* project, bool milestone) {
    TPublicProjectsForm::showProject(owner, project, milestone, true);
  };
}
