#include "ProjectEditDialogs.h"

#include "Messages.h"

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

std::string holderNoticeText(bool document, const std::string& holderName, const std::string& objectName) {
  return Texts::formatMessage(document ? 107 : 27, {objectName, holderName});
}

const char* LinkingDialog::linkTypeText(int type) {
  // "Start To End " keeps its trailing blank: the form's item text.
  static const char* const kTexts[kLinkTypeCount] = {"Start To Start", "Start To End ", "End To Start", "End To End"};
  return type >= 0 && type < kLinkTypeCount ? kTexts[type] : "";
}

}  // namespace Views
