/*
 * Checks that rechecking an action leaves it and the tool buttons linked to it checked, even where
 * the buttons had gone out of step with it.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QToolButton>
#include <vector>

#include "Ui/Application.h"
#include "Ui/VclUtil.h"

namespace {

TEST(RecheckAction, LinkedControlsShowTheActionCheckedAgain) {
  Ui::ensureApplication();
  for (bool checkedBefore : {false, true}) {
    SCOPED_TRACE(checkedBefore);
    QAction action(nullptr);
    action.setCheckable(true);
    action.setChecked(checkedBefore);
    QToolButton first, second;
    first.setDefaultAction(&action);
    second.setDefaultAction(&action);
    // Unchecks the buttons directly, so that they can disagree with a checked action.
    first.setChecked(false);
    second.setChecked(false);
    action.setChecked(checkedBefore);
    // Linked controls hear the change even when the action was checked.
    std::vector<bool> toggles;
    QObject::connect(&action, &QAction::toggled, [&](bool on) { toggles.push_back(on); });

    FileUtil::recheckAction(&action);
    EXPECT_TRUE(action.isChecked());
    EXPECT_TRUE(first.isChecked());
    EXPECT_TRUE(second.isChecked());
    // QAction emits toggled only on a real change, so an action already checked has to go off and
    // on again; an unchecked one needs a single change.
    EXPECT_EQ(toggles, checkedBefore ? std::vector<bool>({false, true}) : std::vector<bool>({true}));
  }
}

TEST(RecheckAction, MakesAPlainActionCheckedAndIgnoresNull) {
  Ui::ensureApplication();
  QAction action(nullptr);
  FileUtil::recheckAction(&action);
  EXPECT_TRUE(action.isCheckable());
  EXPECT_TRUE(action.isChecked());
  FileUtil::recheckAction(nullptr);
}

}  // namespace
