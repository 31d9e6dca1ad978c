// The frame's forms, built offscreen: the main window's named components,
// the about box's numbers and the splash screen's self-clearing pointer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QToolButton>

#include "AboutForm.h"
#include "MainForm.h"
#include "Ui/Action.h"
#include "Ui/Application.h"
#include "Ui/Menus.h"
#include "Ui/StatusBar.h"
#include "Ui/TextControls.h"
#include "Ui/ToolBar.h"

namespace {

// Builds the client's frame windows directly, with no server and no profile, and compares their
// components with fixed expectations. Each test constructs its own form, so the global form
// pointers are checked against the object just made. The main window's test reads a freshly built
// form, while the start and splash tests drive events by hand, because no event loop runs here.
// The fixture's only work is to have the Qt application in place before the first widget is
// constructed, which Qt requires.
class FrameForms : public ::testing::Test {
protected:
  void SetUp() override { Ui::ensureApplication(); }
};

TEST_F(FrameForms, TheMainWindowDeclaresItsActionsMenusAndBars) {
  TMainForm main;
  EXPECT_EQ(MainForm.data(), &main);
  struct Expected {
    const char* name;
    const char* caption;
    const char* shortcut;
  };
  // Two of the actions share Ctrl+R, and RefreshAction's caption is simply its own name.
  for (const Expected& e : {Expected{"ProjectNewAction", "&New", "Ctrl+N"}, Expected{"AppExitAction", "E&xit", "Alt+X"},
                            Expected{"ProjectImportAction", "&Import...", "Shift+Ctrl+I"},
                            Expected{"ProjectRefreshAction", "Refresh Project from Server", "Ctrl+R"},
                            Expected{"RefreshAction", "RefreshAction", "Ctrl+R"},
                            Expected{"HelpContents1", "&Contents and Index", "F1"}}) {
    Ui::Action* a = main.action(e.name);
    // Fatal rather than an EXPECT, since the next lines dereference the pointer.
    ASSERT_NE(a, nullptr) << e.name;
    EXPECT_EQ(a->caption().toStdString(), e.caption);
    EXPECT_EQ(a->shortcut(), QKeySequence(QString::fromUtf8(e.shortcut))) << e.name;
  }
  EXPECT_FALSE(main.action("ProjectSaveAsAction")->isVisible());
  EXPECT_FALSE(main.action("TaskStateModelAction")->isVisible());
  EXPECT_TRUE(main.action("TimesheetAction")->isVisible());
  EXPECT_FALSE(main.action("RefreshAction")->icon().isNull());

  // The menu item shows another caption than its action.
  EXPECT_EQ(main.menuItem("RefreshAllData")->caption().toStdString(), "Refresh All from Server");
  EXPECT_FALSE(main.menuItem("FileSaveAsItem")->isVisible());
  EXPECT_TRUE(main.menuItem("CombinedTasksGanttChart1")->isChecked());
  EXPECT_FALSE(main.menuItem("ReportDesign")->isVisible());
  Ui::TMainMenu* menu = main.MainMenu1;
  // The loop below indexes items 0 to 7, so a different count has to stop the test here.
  ASSERT_EQ(menu->count(), 8);
  const char* tops[] = {"TOLM1", "ProjectMI", "Edit1", "ViewMI", "ReportsMI", "Tools1", "WindowMI", "Help1"};
  const int groups[] = {0, 0, 1, 3, 3, 5, 5, 5};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(menu->item(i)->objectName().toStdString(), tops[i]);
    EXPECT_EQ(menu->item(i)->groupIndex(), groups[i]) << tops[i];
  }

  ASSERT_EQ(main.StatusBar->panelCount(), 4);
  const int widths[] = {200, 154, 64, 50};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(main.StatusBar->panelWidth(i), widths[i]);
  std::vector<std::string> buttons;
  // Qt puts helper buttons of its own, with names starting "qt_", directly under a tool bar; they
  // are skipped. The whole list is compared, so a missing, extra or reordered button fails.
  for (QToolButton* b : main.ToolBar->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly))
    if (!b->objectName().startsWith(QLatin1String("qt_"))) buttons.push_back(b->objectName().toStdString());
  EXPECT_EQ(buttons, (std::vector<std::string>{"RefreshBtn", "ToolbarSeparator1", "ToolButton9", "ToolButton1",
                                               "ToolButton3", "ToolButton4", "ToolButton5", "ToolButton6",
                                               "ToolButton7", "CascadeBtn", "TileHorizBtn", "TileVertBtn",
                                               "ToolButton12"}));
}

TEST_F(FrameForms, TheMainWindowStartsOnceAfterItsFirstShowAndClosesOnFailure) {
  TMainForm main;
  int starts = 0;
  int closes = 0;
  // Returning false reports a failed start, which has to close the window: one start, one close.
  main.OnInitProgram = [&] {
    ++starts;
    return false;
  };
  main.OnFormClose = [&] { ++closes; };
  main.show();
  QCoreApplication::processEvents();
  main.hide();
  // The second show must not start the program again, so both counters are still 1 after its
  // events are processed.
  main.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(closes, 1);
  // A failed log-in from the menu leaves the window as it was.
  main.init(false);
  EXPECT_EQ(starts, 2);
  EXPECT_EQ(closes, 1);
}

TEST_F(FrameForms, TheAboutBoxShowsBuildAndTransport) {
  TAboutForm about;
  // The blanks and the closing parenthesis belong to the captions, so the match is exact.
  EXPECT_EQ(about.lblBuild->text().toStdString(), " 162");
  EXPECT_EQ(about.lblTransport->text().toStdString(), " 133)");
  EXPECT_EQ(about.Label3->text().toStdString(), "Version 2.1 Build ");
}

TEST_F(FrameForms, TheSplashPointerClearsWhenTheSplashFreesItself) {
  // Made with new because the form deletes itself; on the stack it would be destroyed twice.
  auto* splash = new TSplashScrForm();
  EXPECT_EQ(SplashScrForm.data(), splash);
  EXPECT_EQ(splash->Timer1.interval(), 5000);
  splash->showForm();
  EXPECT_TRUE(splash->Timer1.enabled());
  // Fired by hand to spare the test the 5000 ms wait.
  splash->Timer1.fire();
  // Without a running event loop a deferred delete stays queued, so it is delivered explicitly,
  // for all receivers.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(SplashScrForm.isNull());
}

}  // namespace
