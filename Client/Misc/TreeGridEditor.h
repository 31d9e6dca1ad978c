// The tree grid's in-place editor: a borderless single-line edit over the
// current cell. Without a grid window it keeps its text and state in memory,
// so the input rules run the same with and without a display.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Ui/Color.h"
#include "Ui/Font.h"
#include "Ui/Geometry.h"

class QLineEdit;
class QWidget;

class TreeGridEditor {
public:
  // What the edit control reports; set by the input controller.
  struct Handlers {
    // A key pressed in the editor; true when it was handled (the edit does not see it).
    std::function<bool(int key)> keyDown;
    // A typed character; false drops it.
    std::function<bool(char32_t ch)> accepts;
    std::function<void()> rightPress;
    std::function<void()> dblClick;
  };

  TreeGridEditor();
  ~TreeGridEditor();
  TreeGridEditor(const TreeGridEditor&) = delete;
  TreeGridEditor& operator=(const TreeGridEditor&) = delete;

  // Makes the edit control inside parent (the grid's client area).
  void attach(QWidget* parent, Handlers handlers);
  QLineEdit* lineEdit() const;

  std::string text() const;
  void setText(const std::string& text);
  bool visible() const;
  void show();
  void hide();
  Ui::Rect bounds() const { return fBounds; }
  void setBounds(const Ui::Rect& r);
  void setLook(Ui::Color background, const Ui::Font& font);
  Ui::Color background() const { return fBackground; }
  const Ui::Font& font() const { return fFont; }
  void setFocus();
  // Focus selects the whole text (true) or puts the caret at the end.
  void setSelectAllOnFocus(bool on) { fSelectAllOnFocus = on; }
  bool selectAllOnFocus() const { return fSelectAllOnFocus; }
  void caretToEnd();

private:
  class Edit;
  Edit* fEdit = nullptr;  // owned by its parent widget
  std::string fText;
  bool fVisible = false;
  bool fSelectAllOnFocus = true;
  Ui::Rect fBounds;
  Ui::Color fBackground = 0xFFFFFF;
  Ui::Font fFont;
};
