#include "MainWindowCommands.h"

#include "AppHost.h"
#include "AppMessages.h"
#include "MainWindowRulesChild.h"

namespace AppLogic {

void refreshAll(const std::function<void()>& refreshDatabase, const std::vector<MainWindowChild*>& children) {
  if (refreshDatabase) refreshDatabase();
  for (MainWindowChild* child : children)
    if (child) child->refresh();
}

std::string programmeGanttCaption(const std::vector<std::string>& projectNames) {
  std::string caption = appMessage(216);
  for (const std::string& name : projectNames) caption += name + ", ";
  return caption;
}

DocumentOpening documentOpening(bool checkedOutByMe, const std::string& documentName) {
  if (checkedOutByMe) return DocumentOpening::Edit;
  const Answer answer = AppHost::current().message(25, appMessage(25, {documentName}), BoxKind::Warning, btOk | btCancel);
  return answer == Answer::Ok ? DocumentOpening::ReadOnly : DocumentOpening::Cancelled;
}

}  // namespace AppLogic
