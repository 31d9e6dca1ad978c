/*
 * Draws and steers a Gantt chart as a control. fState holds the provider, time scale, scroll
 * positions, row layout and colours; fPainter draws from it, fDrag handles the mouse, and
 * GanttGeometry is built from it on demand to place bars and links. syncClient runs first in
 * painting, mouse input and horizontal scrolling, because it refreshes the drawing area the others
 * measure against. Scrolling changes fState, redraws, and then scrollBarsChanged writes ranges and
 * positions back to the bars. An optional names grid follows the top line, one row lower because
 * of its header.
 */
#include "CalendarGraph.h"

#include <QCursor>
#include <QPixmap>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWidget>
#include <algorithm>
#include <charconv>

#include "GanttGeometry.h"
#include "TimeScale.h"
#include "Ui/Canvas.h"
#include "Ui/Components.h"
#include "Ui/DrawGrid.h"
#include "Ui/NamedPoints.h"

// Q_INIT_RESOURCE may not be used inside a namespace, so this helper stands at file scope.
static void initGanttCursorResources() { Q_INIT_RESOURCE(GanttCursors); }

using Vexil::DateTime::GDateTime;

namespace {

// The colour source and the dialog below are shared by all charts. Setting a new source recolours
// no existing chart; that takes a call to refreshColors.
std::function<CalendarGraph::StateColorTable()> gColorSource;
CalendarGraph::PredecessorsDialog gPredecessorsDialog;

struct CursorResource {
  const char* name;
  int hotX, hotY;
};
// The order is fixed: setDragCursor takes ids 1 to 4 and reads entry id - 1, so id 4 is LINK with
// its hot spot at 0, 0.
const CursorResource kCursors[] = {
    {"CHANGESTART", 4, 6}, {"CHANGEEND", 11, 6}, {"CHANGEPOS", 7, 6}, {"LINK", 0, 0}};

std::string toStd(const Vexil::String::String& s) {
  return s.isEmpty() ? std::string() : std::string(s.c_str(), s.length());
}

}  // namespace

void CalendarGraph::setStateColorSource(std::function<StateColorTable()> source) {
  gColorSource = std::move(source);
}

CalendarGraph::StateColorTable CalendarGraph::stateColorTable() {
  if (gColorSource) return gColorSource();
  return {0xFF0000, 0x808080, 0xFFFF, 0xFF00, 0xFF, 0x8000, 0xFF00FF, 0x800000};
}

void CalendarGraph::setPredecessorsDialog(PredecessorsDialog dialog) { gPredecessorsDialog = std::move(dialog); }

// The public flags are references into fState, so writing chart.fShowLabels changes the state
// itself and there is no second copy to keep in step.
CalendarGraph::CalendarGraph(QWidget* owner, DataProvider* provider)
    : Ui::CustomControl(owner),
      fShowLabels(fState.fShowLabels),
      fShowNonWorkingTime(fState.fShowNonWorkingTime),
      fKeepOrigin(fState.fScale.fKeepOrigin),
      fReadOnly(fState.fReadOnly) {
  initGanttCursorResources();
  if (owner) Ui::registerComponent(widget(), "", "CalendarGraph");
  if (owner) Ui::setNamedPoints(widget(), [this](std::string_view n, int& x, int& y) { return namedPoint(n, x, y); });
  fState.fProvider = provider;
  // A new chart has one state colour; setBarStateCount adds the rest.
  fState.fStateColors = {stateColorTable()[0]};
  fAutoScrollTimer.setInterval(50);
  fAutoScrollTimer.OnTimer = [this] { fDrag.timerTick(); };
  if (provider) provider->setGraph(this);
  TimeScale::readEpochOffset();
  fState.fScale.fOrigin = GDateTime::now();
  // -1 means no zoom has been chosen. resized and refresh then skip the horizontal range, and the
  // first zoomIn leads to level 0.
  fState.fScale.fZoomLevel = -1;
}

