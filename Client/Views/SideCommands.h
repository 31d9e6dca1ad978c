// The smaller commands of the project window on the current task or
// document: mail about the task, its EDC, the document's state, printing
// the task, and saving the document as a template.
#pragma once

#include <cstdint>
#include <string>

#include "ProjectWindowContext.h"
#include "ProjectWindowServices.h"

namespace Views {

class ProjectSideDialogs;
class TaskPrintPreview;

// "mailto:?subject=" and the subject "<project> - <task>", percent-encoded
// as mail links want it, so no name can add a header or a parameter.
std::string taskMailLink(const std::string& projectName, const std::string& taskName);

class SideCommands {
public:
  SideCommands(ProjectWindowContext& window, ProjectSideDialogs& dialogs, TaskPrintPreview& printer,
               const ProjectWindowServices& services);

  void emailAboutTask();
  // Mode 2 outside planning: message 257, nothing changes.
  void setEdc();
  // The current document's state; the items are enabled by the state rules.
  void docStateItemClick(std::int32_t tag);
  bool canSelectDocState(std::int32_t tag) const;
  // Whether the current document may leave its present state.
  bool canChangeDocState() const;
  void printTask();
  void saveDocumentAsTemplate();

private:
  void redrawCurrentRow();

  ProjectWindowContext& fWindow;
  ProjectSideDialogs& fDialogs;
  TaskPrintPreview& fPrinter;
  const ProjectWindowServices& fServices;
};

}  // namespace Views
