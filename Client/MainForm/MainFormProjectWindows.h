// The main window's side of the project windows: the project window's hooks
// into the main window and the project commands' windows (opened, found and
// brought up in the MDI area, the Reopen menu's items, the recent-project
// list, the views' update brackets around an export or import).
#pragma once

#include <memory>

class TMainForm;
namespace AppLogic {
class LayoutMenuMarks;
}

// Installs both sets of hooks for the one main window and binds Add to Server.
void bindProjectWindows(TMainForm& form);

// "Save Current View As Default" of the project information dialog takes
// the view of the project's window when it is the active MDI child.
void bindDefaultViewCapture(TMainForm& form);

// After the options dialog: every project window's provider takes the
// profile's row colours and fonts, and its grid the fonts, task colour,
// icon, line-number and header-colour switches and row heights.
void reapplyDisplayOptions(TMainForm& form);
// Every project window's chart takes the profile's state colours again.
void refreshChartColours(TMainForm& form);

// The View menu's layout marks of the main window (MainFormRulesMenus.cpp).
std::unique_ptr<AppLogic::LayoutMenuMarks> mainWindowLayoutMarks(TMainForm& form);
