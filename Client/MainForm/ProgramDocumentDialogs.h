// The document dialogs as the program has them: the forms made at start,
// the project windows' side dialogs that show them (the others answer as
// unattended), and the main window's document windows.
#pragma once

#include "ProjectFormUnattendedDialogs.h"
#include "TemplateDialogs.h"

class TMainForm;

class ProgramSideDialogs final : public Views::ProjectSideDialogs {
public:
  bool checkIn(const std::string& objectName, bool& keepCheckedOut) override;
  std::uint32_t taskDocuments(TaskTreeNode* task, bool writable) override;
  void documentProperties(TaskDocument* document, bool readOnly) override;
  void documentHistory(TaskDocument* document) override;
  bool repeatTasks(Views::RepeatTasksAnswer& answer) override;
  bool regeneratePbs(const std::string& taskName, bool& recursive) override;
  bool setEdc(Views::EdcAnswer& answer) override;
  bool saveDocumentTemplate(TaskDocument* document, Views::DocTemplateAnswer& answer) override;
  void columnOptions(TreeGrid& grid) override;

private:
  Views::UnattendedSideDialogs fUnattended;
};

// The template dialog for task templates and the instantiation of their
// assignments.
class ProgramTemplateDialogs final : public Views::TemplateDialogs {
public:
  bool executeSave(Views::TemplateChoice& choice) override;
  bool executeInsert(Views::TemplateChoice& choice) override;
  bool executeAssignments(TaskTreeNode* templateTop) override;
  // The person chosen in the instantiation dialog's last showing.
  Vexil::Sync::SyncObject* accountFor(Vexil::Sync::SyncObject* templateAssignment) override;

private:
  Views::UnattendedTemplateDialogs fUnattended;
};

// The program's one set of each, for every project window.
ProgramSideDialogs& programSideDialogs();
ProgramTemplateDialogs& programTemplateDialogs();

// Makes the document dialogs' forms (owned by main) and lets the main
// window open document windows.
void createDocumentDialogs(TMainForm& main);
// Makes the task dialogs' forms (owned by main): assignments, Auto PBS,
// repeat tasks, Assign Me, Set Task EDC and the instantiation of template
// assignments; and gives the main window's New From Template and project
// Save As Template the template dialog and the instantiation dialog.
void createTaskDialogs(TMainForm& main);