CalendarGraph::~CalendarGraph() = default;

// The drawing area is the client size less the scroll bars: 800 x 600 with bars 16 pixels thick
// leaves 784 x 584. Without a widget there are no bars and the full size counts.
void CalendarGraph::syncClient() {
  Ui::Size s = clientSize();
  if (hasWidget()) {
    ensureScrollBars();
    s.width -= fVBar->sizeHint().width();
    s.height -= fHBar->sizeHint().height();
  }
  fState.fClient = s;
  fState.fScale.fWidth = s.width;
}

namespace {

// Scroll bar actions as the window system's scroll codes.
int scrollCode(int action) {
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub: return 0;
    case QAbstractSlider::SliderSingleStepAdd: return 1;
    case QAbstractSlider::SliderPageStepSub: return 2;
    case QAbstractSlider::SliderPageStepAdd: return 3;
    case QAbstractSlider::SliderMove: return 5;
    // The caller drops -1, so any other slider action leaves the chart where it is.
    default: return -1;
  }
}

}  // namespace

void CalendarGraph::ensureScrollBars() {
  // Creation happens once, so syncClient may call this freely. The bars are children of the
  // widget, which deletes them.
  if (fHBar) return;
  fHBar = new QScrollBar(Qt::Horizontal, widget());
  fVBar = new QScrollBar(Qt::Vertical, widget());
  for (QScrollBar* bar : {fHBar, fVBar}) {
    bar->setRange(0, 0);
    bar->setPageStep(1);
    // Qt emits actionTriggered after moving the slider position but before the value follows.
    // Writing the position back here makes the bar settle where the chart really went, for
    // instance when a scroll was refused at the last line.
    QObject::connect(bar, &QAbstractSlider::actionTriggered, bar, [this, bar](int action) {
      int code = scrollCode(action);
      if (code < 0) return;
      if (bar == fHBar) {
        onHScroll(code, bar->sliderPosition());
        bar->setSliderPosition(fState.fScale.horizontalPosition());
      } else {
        onVScroll(code, bar->sliderPosition());
        bar->setSliderPosition(fState.fVScrollPos);
      }
    });
  }
  placeScrollBars();
  fHBar->show();
  fVBar->show();
}

void CalendarGraph::placeScrollBars() {
  if (!fHBar) return;
  Ui::Size s = clientSize();
  int vw = fVBar->sizeHint().width(), hh = fHBar->sizeHint().height();
  fHBar->setGeometry(0, s.height - hh, s.width - vw, hh);
  fVBar->setGeometry(s.width - vw, 0, vw, s.height - hh);
}

void CalendarGraph::paint(Ui::Canvas& canvas) {
  syncClient();
  // While frozen the saved picture stands in for the chart, and the provider is not asked for
  // anything by the painter.
  if (fFrozen) {
    if (!fSnapshot.isNull()) {
      Ui::Rect r{0, 0, fSnapshot.width(), fSnapshot.height()};
      canvas.drawBitmap(fSnapshot, r, r);
    }
    return;
  }
  fPainter.paint(canvas, {0, 0, fState.fClient.width, fState.fClient.height});
  scrollBarsChanged();
}

void CalendarGraph::resized() {
  syncClient();
  placeScrollBars();
  if (fState.fScale.fZoomLevel >= 0) fState.fScale.updateHorizontalRange();
}

void CalendarGraph::scrollBarsChanged() {
  if (fHBar) {
    // Blocking signals keeps this write-back from reaching listeners as if the user had moved the
    // bars.
    QSignalBlocker h(fHBar), v(fVBar);
    fHBar->setRange(0, fState.fScale.horizontalRange());
    fHBar->setValue(fState.fScale.horizontalPosition());
    fVBar->setRange(0, std::max(0, fState.fVScrollMax));
    fVBar->setValue(fState.fVScrollPos);
  }
  if (OnScrollBarsChanged) OnScrollBarsChanged();
}

// ---- names grid ----

