// A date or time field with a drop-down calendar for dates.
#pragma once

#include <QDateTimeEdit>
#include <string_view>

namespace Ui {

class TDateTimePicker : public QDateTimeEdit {
public:
  enum Kind { Date, Time };
  TDateTimePicker(QWidget* parent, std::string_view name, const char* className = "TDateTimePicker");
  Kind kind() const { return fKind; }
  void setKind(Kind k);

private:
  Kind fKind = Date;
};

}  // namespace Ui
