// How the tree grid answers the mouse and the keyboard: the in-place editor
// (hidden, armed by a slow second click, shown) and how an edited text reaches
// the provider, expanding and collapsing, marking rows with Shift, Ctrl and
// Ctrl+Space, check-image cells, corner marks, sorting by the header and the
// column popup menu. The grid hands every input event here; the modifier
// state comes from Ui::keyboard(), so tests inject it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "TreeGridCellText.h"
#include "TreeGridEditor.h"
#include "Ui/Keyboard.h"
#include "Ui/Timer.h"

class TreeGrid;

namespace Ui {
class TPopupMenu;
class TMenuItem;
}  // namespace Ui

class TreeGridInputController {
public:
  enum class EditorState { Hidden, Armed, Shown };
  // The items of the column popup menu, in menu order.
  enum MenuItem { miHideColumn, miMoveRight, miMoveLeft, miColumnOptions, miSort, kMenuItemCount };
  static constexpr int kSlowClickMs = 300;

  explicit TreeGridInputController(TreeGrid& grid);
  ~TreeGridInputController();
  TreeGridInputController(const TreeGridInputController&) = delete;
  TreeGridInputController& operator=(const TreeGridInputController&) = delete;

  // Makes the edit control once the grid has its window, and names the
  // points a UI script addresses in it.
  void attachWindow();
  // In the window's viewport: "row<N>.image", the middle of the image of
  // row N (0 is the header), and "col<N>.border", the sizing border to the
  // right of shown column N in the header.
  bool namedPoint(std::string_view name, int& x, int& y);

  // ---- the editor ----
  EditorState editorState() const;
  TreeGridEditor& editor() { return fEditor; }
  Ui::Timer& editTimer() { return fTimer; }
  // The cell's text as the editor shows it (integers and times normalised).
  std::string cellText(std::uint32_t id, int col);
  void placeEditor(int col, int row, bool fill);
  // False (and the stored text back in the open editor) when the text of an
  // integer or time column does not convert.
  bool validateEditor(int col);
  // Sends a changed text to the provider; a provider exception hides the
  // editor and goes on to the caller.
  void commit();
  bool editingAllowed();
  TreeGridText::Separators fSeparators = TreeGridText::localeSeparators();

  // ---- events from the grid ----
  void mouseDown(Ui::MouseButton button, Ui::ShiftState shift, int x, int y);
  void mouseUp(Ui::MouseButton button, Ui::ShiftState shift, int x, int y);
  void mouseMove(Ui::ShiftState shift, int x, int y);
  // The platform grid's click; from a mouse press it waits for the release.
  void click();
  void dblClick();
  void keyDown(int& key, Ui::ShiftState shift);
  void keyPress(char32_t& ch);
  void keyUp(int& key, Ui::ShiftState shift);
  bool selectCell(int col, int row);
  void colWidthsChanged();
  void topLeftChanged();
  void columnMoved();
  void setProgrammaticSelection(bool on) { fProgrammaticSelection = on; }

  // ---- events from the editor ----
  bool editorKeyDown(int key);
  bool editorAccepts(char32_t ch) const;
  void editorRightPress();
  void editorDblClick();
  void timerFired();

  // ---- the column popup menu; its tag is the grid column ----
  Ui::TPopupMenu& columnMenu();
  Ui::TMenuItem* menuItem(MenuItem item);
  int menuColumn() const { return fMenuColumn; }
  void setMenuColumn(int col) { fMenuColumn = col; }
  void toggleSort(int columnId);
  // setImages gave the grid a new image list.
  void imagesChanged();

  // ---- state, for owners and tests ----
  int lastClickedRow() const { return fLastRow; }
  int lastClickedCol() const { return fLastCol; }
  int anchorRow() const { return fAnchorRow; }

private:
  std::uint32_t rowId(int row) const;
  bool isDataCell(int col, int row) const;
  int textIndent(int row);
  void hideEditor();
  void openEditor(bool fill);
  void raiseOnRowChanged();
  void closeEditorCommitting();
  void screenPoint(int x, int y, int& sx, int& sy) const;
  void runClick();
  void markRange(int from, int to);

  TreeGrid& fGrid;
  TreeGridEditor fEditor;
  Ui::Timer fTimer;
  std::unique_ptr<Ui::TPopupMenu> fMenu;
  int fMenuColumn = 0;
  int fLastRow = 0;
  int fLastCol = 0;
  int fLastUpX = 0;
  int fLastUpY = 0;
  bool fHaveLastUp = false;
  int fPrevCol = 0;
  int fPrevRow = 1;
  int fAnchorRow = -1;
  bool fOnImage = false;
  bool fEditArmed = true;
  bool fProgrammaticSelection = false;
  bool fHeaderPress = false;
  int fHeaderPressX = 0;
  int fHoverCol = -2;
  int fHoverRow = -2;
  bool fInMousePress = false;
  bool fClickPending = false;
};
