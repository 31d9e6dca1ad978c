// The table report dialogs of the main window: made once at start, the
// Customize menu's "Table Reports..." and the Reports menu's runs.
#pragma once

class TMainForm;

void createTableReportForms(TMainForm& main);
