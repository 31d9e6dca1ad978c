// The document commands of the project window: check-in, edit or read,
// remove, history, properties, and the task's document list.
#pragma once

#include "ProjectWindowContext.h"
#include "ProjectWindowServices.h"

namespace Views {

class ProjectSideDialogs;

class DocumentCommands {
public:
  DocumentCommands(ProjectWindowContext& window, ProjectWindowSteps& steps, ProjectSideDialogs& dialogs,
                   const ProjectWindowServices& services);

  // An administrator may check in a document another account holds, after
  // message 105 and without the check-in dialog.
  void checkIn();
  void edit();
  void remove();
  void history();
  void properties();
  void taskDocuments();

private:
  ProjectWindowContext& fWindow;
  ProjectWindowSteps& fSteps;
  ProjectSideDialogs& fDialogs;
  const ProjectWindowServices& fServices;
};

}  // namespace Views
