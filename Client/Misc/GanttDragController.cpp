/*
 * Turns mouse input on the chart into date changes and new links on the provider. A press picks
 * the mode, later moves swap old XOR feedback for new, and the release erases it and applies the
 * result. fOldFeedbackShown says there is a shape to erase and fNewFeedbackShown that one may be
 * drawn, so clearing the second turns a move into a pure erase. Handlers build their own
 * GanttGeometry because it keeps the scroll origin it was created with.
 */
#include "GanttDragController.h"

#include <algorithm>
#include <cstdlib>

#include "GanttGeometry.h"

using Vexil::DateTime::GDateTime;

GanttDragSurface::~GanttDragSurface() = default;

// Keeps the same vertical inset as the resize feedback: a row at 100 with height 20 gives 104 to
// 117. An erasing call must get the same dates, scroll origin and offset as the drawing call, or
// the XOR leaves traces.
Ui::Rect GanttDragController::frameRect(int line, int offset) const {
  GanttGeometry g(fState);
  int top = g.rowTop(line);
  CalendarGraphDataProvider& p = *fState.fProvider;
  int xs = g.x(p.plannedStart(line)), xe = g.x(p.plannedEnd(line));
  return {xs + offset, top + 4, xe + 1 + offset, top + g.rowHeight(line) - 3};
}

// The moving corner can cross the fixed one, so the corners are sorted first.
void GanttDragController::rubber(Ui::Point a, Ui::Point b) {
  fSurface.xorFrame({std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)});
}

void GanttDragController::mouseDown(Ui::MouseButton button, Ui::ShiftState, int x, int y) {
  if (button != Ui::MouseButton::Left || fState.fReadOnly || !fState.fProvider) return;
  fLastPoint = fPressPoint = {x, y};
  fMoveOffset = 0;
  GanttGeometry g(fState);
  int line = 0, zone = 0;
  if (g.hitTestBar(x, y, line, zone)) {
    // hitTestBar's zones 0, 1 and 2 have the values of kMove, kChangeStart and kChangeEnd;
    // renumber them together.
    fDragMode = zone;
    fDragLine = line;
    fOldFeedbackShown = false;
    fNewFeedbackShown = true;
    fPending = zone == 0;
    fLinkTarget = -1;
    return;
  }
  int k = 0;
  if (!g.linkAt(x, y, line, k)) return;
  Vexil::Odb::OdbObject* successor = fState.fProvider->lineObject(line);
  if (!successor) return;
  fSurface.freeze();
  try {
    fSurface.editPredecessors(successor, k);
  } catch (...) {
    fSurface.unfreeze();
    throw;
  }
  fSurface.unfreeze();
}

void GanttDragController::mouseMove(Ui::ShiftState shift, int x, int y) {
  fTimerPoint = {0, 0};
  if (!fState.fProvider) return;
  GanttGeometry g(fState);
  if (fPending) {
    int over = g.lineAtY(y - fState.fHeaderHeight);
    if (over == fDragLine) {
      // Pressed at x = 100, the bar stays put up to 105 and starts to move at 106.
      if (std::abs(x - fPressPoint.x) <= 5) return;
      fPending = false;
      fDragMode = kMove;
      fSurface.setDragCursor(1);
    } else {
      fPending = false;
      fDragMode = kLink;
      // Marks the source bar; mouseUp draws the same frame again to erase it.
      fSurface.xorFrame(frameRect(fDragLine, 0));
      fSurface.setDragCursor(4);
    }
    return;
  }
  if (fDragMode == kIdle) {
    fSurface.setAutoScrollTimer(false);
    int line = 0, zone = 0;
    if (g.hitTestBar(x, y, line, zone))
      fSurface.setDragCursor(zone == 1 ? 1 : zone == 2 ? 2 : 3);
    else if (fSurface.dragCursor() != 0)
      fSurface.setDragCursor(0);
    return;
  }
  // Losing the capture after three or more counted moves abandons the drag without touching the
  // provider; the repaint wipes leftover XOR shapes.
  if (!fSurface.mouseCaptured() && fDragMoveCount > 2) {
    fDragMoveCount = 0;
    fDragMode = kIdle;
    fSurface.invalidate();
    return;
  }
  ++fDragMoveCount;
  switch (fDragMode) {
    case kChangeStart:
    case kChangeEnd: {
      int top = g.rowTop(fDragLine);
      CalendarGraphDataProvider& p = *fState.fProvider;
      int fixedX = fDragMode == kChangeEnd ? g.x(p.plannedStart(fDragLine)) : g.x(p.plannedEnd(fDragLine)) + 1;
      Ui::Point fixed{fixedX, top + 4};
      Ui::Point moving{x, top + g.rowHeight(fDragLine) - 3};
      // Erase before fLastPoint changes: XOR removes the old frame only when its exact corners are
      // drawn again.
      if (fOldFeedbackShown) rubber(fixed, fLastPoint);
      if (fNewFeedbackShown) rubber(fixed, moving);
      fLastPoint = moving;
      fOldFeedbackShown = fNewFeedbackShown = true;
      break;
    }
    case kMove:
      if (fOldFeedbackShown) fSurface.xorFrame(frameRect(fDragLine, fMoveOffset));
      fMoveOffset = x - fPressPoint.x;
      if (fNewFeedbackShown) fSurface.xorFrame(frameRect(fDragLine, fMoveOffset));
      fOldFeedbackShown = fNewFeedbackShown = true;
      break;
    case kLink: {
      if (fOldFeedbackShown) fSurface.xorLine(fPressPoint, fLastPoint);
      if (fNewFeedbackShown) fSurface.xorLine(fPressPoint, {x, y});
      fLastPoint = {x, y};
      fOldFeedbackShown = fNewFeedbackShown = true;
      int line = 0, zone = 0;
      if (g.hitTestBar(x, y, line, zone)) {
        if (line != fDragLine && line != fLinkTarget) {
          if (fLinkTarget >= 0) fSurface.xorFrame(frameRect(fLinkTarget, 0));
          fSurface.xorFrame(frameRect(line, 0));
          fLinkTarget = line;
        }
      } else {
        if (fLinkTarget >= 0) fSurface.xorFrame(frameRect(fLinkTarget, 0));
        fLinkTarget = -1;
      }
      return;  // a link drag never scrolls
    }
    default:
      return;
  }
  autoScroll(shift, x, y);
}

