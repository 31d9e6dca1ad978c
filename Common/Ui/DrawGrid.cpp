/*
 * Draws and steers a grid of cells that scrolls by whole rows and columns. A scroll-area window
 * turns Qt events into plain calls on DrawGrid, which holds the sizes, the scroll position, the
 * current cell and any drag in progress. Clicks and navigation keys end in focusCell, which asks
 * selectCell, moves the current cell, scrolls it into view and then raises click. paintCells,
 * cellRect and mouseToCell each walk the fixed cells first and then jump to the top row and left
 * column, so a change to that layout rule has to be made in all three.
 */
#include "DrawGrid.h"

#include <QAbstractScrollArea>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "Canvas.h"
#include "QtCanvas.h"
#include "QtConvert.h"
#include "QtInput.h"

namespace Ui {

// The grid's window: hands paint, mouse, key and scroll events to the grid.
class DrawGridWidget final : public QAbstractScrollArea {
public:
  DrawGridWidget(DrawGrid& grid, QWidget* parent) : QAbstractScrollArea(parent), fGrid(&grid) {
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt reports moves only while a button is held, and the sizing cursor would
    // not appear when the mouse just passes over a column border.
    viewport()->setMouseTracking(true);
    setFrameShape(QFrame::StyledPanel);
    // The bars count in rows and columns, not in pixels, so a bar's value is directly the new top
    // row or left column.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
      if (fGrid && !fUpdating) fGrid->setTopRow(v);
    });
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
      if (fGrid && !fUpdating) fGrid->setLeftCol(v);
    });
  }
  // When Qt destroys the window first, through its parent, clearing fWidget keeps ~DrawGrid from
  // deleting it a second time.
  ~DrawGridWidget() override {
    if (fGrid) fGrid->fWidget = nullptr;
  }

  void detach() { fGrid = nullptr; }

  void syncScrollBars(int vMin, int vMax, int vValue, int vPage, int hMin, int hMax, int hValue,
                      int hPage, bool tracking) {
    // setRange and setValue may emit valueChanged, because Qt bends the value into the range. The
    // flag keeps such a change from coming back as a scroll: with vMax 6 and a top row of 9 the
    // bar shows 6 while the grid stays at 9.
    fUpdating = true;
    QScrollBar* v = verticalScrollBar();
    v->setRange(vMin, std::max(vMin, vMax));
    v->setPageStep(std::max(1, vPage));
    v->setValue(vValue);
    // With tracking off, Qt reports a dragged thumb's value only on release, so the grid does not
    // scroll during the drag.
    v->setTracking(tracking);
    QScrollBar* h = horizontalScrollBar();
    h->setRange(hMin, std::max(hMin, hMax));
    h->setPageStep(std::max(1, hPage));
    h->setValue(hValue);
    h->setTracking(tracking);
    fUpdating = false;
  }

