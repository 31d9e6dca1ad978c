// The mark-read timer of the base form: an unread element that its own
// account keeps selected is marked read after the profile's delay.
#include <exception>

#include "CombiGrid.h"
#include "ProjectModel.h"
#include "TodoAndTimesheetBaseForm.h"
#include "TodoRowObjects.h"
#include "TodoViewRules.h"
#include "Ui/Timer.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"
#include "_SyncAbort.h"

VEXIL_TRACE_GROUP()

void TTodoAndTimesheetBaseForm::ChangeTimerTimer() {
  ChangeTimer->setEnabled(false);
  try {
    if (fServices.offline && fServices.offline()) return;
    if (!fServices.connected || !fServices.connected()) return;
    if (!fMarkReadElement || !fGrid) return;
    // Rows are looked up by id: the block's events may rebuild the grid.
    if (!elementRowOf(fMarkReadElement)) return;
    TodoElem* element = TodoViews::liveElement(dataStorage(), fMarkReadElement);
    if (!element) return;
    Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] { element->clearUnread(); });
    if (CombiGridItem* item = elementRowOf(fMarkReadElement)) fillRow(item);
  } catch (const UserAbort&) {
  } catch (const std::exception& e) {
    if (fServices.reportError) fServices.reportError(e.what());
  }
}
