// The main window's project summaries: the design list from the Customize
// menu (the Reports menus are rebuilt when it closes), and the forms it
// uses, made once at program start.
#pragma once

class QWidget;
class TMainForm;

void createSummaryReportForms(QWidget* owner);
void bindSummaryReportCommands(TMainForm& main);