protected:
  void paintEvent(QPaintEvent*) override {
    if (!fGrid) return;
    QPainter painter(viewport());
    QtCanvas canvas(painter);
    // An exception must not unwind through Qt's event loop; the failed check
    // has been logged where it was raised.
    try {
      fGrid->paintCells(canvas);
    } catch (const std::exception&) {
    }
  }
  void resizeEvent(QResizeEvent* e) override {
    QAbstractScrollArea::resizeEvent(e);
    if (!fGrid) return;
    // The position is settled before the bars read it, and resized() comes last so that a derived
    // control finds both up to date.
    fGrid->clampPosition();
    fGrid->updateScrollBars();
    fGrid->resized();
  }
  void mousePressEvent(QMouseEvent* e) override {
    if (!fGrid) return;
    QPoint p = e->position().toPoint();
    fGrid->mouseDown(toMouseButton(e->button()), toShiftState(e->modifiers(), e->buttons()), p.x(), p.y());
  }
  // Qt sends this event in place of the second press, so the grid gets dblClick for the left
  // button and then a mouseDown marked ssDouble. DrawGrid::mouseDown uses that mark to leave the
  // focus, the current cell and drags alone.
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    if (!fGrid) return;
    QPoint p = e->position().toPoint();
    if (e->button() == Qt::LeftButton) fGrid->dblClick();
    if (!fGrid) return;
    fGrid->mouseDown(toMouseButton(e->button()),
                     toShiftState(e->modifiers(), e->buttons()) | ssDouble, p.x(), p.y());
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (!fGrid) return;
    QPoint p = e->position().toPoint();
    fGrid->mouseMove(toShiftState(e->modifiers(), e->buttons()), p.x(), p.y());
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (!fGrid) return;
    QPoint p = e->position().toPoint();
    fGrid->mouseUp(toMouseButton(e->button()), toShiftState(e->modifiers(), e->buttons()), p.x(), p.y());
  }
  void keyPressEvent(QKeyEvent* e) override {
    if (!fGrid) return;
    int key = toVirtualKey(e);
    if (key) fGrid->keyDown(key, toShiftState(e->modifiers(), Qt::NoButton));
    if (!fGrid) return;
    QString text = e->text();
    if (!text.isEmpty()) {
      // toUcs4 joins surrogate pairs, so a character outside the basic plane arrives as one code
      // point. A key that has both a virtual code and a text goes through keyDown first and
      // keyPress second.
      char32_t ch = text.toUcs4().value(0);
      fGrid->keyPress(ch);
    }
  }
  void keyReleaseEvent(QKeyEvent* e) override {
    if (!fGrid) return;
    int key = toVirtualKey(e);
    if (key) fGrid->keyUp(key, toShiftState(e->modifiers(), Qt::NoButton));
  }
  void focusInEvent(QFocusEvent* e) override {
    QAbstractScrollArea::focusInEvent(e);
    viewport()->update();
    if (fGrid) fGrid->focusChanged(true);
  }
  void focusOutEvent(QFocusEvent* e) override {
    QAbstractScrollArea::focusOutEvent(e);
    viewport()->update();
    if (fGrid) fGrid->focusChanged(false);
  }
  // When this returns false, QWidget passes the Tab key on to keyPressEvent, which is how it
  // reaches keyDown.
  bool focusNextPrevChild(bool next) override {
    // With Tab navigation the grid keeps Tab for moving between cells.
    if (fGrid && (fGrid->options() & goTabs)) return false;
    return QAbstractScrollArea::focusNextPrevChild(next);
  }

private:
  DrawGrid* fGrid;
  bool fUpdating = false;
};

DrawGrid::DrawGrid(QWidget* parent) : fParent(parent) {
  fColWidths.assign(5, fDefaultColWidth);
  fRowHeights.assign(5, fDefaultRowHeight);
  // The window comes last because widget() sets up the scroll bars at once, and they are computed
  // from the widths and heights filled in above.
  if (parent) widget();
}

DrawGrid::~DrawGrid() {
  if (fWidget) {
    // Detaching first matters: events that Qt sends while the window is torn down, and the
    // window's own destructor, then find no grid instead of one that is half destroyed.
    fWidget->detach();
    delete fWidget;
  }
}

QWidget* DrawGrid::widget() {
  if (!fWidget) {
    fWidget = new DrawGridWidget(*this, fParent);
    // setEnabled may have been called before there was a window, so the remembered state is
    // applied here.
    fWidget->setEnabled(fEnabled);
    updateScrollBars();
  }
  return fWidget;
}

// ---- shape ----

void DrawGrid::setRowCount(int n) {
  n = std::max(n, 0);
  // Rows that remain keep their heights; only rows added at the end get the default height.
  fRowHeights.resize(static_cast<size_t>(n), fDefaultRowHeight);
  clampPosition();
  updateScrollBars();
  invalidate();
}

void DrawGrid::setColCount(int n) {
  n = std::max(n, 0);
  fColWidths.resize(static_cast<size_t>(n), fDefaultColWidth);
  clampPosition();
  updateScrollBars();
  invalidate();
}

void DrawGrid::setFixedRows(int n) {
  fFixedRows = std::clamp(n, 0, rowCount());
  // Changing the fixed rows sends the scroll position and the current row back to the first
  // scrolling row, without asking selectCell or raising an event. If every row is fixed, both
  // equal rowCount() and name no cell.
  fTopRow = fFixedRows;
  fRow = fFixedRows;
  clampPosition();
  updateScrollBars();
  invalidate();
}

