// A document window of the MDI frame: a form with window state and bounds,
// activation and deactivation events, the close protocol (close query, then
// a close action that by default minimises and that views set to free), and a
// tool-bar panel that moves into the frame while the view is maximised.
#pragma once

#include <QPointer>
#include <functional>

#include "Form.h"
#include "Geometry.h"
#include "ToolbarPlacement.h"

class QMdiSubWindow;
class QVBoxLayout;

namespace Ui {

class MdiFrame;
class TMainMenu;
class TPanel;
class TToolBar;

enum class WindowState { Normal, Minimized, Maximized };

class MdiChild : public Form {
public:
  MdiChild(const char* name, const char* className = "TMdiChildForm");
  ~MdiChild() override;

  // Set by MdiFrame::addChild.
  MdiFrame* frame() const;
  QMdiSubWindow* subWindow() const;

  WindowState windowState() const;
  void setWindowState(WindowState s);
  // The window's bounds within the frame's client area.
  Rect bounds() const;
  void setBounds(const Rect& r);
  bool isActive() const;
  void activate();

  // The view's own menu, merged into the frame's while the view is active.
  TMainMenu* mainMenu() const { return fMainMenu; }
  void setMainMenu(TMainMenu* menu) { fMainMenu = menu; }

  // The tool-bar panel (top of the view) and the tool bar in it.
  TPanel* ToolbarPanel;
  TToolBar* ToolBar;
  // Where derived views put their controls, below the tool-bar panel.
  QWidget* clientArea() const { return fClient; }
  ToolbarPlace toolbarPlace() const { return fToolbarPlace; }
  bool inActivation() const { return fInActivation; }

  std::function<void()> OnActivate;
  std::function<void()> OnDeactivate;

protected:
  virtual void formActivate();
  virtual void formDeactivate();
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  friend class MdiFrame;
  void frameActivated();
  void frameDeactivated();
  void stateChanged();
  void placeToolbar(ToolbarPlace place);

  MdiFrame* fFrame = nullptr;
  QPointer<QWidget> fFrameGuard;
  QPointer<QWidget> fPanelGuard;
  QPointer<QWidget> fSubWindow;  // the QMdiSubWindow
  TMainMenu* fMainMenu = nullptr;
  QVBoxLayout* fLayout;
  QWidget* fClient;
  ToolbarPlace fToolbarPlace = ToolbarPlace::Child;
  bool fInActivation = false;
};

}  // namespace Ui
