// A date or time field with a drop-down calendar for dates.
//
// A typed text is taken as a whole: while the user types, the field keeps
// the text as it stands (it does not bend a day 99 into another date); on
// Return or when the field loses the focus, a text that is no date (time)
// in the field's format is refused with a message and the field goes back
// to the value it had.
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

  // How many typed texts the field has refused so far.
  int refusals() const { return fRefusals; }

  QValidator::State validate(QString& input, int& pos) const override;
  void fixup(QString& input) const override;

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

private:
  // True when the field's text is no value of its format; `typed` gets it.
  bool typedTextRefused(QString& typed) const;
  void refuse(const QString& typed);

  Kind fKind = Date;
  bool fRefusing = false;
  int fRefusals = 0;
};

// The refusals of every date or time field inside `root`: a dialog compares
// the count before and after it takes the focus for OK, and stays open when
// leaving a field just refused its text.
int pickerRefusalsWithin(const QWidget* root);

}  // namespace Ui
