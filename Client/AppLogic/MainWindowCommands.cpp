/*
 * Refreshes the profile before its windows, and settles how a document opens from its check-out
 * state or, failing that, from the user's answer.
 */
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

DocumentOpening documentOpening(bool checkedOutByMe, const std::string& documentName) {
  if (checkedOutByMe) return DocumentOpening::Edit;
  // Any answer other than OK cancels the opening.
  const Answer answer = AppHost::current().message(25, appMessage(25, {documentName}), BoxKind::Warning, btOk | btCancel);
  return answer == Answer::Ok ? DocumentOpening::ReadOnly : DocumentOpening::Cancelled;
}

}  // namespace AppLogic
