/*
 * Makes the forms that edit shared definitions and connects them to the main window's commands.
 * The forms are made first, then linked with each other, and at last the three actions are bound;
 * these have to exist already, as they are used without a test. Commands run through guarded and
 * test their form again when called.
 */
#include "ProgramSharedEditors.h"

#include "CombiGrid.h"
#include "CustomizeTodoListForm.h"
#include "DocStateDescrForm.h"
#include "GuardedCall.h"
#include "MainForm.h"
#include "ProjectViewEditForm.h"
#include "TaskStateModelsForm.h"
#include "TodoViewEditForm.h"
#include "Ui/Action.h"
#include "UniGridColsForm.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

void createSharedEditors(TMainForm& main) {
  VTRACE(1, "WM: creating form TDocStateDescrForm ...");
  DocStateDescrForm = new TDocStateDescrForm(&main);
  VTRACE(1, "WM: creating form TTaskStateModelsForm ...");
  TaskStateModelsForm = new TTaskStateModelsForm(&main);
  VTRACE(1, "WM: creating form TUniGridColsForm ...");
  CombiGridColumnsDialog::setApplicationDialog(new TUniGridColsForm(&main));
  VTRACE(1, "WM: creating form TTodoViewEditForm ...");
  TodoViewEditForm = new TTodoViewEditForm(&main);
  VTRACE(1, "WM: creating form TCustomizeTodoListForm ...");
  CustomizeTodoListForm = new TCustomizeTodoListForm(&main);
  // ProjectViewEditForm is not made here, so it is tested at each call; without it the edit counts
  // as cancelled.
  CustomizeTodoListForm->editProjectView = [](ProjectView* view) {
    if (!ProjectViewEditForm) return false;
    ProjectViewEditForm->view = view;
    return ProjectViewEditForm->showModal() == Ui::ModalResult::Ok;
  };
  CustomizeTodoListForm->OnViewListsChanged = [&main] { main.rebuildCustomViewMenus(); };

  using ClientProgram::guarded;
  main.action("TaskStateModelAction")->OnExecute = [](Ui::Action&) {
    guarded([] {
      if (TaskStateModelsForm) TaskStateModelsForm->showModal();
    });
  };
  // One loop binds both commands to the same form: kind 1 for the to-do list, 0 for the project
  // list. kind is captured by value because the loop variable is gone when the command runs.
  for (auto [name, kind] : {std::pair{"TodoListCustomAction", 1}, {"ProjListCustomAction", 0}})
    main.action(name)->OnExecute = [kind](Ui::Action&) {
      guarded([kind] {
        if (CustomizeTodoListForm) CustomizeTodoListForm->execute(kind);
      });
    };
}
