// A date typed into a date field counts only as a whole: a text the field
// refuses leaves the date it showed before, not one read from the first
// characters typed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include "Ui/Application.h"
#include "Ui/DateTimePicker.h"
#include "Ui/ScriptedPrompts.h"

namespace team_week_dates {

TEST(TeamWeekDateField, ARefusedTextLeavesTheOldDate) {
  Ui::ensureApplication();
  Ui::ScriptedPrompts prompts;
  Ui::ScopedPrompts scoped(prompts);
  Ui::TDateTimePicker picker(nullptr, "StartDateDTP");
  picker.setDisplayFormat(QStringLiteral("d MMM yyyy"));
  picker.setDate(QDate(2026, 12, 7));
  int changes = 0;
  QObject::connect(&picker, &QDateTimeEdit::dateChanged, [&] { ++changes; });
  QLineEdit* edit = picker.findChild<QLineEdit*>();
  ASSERT_NE(edit, nullptr);
  edit->setSelection(0, 1);  // the day "7"
  for (QChar c : QStringLiteral("9bage")) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(&picker, &press);
  }
  prompts.answerMessage(Ui::ModalResult::Ok);
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(&picker, &out);
  ASSERT_EQ(prompts.asked().size(), 1u);
  EXPECT_NE(prompts.asked()[0].text.find("is not a valid date"), std::string::npos) << prompts.asked()[0].text;
  EXPECT_EQ(picker.date(), QDate(2026, 12, 7));
  EXPECT_EQ(changes, 0);
}

}  // namespace team_week_dates
