// The windows of a team's week: a project window maximised beside other
// views comes back maximised, a manager's second Time Sheet command opens a
// second view, and a member's locked timesheet fills the frame.
#include "../OptionsApplied/OptionsAppliedFixture.h"
#include <QMdiArea>
#include <QMdiSubWindow>

#include "DesktopLayouts.h"
#include "MainLogic.h"
#include "ProjectWindowOpen.h"
#include "TimesheetViewForm.h"
#include "TimesheetViewOpen.h"

namespace team_week_windows {

using namespace OptionsAppliedTest;

// Checks how project and timesheet windows take their place in the main window's frame, both when
// opened by command and when brought back from a saved desktop entry. A restore saves the window's
// state inside inBlock, then reopens from that entry with the desktop-restoring flag set just
// around the call. Events are processed after window changes, before states, sizes or the active
// window are read.
class TeamWeekWindows : public OptionsApplied {
protected:
  int timesheetViews() const {
    int n = 0;
    // The cast gives null for other kinds of window, so each timesheet view adds 1 and the rest
    // add 0.
    for (int i = 0; i < main->mdiChildCount(); ++i) n += dynamic_cast<T_TimesheetViewForm*>(main->mdiChild(i)) != nullptr;
    return n;
  }
  // Measures the MDI frame around the form, not the form itself, so it can be compared with the
  // area's viewport.
  static QSize frameSize(const Ui::MdiChild* child) { return child->subWindow()->size(); }
};

TEST_F(TeamWeekWindows, AProjectWindowMaximisedBesideOtherViewsComesBackMaximised) {
  first->activate();
  first->setWindowState(Ui::WindowState::Maximized);
  QApplication::processEvents();
  // Another view comes forward and takes over the maximised mode.
  todo->activate();
  QApplication::processEvents();
  ProjectFormDisplayOptions* saved = nullptr;
  ProfileDesktop* desktop = app->clientRoot()->profileDesktop();
  inBlock([&] { saved = first->saveDesktopState(*desktop); });
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(saved->bounds().windowState, 2);

  // Closed first, so the maximised state checked below is that of the window opened from the saved
  // entry.
  first->close();
  QApplication::processEvents();
  AppLogic::setDesktopRestoring(true);
  TProjectForm* restored = Views::openProjectWindow(apollo, saved);
  AppLogic::setDesktopRestoring(false);
  QApplication::processEvents();
  EXPECT_EQ(restored->windowState(), Ui::WindowState::Maximized);
  EXPECT_EQ(frameSize(restored), main->mdiArea()->viewport()->size());
}

TEST_F(TeamWeekWindows, AManagersSecondTimeSheetIsASecondView) {
  Account* me = AppLogic::AppHost::current().currentAccount();
  ASSERT_NE(me, nullptr);
  // Grants timesheet use and leaves the other rights alone, unlike the member's test, which takes
  // two of them away.
  inBlock([&] { me->setTimesheetUser(Account::rsYes); });
  T_TimesheetViewForm* opened = showTimesheetView(*main);
  ASSERT_NE(opened, nullptr);
  // Brings another window forward, so the second command has to activate its own view.
  first->activate();
  QApplication::processEvents();
  T_TimesheetViewForm* second = showTimesheetView(*main);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, opened);
  QApplication::processEvents();
  EXPECT_EQ(timesheetViews(), 2);
  EXPECT_EQ(main->activeMdiChild(), second);
}

TEST_F(TeamWeekWindows, AMembersTimesheetFillsTheFrame) {
  Account* me = AppLogic::AppHost::current().currentAccount();
  ASSERT_NE(me, nullptr);
  inBlock([&] {
    me->setSystemAdministrator(Account::rsNo);
    me->setCanManageProjects(Account::rsNo);
    me->setTimesheetUser(Account::rsYes);
  });
  // New, and restored from a desktop that kept it as a small window.
  T_TimesheetViewForm* view = showTimesheetView(*main);
  ASSERT_NE(view, nullptr);
  QApplication::processEvents();
  view->setWindowState(Ui::WindowState::Normal);
  // Asks for a small window before saving, so that filling the frame later is not simply the state
  // the view was left in.
  view->setBounds(Ui::Rect{0, 0, 475, 300});
  QApplication::processEvents();
  TodoAndTimesheetFormDisplayOptions* saved = nullptr;
  inBlock([&] { saved = view->saveDesktopState(*app->clientRoot()->profileDesktop()); });
  // The save returns a more general type than the reopening call is given here; the cast also
  // yields null if nothing was saved.
  auto* entry = dynamic_cast<TimesheetFormDisplayOptions2*>(saved);
  ASSERT_NE(entry, nullptr);
  AppLogic::setDesktopRestoring(true);
  auto* restored = dynamic_cast<T_TimesheetViewForm*>(openTimesheetViewForDesktop(*main, entry));
  AppLogic::setDesktopRestoring(false);
  ASSERT_NE(restored, nullptr);
  QApplication::processEvents();
  for (T_TimesheetViewForm* v : {restored, view}) {
    ASSERT_TRUE(v->lockedMaximized());
    EXPECT_EQ(v->windowState(), Ui::WindowState::Maximized);
    // Both views are open at once, so each is brought to the front before its frame is measured.
    v->activate();
    QApplication::processEvents();
    EXPECT_EQ(frameSize(v), main->mdiArea()->viewport()->size());
  }
}

}  // namespace team_week_windows
