// The combined grid's in-place editor: a one-line edit laid over the
// current cell, right of its image, tree glyphs and check box. Its state is
// kept here so that the grid's editing rules run without a window; with a
// window a line edit shows it.
#pragma once

#include <string>

#include "Ui/Color.h"
#include "Ui/Font.h"
#include "Ui/Geometry.h"

class CombiGrid;
class QLineEdit;

class CombiGridEditor {
public:
  explicit CombiGridEditor(CombiGrid& grid);
  ~CombiGridEditor();
  CombiGridEditor(const CombiGridEditor&) = delete;
  CombiGridEditor& operator=(const CombiGridEditor&) = delete;

  // The grid row the editor was last placed on.
  int fEditRow = 0;

  bool visible() const { return fVisible; }
  bool hasFocus() const { return fFocused; }
  std::string text() const;
  void setText(const std::string& text);
  Ui::Rect bounds() const { return fBounds; }
  const Ui::Font& font() const { return fFont; }
  Ui::Color color() const { return fColor; }
  // Caret position in characters; after the text with the grid's caret-at-end switch.
  int caret() const { return fCaret; }
  void caretToEnd();

  // Shows the editor on the current cell with text and gives it the focus.
  void show(const std::string& text);
  // Hides it; the focus goes back to the grid, which reports the text.
  void hide();
  // Places it over the current cell (the cell's attribute gives the font).
  void boundsChanged();
  // The focus left the editor: the grid hears of the text once.
  void focusLost();

private:
  CombiGrid& fGrid;
  bool fVisible = false;
  bool fFocused = false;
  std::string fText;
  int fCaret = 0;
  Ui::Rect fBounds;
  Ui::Font fFont;
  Ui::Color fColor = 0;
  QLineEdit* fLine = nullptr;
};
