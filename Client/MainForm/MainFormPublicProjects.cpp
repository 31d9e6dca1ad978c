/*
 * Binds two actions to one dialog; they differ only in the bauOnly flag each handler captures, and
 * without a PublicProjectsForm the handler does nothing.
 */
#include "MainFormPublicProjects.h"

#include "GuardedCall.h"
#include "MainForm.h"
#include "PublicProjectsForm.h"
#include "Ui/Action.h"

void bindPublicProjectCommands(TMainForm& form) {
  auto bind = [&form](const char* name, bool bauOnly) {
    if (Ui::Action* a = form.action(name))
      a->OnExecute = [bauOnly](Ui::Action&) {
        ClientProgram::guarded([bauOnly] {
          if (PublicProjectsForm) PublicProjectsForm->execute(bauOnly);
        });
      };
  };
  bind("ViewPublicProjectsAction", false);
  bind("ViewBAUAction", true);
}
