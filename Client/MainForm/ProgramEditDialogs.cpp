#include "ProgramEditDialogs.h"

#include "CheckInOutForms.h"
#include "LinkingForm.h"
#include "OtherUserConnectForm.h"
#include "ProgramDocumentDialogs.h"
#include "ProjectFormCommandSet.h"

Views::CheckOutDialog& ProgramEditDialogs::checkOut() {
  if (CheckOutForm) return *CheckOutForm;
  return fUnattended.checkOut();
}

Views::CheckInDialog& ProgramEditDialogs::checkIn() {
  if (CheckInForm) return *CheckInForm;
  return fUnattended.checkIn();
}

Views::LinkingDialog& ProgramEditDialogs::linking() {
  if (LinkingForm) return *LinkingForm;
  return fUnattended.linking();
}

Views::OtherUserConnectDialog& ProgramEditDialogs::otherUserConnect() {
  if (OtherUserConnectForm) return *OtherUserConnectForm;
  return fUnattended.otherUserConnect();
}

void ProgramEditDialogs::install(ProgramEditDialogs& dialogs) {
  Views::setProjectWindowDialogs([&dialogs] {
    Views::ProjectWindowDialogs d;
    d.edit = &dialogs;
    d.side = &programSideDialogs();
    d.templates = &programTemplateDialogs();
    return d;
  });
}
