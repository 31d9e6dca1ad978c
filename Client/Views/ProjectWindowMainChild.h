// The project window as the main window sees it: a child of kind project
// window with its project, log panel and current object, and the layout side
// the View menu drives (layouts, columns, zoom buttons, row kinds). The form
// derives from it, so the main window finds it on its active child.
#pragma once

#include <memory>

#include "MainWindowRulesChild.h"

class QWidget;
class TProjectForm;

namespace Views {

class ProjectWindowMainChild : public AppLogic::MainWindowChild {
public:
  explicit ProjectWindowMainChild(TProjectForm& window);
  ~ProjectWindowMainChild() override;

  AppLogic::ChildKind childKind() const override;
  Project* childProject() const override;
  bool logPanelVisible() const override;
  void setLogPanelVisible(bool visible) override;
  std::uint32_t currentObjectId() const override;
  AppLogic::ProjectLayoutWindow* layoutWindow() override;
  void refreshFromServer() override;
  void showRowKinds(bool documents, bool assignments) override;

  // The project window being closed while its close hooks run (they ask
  // the main window to rebuild lists that must leave it out); null otherwise.
  static const QWidget* closingWindow();

private:
  friend class ::TProjectForm;
  class Layout;
  TProjectForm& fWindow;
  std::unique_ptr<Layout> fLayout;
};

// Marks the window as closing for the scope.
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
