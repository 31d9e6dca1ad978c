// The to-do, timesheet and approvals views' shared actions reach the
// program's dialogs and windows through these bindings.
#pragma once

class TMainForm;

// The main window's to-do, timesheet and approvals actions, and the to-do
// view of another account that the project window asks for.
void bindTodoViewActions(TMainForm& main);

// Fills the entries of TodoViews::TodoViewServices::programBindings().
void bindTodoViewProgramServices();
