#include "DateTimePicker.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>

#include "Components.h"
#include "Prompts.h"

namespace Ui {

TDateTimePicker::TDateTimePicker(QWidget* parent, std::string_view name, const char* className)
    : QDateTimeEdit(parent) {
  registerComponent(this, name, className);
  // A typed date counts when the typing ends, as a whole: the first
  // characters of a text the field then refuses must not change the value.
  setKeyboardTracking(false);
  setDateTime(QDateTime::currentDateTime());
  setKind(Date);
}

void TDateTimePicker::setKind(Kind k) {
  fKind = k;
  const QLocale locale;
  if (k == Date) {
    setDisplayFormat(locale.dateFormat(QLocale::ShortFormat));
    setCalendarPopup(true);
  } else {
    setDisplayFormat(locale.timeFormat(QLocale::ShortFormat));
    setCalendarPopup(false);
  }
}

// Acceptable only as typed: the field's own check would correct a text
// ("99" for a day) into some other value; anything else waits as typed.
QValidator::State TDateTimePicker::validate(QString& input, int& pos) const {
  QString copy = input;
  int at = pos;
  if (QDateTimeEdit::validate(copy, at) == QValidator::Acceptable && copy == input) return QValidator::Acceptable;
  return QValidator::Intermediate;
}

void TDateTimePicker::fixup(QString&) const {}

bool TDateTimePicker::typedTextRefused(QString& typed) const {
  typed = lineEdit()->text();
  int pos = 0;
  QString copy = typed;
  return validate(copy, pos) != QValidator::Acceptable;
}

void TDateTimePicker::refuse(const QString& typed) {
  fRefusing = true;
  ++fRefusals;
  const std::string what = fKind == Date ? "date" : "time";
  prompts().message("'" + typed.trimmed().toStdString() + "' is not a valid " + what, MessageKind::Error, mbOK);
  fRefusing = false;
}

void TDateTimePicker::keyPressEvent(QKeyEvent* event) {
  // Printable keys go into the text as they are: the field's section
  // editing would jump over separators and replace digits it dislikes.
  const QString text = event->text();
  const bool typing = !text.isEmpty() && text.at(0).isPrint() &&
                      !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier));
  if (typing) {
    QAbstractSpinBox::keyPressEvent(event);
    return;
  }
  QString typed;
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  const bool refused = enter && !fRefusing && typedTextRefused(typed);
  // The field's own Return handling goes back to the last value.
  QDateTimeEdit::keyPressEvent(event);
  if (refused) {
    // Return on a refused text stays in the field: the dialog's default
    // button must not take the old value and close.
    event->accept();
    refuse(typed);
  }
}

void TDateTimePicker::focusOutEvent(QFocusEvent* event) {
  QString typed;
  const bool refused = !fRefusing && typedTextRefused(typed);
  // Leaving the field with such a text puts the last value back.
  QDateTimeEdit::focusOutEvent(event);
  if (refused) refuse(typed);
}

int pickerRefusalsWithin(const QWidget* root) {
  int count = 0;
  if (root)
    for (const TDateTimePicker* picker : root->findChildren<TDateTimePicker*>()) count += picker->refusals();
  return count;
}

}  // namespace Ui
