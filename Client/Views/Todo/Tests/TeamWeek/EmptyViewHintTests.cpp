// A new account's empty to-do list and timesheet say in one line why they
// are empty; a view with rows shows no such line.
#include "EmptyViewHint.h"
#include "TimesheetFixture.h"
#include "Ui/TextControls.h"

namespace TimesheetTest {
namespace {

class EmptyViewHint : public TimesheetFixture {
protected:
  static std::string hintOf(const TTodoAndTimesheetBaseForm& view) {
    return view.EmptyHint->isHidden() ? std::string() : view.EmptyHint->text().toStdString();
  }
};

TEST_F(EmptyViewHint, AnEmptyViewSaysWhy) {
  struct Case {
    const char* what;
    bool timesheet;
    bool users;     // Anna (a manager) and Ben are users of the view
    bool planning;  // every task still in a Planning state
    const char* hint;
  };
  const Case cases[] = {
      {"timesheet of a manager who is no timesheet user", true, false, false,
       "You are not a timesheet user, so no timesheet is shown: an administrator can change this in User Accounts."},
      {"timesheet, tasks in planning", true, true, true,
       "No to-dos in this week. Tasks in a Planning state are not listed."},
      {"timesheet with to-dos", true, true, false, ""},
      {"to-do list of a manager who is no to-do list user", false, false, false,
       "You are not a to-do list user, so no to-dos are listed: an administrator can change this in User Accounts."},
      {"to-do list with to-dos", false, true, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    inBlock([&] {
      for (Account* who : {a, b}) {
        who->setTimesheetUser(c.timesheet && c.users ? Account::rsYes : Account::rsNo);
        who->setTodoListUser(!c.timesheet && c.users ? Account::rsYes : Account::rsNo);
      }
    });
    for (TaskTreeNode* t : {t1, t2, t3}) setState(t, c.planning ? sPlanned : sDoing);
    // Anna manages the project; with users she is shown Ben's list.
    logIn(c.users ? b->getId() : a->getId());
    if (c.timesheet) {
      auto view = openTimesheet();
      EXPECT_EQ(hintOf(*view), c.hint);
      // Kept for a person to look at.
      view->resize(700, 260);
      view->grab().save(QString(TOLM_TEST_OUTPUT_DIR) + "/team_week_timesheet_" + QString::number(&c - cases) + ".png");
    } else
      EXPECT_EQ(hintOf(*openTodoView()), c.hint);
  }
}

}  // namespace
}  // namespace TimesheetTest
