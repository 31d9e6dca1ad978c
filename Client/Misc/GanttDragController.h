// Mouse editing of the Gantt chart without a widget: presses, moves, releases
// and auto-scroll ticks come in; provider calls (setStart, setEnd, addLink)
// and XOR feedback, cursor and timer requests to a surface go out.
#pragma once

#include "GanttChartState.h"
#include "Ui/Geometry.h"
#include "Ui/Keyboard.h"

namespace Vexil::Odb {
class OdbObject;
}

// What the controller needs from the widget (or a test's fake).
class GanttDragSurface {
public:
  virtual ~GanttDragSurface();
  // The double dotted focus rectangle (r and its 1-pixel inset), XOR: twice erases.
  virtual void xorFrame(const Ui::Rect& r) = 0;
  // A white XOR line from a to b (end pixel left out).
  virtual void xorLine(Ui::Point a, Ui::Point b) = 0;
  // 0 arrow, 1 "CHANGESTART", 2 "CHANGEEND", 3 "CHANGEPOS", 4 "LINK".
  virtual void setDragCursor(int id) = 0;
  virtual int dragCursor() const = 0;
  virtual bool mouseCaptured() const = 0;
  virtual void setAutoScrollTimer(bool on) = 0;
  // Paint everything now (after an auto-scroll step) / soon.
  virtual void repaintNow() = 0;
  virtual void invalidate() = 0;
  virtual void freeze() = 0;
  virtual void unfreeze() = 0;
  // The task predecessors dialog for successor with link k selected.
  virtual void editPredecessors(Vexil::Odb::OdbObject* successor, int k) = 0;
  virtual void barChanged(int line) = 0;
};

class GanttDragController {
public:
  enum Mode { kMove = 0, kChangeStart = 1, kChangeEnd = 2, kIdle = 3, kLink = 4 };

  GanttDragController(GanttChartState& state, GanttDragSurface& surface) : fState(state), fSurface(surface) {}

  void mouseDown(Ui::MouseButton button, Ui::ShiftState shift, int x, int y);
  void mouseMove(Ui::ShiftState shift, int x, int y);
  void mouseUp(Ui::MouseButton button, Ui::ShiftState shift, int x, int y);
  // The 50 ms auto-scroll timer.
  void timerTick();

  int fDragMode = kIdle;
  int fDragLine = 0;
  int fLinkTarget = -1;
  Ui::Point fLastPoint;
  Ui::Point fPressPoint;
  int fMoveOffset = 0;
  bool fOldFeedbackShown = false;
  bool fNewFeedbackShown = false;
  bool fPending = false;
  int fDragMoveCount = 0;
  Ui::Point fTimerPoint;
  bool fInTimer = false;

private:
  Ui::Rect frameRect(int line, int offset) const;
  void rubber(Ui::Point a, Ui::Point b);
  void autoScroll(Ui::ShiftState shift, int x, int y);

  GanttChartState& fState;
  GanttDragSurface& fSurface;
  bool fReleasing = false;
};
