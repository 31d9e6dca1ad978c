#include "ProgramEditDialogs.h"

#include "LinkingForm.h"
#include "OtherUserConnectForm.h"
#include "ProjectInfoForm.h"
#include "ProjectFormCommandSet.h"

Views::LinkingDialog& ProgramEditDialogs::linking() {
  if (LinkingForm) return *LinkingForm;
  return fUnattended.linking();
}

Views::ProjectInfoDialog& ProgramEditDialogs::projectInfo() {
  if (ProjectInfoForm) return *ProjectInfoForm;
  return fUnattended.projectInfo();
}

Views::OtherUserConnectDialog& ProgramEditDialogs::otherUserConnect() {
  if (OtherUserConnectForm) return *OtherUserConnectForm;
  return fUnattended.otherUserConnect();
}

void ProgramEditDialogs::install(ProgramEditDialogs& dialogs) {
  Views::setProjectWindowDialogs([&dialogs] {
    Views::ProjectWindowDialogs d;
    d.edit = &dialogs;
    return d;
  });
}
