/*
 * Holds the code behind the abstract dialog classes: their destructors, the fallback that fills in
 * a new task without a form, and the texts for the holder notice and the link types.
 */
#include "ProjectEditDialogs.h"

#include "DbTask.h"
#include "Messages.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace Views {

CheckOutDialog::~CheckOutDialog() = default;
CheckInDialog::~CheckInDialog() = default;
OtherUserConnectDialog::~OtherUserConnectDialog() = default;
TaskInformationDialog::~TaskInformationDialog() = default;
ProjectInfoDialog::~ProjectInfoDialog() = default;
AssignmentsDialog::~AssignmentsDialog() = default;
TaskPredecessorsDialog::~TaskPredecessorsDialog() = default;
LinkingDialog::~LinkingDialog() = default;
ProjectEditDialogs::~ProjectEditDialogs() = default;

Ui::ModalResult TaskInformationDialog::nameAndDateUnshown(TaskTreeNode* task) const {
  if (!task) return Ui::ModalResult::Cancel;
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    // The parent's count is taken as it stands, so a new task already attached as the third child
    // becomes "SubTask 3"; a task without a parent becomes "SubTask 1".
    const int count = task->parent() ? task->parent()->subNodeCount() : 1;
    task->setName(("SubTask " + std::to_string(count)).c_str());
    task->setPlannedDates(defaultStart, defaultEnd);
  });
  return Ui::ModalResult::Ok;
}

std::string holderNoticeText(bool document, const std::string& holderName, const std::string& objectName) {
  // The message takes the object's name first and the holder's second, the reverse of this
  // function's parameters.
  return Texts::formatMessage(document ? 107 : 27, {objectName, holderName});
}

const char* LinkingDialog::linkTypeText(int type) {
  // "Start To End " keeps its trailing blank: the form's item text.
  static const char* const kTexts[kLinkTypeCount] = {"Start To Start", "Start To End ", "End To Start", "End To End"};
  return type >= 0 && type < kLinkTypeCount ? kTexts[type] : "";
}

}  // namespace Views
