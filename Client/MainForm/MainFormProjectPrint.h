// The main window's ProjectPrintAction, ProjectPrintPreviewAction and
// PageSetupAction: the active project window's printout and the project
// page set-up.
#pragma once

class TMainForm;

void bindProjectPrintCommands(TMainForm& form);
