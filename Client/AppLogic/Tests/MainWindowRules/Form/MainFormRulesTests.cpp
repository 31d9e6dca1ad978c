// The main window bound to its rules, built offscreen with nobody logged in:
// its action list is the rules' list, an idle pass sets each action as the
// rules say, and a key runs the first enabled action holding it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include "MainForm.h"
#include "Ui/Action.h"
#include "Ui/Application.h"
#include "Ui/Menus.h"

using namespace AppLogic;

namespace {

class MainFormRules : public ::testing::Test {
protected:
  void SetUp() override { Ui::ensureApplication(); }
};

TEST_F(MainFormRules, EveryRuledActionIsOnTheFormAndAPassAppliesItsState) {
  TMainForm main;
  const MainWindowState state = main.windowState();
  EXPECT_FALSE(state.loggedIn);
  Ui::updateActions(&main);
  for (std::string_view name : mainWindowActionNames()) {
    Ui::Action* a = main.action(name);
    ASSERT_NE(a, nullptr) << name;
    const CommandState st = mainWindowActionState(name, state);
    // A hidden action reads as disabled.
    EXPECT_EQ(a->isEnabled(), st.enabled && st.visible) << name;
    EXPECT_EQ(a->isVisible(), st.visible) << name;
  }
  EXPECT_TRUE(main.action("LoginAction")->isEnabled());
  EXPECT_FALSE(main.action("LogoutAction")->isEnabled());
  // The items keep their own captions and the combined layout's mark.
  EXPECT_EQ(main.menuItem("RefreshAllData")->caption().toStdString(), "Refresh All from Server");
  EXPECT_TRUE(main.menuItem("CombinedTasksGanttChart1")->checked());
  EXPECT_FALSE(main.menuItem("TableReports")->isEnabled());
}

TEST_F(MainFormRules, AKeyRunsTheFirstEnabledActionOfTheListHoldingIt) {
  TMainForm main;
  main.show();
  main.activateWindow();
  std::vector<std::string> ran;
  for (const char* name : {"ProjectRefreshAction", "RefreshAction", "HelpAbout1", "LoginAction"})
    main.action(name)->OnExecute = [&ran, name](Ui::Action&) { ran.push_back(name); };
  const auto press = [&](int key, Qt::KeyboardModifiers mods) {
    QKeyEvent event(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(&main, &event);
  };
  // Logged out neither refresh is enabled: the key is not taken.
  press(Qt::Key_R, Qt::ControlModifier);
  EXPECT_TRUE(ran.empty());
  // Both enabled: the project's refresh comes first in the list.
  main.action("ProjectRefreshAction")->OnUpdate = [](Ui::Action& a) { a.setEnabled(true); };
  main.action("RefreshAction")->OnUpdate = [](Ui::Action& a) { a.setEnabled(true); };
  press(Qt::Key_R, Qt::ControlModifier);
  main.action("ProjectRefreshAction")->OnUpdate = [](Ui::Action& a) { a.setEnabled(false); };
  press(Qt::Key_R, Qt::ControlModifier);
  press(Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(ran, (std::vector<std::string>{"ProjectRefreshAction", "RefreshAction"}));
}

}  // namespace
