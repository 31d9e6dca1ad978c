// The main window's side of the project windows: the hooks a project window
// asks of the main window (views, the Show Documents and Show Assignments
// ticks, the close question's option, the Reopen list, grid looks) and the
// project commands' windows (new, import, open and reopen show one).
#pragma once

#include <memory>

class TMainForm;
namespace AppLogic {
class LayoutMenuMarks;
}

// Installs both sets of hooks for the one main window.
void installProjectWindowHooks(TMainForm& form);

// The View menu's layout marks of the main window (MainFormRulesMenus.cpp).
std::unique_ptr<AppLogic::LayoutMenuMarks> mainWindowLayoutMarks(TMainForm& form);