void DrawGrid::setFixedCols(int n) {
  fFixedCols = std::clamp(n, 0, colCount());
  fLeftCol = fFixedCols;
  fCol = fFixedCols;
  clampPosition();
  updateScrollBars();
  invalidate();
}

void DrawGrid::setDefaultRowHeight(int h) {
  fDefaultRowHeight = h;
  std::fill(fRowHeights.begin(), fRowHeights.end(), h);
  rowHeightsChanged();
  updateScrollBars();
  invalidate();
}

void DrawGrid::setDefaultColWidth(int w) {
  fDefaultColWidth = w;
  std::fill(fColWidths.begin(), fColWidths.end(), w);
  colWidthsChanged();
  updateScrollBars();
  invalidate();
}

int DrawGrid::colWidth(int col) const {
  if (col < 0 || col >= colCount()) return fDefaultColWidth;
  return fColWidths[static_cast<size_t>(col)];
}

void DrawGrid::setColWidth(int col, int width) {
  if (col < 0 || col >= colCount()) return;
  width = std::max(width, 0);
  // Column sizing calls this on each mouse move, so an unchanged width ends here without notifying
  // the derived control or repainting.
  if (fColWidths[static_cast<size_t>(col)] == width) return;
  fColWidths[static_cast<size_t>(col)] = width;
  colWidthsChanged();
  updateScrollBars();
  invalidate();
}

int DrawGrid::rowHeight(int row) const {
  if (row < 0 || row >= rowCount()) return fDefaultRowHeight;
  return fRowHeights[static_cast<size_t>(row)];
}

void DrawGrid::setRowHeight(int row, int height) {
  if (row < 0 || row >= rowCount()) return;
  height = std::max(height, 0);
  if (fRowHeights[static_cast<size_t>(row)] == height) return;
  fRowHeights[static_cast<size_t>(row)] = height;
  rowHeightsChanged();
  updateScrollBars();
  invalidate();
}

void DrawGrid::setGridLineWidth(int w) {
  fGridLineWidth = std::max(w, 0);
  updateScrollBars();
  invalidate();
}

void DrawGrid::setOptions(GridOptions o) {
  fOptions = o;
  updateScrollBars();
  invalidate();
}

void DrawGrid::setScrollBars(ScrollBars s) {
  fScrollBars = s;
  updateScrollBars();
}

// The strip for the line is reserved in every row as soon as either kind of horizontal line is on,
// so fixed and scrolling cells share one spacing. Whether the line is drawn in it is decided per
// cell in paintCells.
int DrawGrid::lineWidthH() const { return (fOptions & (goHorzLine | goFixedHorzLine)) ? fGridLineWidth : 0; }
int DrawGrid::lineWidthV() const { return (fOptions & (goVertLine | goFixedVertLine)) ? fGridLineWidth : 0; }

int DrawGrid::fixedHeight() const {
  int h = 0;
  // Both limits are needed: setRowCount may shrink the grid below fFixedRows, which it leaves as
  // it is.
  for (int r = 0; r < fFixedRows && r < rowCount(); ++r) h += rowExtent(r);
  return h;
}

int DrawGrid::fixedWidth() const {
  int w = 0;
  for (int c = 0; c < fFixedCols && c < colCount(); ++c) w += colExtent(c);
  return w;
}

// ---- position ----

int DrawGrid::maxTopRow() const {
  int avail = clientSize().height - fixedHeight();
  int r = rowCount() - 1;
  int used = 0;
  while (r >= fFixedRows) {
    used += rowExtent(r);
    if (used > avail) break;
    --r;
  }
  return std::max(fFixedRows, std::min(r + 1, rowCount() - 1));
}

int DrawGrid::maxLeftCol() const {
  int avail = clientSize().width - fixedWidth();
  int c = colCount() - 1;
  int used = 0;
  while (c >= fFixedCols) {
    used += colExtent(c);
    if (used > avail) break;
    --c;
  }
  return std::max(fFixedCols, std::min(c + 1, colCount() - 1));
}

