// The dialogs and windows the project window's commands open, as far as the
// commands read and write them: the fields they preset and the answers they
// take. The forms implement it; tests script the answers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "_datetime.h"

class DocTemplateList;
class TProjectForm;
class Project;
class SyncObjectFolder;
class TaskDocument;
class TaskTreeNode;
class TreeGrid;
namespace Vexil::Sync {
class SyncObject;
}

namespace Views {

// The repeat-tasks dialog: `durationText` and `project` are preset, the rest
// is the user's answer (the dialog has checked it).
struct RepeatTasksAnswer {
  Project* project = nullptr;
  std::string durationText;
  std::string name;
  std::int32_t count = 0;
  Vexil::DateTime::GDateTime startDate;  // midnight of the chosen day
  std::int32_t intervalKind = 0;         // 0 hours, 1 days, 2 weeks
  std::int32_t hours = 0;
  std::int32_t days = 0;
  std::int32_t weeks = 0;
};

// The set-EDC dialog: the task's name and EDC preset; the chosen mode (0
// the entered EDC, 1 the EDC from the planned end, 2 the planned end from
// the EDC) and the entered date back.
struct EdcAnswer {
  std::string taskName;
  Vexil::DateTime::GDateTime edc;
  std::int32_t mode = 0;
};

// The template dialog in its document-template save mode: the name preset
// with the document's, the folder's template list chosen.
struct DocTemplateAnswer {
  std::string name;
  DocTemplateList* list = nullptr;
  // The template dialog's folder, when it chose one instead of a list, and
  // the same-named templates there the user agreed to replace (deleted in
  // the block that stores the new one).
  SyncObjectFolder* folder = nullptr;
  std::vector<Vexil::Sync::SyncObject*> replaced;
};

class ProjectSideDialogs {
public:
  virtual ~ProjectSideDialogs();

  // The check-in dialog; false unless closed with OK.
  virtual bool checkIn(const std::string& objectName, bool& keepCheckedOut) = 0;
  // The task's documents; answers the id of the last document added,
  // removed or renamed in it, else the task's own id.
  virtual std::uint32_t taskDocuments(TaskTreeNode* task, bool writable) = 0;
  virtual void documentProperties(TaskDocument* document, bool readOnly) = 0;
  virtual void documentHistory(TaskDocument* document) = 0;
  virtual bool repeatTasks(RepeatTasksAnswer& answer) = 0;
  // `recursive` comes back as the user left the box (it starts unchecked).
  virtual bool regeneratePbs(const std::string& taskName, bool& recursive) = 0;
  virtual bool setEdc(EdcAnswer& answer) = 0;
  virtual bool saveDocumentTemplate(TaskDocument* document, DocTemplateAnswer& answer) = 0;
  // The column set-up dialog over the grid, custom details listed.
  virtual void columnOptions(TreeGrid& grid) = 0;
};

// The print preview of one task's subtree, in a hidden window of its own.
class TaskPrintPreview {
public:
  virtual ~TaskPrintPreview();
  virtual void printTask(const std::string& caption, TaskTreeNode* task) = 0;
};

// Prints or previews a project window, and the project page set-up.
class ProjectWindowPrinter {
public:
  virtual ~ProjectWindowPrinter();
  virtual void printWindow(TProjectForm& window, bool preview) = 0;
  virtual void pageSetup() = 0;
};

}  // namespace Views
