// Text controls of the forms: label, edit, memo and combo box. Each registers
// its name and exact class name with the form that owns it.
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <string_view>

namespace Ui {

class TLabel : public QLabel {
public:
  TLabel(QWidget* parent, std::string_view name, const char* className = "TLabel");
  // Link style: underlined, hand cursor.
  void setLinkStyle(bool on);
};

class TEdit : public QLineEdit {
public:
  TEdit(QWidget* parent, std::string_view name, const char* className = "TEdit");
  // '*' masks what is typed; 0 shows it.
  void setPasswordChar(char c);
};

class TMemo : public QPlainTextEdit {
public:
  TMemo(QWidget* parent, std::string_view name, const char* className = "TMemo");
};

// Items carry an object pointer each, as the window library's string lists do.
class TComboBox : public QComboBox {
public:
  enum Style { DropDown, DropDownList };
  TComboBox(QWidget* parent, std::string_view name, const char* className = "TComboBox");

  void setStyle(Style s);
  Style style() const { return isEditable() ? DropDown : DropDownList; }
  int addObject(const QString& text, void* object);
  // The object of item i; null for a bad index or an item without one.
  void* object(int i) const;
  int itemIndex() const { return currentIndex(); }
  void setItemIndex(int i) { setCurrentIndex(i); }
};

}  // namespace Ui
