// The editors of what all users share, as the program has them: the state
// models editor with the document state dialog, the custom views dialog
// with the to-do list view editor, and the program's one columns dialog
// (which every combined grid made later takes). The main window's three
// commands open them.
#pragma once

class TMainForm;

// Makes the forms (owned by main) and binds TaskStateModelAction,
// TodoListCustomAction and ProjListCustomAction.
void createSharedEditors(TMainForm& main);
