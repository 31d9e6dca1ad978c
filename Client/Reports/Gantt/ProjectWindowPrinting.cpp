/*
 * Passes the program's print, preview and page set-up commands on to the project printout through
 * one shared printer object.
 */
#include "ProjectWindowPrinting.h"

#include <memory>

#include "DbPageProps.h"
#include "ProjectFormNonMdi.h"
#include "ProjectPrintout.h"

ProgramProjectPrinter& programProjectPrinter() {
  static ProgramProjectPrinter printer;
  return printer;
}

void ProgramProjectPrinter::printWindow(TProjectForm& window, bool preview) {
  // Without a main window the printed window itself becomes the owner.
  printProjectWindow(window, preview ? PrintoutMode::Preview : PrintoutMode::Print, owner ? owner : &window);
}

void ProgramProjectPrinter::pageSetup() {
  if (DBProjectPageProperties* page = profileProjectPage()) page->pageSetup();
}

void ProgramProjectPrinter::printTask(const std::string& caption, TaskTreeNode* task) {
  if (!task) return;
  // Held here so that it outlasts the preview and is freed even if printing throws.
  auto window = std::make_unique<TProjectFormNonMdi>(nullptr, task);
  window->setWindowTitle(QString::fromStdString(caption));
  printProjectWindow(*window, PrintoutMode::Preview, owner);
}
