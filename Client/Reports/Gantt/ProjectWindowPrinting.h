// The project printouts as the program runs them: the main window's Print,
// Print Preview and Page Setup for the active project window, the
// stand-alone project window's own buttons, and "Print Task".
#pragma once

#include "ProjectSideDialogs.h"

class QWidget;

class ProgramProjectPrinter final : public Views::ProjectWindowPrinter, public Views::TaskPrintPreview {
public:
  void printWindow(TProjectForm& window, bool preview) override;
  void pageSetup() override;
  // A hidden window over the task's subtree, previewed, then freed.
  void printTask(const std::string& caption, TaskTreeNode* task) override;

  // The printouts' owner window (the main window; null for none).
  QWidget* owner = nullptr;
};

ProgramProjectPrinter& programProjectPrinter();
