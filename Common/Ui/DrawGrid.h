// The owner-drawn grid base: rows and columns of cells drawn by the derived
// control, fixed rows and columns, per-column widths and per-row heights, a
// top row and left column scrolled by whole cells, a current cell that moves
// only when selectCell allows it, column sizing and moving with the mouse.
// Its window (a QAbstractScrollArea) is made on demand, so the grid's logic
// also runs without a display; cell painting goes through Ui::Canvas.
#pragma once

#include <functional>
#include <vector>

#include "Color.h"
#include "Cursor.h"
#include "Geometry.h"
#include "Keyboard.h"

class QWidget;

namespace Ui {

class Canvas;
class DrawGridWidget;

struct GridDrawState {
  bool selected = false;
  bool focused = false;
  bool fixed = false;
};

enum GridOption : unsigned {
  goFixedVertLine = 1,
  goFixedHorzLine = 2,
  goVertLine = 4,
  goHorzLine = 8,
  goRangeSelect = 16,
  goDrawFocusSelected = 32,
  goRowSizing = 64,
  goColSizing = 128,
  goRowMoving = 256,
  goColMoving = 512,
  goEditing = 1024,
  goTabs = 2048,
  goRowSelect = 4096,
  goAlwaysShowEditor = 8192,
  goThumbTracking = 16384,
};
using GridOptions = unsigned;

enum class ScrollBars { None, Horizontal, Vertical, Both };

class DrawGrid {
public:
  // With a parent the window is made at once; without, on the first widget().
  explicit DrawGrid(QWidget* parent = nullptr);
  virtual ~DrawGrid();
  DrawGrid(const DrawGrid&) = delete;
  DrawGrid& operator=(const DrawGrid&) = delete;

  QWidget* widget();
  bool hasWidget() const { return fWidget != nullptr; }

  // Shape.
  int rowCount() const { return static_cast<int>(fRowHeights.size()); }
  void setRowCount(int n);
  int colCount() const { return static_cast<int>(fColWidths.size()); }
  void setColCount(int n);
  int fixedRows() const { return fFixedRows; }
  void setFixedRows(int n);
  int fixedCols() const { return fFixedCols; }
  void setFixedCols(int n);
  int defaultRowHeight() const { return fDefaultRowHeight; }
  void setDefaultRowHeight(int h);  // every row takes the new height
  int defaultColWidth() const { return fDefaultColWidth; }
  void setDefaultColWidth(int w);   // every column takes the new width
  int colWidth(int col) const;
  void setColWidth(int col, int width);
  int rowHeight(int row) const;
  void setRowHeight(int row, int height);
  int gridLineWidth() const { return fGridLineWidth; }
  void setGridLineWidth(int w);
  GridOptions options() const { return fOptions; }
  void setOptions(GridOptions o);
  ScrollBars scrollBars() const { return fScrollBars; }
  void setScrollBars(ScrollBars s);

  // Position.
  int topRow() const { return fTopRow; }
  void setTopRow(int row);
  int leftCol() const { return fLeftCol; }
  void setLeftCol(int col);
  int col() const { return fCol; }
  int row() const { return fRow; }
  // Move the current cell through selectCell and raise click, as a user's move does.
  void setCol(int col);
  void setRow(int row);
  void focusCell(int col, int row);
  // Fully visible scrolling rows and columns from the top row and left column.
  int visibleRowCount() const;
  int visibleColCount() const;
  // The cell's rectangle in client coordinates; empty when it is scrolled away.
  Rect cellRect(int col, int row) const;
  // The cell under a client point; false (and -1, -1) outside the cells.
  bool mouseToCell(int x, int y, int& col, int& row) const;

  // Look.
  Color color() const { return fColor; }
  void setColor(Color c);
  Color fixedColor() const { return fFixedColor; }
  void setFixedColor(Color c);
  Color gridLineColor() const { return fGridLineColor; }
  void setGridLineColor(Color c) { fGridLineColor = c; }
  bool ctl3D() const { return fCtl3D; }
  void setCtl3D(bool on) { fCtl3D = on; }
  bool defaultDrawing() const { return fDefaultDrawing; }
  void setDefaultDrawing(bool on) { fDefaultDrawing = on; }

