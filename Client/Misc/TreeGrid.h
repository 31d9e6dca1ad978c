// The client's outline control: a grid whose rows are the nodes of a tree
// supplied by a TreeGrid::DataProvider, indented by level, expanding and
// collapsing, with a configurable set of columns. Row 0 is the header; grid
// row r shows the node fRows[r - 1].
//
// The row model and the column lists (TreeGrid.cpp, TreeGridColumns.cpp) are
// apart from the painting (TreeGridPaint.cpp), which goes through Ui::Canvas
// so that screens, images, PDF files and printers get the same picture.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "_vector.h"
#include "TreeGridDataProvider.h"
#include "TreeGridOptionChange.h"
#include "Ui/DrawGrid.h"
#include "Ui/Font.h"

namespace Ui {
class Bitmap;
class Canvas;
class ImageList;
}  // namespace Ui

class TreeGridInputController;

class TreeGrid : public Ui::DrawGrid {
public:
  using DataProvider = TreeGridDataProvider;
  using ColNomHeightStruct = TreeGridColumn;
  using OptionChanger = TreeGridOptionChanger;
  using OptionChangerImp = TreeGridOptionChangerImp;
  using Id = std::uint32_t;
  using ColumnVector = Vexil::Containers::VectorT<ColNomHeightStruct>;

  static constexpr Id kNoId = 0xFFFFFFFFu;
  static constexpr std::int32_t kNotMarked = -1;
  static constexpr std::int32_t kMarked = 1;
  // endUpdate(kSelectFirstRow) makes the first row current.
  static constexpr Id kSelectFirstRow = 1;

  // owner: the parent window (none: the window is made on demand).
  TreeGrid(QWidget* owner, DataProvider* provider);
  ~TreeGrid() override;

  // ---- public state, read and set by owners and providers ----
  DataProvider* fProvider;
  std::vector<Id> fRows;          // id of grid row r at r - 1
  int fRowCapacity = 0;
  std::vector<std::int32_t> fMarks;  // kMarked or kNotMarked, by row position
  ColumnVector fAllColumns;
  ColumnVector fShownColumns;     // grid column i shows fShownColumns[i]
  const Ui::ImageList* fImages = nullptr;
  const Ui::ImageList* fSavedImages = nullptr;
  const Ui::ImageList* fAltImages = nullptr;
  bool fUseAltImages = false;     // set by the provider in getFieldData
  bool fInactive = true;
  bool fEmpty = false;
  bool fReadOnly = false;
  bool fMultiSelect = false;
  Id fAnchorId = kNoId;
  bool fEditing = false;
  std::set<Id> fExpandedIds;
  Ui::Font fParentFont;
  Ui::Font fLeafFont;
  Ui::Font fHeaderFont;
  Ui::Color fParentColor = 0xFFFFFF;
  Ui::Color fLeafColor = 0xFFFFFF;
  int fIndent = 12;
  bool fShowIndicator = true;
  int fIndicatorWidth = 26;
  bool fIndicatorFrame = true;
  bool fIndicatorFixedColor = true;
  int fXScale = 1;
  int fYScale = 1;
  int fSortColumn = -1;
  bool fSortAscending = true;
  bool fHighlightMarks = true;
  bool fDblClickWhenEmpty = false;
  bool fHeaderDblClicked = false;

  // ---- events; empty ones are not raised ----
  std::function<void(int row)> OnRowChanged;
  std::function<void(int row)> OnLeafDblClick;
  std::function<void(int row)> OnCornerMarkClick;
  std::function<void(int firstDataRow, bool rowsChanged)> OnTopRowChanged;
  std::function<void()> OnAppendRow;
  std::function<void(int screenX, int screenY)> OnRowPopup;
  std::function<void(int screenX, int screenY)> OnEmptyPopup;
  std::function<void(int screenX, int screenY, int column)> OnHeaderPopup;
  std::function<void()> OnColWidthsChanged;
  std::function<void()> OnColumnOptions;
  std::function<void(int columnId, bool ascending)> OnSort;

