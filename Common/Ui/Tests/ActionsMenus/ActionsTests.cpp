/*
 * Tests how actions get their state and how they run. The fixture's hook records the name of each
 * executed action, so a test can compare what ran with what its handlers saw. The tests put
 * actions on a form, give them handlers or state, then run an update pass, trigger() or execute()
 * and check the outcome; the last one works on a focused edit and the clipboard.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QLineEdit>
#include <QTimer>
#include <string>
#include <vector>

#include "Ui/Action.h"
#include "Ui/Application.h"
#include "Ui/Form.h"
#include "Ui/StandardActions.h"
#include "Ui/TextControls.h"

using namespace Ui;

namespace actions_tests {

class Actions : public ::testing::Test {
protected:
  void SetUp() override {
    ensureApplication();
    setActionExecutedHook([this](Action& a) { executed.push_back(a.objectName().toStdString()); });
  }
  // The hook captures this and is not tied to the fixture's lifetime, so it must go before
  // executed is destroyed.
  void TearDown() override { setActionExecutedHook(nullptr); }
  std::vector<std::string> executed;
};

// Rules as the main window states them: what is possible follows plain state.
struct AppState {
  bool loggedIn = false;
  bool offline = false;
};

}  // namespace actions_tests
using namespace actions_tests;

TEST_F(Actions, TheUpdatePassSetsEnabledVisibleAndCheckedFromTheHandlers) {
  Form form("MainForm");
  AppState state;
  Action login(&form, "LoginAction");
  Action logout(&form, "LogoutAction");
  Action offline(&form, "WorkOfflineAction");
  Action noHandler(&form, "AboutAction");
  login.OnUpdate = [&](Action& a) { a.setEnabled(!state.loggedIn); };
  logout.OnUpdate = [&](Action& a) {
    a.setEnabled(state.loggedIn);
    a.setVisible(state.loggedIn);
  };
  offline.OnUpdate = [&](Action& a) { a.setChecked(state.offline); };
  noHandler.setEnabled(false);

  updateActions(&form);
  EXPECT_TRUE(login.isEnabled());
  EXPECT_FALSE(logout.isEnabled());
  EXPECT_FALSE(logout.isVisible());
  EXPECT_FALSE(offline.checked());
  EXPECT_FALSE(offline.isChecked());

  // Only the plain state changes between the two passes, so every difference checked below comes
  // from a handler.
  state = {true, true};
  updateAllActions();
  EXPECT_FALSE(login.isEnabled());
  EXPECT_TRUE(logout.isEnabled());
  EXPECT_TRUE(logout.isVisible());
  EXPECT_TRUE(offline.checked());
  EXPECT_TRUE(offline.isChecked()) << "the check mark shows";
  EXPECT_FALSE(noHandler.isEnabled()) << "an action without a handler keeps its state";
}

TEST_F(Actions, TheIdlePassRunsFromTheEventLoop) {
  Form form("MainForm");
  Action a(&form, "RefreshAction");
  QEventLoop loop;
  int updates = 0;
  a.OnUpdate = [&](Action&) {
    ++updates;
    loop.quit();
  };
  startIdleActionUpdates(1);
  QTimer guard;  // bounds the wait if the pass never comes
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
  guard.start(10000);
  // The loop ends when the handler quits it or when the guard fires after 10 seconds. In the
  // second case updates is still 0 and the check below fails instead of the test hanging.
  loop.exec();
  startIdleActionUpdates(0);
  EXPECT_GE(updates, 1);
}

TEST_F(Actions, TheExecutedHookSeesEachExecutionOnceBeforeTheHandler) {
  Form form("MainForm");
  Action open(&form, "ProjectOpenAction");
  std::vector<std::string> order;
  // The handler notes how many executions the hook has recorded by then. "handler after 1" on the
  // first run shows that the hook came first; the other order would give 0.
  open.OnExecute = [&](Action&) { order.push_back("handler after " + std::to_string(executed.size())); };
  open.trigger();
  EXPECT_TRUE(open.execute());
  EXPECT_EQ(executed, (std::vector<std::string>{"ProjectOpenAction", "ProjectOpenAction"}));
  EXPECT_EQ(order, (std::vector<std::string>{"handler after 1", "handler after 2"}));

  // A disabled action runs neither; execute() asks the update handler first.
  open.OnUpdate = [](Action& a) { a.setEnabled(false); };
  EXPECT_FALSE(open.execute());
  // The action is disabled by now, so trigger() does nothing either and the count stays at the two
  // earlier runs.
  open.trigger();
  EXPECT_EQ(executed.size(), 2u);
}

TEST_F(Actions, ClickingChangesTheCheckMarkOnlyWithAutoCheck) {
  Form form("MainForm");
  Action plain(&form, "ShowLog");
  // Starting from checked makes a toggle visible: if the click changed the mark, it would be off
  // afterwards.
  plain.setChecked(true);
  plain.trigger();
  EXPECT_TRUE(plain.checked()) << "the handler decides, not the click";
  EXPECT_TRUE(plain.isChecked());

  Action toggle(&form, "ShowDocuments");
  toggle.setAutoCheck(true);
  toggle.trigger();
  EXPECT_TRUE(toggle.checked());
  toggle.trigger();
  EXPECT_FALSE(toggle.checked());
  // One run of plain and two of toggle: changing the mark does not replace the execution.
  EXPECT_EQ(executed.size(), 3u);
}

TEST_F(Actions, CheckedActionsOfOneGroupIndexExcludeEachOther) {
  Form form("MainForm");
  Action combined(&form, "ViewCombined");
  Action calendar(&form, "ViewCalendar");
  Action other(&form, "ShowLog");
  combined.setGroupIndex(2);
  calendar.setGroupIndex(2);
  other.setChecked(true);
  combined.setChecked(true);
  // Checking the second action of group 2 clears the first, while the checked action with the
  // default index 0 is left alone.
  calendar.setChecked(true);
  EXPECT_FALSE(combined.checked());
  EXPECT_TRUE(calendar.checked());
  EXPECT_TRUE(other.checked()) << "group 0 is no group";
}

TEST_F(Actions, EditActionsWorkOnTheFocusedEdit) {
  Form form("TaskForm");
  form.resize(300, 100);
  TEdit name(&form, "NameEdit");
  TEdit readOnly(&form, "IdEdit");
  readOnly.setReadOnly(true);
  readOnly.setText("42");
  EditAction copy(&form, "EditCopy1", EditAction::Copy);
  EditAction cut(&form, "EditCut1", EditAction::Cut);
  EditAction paste(&form, "EditPaste1", EditAction::Paste);
  EXPECT_EQ(cut.objectName(), "EditCut1");
  form.show();
  QApplication::setActiveWindow(&form);
  name.setFocus();
  QCoreApplication::processEvents();
  // The edit actions find their control through the focus, so without it the rest would test
  // nothing.
  if (QApplication::focusWidget() != &name) GTEST_SKIP() << "this platform gives no focus";

  name.setText("alpha beta");
  // Selects the five letters of "alpha", so the cut leaves " beta" with its leading blank.
  name.setSelection(0, 5);
  updateActions(&form);
  EXPECT_TRUE(copy.isEnabled());
  EXPECT_TRUE(cut.isEnabled());
  cut.trigger();
  EXPECT_EQ(name.text(), " beta");
  EXPECT_EQ(QApplication::clipboard()->text(), "alpha");
  // With the cursor at the end, the paste appends the word instead of putting it back in front.
  name.setCursorPosition(name.text().size());
  paste.execute();
  EXPECT_EQ(name.text(), " betaalpha");

  readOnly.setFocus();
  QCoreApplication::processEvents();
  readOnly.selectAll();
  updateActions(&form);
  EXPECT_TRUE(copy.isEnabled());
  EXPECT_FALSE(cut.isEnabled()) << "nothing is cut from a read-only edit";
  EXPECT_FALSE(paste.isEnabled());
  form.hide();
}