void DrawGrid::clampPosition() {
  // Taking the larger value keeps the upper limit from falling below the lower one, which
  // std::clamp does not allow. In a grid without scrolling rows the position is then fFixedRows,
  // an index without a cell, so users of fRow and fTopRow must still check against rowCount().
  int lastRow = std::max(fFixedRows, rowCount() - 1);
  int lastCol = std::max(fFixedCols, colCount() - 1);
  fTopRow = std::clamp(fTopRow, fFixedRows, lastRow);
  fLeftCol = std::clamp(fLeftCol, fFixedCols, lastCol);
  fRow = std::clamp(fRow, fFixedRows, lastRow);
  fCol = std::clamp(fCol, fFixedCols, lastCol);
}

void DrawGrid::setTopRow(int row) {
  // The limit is the last row, not maxTopRow(), so a caller can scroll further than the scroll bar
  // reaches.
  row = std::clamp(row, fFixedRows, std::max(fFixedRows, rowCount() - 1));
  // Stopping here on an unchanged row means that topLeftChanged reports real scrolling only.
  if (row == fTopRow) return;
  fTopRow = row;
  updateScrollBars();
  invalidate();
  topLeftChanged();
}

void DrawGrid::setLeftCol(int col) {
  col = std::clamp(col, fFixedCols, std::max(fFixedCols, colCount() - 1));
  if (col == fLeftCol) return;
  fLeftCol = col;
  updateScrollBars();
  invalidate();
  topLeftChanged();
}

void DrawGrid::setCol(int col) { focusCell(col, fRow); }
void DrawGrid::setRow(int row) { focusCell(fCol, row); }

void DrawGrid::focusCell(int col, int row) {
  // The click is raised for any move that selectCell allows, even to the cell that is already
  // current; keyDown checks for a real change before it calls this.
  if (moveCurrent(col, row)) click();
}

bool DrawGrid::moveCurrent(int col, int row) {
  if (col < fFixedCols || col >= colCount() || row < fFixedRows || row >= rowCount()) return false;
  // selectCell is asked before anything changes, so a refusal leaves the current cell, the scroll
  // position and the picture as they were.
  if (!selectCell(col, row)) return false;
  int oldRow = fRow;
  int oldCol = fCol;
  fCol = col;
  fRow = row;
  scrollInView(col, row);
  if (fOptions & goRowSelect) {
    // The old row loses its highlight and the new one gains it. If scrollInView scrolled, the
    // whole view is already due for a repaint and these calls add nothing.
    invalidateRow(oldRow);
    invalidateRow(row);
  } else {
    invalidateCell(oldCol, oldRow);
    invalidateCell(col, row);
  }
  return true;
}

void DrawGrid::scrollInView(int col, int row) {
  if (row >= fFixedRows && row < rowCount()) {
    if (row < fTopRow) {
      setTopRow(row);
    } else {
      int avail = clientSize().height - fixedHeight();
      int top = fTopRow;
      auto span = [&](int from) {
        int h = 0;
        for (int r = from; r <= row; ++r) h += rowExtent(r);
        return h;
      };
      while (top < row && span(top) > avail) ++top;
      setTopRow(top);
    }
  }
  if (col >= fFixedCols && col < colCount()) {
    if (col < fLeftCol) {
      setLeftCol(col);
    } else {
      int avail = clientSize().width - fixedWidth();
      int left = fLeftCol;
      auto span = [&](int from) {
        int w = 0;
        for (int c = from; c <= col; ++c) w += colExtent(c);
        return w;
      };
      while (left < col && span(left) > avail) ++left;
      setLeftCol(left);
    }
  }
}

int DrawGrid::visibleRowCount() const {
  int avail = clientSize().height - fixedHeight();
  int n = 0;
  int used = 0;
  for (int r = fTopRow; r < rowCount(); ++r) {
    used += rowExtent(r);
    // The line below the last row may be cut off without the row counting as hidden. With rows of
    // 24 plus a line of 1 and 99 pixels available, four rows need 100 and still count as four.
    if (used > avail + lineWidthH()) break;
    ++n;
  }
  return n;
}

