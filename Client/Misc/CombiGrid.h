// The combined grid: an owner-drawn grid whose rows are the items of a tree
// of CombiGridItem, each holding typed cells (text, check box, list, date,
// ellipsis button), with columns the user shows, hides, moves, sizes and
// sorts, in-place editing and drop-down choosers. It knows nothing of the
// model: its users build the items and react to its callbacks.
//
// Items and rows: CombiGrid.cpp; columns and the columns dialog exchange:
// CombiGridColumns.cpp; drawing: CombiGridPaint.cpp; selection, mouse, keys,
// search and editing: CombiGridInput.cpp; the choosers: CombiGridChooser.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Ui/Color.h"
#include "Ui/DrawGrid.h"
#include "Ui/Font.h"

namespace Ui {
class Bitmap;
class Canvas;
class ImageList;
}  // namespace Ui

class CombiGrid;
class CombiGridChooser;
class CombiGridEditor;

class CombiGridItem {
public:
  // One cell. The image index (12 bits) and the kind (4 bits) share one
  // 16-bit word, both signed; the value stays a 32-bit float (dates held in
  // it resolve to about six minutes).
  struct fieldparam {
    std::string text;
    std::uint16_t bits = 0x1FFF;  // image -1, kind 1
    float value = 0;

    int imageIndex() const {
      int v = bits & 0x0FFF;
      return (v & 0x0800) ? v - 0x1000 : v;
    }
    void setImageIndex(int index) {
      bits = static_cast<std::uint16_t>((bits & 0xF000) | (static_cast<unsigned>(index) & 0x0FFF));
    }
    int kind() const {
      int v = (bits >> 12) & 0x0F;
      return (v & 0x08) ? v - 0x10 : v;
    }
    void setKind(int kind) {
      bits = static_cast<std::uint16_t>((bits & 0x0FFF) | ((static_cast<unsigned>(kind) & 0x0F) << 12));
    }
  };

  struct fieldattribute {
    std::int32_t id = 0;
    std::string fontName;
    std::int32_t fontHeight = 0;
    std::uint8_t fontStyle = 0;
    Ui::Color fontColor = 0;
    Ui::Color backColor = 0;
  };

  // Cell kinds.
  enum Kind { kText = 1, kCheck = 2, kList = 3, kDate = 4, kButton = 5 };

  explicit CombiGridItem(CombiGrid* grid);
  ~CombiGridItem();
  CombiGridItem(const CombiGridItem&) = delete;
  CombiGridItem& operator=(const CombiGridItem&) = delete;

  CombiGridItem* addChild(const std::string& text);
  void appendChild(CombiGridItem* child);
  void addField(const std::string& text);
  // Throws PlainException "Invalid Iadex <i> !!!" for a bad index.
  CombiGridItem* getChild(int i) const;
  unsigned getChildCount() const { return static_cast<unsigned>(fChildren.size()); }
  // Destroys the children (with their subtrees); inside an update bracket.
  void clearChildren();
  // Destroys one child and renumbers the others; inside an update bracket.
  void removeChild(int i);

  void setDefaultAttributes(int rowHeight, const Ui::Font& font, Ui::Color backColor);
  void setAttribute(std::int32_t id, const Ui::Font* font, Ui::Color backColor);
  void setAttribute(const fieldattribute& attribute);
  bool getFieldAttribute(int field, fieldattribute& out) const;
  void refresh();
  bool hasCell(int field) const { return field >= 0 && field < static_cast<int>(fCells.size()); }

  CombiGrid* fGrid;
  std::vector<fieldattribute> fAttributes;
  std::vector<std::unique_ptr<CombiGridItem>> fChildren;
  CombiGridItem* fParent = nullptr;
  std::uint32_t fId = 0;
  std::uint32_t fLevel = 0;
  std::int32_t fTag = 0;
  bool fMarked = false;
  bool fExpanded = false;
  std::string fFontName;
  std::int32_t fFontHeight = 0;
  std::int32_t fRowHeight = 0;
  std::uint8_t fFontStyle = 0;
  Ui::Color fFontColor = 0;
  Ui::Color fBackColor = 0;
  std::int32_t fIndex = 0;
  void* fData = nullptr;
  std::uintptr_t fData2 = 0;
  std::vector<fieldparam> fCells;
};

// What the grid shows and edits of its columns, and the switches the
// columns dialog changes with them.
struct CombiGridColumnsExchange;

// The columns dialog as the grid sees it; the application's dialog
// implements it, tests fake it.
class CombiGridColumnsDialog {
public:
  virtual ~CombiGridColumnsDialog();
  // Shows the dialog with the exchange filled; true (and the exchange
  // changed) after OK.
  virtual bool execute(CombiGridColumnsExchange& exchange) = 0;

