// SpecCalendar: a date field, a one-line edit with a small drop-down button
// that opens a month calendar under it (or above it near the screen's
// bottom). The text is the locale's short date; the edit takes only digits,
// control characters and the date separator.
#pragma once

#include <QWidget>

#include "_datetime.h"
#include "Ui/DateFormat.h"

class QCalendarWidget;
class QLineEdit;
class QToolButton;

class SpecCalendar : public QWidget {
public:
  static constexpr int kFormWidth = 191;
  static constexpr int kFormHeight = 154;
  static constexpr int kTitleHeight = 32;

  explicit SpecCalendar(QWidget* parent = nullptr);
  ~SpecCalendar() override;

  // The edit's date; 0 when blank. Throws std::invalid_argument on a text
  // that is no date.
  Ui::DateTimeValue getDate() const;
  // The zero date (day 0, 0 ms) empties the field.
  void setDate(const Vexil::DateTime::GDateTime& date);

  static Ui::DateTimeValue addDays(Ui::DateTimeValue date, int n) { return date + n; }
  static Ui::DateTimeValue subtractDays(Ui::DateTimeValue date, int n) { return date - n; }
  static void zeroDate(Ui::DateTimeValue& date) { date = 0; }

  QLineEdit* edit() const { return fEdit; }
  QToolButton* button() const { return fButton; }

  // The drop-down calendar.
  void dropDown();
  bool isDropDownOpen() const { return fOpen; }
  QRect dropDownGeometry() const { return fFormRect; }
  Ui::DateTimeValue calendarDate() const { return fCalendarDate; }
  // Keys and double clicks as the open calendar receives them.
  void calendarKey(int key);
  void calendarDblClick(int y);
  void closeDropDown();

protected:
  void resizeEvent(QResizeEvent* event) override;

private:
  class DropForm;
  void layoutButton();
  void takeCalendarDate();
  void setCalendarDate(Ui::DateTimeValue date);

  QLineEdit* fEdit;
  QToolButton* fButton;
  DropForm* fForm = nullptr;
  bool fOpen = false;
  QRect fFormRect;
  Ui::DateTimeValue fCalendarDate = 0;
};