  // ---- row model ----
  void expand(int row);
  void collapse(int row);
  void expandAll();
  void collapseAll();
  bool isExpanded(int row);
  // Nested; only the outermost level saves the state and rebuilds the rows.
  void beginUpdate(bool keepPicture);
  // selectId: 0 the row current before, kSelectFirstRow the first row, else that id.
  void endUpdate(Id selectId);
  void lockDraw();
  void unlockDraw();
  // kind 1: the node is gone; 2: repaint its row; 3: the node count grew.
  void dataChanged(int kind, Id id);
  Id getRowId(int index) const;
  int dataRowCount() const { return rowCount() - 1; }
  int findRow(Id id) const;
  bool selectId(Id id);
  int setTopDataRow(int index);
  void clearMarks(bool repaint);
  std::string currentRowText();
  bool showsDocuments() const { return fProvider->fShowDocuments; }
  bool showsAssignments() const { return fProvider->fShowAssignments; }
  int updateLevel() const { return fUpdateLevel; }

  // ---- columns ----
  void setColumnCount(int n);
  void applyColumns(bool rebuild);
  void setColumnCaption(int id, const Vexil::String::String& text);
  void setColumnReadOnly(int id, bool readOnly);
  void setColumnType(int id, int type);
  void setColumnWidth(int id, int width);
  void setColumnVisible(int id, bool visible);
  void moveColumn(int index, bool right);
  void showAllColumns();
  // Mode 1 hides the columns 3, 4, 5, 12, 13 and 14; any other shows all.
  void setViewMode(int mode);
  void syncColumnWidths();
  void applyColumnWidths();
  void columnsSet() {}

  // ---- images and look ----
  void setImages(const Ui::ImageList* list);
  void setAltImages(const Ui::ImageList* list);
  void showImages(bool on);
  void setRowIndicator(bool show, bool frame, bool fixedColour);

  // ---- drawing and printing ----
  void updateRowHeights();
  // Prepares the grid for printing at sx, sy device pixels per screen pixel.
  void scale(double sx, double sy);
  void copyLayout(const TreeGrid& source);
  // Paints one cell with its top-left corner at the canvas origin.
  void paintCell(Ui::Canvas& canvas, int col, int row, int width, int height);

  OptionChangerImp& optionHandler() { return fOptionHandler; }
  // The mouse, keyboard and in-place editing rules (TreeGridInput.h).
  TreeGridInputController& input() { return *fInput; }

protected:
  void drawCell(Ui::Canvas& canvas, int col, int row, const Ui::Rect& rect, Ui::GridDrawState state) override;
  void colWidthsChanged() override;
  void topLeftChanged() override;
  void columnMoved(int from, int to) override;
  bool selectCell(int col, int row) override;
  void mouseDown(Ui::MouseButton button, Ui::ShiftState shift, int x, int y) override;
  void mouseMove(Ui::ShiftState shift, int x, int y) override;
  void mouseUp(Ui::MouseButton button, Ui::ShiftState shift, int x, int y) override;
  void click() override;
  void dblClick() override;
  void keyDown(int& key, Ui::ShiftState shift) override;
  void keyPress(char32_t& ch) override;
  void keyUp(int& key, Ui::ShiftState shift) override;

private:
  friend class TreeGridInputController;
  // The platform grid's own handling, for the input controller.
  void platformMouseDown(Ui::MouseButton b, Ui::ShiftState s, int x, int y) { Ui::DrawGrid::mouseDown(b, s, x, y); }
  void platformMouseMove(Ui::ShiftState s, int x, int y) { Ui::DrawGrid::mouseMove(s, x, y); }
  void platformMouseUp(Ui::MouseButton b, Ui::ShiftState s, int x, int y) { Ui::DrawGrid::mouseUp(b, s, x, y); }
  void platformClick() { Ui::DrawGrid::click(); }
  void platformDblClick() { Ui::DrawGrid::dblClick(); }
  void platformKeyDown(int& key, Ui::ShiftState s) { Ui::DrawGrid::keyDown(key, s); }
  bool platformSelectCell(int col, int row) { return Ui::DrawGrid::selectCell(col, row); }
  void ensureInputWindow();

  void allocateRows(int nodeCount);
  void ensureCapacity(int rows);
  int fillRootRows();
  void paintHeader(Ui::Canvas& canvas, int col, int width, int height);
  void paintDataCell(Ui::Canvas& canvas, int col, int row, int width, int height);
  void setGridWidth(int col, int width);

  OptionChangerImp fOptionHandler;
  int fUpdateLevel = 0;
  bool fUpdating = false;
  bool fWidthLock = false;
  bool fBatch = false;             // expandAll: row heights once at the end
  bool fBlankRow = false;          // the last data row was removed
  bool fProgrammaticSelection = false;
  Id fSavedId = kNoId;
  int fSavedRow = 1;
  int fSavedTopRow = 1;
  std::unique_ptr<Ui::Bitmap> fPicture;
  std::unique_ptr<TreeGridInputController> fInput;
};