  // The application's dialog, which new grids take (none: no dialog).
  static CombiGridColumnsDialog* applicationDialog();
  static void setApplicationDialog(CombiGridColumnsDialog* dialog);
};

class CombiGrid : public Ui::DrawGrid {
public:
  struct ColState {
    std::int32_t field = 0;
    std::int32_t width = 64;
    bool visible = true;
    std::uint32_t sortMark = 0;
    std::string caption;
    bool readOnly = false;
    bool selectable = true;
    friend bool operator==(const ColState&, const ColState&) = default;
  };

  explicit CombiGrid(QWidget* owner = nullptr);
  ~CombiGrid() override;

  // ---- public state ----
  CombiGridEditor* fEditor = nullptr;
  Ui::Rect fOldCellRect;
  const Ui::ImageList* fCurImages = nullptr;
  const Ui::ImageList* fImages = nullptr;
  std::unique_ptr<Ui::Bitmap> fImageBitmap;
  std::unique_ptr<Ui::Bitmap> fPicture;
  int fRowCapacity = 0;
  int fAnchorRow = -1;
  CombiGridItem* fAnchorItem = nullptr;
  int fLastCol = 0;
  int fLastRow = 1;
  int fSavedRow = 1;
  int fSavedTopRow = 1;
  CombiGridItem* fSavedItem = nullptr;
  int fMouseUpX = 0;
  int fMouseUpY = 0;
  std::int64_t fMouseDownTick = 0;

  bool fShowRoot = true;
  bool fTreeView = false;
  bool fRowNumbers = false;
  bool fImagesShown = false;
  bool fBoldHeader = false;
  bool fHeaderDialog = true;
  bool fSortOnClick = false;
  bool fMultiSelect = false;
  bool fReadOnly = false;
  bool fCaretAtEnd = false;
  bool fEmpty = true;
  bool fMarksExist = true;
  bool fColsApplying = true;
  bool fDropDownOpen = false;
  bool fDropFrameShown = false;
  bool fImageClicked = false;
  bool fCtrlMove = false;
  bool fCtrlSpace = false;
  bool fSkipToggle = false;

  int fIndentStep = 14;
  int fTreeButtonWidth = 0;
  int fUpdateLevel = 0;
  int fTreeField = 0;
  std::string fFindText;
  std::vector<CombiGridItem*> fRows;
  CombiGridItem* fRoot = nullptr;  // owned
  std::set<std::uint32_t> fExpandedIds;
  std::vector<CombiGridItem*> fItems;
  std::vector<ColState> fAllCols;
  std::vector<ColState> fShownCols;

  // The grid's font and the dialog it opens for its columns (none: no
  // dialog); a new grid takes the application's dialog.
  Ui::Font fFont;
  CombiGridColumnsDialog* fColumnsDialog = nullptr;

  // ---- callbacks; empty ones are not raised ----
  std::function<void(CombiGridItem* item, std::vector<std::string>& list)> onFillList;
  std::function<void(CombiGridItem* item, int field)> onButtonClick;
  std::function<void(CombiGridItem* item, int field, float value, const std::string& text)> onCellChanged;
  // A character typed on a cell that cannot be edited (the grid itself is
  // not read-only): the view may say why nothing was taken.
  std::function<void(CombiGridItem* item, int field)> onTypedOnReadOnly;
  std::function<void(CombiGridItem* item, bool expanding)> onExpand;
  std::function<void(int col)> onSortChanged;
  std::function<void(int screenX, int screenY, int col, int row)> onContextMenu;

  // ---- items and rows ----
  void beginUpdate(bool keepPicture);
  void endUpdate(int mode, CombiGridItem* item, int row);
  void rebuildRows();
  void expandRow(int row);
  void collapseRow(int row);
  bool isExpanded(int row) const;
  void expandAll();
  int getItemRow(const CombiGridItem* item) const;
  CombiGridItem* getRowItem(int row) const;
  CombiGridItem* getSelectedItem() const;
  void clear();
  // Times the grid asked for the keyboard focus (endUpdate with a target).
  int focusRequests() const { return fFocusRequests; }

  // ---- columns ----
  void setTreeView(bool on);
  void setRowNumbers(bool on);
  void setImages(const Ui::ImageList* list);
  void showImages(bool on);
  void applyColumns(bool rebuildShown);
  void setColumn(const ColState& state);
  void setColumnVisible(int col, bool visible);
  void setSortColumn(int col, int mark);
  void showColumnsDialog();
  // The field shown in grid column col; -2 for none.
  int columnField(int col) const;