void CalendarGraph::setGrid(Ui::DrawGrid* grid) {
  // The old grid's callback holds this chart's pointer, so it is removed before the grid is let
  // go. Passing null therefore just detaches.
  if (fNamesGrid) fNamesGrid->OnDrawCell = nullptr;
  fNamesGrid = grid;
  if (!grid) return;
  grid->OnDrawCell = [this](Ui::Canvas& canvas, int col, int row, const Ui::Rect& rect, Ui::GridDrawState) {
    drawNamesCell(canvas, col, row, rect);
  };
  grid->setDefaultRowHeight(fState.fLineHeight - 1);
  grid->setRowCount(2);
  grid->setRowHeight(0, fState.fHeaderHeight);
  // Row 0 is the header and chart line n is grid row n + 1, so 25 lines need 26 rows.
  if (fState.fProvider) grid->setRowCount(fState.fProvider->lineCount() + 1);
}

void CalendarGraph::drawNamesCell(Ui::Canvas& canvas, int, int row, const Ui::Rect& rect) {
  if (!fState.fProvider) return;
  int lines = fState.fProvider->lineCount();
  std::string text;
  if (row == 0) {
    text = "Task";
  } else {
    text = "  ";
    // Rows past the last line and lines that are not tasks show only the indent.
    if (row - 1 < lines && fState.fProvider->isTaskLine(row - 1)) text += toStd(fState.fProvider->labelText(row - 1, true));
  }
  canvas.setBackgroundMode(Ui::BackgroundMode::Transparent);
  int top = rect.top + (rect.height() - canvas.textHeight(text)) / 2;
  int left = row == 0 ? rect.left + (rect.width() - canvas.textWidth(text)) / 2 : rect.left;
  canvas.textRect(rect, left, top, text);
  canvas.setBackgroundMode(Ui::BackgroundMode::Opaque);
}

// ---- vertical ----

int CalendarGraph::setTopLine(int line) {
  int lines = fState.fProvider ? fState.fProvider->lineCount() : 0;
  // A line out of range is ignored, not clamped: with 100 lines, asking for 100 leaves the top
  // line as it was. The result is the top line in force. OnTopLineChanged is not called here,
  // unlike in onVScroll.
  if (line < 0 || line >= lines || line == fState.fTopLine) return fState.fTopLine;
  fState.fTopLine = line;
  fState.fVScrollPos = line;
  repaint();
  if (fNamesGrid) fNamesGrid->setTopRow(line + 1);
  return line;
}

void CalendarGraph::onVScroll(int code, int pos) {
  // The hook sees the raw code and position even when the checks below reject them.
  if (OnVScroll) OnVScroll(code, pos);
  if (code < 0 || code > 5 || !fState.fProvider) return;
  GanttGeometry g(fState);
  int top = fState.fTopLine, target = top;
  switch (code) {
    case 0: target = top - 1; break;
    case 1: target = top + 1; break;
    case 2: target = g.pageUpLine(top); break;
    case 3: target = g.lastVisibleLine(); break;
    default: target = pos; break;
  }
  target = std::clamp(target, 0, std::max(0, fState.fVScrollMax));
  if (target < fState.fProvider->lineCount() && target < g.lineCount()) {
    fState.fTopLine = target;
    repaint();
  }
  if (fState.fTopLine != top) {
    fState.fVScrollPos = fState.fTopLine;
    if (OnTopLineChanged) OnTopLineChanged(fState.fTopLine, 0);
    if (fNamesGrid) fNamesGrid->setTopRow(fState.fTopLine + 1);
    // paint also writes fVScrollPos to the bar, and during the repaint above that was still the
    // old value, so the bar is set again here.
    scrollBarsChanged();
  }
}

// ---- horizontal ----

