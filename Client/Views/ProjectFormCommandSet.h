// The command groups of one project window over its controller, bound to
// the window's action names. The groups that need dialogs are made only when
// the program has installed them (setProjectWindowDialogs); without them
// those commands do nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ProgressStateCommands.h"

namespace Views {

class AssignMeDialog;
class AssignmentCommands;
class DocumentCommands;
class GroupCommands;
class LinkCommands;
class OrderViewCommands;
class PbsRegeneration;
class ProjectEditDialogs;
class ProjectSideDialogs;
class ProjectWindowPrinter;
class ProjectWindowController;
class RepeatTasks;
class SideCommands;
class TaskEditCommands;
class TaskPrintPreview;
class TemplateCommands;
class TemplateDialogs;
struct ProjectWindowServices;

struct ProjectWindowDialogs {
  ProjectEditDialogs* edit = nullptr;
  ProjectSideDialogs* side = nullptr;
  TaskPrintPreview* printer = nullptr;
  ProjectWindowPrinter* projectPrinter = nullptr;
  AssignMeDialog* assignMe = nullptr;
  TemplateDialogs* templates = nullptr;
};
// The program's dialogs for every window (they outlive the windows).
void setProjectWindowDialogs(std::function<ProjectWindowDialogs()> source);
ProjectWindowDialogs projectWindowDialogs();

class ProjectFormCommandSet {
public:
  ProjectFormCommandSet(ProjectWindowController& window, const ProjectWindowDialogs& dialogs);
  ~ProjectFormCommandSet();

  // Runs the command bound to the name; false when none is.
  bool run(std::string_view name);
  bool has(std::string_view name) const;
  // The header column the column commands act on.
  void setPopupColumn(int column) { fPopupColumn = column; }
  // A progress state or document state chosen from a submenu.
  void applyProgressState(std::int32_t tag);
  void applyDocumentState(std::int32_t tag);
  bool canSelectDocumentState(std::int32_t tag) const;
  TaskEditCommands* taskEdit() { return fTaskEdit.get(); }

private:
  void bind(const char* name, std::function<void()> command) { fCommands.emplace(name, std::move(command)); }
  void gridDblClick();

  ProjectWindowController& fWindow;
  std::unique_ptr<ProjectWindowServices> fServices;
  std::unique_ptr<TaskEditCommands> fTaskEdit;
  std::unique_ptr<GroupCommands> fGroup;
  std::unique_ptr<LinkCommands> fLink;
  std::unique_ptr<AssignmentCommands> fAssignments;
  std::unique_ptr<OrderViewCommands> fOrder;
  std::unique_ptr<DocumentCommands> fDocuments;
  std::unique_ptr<ProgressStateCommands> fProgress;
  std::unique_ptr<SideCommands> fSide;
  std::unique_ptr<RepeatTasks> fRepeat;
  std::unique_ptr<PbsRegeneration> fPbs;
  std::unique_ptr<TemplateCommands> fTemplates;
  std::map<std::string, std::function<void()>, std::less<>> fCommands;
  int fPopupColumn = 0;
};

}  // namespace Views
