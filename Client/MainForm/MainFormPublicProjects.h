// The main window's "&Public Project List..." and "&BAU Projects..."
// actions: the public project list, without and with the BAU filter.
#pragma once

class TMainForm;

void bindPublicProjectCommands(TMainForm& form);