int DrawGrid::visibleColCount() const {
  int avail = clientSize().width - fixedWidth();
  int n = 0;
  int used = 0;
  for (int c = fLeftCol; c < colCount(); ++c) {
    used += colExtent(c);
    if (used > avail + lineWidthV()) break;
    ++n;
  }
  return n;
}

Rect DrawGrid::cellRect(int col, int row) const {
  if (col < 0 || col >= colCount() || row < 0 || row >= rowCount()) return {};
  Size client = clientSize();
  int x = 0;
  if (col < fFixedCols) {
    for (int c = 0; c < col; ++c) x += colExtent(c);
  } else {
    // A scrolling column left of fLeftCol has no place on the screen; the others are measured from
    // the end of the fixed columns.
    if (col < fLeftCol) return {};
    x = fixedWidth();
    for (int c = fLeftCol; c < col; ++c) x += colExtent(c);
  }
  int y = 0;
  if (row < fFixedRows) {
    for (int r = 0; r < row; ++r) y += rowExtent(r);
  } else {
    if (row < fTopRow) return {};
    y = fixedHeight();
    for (int r = fTopRow; r < row; ++r) y += rowExtent(r);
  }
  // Only a cell that starts outside the client area is empty. One that is partly visible keeps its
  // full size, so its rectangle may reach past the edge.
  if (x >= client.width || y >= client.height) return {};
  return {x, y, x + colWidth(col), y + rowHeight(row)};
}

bool DrawGrid::mouseToCell(int x, int y, int& col, int& row) const {
  col = -1;
  row = -1;
  if (x < 0 || y < 0) return false;
  int cx = 0;
  for (int c = 0; c < colCount(); ++c) {
    // After the fixed columns the walk jumps to the first one on screen: with 1 fixed column and
    // fLeftCol 4, column 4 follows column 0.
    if (c == fFixedCols) c = std::max(c, fLeftCol);
    if (c >= colCount()) break;
    int e = colExtent(c);
    // The extent includes the grid line, so a point on the line belongs to the cell before it.
    if (x < cx + e) {
      col = c;
      break;
    }
    cx += e;
  }
  int cy = 0;
  for (int r = 0; r < rowCount(); ++r) {
    if (r == fFixedRows) r = std::max(r, fTopRow);
    if (r >= rowCount()) break;
    int e = rowExtent(r);
    if (y < cy + e) {
      row = r;
      break;
    }
    cy += e;
  }
  if (col < 0 || row < 0) {
    col = row = -1;
    return false;
  }
  return true;
}

// ---- look and window ----

void DrawGrid::setColor(Color c) {
  fColor = c;
  invalidate();
}

void DrawGrid::setFixedColor(Color c) {
  fFixedColor = c;
  invalidate();
}

void DrawGrid::setEnabled(bool on) {
  fEnabled = on;
  if (fWidget) fWidget->setEnabled(on);
}

bool DrawGrid::focused() const { return fWidget && fWidget->hasFocus(); }

void DrawGrid::setFocus() {
  if (fWidget) fWidget->setFocus(Qt::OtherFocusReason);
}

Size DrawGrid::clientSize() const {
  // Without a window the stored size stands in, which lets scrolling and hit testing work without
  // a display.
  if (!fWidget) return fClientSize;
  QSize s = fWidget->viewport()->size();
  return {s.width(), s.height()};
}

void DrawGrid::setClientSize(Size s) {
  fClientSize = s;
  if (fWidget) {
    // The difference between window and viewport covers the frame and any visible scroll bars, so
    // the viewport itself gets the requested size.
    QSize frame = fWidget->size() - fWidget->viewport()->size();
    fWidget->resize(s.width + frame.width(), s.height + frame.height());
  }
  clampPosition();
  updateScrollBars();
}

void DrawGrid::setCursor(Cursor c) {
  if (fWidget) fWidget->viewport()->setCursor(toQtCursor(c));
}

void DrawGrid::invalidate() {
  // update() only schedules the painting, and Qt merges several requests into one paint event, so
  // setters can call this freely.
  if (fWidget) fWidget->viewport()->update();
}

