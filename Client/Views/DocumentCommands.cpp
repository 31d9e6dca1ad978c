/*
 * Carries out the project window's commands on the current document, or on the current task for
 * its document list. Check-in and opening go through the services, history and properties through
 * the side dialogs, and removal through the task that owns the document. Questions and rights come
 * before the change, so a refusal leaves the document as it was.
 */
#include "DocumentCommands.h"

#include <QPointer>
#include <QWidget>

#include "Holder.h"
#include "AppHost.h"
#include "AppMessages.h"
#include "DbTask.h"
#include "ProjectModel.h"
#include "DbTaskLists.h"
#include "DbProject.h"
#include "DbTaskDocument.h"
#include "ProfileOptions.h"
#include "ProjectSideDialogs.h"
#include "TreeGrid.h"
#include "WindowUpdate.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace Views {

using AppLogic::AppHost;
using AppLogic::Answer;

DocumentCommands::DocumentCommands(ProjectWindowContext& window, ProjectWindowSteps& steps,
                                   ProjectSideDialogs& dialogs, const ProjectWindowServices& services)
    : fWindow(window), fSteps(steps), fDialogs(dialogs), fServices(services) {}

void DocumentCommands::checkIn() {
  TaskDocument* document = fWindow.currentDocument();
  if (!document) return;
  // The administrator's path sets only force and the dialog can set only keep, so a forced
  // check-in never keeps the document checked out.
  bool force = false;
  bool keep = false;
  if (document->isCheckedOut() && !document->isCheckedOutByCurrentAccount() &&
      fServices.rights().administrator) {
    const std::string text =
        AppLogic::appMessage(105, {document->name().c_str(), AppLogic::holderName(document)});
    if (AppHost::current().message(105, text, AppLogic::BoxKind::Warning, AppLogic::btYes | AppLogic::btNo) !=
        Answer::Yes)
      return;
    force = true;
  } else {
    // Holding Shift brings up the dialog even when the profile option is off. Without the dialog,
    // keep stays false.
    if ((fServices.shift() || (fServices.flags() & ProfileOptions::kShowCheckinDialog)) &&
        !fDialogs.checkIn(document->name().c_str(), keep))
      return;
    if (!document->isCheckedOutByCurrentAccount()) return;
  }
  WindowUpdate update(fWindow, WindowUpdate::kNoChartRefresh);
  fServices.checkin(document, keep, force);
  update.close();
}

void DocumentCommands::edit() {
  TaskDocument* document = fWindow.currentDocument();
  if (!document || !fServices.rights().viewDocuments) return;
  TreeGrid* grid = &fWindow.grid();
  if (document->isFileDocument()) {
    // The program may end after the window went by a path that did not tell
    // the watch (a restore closes the windows over the server's data).
    QPointer<QWidget> shown = grid->widget();
    // The callback may run long after edit() has returned, so it uses the grid pointer only while
    // the QPointer still holds the widget.
    fServices.openFileDocument(document, [grid, shown] {
      if (shown) grid->invalidate();
    });
  } else {
    fServices.openDocumentWindow(document);
  }
  grid->invalidate();
}

void DocumentCommands::remove() {
  TreeGrid& grid = fWindow.grid();
  const std::string text = AppLogic::appMessage(5, {grid.currentRowText()});
  if (AppHost::current().message(5, text, AppLogic::BoxKind::Confirmation, AppLogic::btYes | AppLogic::btNo) !=
      Answer::Yes)
    return;
  TaskDocument* document = fWindow.currentDocument();
  if (!document) return;
  TaskTreeNode* task = document->task();
  // The task is checked out first, and the document is not tried when that fails.
  if (!task || !fSteps.checkOutForChange(task, false, true, true) ||
      !fSteps.checkOutForChange(document, false, true, true)) {
    fWindow.focusGrid();
    return;
  }
  WindowUpdate update(fWindow, WindowUpdate::kFreezeChart);
  // Read before the block, so a retried run needs only the id and does not touch the document
  // object again.
  const std::uint32_t id = document->getId();
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] { task->removeDocumentById(id); });
  update.close();
}

void DocumentCommands::history() {
  if (TaskDocument* document = fWindow.currentDocument()) fDialogs.documentHistory(document);
}

void DocumentCommands::properties() {
  TaskDocument* document = fWindow.currentDocument();
  if (!document) return;
  // The document's task decides whether it may be changed here.
  const bool readOnly = !fWindow.canEditCell(document->task(), -1);
  fDialogs.documentProperties(document, readOnly);
}

void DocumentCommands::taskDocuments() {
  TaskTreeNode* task = fWindow.currentTask();
  if (!task) return;
  TreeGrid& grid = fWindow.grid();
  // The task's own id means there is no other row to go to.
  std::uint32_t reported = task->getId();
  {
    WindowUpdate update(fWindow, WindowUpdate::kFreezeChart);
    reported = fDialogs.taskDocuments(task, fWindow.canEditCell(task, -1));
  }
  if (reported != task->getId()) {
    // The update above has closed by now. The task's row is expanded before the selection, so that
    // a document row below it is there to be selected.
    if (grid.row() >= 1) grid.expand(grid.row());
    grid.selectId(reported);
    refreshChart(fWindow);
  }
}

}  // namespace Views
