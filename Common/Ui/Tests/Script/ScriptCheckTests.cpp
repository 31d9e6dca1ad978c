// "check FORM.CONTROL 0|1" on a three-state box: a grayed box reads as
// checked, so the line clicks until the box is plainly what the script asks,
// through the box's own clicks (its click handlers see each one).
#include <gtest/gtest.h>

#include <QCheckBox>

#include "Ui/Application.h"
#include "Ui/Script/ScriptWidgets.h"

namespace script_check_tests {

struct CheckCase {
  const char* name;
  bool tristate;
  Qt::CheckState before;
  bool wanted;
  Qt::CheckState after;
  int clicks;
};

TEST(ScriptCheck, ABoxEndsPlainlyAsTheScriptAsks) {
  Ui::ensureApplication();
  const CheckCase cases[] = {
      {"grayed to checked", true, Qt::PartiallyChecked, true, Qt::Checked, 1},
      {"grayed to unchecked", true, Qt::PartiallyChecked, false, Qt::Unchecked, 2},
      {"three-state unchecked to checked", true, Qt::Unchecked, true, Qt::Checked, 2},
      {"three-state checked to unchecked", true, Qt::Checked, false, Qt::Unchecked, 1},
      {"three-state already checked", true, Qt::Checked, true, Qt::Checked, 0},
      {"two-state to checked", false, Qt::Unchecked, true, Qt::Checked, 1},
      {"two-state already unchecked", false, Qt::Unchecked, false, Qt::Unchecked, 0},
  };
  for (const CheckCase& c : cases) {
    QCheckBox box;
    box.setTristate(c.tristate);
    box.setCheckState(c.before);
    box.show();
    int clicks = 0;
    QObject::connect(&box, &QCheckBox::clicked, [&clicks] { ++clicks; });
    Ui::Script::Effect effect;
    ASSERT_EQ(Ui::Script::setChecked(&box, c.wanted, effect), "") << c.name;
    effect();
    EXPECT_EQ(box.checkState(), c.after) << c.name;
    EXPECT_EQ(clicks, c.clicks) << c.name;
  }
}

}  // namespace script_check_tests
