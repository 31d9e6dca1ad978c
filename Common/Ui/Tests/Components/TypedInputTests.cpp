// What a user's click and typing do to the list view and the date field:
// a click selects its item in every view style, and a typed date is taken
// whole or refused with a message, never bent into another day.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTest>

#include "Ui/Application.h"
#include "Ui/DateTimePicker.h"
#include "Ui/ListView.h"
#include "Ui/ScriptedPrompts.h"

using namespace Ui;

namespace {

class TypedInput_built_ahead_faults : public ::testing::Test {
protected:
  void SetUp() override { ensureApplication(); }
};

// Large and small icons and the list show column 0 only; the item is still
// the whole row, so selectedIndex gives it.
TEST_F(TypedInput_built_ahead_faults, AClickSelectsTheItemInEveryViewStyle) {
  QWidget window;
  TListView lv(&window, "Lv");
  lv.resize(400, 300);
  lv.addColumn("Name", 100);
  lv.addColumn("Full name", 150);
  for (const char* name : {"ann", "bob", "cy"}) lv.setSubItem(lv.addItem(name), 1, QString(name).toUpper());
  window.show();
  for (int style : {TListView::Icon, TListView::SmallIcon, TListView::List, TListView::Report}) {
    SCOPED_TRACE(style);
    lv.setViewStyle(style);
    lv.setSelectedIndex(-1);
    ASSERT_EQ(lv.selectedIndex(), -1);
    int changes = 0;
    lv.OnSelectionChanged = [&] { ++changes; };
    QAbstractItemView* view = lv.currentView();
    const QModelIndex bob = lv.model()->index(1, 0);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualRect(bob).center());
    EXPECT_EQ(lv.selectedIndex(), 1);
    EXPECT_GT(changes, 0);
    lv.OnSelectionChanged = nullptr;
  }
}

// The field keeps the text as typed and decides when the user leaves it
// (or presses Return): a date goes in whole; anything else is refused with
// a message and the field shows its previous date again.
TEST_F(TypedInput_built_ahead_faults, ATypedDateIsTakenWholeOrRefused) {
  QWidget window;
  TDateTimePicker picker(&window, "Dtp");
  picker.setDisplayFormat(QStringLiteral("d/M/yyyy"));
  QLineEdit elsewhere(&window);
  elsewhere.move(0, 40);
  window.show();
  QApplication::setActiveWindow(&window);
  const QDate before(2025, 3, 12);
  const struct {
    const char* typed;
    bool leaveByReturn;
    QDate after;  // invalid: refused, the date before stays
  } cases[] = {
      {"99/99/9999 garbage", false, {}}, {"99/99/9999 garbage", true, {}}, {"31/2/2025", false, {}},
      {"12/13/2025", true, {}},          {"", false, {}},                  {"1/4/2025", false, QDate(2025, 4, 1)},
      {"28/2/2026", true, QDate(2026, 2, 28)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + (c.leaveByReturn ? " + Return" : " + leave"));
    ScriptedPrompts prompts;
    ScopedPrompts scoped(prompts);
    if (!c.after.isValid()) prompts.answerMessage(ModalResult::Ok);
    picker.setDate(before);
    picker.setFocus();
    QApplication::processEvents();
    picker.findChild<QLineEdit*>()->selectAll();
    // An empty text is the selection deleted.
    if (*c.typed) QTest::keyClicks(&picker, QString::fromUtf8(c.typed));
    else QTest::keyClick(&picker, Qt::Key_Backspace);
    EXPECT_EQ(picker.findChild<QLineEdit*>()->text(), QString::fromUtf8(c.typed)) << "kept as typed";
    if (c.leaveByReturn) QTest::keyClick(&picker, Qt::Key_Return);
    else elsewhere.setFocus();
    QApplication::processEvents();
    EXPECT_EQ(picker.date(), c.after.isValid() ? c.after : before);
    EXPECT_EQ(picker.text(), picker.date().toString(QStringLiteral("d/M/yyyy")));
    if (c.after.isValid()) {
      EXPECT_TRUE(prompts.asked().empty());
      continue;
    }
    ASSERT_EQ(prompts.asked().size(), 1u);
    EXPECT_EQ(prompts.asked()[0].text, "'" + std::string(c.typed) + "' is not a valid date");
    EXPECT_EQ(prompts.asked()[0].messageKind, MessageKind::Error);
  }
  // Stepping a part of the date with the arrow keys still works.
  picker.setDate(before);
  picker.setCurrentSection(QDateTimeEdit::DaySection);
  QTest::keyClick(&picker, Qt::Key_Up);
  EXPECT_EQ(picker.date(), before.addDays(1));
}

}  // namespace
