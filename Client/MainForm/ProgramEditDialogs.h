// The project windows' editing dialogs as the program has them: each one
// whose form the program made at start, else the unattended answer (the
// command ends as if cancelled). Installed for every window at start.
#pragma once

#include "ProjectFormUnattendedDialogs.h"

class ProgramEditDialogs final : public Views::ProjectEditDialogs {
public:
  Views::CheckOutDialog& checkOut() override;
  Views::CheckInDialog& checkIn() override;
  Views::OtherUserConnectDialog& otherUserConnect() override;
  Views::TaskInformationDialog& taskInformation() override;
  Views::ProjectInfoDialog& projectInfo() override;
  Views::AssignmentsDialog& assignments() override;
  Views::TaskPredecessorsDialog& predecessors() override;
  Views::LinkingDialog& linking() override;

  // Installs `dialogs` as every project window's editing dialogs.
  static void install(ProgramEditDialogs& dialogs);

private:
  Views::UnattendedEditDialogs fUnattended;
};