void CalendarGraph::onHScroll(int code, int pos) {
  syncClient();
  TimeScale::ScrollEffect e = fState.fScale.onHScroll(code, pos);
  if (e.kind == TimeScale::ScrollEffect::None) return;
  int width = fState.fClient.width;
  // The shortcut needs a live buffer and a shift smaller than the width; otherwise none of the old
  // picture could be reused and the whole chart is repainted.
  if (e.kind == TimeScale::ScrollEffect::Shift && !fFrozen && std::abs(e.dx) < width && !buffer().isNull()) {
    // Move the picture and paint only the strip it uncovered.
    Ui::Bitmap copy(buffer());
    // The source is a separate bitmap because the old and new places of the picture overlap.
    auto canvas = bufferCanvas();
    Ui::Rect src{0, 0, width, fState.fClient.height};
    canvas->drawBitmap(copy, src, src.translated(e.dx, 0));
    // A positive dx moves the picture right and uncovers the left side. With width 800, dx = 50
    // repaints columns 0 to 51 and the edge 797 to 799; dx = -50 repaints 747 to 799 and the edge
    // 0 to 2.
    Ui::Rect strip = e.dx > 0 ? Ui::Rect{0, 0, e.dx + 2, src.bottom}
                              : Ui::Rect{width + e.dx - 3, 0, width, src.bottom};
    // The frame and the edge rules (shading to the border, no grid line in
    // the last columns) moved with the picture: the far edge is painted too.
    Ui::Rect edge = e.dx > 0 ? Ui::Rect{width - 3, 0, width, src.bottom} : Ui::Rect{0, 0, 3, src.bottom};
    for (const Ui::Rect& r : {strip, edge}) {
      canvas->setClipRect(r);
      fPainter.paint(*canvas, r);
    }
    canvas.reset();
    updateRect(src);
  } else {
    repaint();
  }
  scrollBarsChanged();
}

int CalendarGraph::setZoom(int level, bool keepPosition) {
  syncClient();
  auto canvas = bufferCanvas();
  // The scale receives this canvas, so it must carry the chart's font before the call.
  canvas->setFont(fState.fFont);
  int result = fState.fScale.setZoom(level, keepPosition, fState.fProvider, *canvas);
  canvas.reset();
  // Level 0 is a valid zoom, so a result of 0 cannot by itself mean that nothing needs redrawing;
  // hence the separate test.
  if (result || level == 0) repaint();
  return result;
}

int CalendarGraph::zoomIn() {
  if (fState.fScale.fZoomLevel >= TimeScale::kZoomLevels - 1) return fState.fScale.fZoomLevel;
  return setZoom(fState.fScale.fZoomLevel + 1, true);
}

int CalendarGraph::zoomOut() {
  // Covers both the lowest level and -1, so zooming out never chooses a first level.
  if (fState.fScale.fZoomLevel <= 0) return fState.fScale.fZoomLevel;
  return setZoom(fState.fScale.fZoomLevel - 1, true);
}

void CalendarGraph::updatePeriod() {
  if (!fState.fProvider) return;
  syncClient();
  // Only the scale and the bars are brought up to date; a caller that wants the chart redrawn must
  // ask for it.
  fState.fScale.updatePeriod(fState.fProvider);
  scrollBarsChanged();
}

// ---- colours ----

void CalendarGraph::setBarStateCount(int n) {
  int old = barStateCount();
  if (n == old || n <= 0) return;
  StateColorTable table = stateColorTable();
  fState.fStateColors.resize(static_cast<size_t>(n));
  // Existing colours stay and only new entries are filled: going from 1 to 10 states takes 1 to 7
  // from the table and gives 8 and 9 the default. A smaller count just cuts the list.
  for (int i = old; i < n; ++i) fState.fStateColors[static_cast<size_t>(i)] = i > 7 ? fState.fDefaultBarColor : table[static_cast<size_t>(i)];
}

void CalendarGraph::refreshColors() {
  // The table has eight colours; states beyond keep the default bar colour.
  StateColorTable table = stateColorTable();
  for (size_t i = 0; i < fState.fStateColors.size(); ++i)
    fState.fStateColors[i] = i < table.size() ? table[i] : fState.fDefaultBarColor;
  refresh();
}