// Scrolls one unit while the pointer is outside 0..width. The nested mouseMove calls pass a point
// on the edge, which takes the early return here and so ends the recursion.
void GanttDragController::autoScroll(Ui::ShiftState shift, int x, int y) {
  int width = fState.fClient.width;
  if (fReleasing || (x >= 0 && x <= width)) {
    fSurface.setAutoScrollTimer(false);
    return;
  }
  TimeScale& scale = fState.fScale;
  GDateTime oldOrigin = scale.fOrigin;
  fPending = false;
  fNewFeedbackShown = false;
  int edge = x < 1 ? 0 : width;
  mouseMove(shift, edge, y);  // erases the feedback
  if (x < 1)
    scale.scrollLeftOneUnit();
  else
    scale.scrollRightOneUnit();
  scale.updateHorizontalPosition();
  fSurface.repaintNow();
  // The repaint has already removed the old shape; erasing it once more would draw it.
  fOldFeedbackShown = false;
  fNewFeedbackShown = true;
  // If the content shifts 40 pixels left, the press point drops by 40 and a move's offset grows by
  // 40, so the bar stays with the pointer.
  fPressPoint.x += scale.dateToX(oldOrigin) - scale.dateToX(scale.fOrigin);
  mouseMove(shift, edge, y);  // draws it at the edge, attached to the content
  // Set after the nested moves, since mouseMove clears this point and their autoScroll stops the
  // timer.
  fTimerPoint = {x, y};
  fSurface.setAutoScrollTimer(true);
}

// Replays the last outside position, so scrolling goes on while the mouse rests.
void GanttDragController::timerTick() {
  fInTimer = true;
  mouseMove(0, fTimerPoint.x, fTimerPoint.y);
  fInTimer = false;
}

void GanttDragController::mouseUp(Ui::MouseButton button, Ui::ShiftState shift, int x, int y) {
  if (button != Ui::MouseButton::Left) return;
  CalendarGraphDataProvider* p = fState.fProvider;
  // A press on a body that never became a move is a click, not a shift by
  // the few pixels the hand trembled.
  bool wasPending = fPending;
  // Reset before the erasing move below, which could otherwise take an already released capture
  // for a lost drag and drop the edit.
  fDragMoveCount = 0;
  fPending = false;
  fNewFeedbackShown = false;
  fReleasing = true;
  mouseMove(shift, x, y);
  fReleasing = false;
  // With fPending cleared, the move above has set the offset to, say, 3; zero makes the kMove case
  // skip setStart.
  if (wasPending) fMoveOffset = 0;
  if (!p) {
    fDragMode = kIdle;
    return;
  }
  TimeScale& scale = fState.fScale;
  GDateTime d = scale.xToDate(x + scale.originX());
  switch (fDragMode) {
    case kChangeStart:
      if (x != fPressPoint.x) p->setStart(fDragLine, d, false);
      break;
    case kChangeEnd:
      if (x != fPressPoint.x) p->setEnd(fDragLine, d);
      break;
    case kLink: {
      fSurface.xorFrame(frameRect(fDragLine, 0));
      GanttGeometry g(fState);
      int line = 0, zone = 0;
      if (g.hitTestBar(x, y, line, zone)) {
        p->addLink(line, fDragLine, 2);
        fSurface.invalidate();
      }
      break;
    }
    case kMove:
      // The offset is added in pixels and converted back to a date, so its precision depends on
      // the current zoom.
      if (fMoveOffset != 0)
        p->setStart(fDragLine, scale.xToDate(scale.dateToX(p->plannedStart(fDragLine)) + fMoveOffset), true);
      break;
    default:
      break;
  }
  fSurface.barChanged(fDragLine);
  if (scale.updateHorizontalRange()) fSurface.invalidate();
  fDragMode = kIdle;
}
