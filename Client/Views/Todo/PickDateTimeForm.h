// "Timesheet Week...": a calendar to pick any day of the week to show.
#pragma once

#include <QPointer>

#include "Ui/Form.h"
#include "_datetime.h"

class QCalendarWidget;
namespace Ui {
class TBevel;
class TButton;
}  // namespace Ui

class TPickDateTimeForm : public Ui::Form {
public:
  explicit TPickDateTimeForm(QWidget* parent = nullptr);

  // The calendar's day (at midnight).
  Vexil::DateTime::GDateTime date() const;
  void setDate(const Vexil::DateTime::GDateTime& date);

  // "This Week": today, then the button's OK closes the picker.
  void Button1Click();

  Ui::TBevel* Bevel2;
  QCalendarWidget* SelWeekDayPicker;
  Ui::TButton *OkBtn, *Button1, *CancelBtn;
};

extern QPointer<TPickDateTimeForm> PickDateTimeForm;