// ---- painting ----

void CalendarGraph::refresh() {
  // fLinkReach depends on the links, so it is emptied before the repaint in case they have
  // changed.
  fState.fLinkReach.clear();
  syncClient();
  if (fState.fScale.fZoomLevel >= 0) fState.fScale.updateHorizontalRange();
  repaint();
}

void CalendarGraph::freeze() {
  // Scrolling still changes fState while frozen, but it becomes visible only when unfreeze
  // repaints.
  fSnapshot = buffer();
  fFrozen = true;
}

void CalendarGraph::unfreeze() {
  fSnapshot = Ui::Bitmap();
  fFrozen = false;
  // A dialog may have changed links the provider was not told of.
  fState.fLinkReach.clear();
  repaint();
}

void CalendarGraph::preparePrint(double xScale, double fontScale) {
  fPainter.preparePrint(xScale, fontScale, Ui::kPixelsPerInch);
  if (fNamesGrid) {
    // The painter may have changed the heights for printing, so the names grid takes them over
    // again to stay level with the bars.
    fNamesGrid->setDefaultRowHeight(fState.fLineHeight - 1);
    fNamesGrid->setRowHeight(0, fState.fHeaderHeight);
  }
}

void CalendarGraph::assignFrom(CalendarGraph* other) {
  if (!other) return;
  syncClient();
  auto canvas = bufferCanvas();
  fPainter.assignFrom(other->fState, *canvas);
}

// ---- mouse ----

void CalendarGraph::mouseDown(Ui::MouseButton button, Ui::ShiftState shift, int x, int y) {
  syncClient();
  // The flag changes before fDrag is called, here and in mouseUp, so mouseCaptured already gives
  // the new answer during the gesture.
  if (button == Ui::MouseButton::Left) fButtonHeld = true;
  fDrag.mouseDown(button, shift, x, y);
}

void CalendarGraph::mouseMove(Ui::ShiftState shift, int x, int y) {
  syncClient();
  fDrag.mouseMove(shift, x, y);
}

void CalendarGraph::mouseUp(Ui::MouseButton button, Ui::ShiftState shift, int x, int y) {
  syncClient();
  if (button == Ui::MouseButton::Left) fButtonHeld = false;
  fDrag.mouseUp(button, shift, x, y);
}

bool CalendarGraph::mouseCaptured() const {
  // A negative override means none is set; 0 forces the answer to false and a positive value to
  // true.
  return fCaptureOverride >= 0 ? fCaptureOverride != 0 : fButtonHeld;
}

void CalendarGraph::xorFrame(const Ui::Rect& r) {
  auto canvas = bufferCanvas();
  canvas->drawFocusRect(r);
  // The second rectangle lies one pixel inside the first, which makes the frame two pixels thick.
  canvas->drawFocusRect({r.left + 1, r.top + 1, r.right - 1, r.bottom - 1});
  canvas.reset();
  updateRect(r);
}

// With the Xor pen, drawing the same line a second time restores the picture, so one call both
// shows and removes it.
void CalendarGraph::xorLine(Ui::Point a, Ui::Point b) {
  auto canvas = bufferCanvas();
  canvas->setPen({Ui::Colors::clWhite, 1, Ui::PenStyle::Solid, Ui::PenMode::Xor});
  canvas->moveTo(a.x, a.y);
  canvas->lineTo(b.x, b.y);
  canvas.reset();
  // The end points may come in any order, and right and bottom are exclusive. From (30, 5) to (10,
  // 20) the area is 10, 5, 31, 21; without the + 1 a level line would give an empty area.
  updateRect({std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x) + 1, std::max(a.y, b.y) + 1});
}