  // Window state.
  bool enabled() const { return fEnabled; }
  void setEnabled(bool on);
  bool focused() const;
  void setFocus();
  Size clientSize() const;
  // The client size used while the grid has no window.
  void setClientSize(Size s);
  void setCursor(Cursor c);
  void invalidate();
  void invalidateCell(int col, int row);
  void invalidateRow(int row);

  // Paints the whole client area: every visible cell, the grid lines and the
  // space after the last cell.
  void paintCells(Canvas& canvas);

  // The owner's events; empty ones are not raised.
  std::function<void(Canvas&, int col, int row, const Rect&, GridDrawState)> OnDrawCell;
  std::function<void(int col, int row, bool& canSelect)> OnSelectCell;
  std::function<void()> OnClick;
  std::function<void()> OnDblClick;
  std::function<void()> OnTopLeftChanged;
  std::function<void(int from, int to)> OnColumnMoved;

protected:
  // Default: with default drawing, fill the cell and after OnDrawCell draw the
  // focus rectangle of the current cell.
  virtual void drawCell(Canvas& canvas, int col, int row, const Rect& rect, GridDrawState state);
  virtual bool selectCell(int col, int row);
  virtual void topLeftChanged();
  virtual void colWidthsChanged() {}
  virtual void rowHeightsChanged() {}
  virtual void columnMoved(int from, int to);
  virtual void mouseDown(MouseButton button, ShiftState shift, int x, int y);
  virtual void mouseMove(ShiftState shift, int x, int y);
  virtual void mouseUp(MouseButton button, ShiftState shift, int x, int y);
  virtual void click();
  virtual void dblClick();
  virtual void keyDown(int& key, ShiftState shift);
  virtual void keyPress(char32_t& ch);
  virtual void keyUp(int& key, ShiftState shift) { (void)key, (void)shift; }
  virtual void focusChanged(bool focused) { (void)focused; }
  virtual void resized() {}

  void raiseDrawCell(Canvas& canvas, int col, int row, const Rect& rect, GridDrawState state);
  // Moves column from to position to (widths move with it) and calls columnMoved.
  void moveColumnPosition(int from, int to);
  // Scrolls so that the cell is fully visible.
  void scrollInView(int col, int row);

private:
  friend class DrawGridWidget;
  bool moveCurrent(int col, int row);
  int maxTopRow() const;
  int maxLeftCol() const;
  int fixedHeight() const;
  int fixedWidth() const;
  int rowExtent(int row) const { return rowHeight(row) + lineWidthH(); }
  int colExtent(int col) const { return colWidth(col) + lineWidthV(); }
  int lineWidthH() const;
  int lineWidthV() const;
  int sizingBorderAt(int x, int y) const;
  void updateScrollBars();
  void clampPosition();

  DrawGridWidget* fWidget = nullptr;
  QWidget* fParent = nullptr;
  std::vector<int> fColWidths;
  std::vector<int> fRowHeights;
  int fFixedRows = 1;
  int fFixedCols = 1;
  int fDefaultRowHeight = 24;
  int fDefaultColWidth = 64;
  int fGridLineWidth = 1;
  GridOptions fOptions = goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect;
  ScrollBars fScrollBars = ScrollBars::Both;
  int fTopRow = 1;
  int fLeftCol = 1;
  int fCol = 1;
  int fRow = 1;
  Color fColor = Colors::clWindow;
  Color fFixedColor = Colors::clBtnFace;
  Color fGridLineColor = 0xD8D8D8;
  bool fCtl3D = true;
  bool fDefaultDrawing = true;
  bool fEnabled = true;
  Size fClientSize{640, 400};
  // Mouse tracking of column sizing and moving.
  int fSizingCol = -1;
  int fSizingStartX = 0;
  int fSizingStartWidth = 0;
  int fMovingCol = -1;
  bool fLeftPressed = false;
};

}  // namespace Ui
