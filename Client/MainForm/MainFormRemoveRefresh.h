// The main window's remaining commands: Remove Project, the full refresh,
// cut, copy and paste on the task clipboard, the programme Gantt view, and
// the call points other views use to open a document or another account's
// to-do list. The binding puts the task clipboard and the programme window
// in the hooks; the dialogs and views that come later fill theirs, and
// until then the commands that need them do nothing.
#pragma once

#include <functional>
#include <string>
#include <vector>

class Account;
class InProjCheckoutable;
class Project;
class TMainForm;

struct MainWindowViewHooks {
  // The select-project dialog in its multiple selection; false unless OK.
  std::function<bool(std::vector<Project*>& picked)> selectProjects;
  // The programme window over the projects (it makes its own caption).
  std::function<void(const std::vector<Project*>& projects)> createMultiProjectForm;
  // A document window, read-only or for editing.
  std::function<void(InProjCheckoutable* document, bool readOnly)> createDocViewForm;
  // The to-do view's action, then the account picked in its user box.
  std::function<void(Account* account)> showTodoListOf;
  // The task clipboard: "cut", "copy" or "paste" on a task or document.
  std::function<void(const char* command, InProjCheckoutable* object)> taskClipboard;
};

MainWindowViewHooks& mainWindowViewHooks();
void bindRemoveRefreshCommands(TMainForm& form);

// What the project window and the to-do views call.
void openDocument(InProjCheckoutable* document);
void showTodoListOf(Account* account);