void CalendarGraph::setDragCursor(int id) {
  // The id is kept even without a widget to show it.
  fCursorId = id;
  if (!hasWidget()) return;
  if (id < 1 || id > 4) {
    widget()->setCursor(Qt::ArrowCursor);
    return;
  }
  const CursorResource& c = kCursors[id - 1];
  QPixmap pixmap(QString(":/cursors/%1.png").arg(c.name));
  widget()->setCursor(pixmap.isNull() ? QCursor(Qt::ArrowCursor) : QCursor(pixmap, c.hotX, c.hotY));
}

void CalendarGraph::editPredecessors(Vexil::Odb::OdbObject* successor, int k) {
  if (gPredecessorsDialog) gPredecessorsDialog(successor, k);
}

void CalendarGraph::barChanged(int line) {
  if (OnBarChanged) OnBarChanged(line);
}

// A provider that keeps the default state answers 0; the other two defaults
// are in this unit so that the interface has no source of its own.
int CalendarGraphDataProvider::barState(int) { return 0; }
void CalendarGraphDataProvider::assignFrom(CalendarGraphDataProvider*) {}
Vexil::Odb::OdbObject* CalendarGraphDataProvider::lineObject(int) { return nullptr; }
std::uint64_t CalendarGraphDataProvider::linkRevision() { return 0; }

// Finds a point where a press would hit link k of the given line. x and y are written only on
// success.
bool CalendarGraph::linkPoint(int line, int k, int& x, int& y) {
  if (!fState.fProvider) return false;
  GanttGeometry g(fState);
  const Ui::Rect body{0, fState.fHeaderHeight + 1, fState.fClient.width, fState.fClient.height};
  bool found = false;
  g.walkLinks([&](const GanttGeometry::LinkRoute& r) {
    // Returning true goes on to the next link. The return false further down ends the walk once
    // the wanted link was examined, whether or not a point was found.
    if (r.line != line || r.k != k) return true;
    // The middle of a segment where a press finds this link and no bar.
    for (std::size_t n = 1; n < r.points.size() && !found; ++n) {
      const int px = (r.points[n - 1].x + r.points[n].x) / 2, py = (r.points[n - 1].y + r.points[n].y) / 2;
      int hitLine = 0, hitK = 0, zone = 0;
      if (px < body.left || px >= body.right || py < body.top || py >= body.bottom) continue;
      // hitTestBar writes to hitLine as well, so the link's own result must be compared before it
      // is called.
      if (!g.linkAt(px, py, hitLine, hitK) || hitLine != line || hitK != k || g.hitTestBar(px, py, hitLine, zone))
        continue;
      x = px;
      y = py;
      found = true;
    }
    return false;
  });
  return found;
}

bool CalendarGraph::namedPoint(std::string_view name, int& x, int& y) {
  int line = -1;
  std::string_view end;
  if (Ui::numberedName(name, "link", line, end)) {
    int k = -1;
    const auto [p, ec] = std::from_chars(end.data(), end.data() + end.size(), k);
    // The whole remainder must be a number: "3" gives k = 3, while "3x" or nothing at all is
    // refused.
    return ec == std::errc() && p == end.data() + end.size() && linkPoint(line, k, x, y);
  }
  if (!Ui::numberedName(name, "bar", line, end) || (end != "start" && end != "end")) return false;
  DataProvider* provider = fState.fProvider;
  if (!provider || line < 0 || line >= provider->lineCount() || !provider->isTaskLine(line)) return false;
  // A line without an entry in fRowHeights has not been laid out, so it has no position to report.
  if (line >= static_cast<int>(fState.fRowHeights.size())) return false;
  GanttGeometry g(fState);
  const int xs = g.x(provider->plannedStart(line)), xe = g.x(provider->plannedEnd(line));
  // The points lie just inside the bar's ends: from 100 to 180 they are 101 and 178. For a bar
  // from 100 to 101 the end would fall at 99, so it is held at 101.
  x = end == "start" ? xs + 1 : std::max(xs + 1, xe - 2);
  y = g.rowTop(line) + g.rowHeight(line) / 2;
  return true;
}
