// The MDI frame: a main window whose client area holds the document windows.
// It keeps their order (index 0 = the active one), arranges them, merges the
// active child's menu into its own by group index, lists the children in a
// window menu, and gives a maximised child's tool bar a place in the frame.
#pragma once

#include <QAction>
#include <QMainWindow>
#include <QPointer>
#include <vector>

#include "Geometry.h"

class QMdiArea;
class QMdiSubWindow;

namespace Ui {

class MdiChild;
class TMainMenu;
class TMenuItem;

enum class TileMode { Horizontal, Vertical };

class MdiFrame : public QMainWindow {
public:
  MdiFrame(const char* name, const char* className = "TForm");
  ~MdiFrame() override;

  QMdiArea* mdiArea() const { return fArea; }
  // The strip between the menu bar and the MDI area (vertical layout), for
  // the frame's tool-bar panel.
  QWidget* topArea() const { return fTop; }
  // Shows child as a document window of this frame and activates it.
  void addChild(MdiChild* child);
  int mdiChildCount() const;
  // Index 0 is the active child, then the others from the most recently active.
  MdiChild* mdiChild(int index) const;
  MdiChild* activeMdiChild() const;

  void cascade();
  // Horizontal: one above the other, full width; vertical: side by side.
  void tile(TileMode mode);
  void minimizeAll();
  // Lines minimised children up along the bottom edge.
  void arrangeIcons();

  // The frame's menu, shown in its menu bar, with the active child's merged.
  void setMainMenu(TMainMenu* menu);
  TMainMenu* mainMenu() const { return fMainMenu; }
  // The submenu that lists the open children after its own items.
  void setWindowMenu(TMenuItem* item);
  // The panel a maximised active child's tool bar moves into.
  void setChildToolbarPanel(QWidget* panel);
  QWidget* childToolbarPanel() const { return fChildToolbarPanel; }

  // While terminating, activations change nothing.
  bool terminating() const { return fTerminating; }
  void setTerminating(bool on) { fTerminating = on; }

  // The rectangles of a tiling of count windows in area.
  static std::vector<Rect> tileRects(int count, const Rect& area, TileMode mode);

private:
  friend class MdiChild;
  void subWindowActivated(QMdiSubWindow* window);
  void childGone(MdiChild* child);
  void refreshWindowMenu(const MdiChild* gone = nullptr);
  void mergeMenuOf(MdiChild* child);

  QWidget* fTop;
  QMdiArea* fArea;
  std::vector<QPointer<MdiChild>> fOrder;  // most recently active first
  QPointer<MdiChild> fActive;
  TMainMenu* fMainMenu = nullptr;
  QPointer<TMenuItem> fWindowMenu;
  std::vector<QPointer<QAction>> fWindowItems;
  QPointer<QWidget> fChildToolbarPanel;
  bool fTerminating = false;
  bool fMaximizeNext = false;
};

}  // namespace Ui
