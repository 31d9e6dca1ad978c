/*
 * Chooses, for each editing dialog a project window asks for, between the program's form and the
 * unattended answer. The choice is made again at every call, so a form made later is picked up
 * without a new installation. install hands the project windows a function that gathers these
 * dialogs with the side, template, printing and Assign Me ones.
 */
#include "ProgramEditDialogs.h"

#include "AssignmentsForm.h"
#include "CheckInOutForms.h"
#include "LinkingForm.h"
#include "OtherUserConnectForm.h"
#include "ProjectInfoForm.h"
#include "ProgramDocumentDialogs.h"
#include "ProjectFormCommandSet.h"
#include "ProgramAssignMeDialog.h"
#include "ProjectWindowPrinting.h"
#include "TaskInformationForm.h"
#include "TaskPredecessorsForm.h"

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

Views::ProjectInfoDialog& ProgramEditDialogs::projectInfo() {
  if (ProjectInfoForm) return *ProjectInfoForm;
  return fUnattended.projectInfo();
}

Views::OtherUserConnectDialog& ProgramEditDialogs::otherUserConnect() {
  if (OtherUserConnectForm) return *OtherUserConnectForm;
  return fUnattended.otherUserConnect();
}

Views::TaskInformationDialog& ProgramEditDialogs::taskInformation() {
  if (TaskInformationForm) return *TaskInformationForm;
  return fUnattended.taskInformation();
}

Views::AssignmentsDialog& ProgramEditDialogs::assignments() {
  if (AssignmentsForm) return *AssignmentsForm;
  return fUnattended.assignments();
}

Views::TaskPredecessorsDialog& ProgramEditDialogs::predecessors() {
  if (TaskPredecessorsForm) return *TaskPredecessorsForm;
  return fUnattended.predecessors();
}

void ProgramEditDialogs::install(ProgramEditDialogs& dialogs) {
  // The function keeps a reference to dialogs, so that object must outlive every project window
  // that may still ask for its dialogs.
  Views::setProjectWindowDialogs([&dialogs] {
    Views::ProjectWindowDialogs d;
    d.edit = &dialogs;
    d.side = &programSideDialogs();
    d.templates = &programTemplateDialogs();
    // One printer object fills both this entry and projectPrinter, so both share its owner window.
    d.printer = &programProjectPrinter();
    d.projectPrinter = &programProjectPrinter();
    d.assignMe = &programAssignMeDialog();
    return d;
  });
}
