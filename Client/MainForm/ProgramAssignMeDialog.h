// The "Assign Me..." form the program made at start, as the stand-alone
// project window's command asks it; without the form the command ends as
// if cancelled.
#pragma once

#include "AssignMeCommand.h"

class ProgramAssignMeDialog final : public Views::AssignMeDialog {
public:
  bool ask(Vexil::DateTime::GDateTime now, Views::AssignMeEntry& entry) override;
  void clearEntries() override;
};

ProgramAssignMeDialog& programAssignMeDialog();
