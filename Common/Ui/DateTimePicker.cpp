#include "DateTimePicker.h"

#include <QLocale>

#include "Components.h"

namespace Ui {

TDateTimePicker::TDateTimePicker(QWidget* parent, std::string_view name, const char* className)
    : QDateTimeEdit(parent) {
  registerComponent(this, name, className);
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

}  // namespace Ui
