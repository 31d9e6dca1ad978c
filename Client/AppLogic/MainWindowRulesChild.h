// What the main window asks of its child windows for its rules and its View
// menu. A view implements it; the main window finds it on the active child.
#pragma once

#include <cstdint>

#include "MainWindowRules.h"

class Project;

namespace AppLogic {

class ProjectLayoutWindow;

class MainWindowChild {
public:
  virtual ~MainWindowChild() = default;
  virtual ChildKind childKind() const = 0;
  // The project a project window shows; null for other views.
  virtual Project* childProject() const { return nullptr; }
  virtual bool logPanelVisible() const { return false; }
  // Shows or hides the log panel with its splitter.
  virtual void setLogPanelVisible(bool) {}
  // The id of the task or document the view has selected; 0 for none.
  virtual std::uint32_t currentObjectId() const { return 0; }
  // The layout side of a project window; null for other views.
  virtual ProjectLayoutWindow* layoutWindow() { return nullptr; }
  // The project window's refresh from the server.
  virtual void refreshFromServer() {}
  // Document and assignment rows of a project window.
  virtual void showRowKinds(bool /*documents*/, bool /*assignments*/) {}
  // Re-reads what the view shows (after a full refresh).
  virtual void refresh() {}
  // No repainting from storage changes in between (around a cut or paste).
  virtual void beginUpdate() {}
  virtual void endUpdate() {}
};

}  // namespace AppLogic
