/*
 * Prints and previews project windows for the main window's commands and for single tasks.
 * bindProjectPrintCommands sets the shared printer's owner window and connects the actions.
 */
#include "ProgramProjectPrinting.h"

#include <memory>

#include "DbPageProps.h"
#include "GuardedCall.h"
#include "MainForm.h"
#include "ProjectFormNonMdi.h"
#include "ProjectPrintout.h"
#include "Ui/Action.h"

ProgramProjectPrinter& programProjectPrinter() {
  static ProgramProjectPrinter printer;
  return printer;
}

void ProgramProjectPrinter::printWindow(TProjectForm& window, bool preview) {
  // Until an owner is bound, the printed window itself serves as owner.
  printProjectWindow(window, preview ? PrintoutMode::Preview : PrintoutMode::Print, owner ? owner : &window);
}

void ProgramProjectPrinter::pageSetup() {
  if (DBProjectPageProperties* page = profileProjectPage()) page->pageSetup();
}

void ProgramProjectPrinter::printTask(const std::string& caption, TaskTreeNode* task) {
  if (!task) return;
  // A task is printed through a temporary project window of its own, which is destroyed when this
  // method returns.
  auto window = std::make_unique<TProjectFormNonMdi>(nullptr, task);
  window->setWindowTitle(QString::fromStdString(caption));
  printProjectWindow(*window, PrintoutMode::Preview, owner);
}

void bindProjectPrintCommands(TMainForm& form) {
  programProjectPrinter().owner = &form;
  auto bind = [&form](const char* name, auto command) {
    if (Ui::Action* a = form.action(name))
      a->OnExecute = [&form, command](Ui::Action&) {
        // The active window is looked up when the command runs, not when it is bound. If it is no
        // project window the cast gives null, and the two print commands do nothing.
        ClientProgram::guarded([&form, command] { command(dynamic_cast<TProjectForm*>(form.activeMdiChild())); });
      };
  };
  bind("ProjectPrintPreviewAction", [](TProjectForm* window) {
    if (window) programProjectPrinter().printWindow(*window, true);
  });
  bind("ProjectPrintAction", [](TProjectForm* window) {
    if (window) programProjectPrinter().printWindow(*window, false);
  });
  bind("PageSetupAction", [](TProjectForm*) { programProjectPrinter().pageSetup(); });
}
