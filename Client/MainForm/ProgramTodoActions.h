// The to-do, timesheet and approvals views' shared actions reach the
// program's dialogs and windows through these bindings.
#pragma once

// Fills the entries of TodoViews::TodoViewServices::programBindings().
void bindTodoViewProgramServices();
