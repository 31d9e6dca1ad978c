// The layout side of the project window that the main window's View menu
// drives (ProjectLayouts.h): layouts, tree columns, zoom buttons, row kinds.
// TProjectForm hands it out as its layoutWindow.
#pragma once

#include <vector>

#include "ProjectLayouts.h"

class QWidget;
class TProjectForm;

namespace Views {

class ProjectWindowLayout final : public AppLogic::ProjectLayoutWindow {
public:
  explicit ProjectWindowLayout(TProjectForm& window) : fWindow(window) {}

  void setViewLayout(bool showChart, bool showTree, int treeWidth, bool focusTree) override;
  void showAllColumns() override;
  void setColumnShown(int columnId, bool shown) override;
  void refreshColumns() override;
  void setZoomButtonsVisible(bool visible) override;
  void showRowKinds(bool documents, bool assignments) override;
  void showChartRowKinds(bool taskBars, bool assignmentBars) override;
  void replaceColumns(const std::vector<AppLogic::LayoutColumn>& columns) override;
  void setupColumnFormats() override;

private:
  TProjectForm& fWindow;
};

// The project window being closed while its close hooks run (they ask the
// main window to rebuild lists that must leave it out); null otherwise.
const QWidget* closingProjectWindow();

// Names the window as closing for the scope.
class ClosingProjectWindow {
public:
  explicit ClosingProjectWindow(const QWidget* window);
  ~ClosingProjectWindow();
  ClosingProjectWindow(const ClosingProjectWindow&) = delete;
  ClosingProjectWindow& operator=(const ClosingProjectWindow&) = delete;

private:
  const QWidget* fPrevious;
};

}  // namespace Views