  // ---- drawing ----
  int cellIndent(const CombiGridItem* item, int field) const;
  Ui::Rect imageRect(int col, int row) const;
  Ui::Rect checkBoxRect(int col, int row) const;
  Ui::Rect expandButtonRect(int col, int row) const;
  // Paints one cell at its place in the client area.
  void paintCell(Ui::Canvas& canvas, int col, int row);
  // Paints the whole client area, as the window does.
  void paintAll(Ui::Canvas& canvas) { paintCells(canvas); }

  // ---- interaction (the window's events come here; tests call them) ----
  Ui::ShiftState modifierState() const;
  void updateEditingOption(int col, int row);
  void clearMarks();
  void toggleCheck();
  void dropDownList();
  void dropDownCalendar();
  void pressButton();
  void closeDropDown();
  void findNext();
  CombiGridChooser& chooser() { return *fChooser; }
  CombiGridEditor& editor();
  // The in-place editor's text for a cell: the cell's text, or empty.
  std::string getEditText(int col, int row);
  void showEditor();
  void hideEditor();
  bool editorVisible() const;

  bool selectCell(int col, int row) override;
  void mouseDown(Ui::MouseButton button, Ui::ShiftState shift, int x, int y) override;
  void mouseUp(Ui::MouseButton button, Ui::ShiftState shift, int x, int y) override;
  void dblClick() override;
  void keyDown(int& key, Ui::ShiftState shift) override;
  void keyPress(char32_t& key) override;

protected:
  void drawCell(Ui::Canvas& canvas, int col, int row, const Ui::Rect& rect, Ui::GridDrawState state) override;
  void colWidthsChanged() override;
  void columnMoved(int from, int to) override;
  void focusChanged(bool focused) override;

private:
  friend class CombiGridItem;
  friend class CombiGridEditor;
  friend class CombiGridChooser;
  void itemCreated(CombiGridItem* item);
  void itemDestroyed(CombiGridItem* item);
  void allocateRows();
  void setRowCountKeepingTable(int n);
  void takeFocus();
  int levelZero() const { return fShowRoot ? 0 : 1; }
  int imageWidth() const;
  int imageHeight() const;
  // Column state of grid column col; null when there is none.
  const ColState* shownCol(int col) const;
  CombiGridItem* currentItem() const { return getRowItem(row()); }
  int currentField() const { return columnField(col()); }
  bool currentCellEditable() const;
  void writeBack();
  void applyWidths();
  void paintFixedCell(Ui::Canvas& canvas, int col, int row, const Ui::Rect& rect);
  void paintDataCell(Ui::Canvas& canvas, int col, int row, const Ui::Rect& rect);
  void drawTreeLines(Ui::Canvas& canvas, int field, int row, const Ui::Rect& rect);
  void drawSortMark(Ui::Canvas& canvas, int col, const Ui::Rect& rect);
  void drawCheckBox(Ui::Canvas& canvas, const CombiGridItem* item, int field, const Ui::Rect& rect);
  void drawDropButton(Ui::Canvas& canvas, const Ui::Rect& rect);
  void drawEllipsisButton(Ui::Canvas& canvas, const Ui::Rect& rect);
  int expandButtonLeft(const CombiGridItem* item, int field, const Ui::Rect& rect) const;
  bool chooserGuardOpen() const;
  Ui::Rect screenCellRect(int col, int row) const;
  void chooseListEntry(int index, const std::string& text);
  void chooseDate(double date);
  void invalidateCurrentButton();
  // The window-message stage of a key held with Ctrl; true when it is used up.
  bool ctrlKeyDown(int key);
  void editorFocusLost(int editRow, const std::string& text);
  void drawFindHighlight(Ui::Canvas& canvas, int col, int row, const Ui::Rect& rect);

  std::unique_ptr<CombiGridChooser> fChooser;
  std::unique_ptr<CombiGridEditor> fEditorOwned;
  bool fRowsDirty = false;   // an item went away outside a bracket
  bool fDefaultDrawingCell = true;
  int fFocusRequests = 0;
  bool fDestroying = false;
  // The last search hit, highlighted when its cell paints: cell and byte offset.
  int fFindCol = -1;
  int fFindRow = -1;
  std::size_t fFindPos = 0;
};

struct CombiGridColumnsExchange {
  std::vector<CombiGrid::ColState> columns;
  bool treeLines = false;
  bool lineNumbers = false;
  bool images = false;
  bool boldHeader = false;
};
