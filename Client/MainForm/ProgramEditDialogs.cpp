#include "ProgramEditDialogs.h"

#include "LinkingForm.h"
#include "ProjectFormCommandSet.h"

Views::LinkingDialog& ProgramEditDialogs::linking() {
  if (LinkingForm) return *LinkingForm;
  return fUnattended.linking();
}

void ProgramEditDialogs::install(ProgramEditDialogs& dialogs) {
  Views::setProjectWindowDialogs([&dialogs] {
    Views::ProjectWindowDialogs d;
    d.edit = &dialogs;
    return d;
  });
}