void DrawGrid::invalidateCell(int col, int row) {
  if (!fWidget) return;
  Rect r = cellRect(col, row);
  // The area is widened by the grid lines, which paintCells draws outside the cell's rectangle.
  if (!r.isEmpty()) fWidget->viewport()->update(toQRect(r).adjusted(0, 0, lineWidthV(), lineWidthH()));
}

void DrawGrid::invalidateRow(int row) {
  if (!fWidget) return;
  // Any visible cell of the row will do, since only its top and height are used. The first
  // scrolling column is tried, then column 0 in case the fixed columns leave no room for scrolling
  // ones.
  Rect r = cellRect(fFixedCols < colCount() ? std::max(fLeftCol, fFixedCols) : 0, row);
  if (r.isEmpty() && fFixedCols > 0) r = cellRect(0, row);
  if (r.isEmpty()) return;
  fWidget->viewport()->update(QRect(0, r.top, clientSize().width, r.height() + lineWidthH()));
}

void DrawGrid::updateScrollBars() {
  if (!fWidget) return;
  bool vertical = fScrollBars == ScrollBars::Vertical || fScrollBars == ScrollBars::Both;
  bool horizontal = fScrollBars == ScrollBars::Horizontal || fScrollBars == ScrollBars::Both;
  int vMax = maxTopRow();
  int hMax = maxLeftCol();
  // A bar shows only when it is asked for and there is something to scroll: a maximum equal to
  // fFixedRows means that all rows fit.
  fWidget->setVerticalScrollBarPolicy(vertical && vMax > fFixedRows ? Qt::ScrollBarAlwaysOn
                                                                    : Qt::ScrollBarAlwaysOff);
  fWidget->setHorizontalScrollBarPolicy(horizontal && hMax > fFixedCols ? Qt::ScrollBarAlwaysOn
                                                                        : Qt::ScrollBarAlwaysOff);
  fWidget->syncScrollBars(fFixedRows, vMax, fTopRow, std::max(1, visibleRowCount()), fFixedCols, hMax,
                          fLeftCol, std::max(1, visibleColCount()), fOptions & goThumbTracking);
}

// ---- painting ----

void DrawGrid::paintCells(Canvas& canvas) {
  Size client = clientSize();
  bool hasFocus = focused();
  int lineH = lineWidthH();
  int lineV = lineWidthV();
  int y = 0;
  int maxX = 0;
  for (int r = 0; r < rowCount() && y < client.height; ++r) {
    // Rows scrolled off the top are skipped in one step, so the painting time depends on the
    // visible rows and not on the row count.
    if (r == fFixedRows && fTopRow > r) r = fTopRow;
    if (r >= rowCount()) break;
    int h = rowHeight(r);
    int x = 0;
    for (int c = 0; c < colCount() && x < client.width; ++c) {
      if (c == fFixedCols && fLeftCol > c) c = fLeftCol;
      if (c >= colCount()) break;
      int w = colWidth(c);
      Rect rect{x, y, x + w, y + h};
      bool fixed = r < fFixedRows || c < fFixedCols;
      GridDrawState state;
      state.fixed = fixed;
      if (!fixed) {
        // With goRowSelect every scrolling cell of the current row is selected, but only the one
        // in the current column can also be focused.
        bool current = (fOptions & goRowSelect) ? r == fRow : (r == fRow && c == fCol);
        state.selected = current;
        state.focused = current && hasFocus && r == fRow && c == fCol;
      }
      canvas.save();
      // The clip keeps drawCell and the owner's handler inside the cell; it is lifted again before
      // the lines, which lie outside it.
      canvas.setClipRect(rect);
      drawCell(canvas, c, r, rect, state);
      canvas.restore();
      // Grid lines to the right of and below the cell.
      bool vline = fixed ? (fOptions & goFixedVertLine) : (fOptions & goVertLine);
      bool hline = fixed ? (fOptions & goFixedHorzLine) : (fOptions & goHorzLine);
      Color lineColor = fixed ? Colors::clBtnShadow : fGridLineColor;
      canvas.setBrush({lineColor, BrushStyle::Solid});
      if (vline && lineV) canvas.fillRect({x + w, y, x + w + lineV, y + h + lineH});
      if (hline && lineH) canvas.fillRect({x, y + h, x + w + lineV, y + h + lineH});
      x += w + lineV;
    }
    maxX = std::max(maxX, x);
    // The space right of the last column is filled row by row, and the space below the last row
    // once after the loop.
    if (x < client.width) {
      canvas.setBrush({fColor, BrushStyle::Solid});
      canvas.fillRect({x, y, client.width, y + h + lineH});
    }
    y += h + lineH;
  }
  if (y < client.height) {
    canvas.setBrush({fColor, BrushStyle::Solid});
    canvas.fillRect({0, y, client.width, client.height});
  }
}

