/*
 * Keeps one shared dialog per kind of page set-up and picks the one to run for a given set. The
 * pointers are QPointers, so they turn null when the owner deletes its dialogs.
 */
#include "ClientPageSetupDialogs.h"

#include <memory>

QPointer<TPageSetupForm> PageSetupForm;
QPointer<TProjectPageSetupForm> ProjectPageSetupForm;
QPointer<TTodoPageSetupForm> TodoPageSetupForm;
QPointer<TTimeSheetPageSetupForm> TimeSheetPageSetupForm;

void createPageSetupForms(QWidget* owner) {
  PageSetupForm = new TPageSetupForm(owner);
  ProjectPageSetupForm = new TProjectPageSetupForm(owner);
  TodoPageSetupForm = new TTodoPageSetupForm(owner);
  TimeSheetPageSetupForm = new TTimeSheetPageSetupForm(owner);
}

namespace {

template <class Form>
bool runDialog(const QPointer<Form>& created, DBPageProperties& set) {
  // Without a shared dialog, before creation or after its deletion, a parentless one lives just
  // for this call.
  if (created) return created->edit(&set);
  Form made;
  return made.edit(&set);
}

}  // namespace

bool ClientPageSetupDialogs::pageSetup(DBPageProperties& set, Kind kind) {
  switch (kind) {
    case kProject: return runDialog(ProjectPageSetupForm, set);
    case kTodo: return runDialog(TodoPageSetupForm, set);
    case kTimesheet: return runDialog(TimeSheetPageSetupForm, set);
    default: return runDialog(PageSetupForm, set);
  }
}
