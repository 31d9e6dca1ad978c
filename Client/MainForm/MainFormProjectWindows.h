// Fills the project commands' window hooks with the program's project
// windows and connects the Reopen menu's items to opening by id.
#pragma once

class TMainForm;

void bindProjectWindows(TMainForm& form);