void DrawGrid::drawCell(Canvas& canvas, int col, int row, const Rect& rect, GridDrawState state) {
  if (fDefaultDrawing) {
    Color fill = state.fixed ? fFixedColor : fColor;
    // Without goDrawFocusSelected the focused cell keeps the normal color and is marked by the
    // focus rectangle alone. When the grid loses the focus, the same cell turns to the highlight
    // color.
    if (state.selected && (!state.focused || (fOptions & goDrawFocusSelected))) fill = Colors::clHighlight;
    canvas.setBrush({fill, BrushStyle::Solid});
    canvas.fillRect(rect);
    if (state.fixed && fCtl3D) {
      Rect frame = rect;
      canvas.frame3D(frame, Colors::clBtnHighlight, Colors::clBtnShadow, 1);
    }
  }
  // The handler paints over the default fill and frame, while the focus rectangle comes after it
  // and so stays visible on top.
  raiseDrawCell(canvas, col, row, rect, state);
  if (fDefaultDrawing && state.focused && !(fOptions & goRowSelect)) canvas.drawFocusRect(rect);
}

void DrawGrid::raiseDrawCell(Canvas& canvas, int col, int row, const Rect& rect, GridDrawState state) {
  if (OnDrawCell) OnDrawCell(canvas, col, row, rect, state);
}

// ---- events ----

bool DrawGrid::selectCell(int col, int row) {
  // Without a handler every cell can be selected; a handler refuses one by setting the flag to
  // false.
  bool can = true;
  if (OnSelectCell) OnSelectCell(col, row, can);
  return can;
}

void DrawGrid::topLeftChanged() {
  if (OnTopLeftChanged) OnTopLeftChanged();
}

void DrawGrid::columnMoved(int from, int to) {
  if (OnColumnMoved) OnColumnMoved(from, to);
}

void DrawGrid::click() {
  if (OnClick) OnClick();
}

void DrawGrid::dblClick() {
  if (OnDblClick) OnDblClick();
}

void DrawGrid::moveColumnPosition(int from, int to) {
  if (from == to || from < 0 || to < 0 || from >= colCount() || to >= colCount()) return;
  int w = fColWidths[static_cast<size_t>(from)];
  // Erasing first makes `to` the final index. Moving column 1 to 3 in widths 10, 20, 30, 40 leaves
  // 10, 30, 40 and then gives 10, 30, 40, 20.
  fColWidths.erase(fColWidths.begin() + from);
  fColWidths.insert(fColWidths.begin() + to, w);
  invalidate();
  columnMoved(from, to);
}

// Finds the column whose right edge lies within 3 pixels of x, inside the fixed rows only. An edge
// at 100 is caught from 97 to 103; where narrow columns overlap, the leftmost one wins.
int DrawGrid::sizingBorderAt(int x, int y) const {
  if (!(fOptions & goColSizing) || y < 0 || y >= fixedHeight()) return -1;
  for (int c = 0; c < colCount(); ++c) {
    Rect r = cellRect(c, 0);
    if (r.isEmpty()) continue;
    if (x >= r.right - 3 && x <= r.right + 3) return c;
  }
  return -1;
}

