// The Gantt chart beside the task tree: bars coloured by state, actual
// progress with a hatched estimate, milestones, summary shapes, routed link
// arrows, labels, a two-row date header over seven zoom levels, grid and today
// lines and shaded non-working time. The user drags bars to change dates and
// from bar to bar to link tasks; a click on a link opens the predecessors.
//
// The widget keeps its back buffer as its screen: a horizontal scroll shifts
// it and paints the uncovered strip, drag feedback is XORed into it, and a
// frozen chart shows the buffer as it was. Geometry, painting and drag logic
// live apart from the widget (GanttGeometry, GanttPainter, GanttDragController).
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string_view>

#include "CalendarGraphDataProvider.h"
#include "GanttChartState.h"
#include "GanttDragController.h"
#include "GanttPainter.h"
#include "Ui/Bitmap.h"
#include "Ui/CustomControl.h"
#include "Ui/Timer.h"

class QScrollBar;

namespace Ui {
class DrawGrid;
}

class CalendarGraph : public Ui::CustomControl, private GanttDragSurface {
public:
  using DataProvider = CalendarGraphDataProvider;
  using GDateTime = Vexil::DateTime::GDateTime;
  using StateColorTable = std::array<Ui::Color, 8>;
  using PredecessorsDialog = std::function<void(Vexil::Odb::OdbObject* successor, int linkIndex)>;

  // The eight Gantt state colours of the user's display options; the
  // application installs the source, the defaults stand without one.
  static void setStateColorSource(std::function<StateColorTable()> source);
  static StateColorTable stateColorTable();
  // The task predecessors dialog opened by a click on a link.
  static void setPredecessorsDialog(PredecessorsDialog dialog);

  CalendarGraph(QWidget* owner, DataProvider* provider);
  ~CalendarGraph() override;

  GanttChartState& state() { return fState; }
  TimeScale& timeScale() { return fState.fScale; }
  GanttDragController& dragController() { return fDrag; }

  // ---- the names grid ----
  void setGrid(Ui::DrawGrid* grid);

  // ---- vertical ----
  int setTopLine(int line);
  int topLine() const { return fState.fTopLine; }
  void onVScroll(int code, int pos);
  int verticalRange() const { return fState.fVScrollMax; }

  // ---- horizontal ----
  void onHScroll(int code, int pos);
  int setZoom(int level, bool keepPosition);
  int zoomIn();
  int zoomOut();
  int zoomLevel() const { return fState.fScale.fZoomLevel; }
  void updatePeriod();
  void extendPeriod(GDateTime start, GDateTime end) { fState.fScale.extendPeriod(start, end); }
  int horizontalPosition() const { return fState.fScale.horizontalPosition(); }
  void scrollToPosition(int pos) { onHScroll(4, pos); }
  int printWidth() const { return fState.fScale.printWidth(); }
  int snapX(int x, bool roundUp) const { return fState.fScale.snapX(x, roundUp); }

  // ---- colours ----
  void setBarStateCount(int n);
  void refreshColors();
  int barStateCount() const { return static_cast<int>(fState.fStateColors.size()); }

  // ---- painting ----
  void refresh();
  void freeze();
  void unfreeze();
  bool frozen() const { return fFrozen; }
  void preparePrint(double xScale, double fontScale);
  void assignFrom(CalendarGraph* other);
  // Points for UI scripts: "bar<line>.start" and "bar<line>.end", just inside
  // the ends of a task line's planned bar, where a drag moves that end;
  // "link<line>.<k>", a point on the shown route of the line's predecessor
  // link k, where a press opens that link.
  bool namedPoint(std::string_view name, int& x, int& y);
  // The cursor id last asked for (0 arrow, 1 to 4 the chart's own).
  int cursorId() const { return fCursorId; }

  // ---- switches ----
  bool& fShowLabels;
  bool& fShowNonWorkingTime;
  bool& fKeepOrigin;
  bool& fReadOnly;

  // ---- events; empty ones are not raised ----
  std::function<void(int code, int& pos)> OnVScroll;
  std::function<void(int topLine, int)> OnTopLineChanged;
  std::function<void(int line)> OnBarChanged;
  // The scroll ranges or positions changed (after the chart's own bars followed).
  std::function<void()> OnScrollBarsChanged;
  // The chart's scroll bars (made with its window); their actions arrive as
  // onHScroll and onVScroll codes.
  QScrollBar* horizontalScrollBar() const { return fHBar; }
  QScrollBar* verticalScrollBar() const { return fVBar; }

  // Tests: the mouse counts as captured while the left button is held,
  // unless this says otherwise.
  int fCaptureOverride = -1;

protected:
  void paint(Ui::Canvas& canvas) override;
  void mouseDown(Ui::MouseButton button, Ui::ShiftState shift, int x, int y) override;
  void mouseMove(Ui::ShiftState shift, int x, int y) override;
  void mouseUp(Ui::MouseButton button, Ui::ShiftState shift, int x, int y) override;
  void resized() override;

private:
  // GanttDragSurface
  void xorFrame(const Ui::Rect& r) override;
  void xorLine(Ui::Point a, Ui::Point b) override;
  void setDragCursor(int id) override;
  int dragCursor() const override { return fCursorId; }
  bool mouseCaptured() const override;
  void setAutoScrollTimer(bool on) override { fAutoScrollTimer.setEnabled(on); }
  void repaintNow() override { repaint(); }
  void invalidate() override { repaint(); }
  void editPredecessors(Vexil::Odb::OdbObject* successor, int k) override;
  void barChanged(int line) override;

  void syncClient();
  bool linkPoint(int line, int k, int& x, int& y);
  void ensureScrollBars();
  void placeScrollBars();
  void drawNamesCell(Ui::Canvas& canvas, int col, int row, const Ui::Rect& rect);
  void scrollBarsChanged();

  GanttChartState fState;
  GanttPainter fPainter{fState};
  GanttDragController fDrag{fState, *this};
  Ui::Timer fAutoScrollTimer;
  Ui::DrawGrid* fNamesGrid = nullptr;
  bool fFrozen = false;
  Ui::Bitmap fSnapshot;
  bool fButtonHeld = false;
  int fCursorId = 0;
  QScrollBar* fHBar = nullptr;
  QScrollBar* fVBar = nullptr;
};
