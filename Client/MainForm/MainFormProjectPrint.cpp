/*
 * Connects three main-window actions to the shared project printer. The active MDI child is looked
 * up when an action runs, not when it is bound.
 */
#include "MainFormProjectPrint.h"

#include "GuardedCall.h"
#include "MainForm.h"
#include "ProjectForm.h"
#include "ProjectWindowPrinting.h"
#include "Ui/Action.h"

void bindProjectPrintCommands(TMainForm& form) {
  programProjectPrinter().owner = &form;
  auto bind = [&form](const char* name, auto command) {
    if (Ui::Action* a = form.action(name))
      a->OnExecute = [&form, command](Ui::Action&) {
        ClientProgram::guarded([&form, command] { command(dynamic_cast<TProjectForm*>(form.activeMdiChild())); });
      };
  };
  // The cast gives null when the active child is no TProjectForm, so preview and print then do
  // nothing.
  bind("ProjectPrintPreviewAction", [](TProjectForm* window) {
    if (window) programProjectPrinter().printWindow(*window, true);
  });
  bind("ProjectPrintAction", [](TProjectForm* window) {
    if (window) programProjectPrinter().printWindow(*window, false);
  });
  bind("PageSetupAction", [](TProjectForm*) { programProjectPrinter().pageSetup(); });
}
