/*
 * Fits four Qt text widgets into the forms' component scheme. Construction ends by registering the
 * name and class name, and later calls map onto Qt properties, so little extra state is kept.
 */
#include "TextControls.h"

#include "Components.h"

namespace Ui {

TLabel::TLabel(QWidget* parent, std::string_view name, const char* className) : QLabel(parent) {
  // Translated texts come from files users edit: never interpret them as markup.
  setTextFormat(Qt::PlainText);
  registerComponent(this, name, className);
}

void TLabel::setLinkStyle(bool on) {
  QFont f = font();
  f.setUnderline(on);
  setFont(f);
  if (on) setCursor(Qt::PointingHandCursor);
  else unsetCursor();
}

TEdit::TEdit(QWidget* parent, std::string_view name, const char* className) : QLineEdit(parent) {
  registerComponent(this, name, className);
}

void TEdit::setPasswordChar(char c) { setEchoMode(c ? QLineEdit::Password : QLineEdit::Normal); }

TMemo::TMemo(QWidget* parent, std::string_view name, const char* className)
    : QPlainTextEdit(parent) {
  registerComponent(this, name, className);
}

TComboBox::TComboBox(QWidget* parent, std::string_view name, const char* className)
    : QComboBox(parent) {
  setEditable(true);
  // Otherwise pressing Enter in the edit field would add the typed text as a new item, one without
  // an object.
  setInsertPolicy(QComboBox::NoInsert);
  registerComponent(this, name, className);
}

void TComboBox::setStyle(Style s) { setEditable(s == DropDown); }

int TComboBox::addObject(const QString& text, void* object) {
  // The item stores only the pointer; the object stays the caller's to keep alive and delete.
  addItem(text, QVariant::fromValue(object));
  return count() - 1;
}

void* TComboBox::object(int i) const {
  if (i < 0 || i >= count()) return nullptr;
  return itemData(i).value<void*>();
}

}  // namespace Ui
