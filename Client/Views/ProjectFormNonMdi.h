// The project window outside the main window's MDI area: one project's tree
// and chart (its default view, else tree and chart side by side) in a
// window owned by another, a task's subtree ("Print Task"), or a hidden copy
// of another project window sharing its providers (the Gantt printout). A
// top strip (Panel3, hidden until a caller shows it) holds a "&Close"
// button. Its print buttons print this window, whatever window is active;
// the milestone button filters the tree; "&Assign Me..." makes the user a
// to-do of the current task on BAU projects. Closing asks nothing.
#pragma once

#include <functional>

#include "ProjectForm.h"

class QWidget;

class TProjectFormNonMdi : public TProjectForm {
public:
  // The whole project (the public project list's window).
  TProjectFormNonMdi(QWidget* owner, Project* project);
  // One task's subtree.
  TProjectFormNonMdi(QWidget* owner, TaskTreeNode* task);
  // A copy of the window over its providers.
  TProjectFormNonMdi(QWidget* owner, TProjectForm& window);
  ~TProjectFormNonMdi() override;

  // Whether a right click on a column title opens the column menu (hide,
  // move, column options).
  void setColumnOptionsEnabled(bool on) { fColumnOptions = on; }
  bool columnOptionsEnabled() const { return fColumnOptions; }

  // ---- published handlers ----
  void PPrintTBtnClick();
  void PPrintPrevTBtnClick();
  void PPageSetupTBtnClick();
  void MailstoneTBtnClick();
  void MakeAssignActionExecute();
  void MakeAssignActionUpdate(Ui::Action& action);

  Ui::TPanel* Panel3 = nullptr;
  Ui::TButton* CloseBtn = nullptr;
  Ui::Action* MakeAssignAction = nullptr;
  Ui::TMenuItem* AssignMe1 = nullptr;

protected:
  // Never asks to check items in or about open documents: the window is a
  // view of its own, and the project may be open for work in the main window.
  bool formCloseQuery() override;

private:
  void setUpNonMdi(QWidget* owner);

  std::function<void(int, int, int)> fHeaderPopup;
  bool fColumnOptions = true;
};