void DrawGrid::mouseDown(MouseButton button, ShiftState shift, int x, int y) {
  if (!fEnabled) return;
  // A double click's press follows the first click, which focused the grid;
  // focusing again would take the focus from a window the double click opened.
  if (!(shift & ssDouble)) setFocus();
  if (button != MouseButton::Left || (shift & ssDouble)) return;
  fLeftPressed = true;
  // The border is tested before the cell because it lies over the header cells; otherwise a press
  // there would start moving the column instead of sizing it.
  int border = sizingBorderAt(x, y);
  if (border >= 0) {
    fSizingCol = border;
    fSizingStartX = x;
    fSizingStartWidth = colWidth(border);
    return;
  }
  int c, r;
  if (!mouseToCell(x, y, c, r)) return;
  if (r < fFixedRows) {
    // The press only remembers the column. The move takes place in mouseUp, once the target is
    // known.
    if ((fOptions & goColMoving) && c >= fFixedCols) fMovingCol = c;
    return;
  }
  if (c < fFixedCols) return;
  focusCell(c, r);
}

void DrawGrid::mouseMove(ShiftState, int x, int y) {
  if (fSizingCol >= 0) {
    // The width is worked out from where the drag began, not from the last move, so no error
    // builds up. A column 64 wide, pressed at x 200 and dragged to 180, becomes 44; dragging back
    // to 200 restores 64.
    setColWidth(fSizingCol, std::max(0, fSizingStartWidth + x - fSizingStartX));
    return;
  }
  if (fMovingCol >= 0) {
    setCursor(Cursor::Drag);
    return;
  }
  setCursor(sizingBorderAt(x, y) >= 0 ? Cursor::SizeWE : Cursor::Arrow);
}

void DrawGrid::mouseUp(MouseButton button, ShiftState, int x, int y) {
  if (button != MouseButton::Left) return;
  fLeftPressed = false;
  if (fSizingCol >= 0) {
    fSizingCol = -1;
    return;
  }
  if (fMovingCol >= 0) {
    int from = fMovingCol;
    // The drag is ended before the column moves, so a columnMoved handler already finds the grid
    // at rest.
    fMovingCol = -1;
    setCursor(Cursor::Arrow);
    int c, r;
    // A release outside the cells, over a fixed column or over the starting column leaves the
    // order unchanged.
    if (mouseToCell(x, y, c, r) && c >= fFixedCols && c != from) moveColumnPosition(from, c);
  }
}

void DrawGrid::keyDown(int& key, ShiftState shift) {
  if (!fEnabled) return;
  // The keys work on a copy of the position, and only focusCell makes it current. A target that
  // ends up outside the scrolling cells, as in a grid with fixed rows only, is refused there.
  int c = fCol, r = fRow;
  switch (key) {
    case Keys::Up: r = std::max(fFixedRows, r - 1); break;
    case Keys::Down: r = std::min(rowCount() - 1, r + 1); break;
    case Keys::Left: c = std::max(fFixedCols, c - 1); break;
    case Keys::Right: c = std::min(colCount() - 1, c + 1); break;
    // A page is the number of fully visible rows but at least 1, so the key still moves when a
    // single row is taller than the view.
    case Keys::Prior: r = std::max(fFixedRows, r - std::max(1, visibleRowCount())); break;
    case Keys::Next: r = std::min(rowCount() - 1, r + std::max(1, visibleRowCount())); break;
    case Keys::Home:
      if (shift & ssCtrl) r = fFixedRows;
      else c = fFixedCols;
      break;
    case Keys::End:
      if (shift & ssCtrl) r = rowCount() - 1;
      else c = colCount() - 1;
      break;
    case Keys::Tab:
      if (!(fOptions & goTabs)) return;
      // Tab runs through the cells in reading order and wraps at the row ends: from the last
      // column to the first scrolling one of the next row, and back with Shift. At the first or
      // last cell nothing changes.
      if (shift & ssShift) {
        if (c > fFixedCols) --c;
        else if (r > fFixedRows) { --r; c = colCount() - 1; }
      } else {
        if (c < colCount() - 1) ++c;
        else if (r < rowCount() - 1) { ++r; c = fFixedCols; }
      }
      break;
    default: return;
  }
  if (c != fCol || r != fRow) focusCell(c, r);
}

void DrawGrid::keyPress(char32_t&) {}

}  // namespace Ui
