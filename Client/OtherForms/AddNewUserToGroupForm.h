// The manager picker ("Manager Adding"): one account that may manage
// projects, to be added to the managers of a project or of a task. The
// caller sets fProject (a project) or fProject null and fTask (a task),
// shows the dialog and, after OK, reads fPicked. Made once at program start
// and reused; the candidate and label rules live in ManagerCandidates.
#pragma once

#include <QPointer>
#include <memory>
#include <vector>

#include "Ui/Form.h"

class Account;
class InProjCheckoutable;
class Project;
class QPainter;
class QRect;
class TIconsEdit;

namespace Ui {
class TButton;
class TComboBox;
class TLabel;
}  // namespace Ui

class TAddNewUserToGroupForm final : public Ui::Form {
public:
  explicit TAddNewUserToGroupForm(QWidget* parent = nullptr);
  ~TAddNewUserToGroupForm() override;

  // Shows the dialog for a project (task null) or for a task (project
  // null); the picked account on OK, else null.
  Account* pickManager(Project* project, InProjCheckoutable* task);

  // Handlers, by the names the form's events use.
  void FormShow();
  void OkBtnClick();
  void ManagerCBDrawItem(QPainter& painter, int index, const QRect& rect, bool selected);

  Project* fProject = nullptr;
  InProjCheckoutable* fTask = nullptr;
  std::vector<Account*> fCandidates;
  Account* fPicked = nullptr;

  Ui::TLabel* Label2;
  Ui::TLabel* DESCLabel;
  Ui::TLabel* Label1;
  Ui::TLabel* GRLabel;
  Ui::TLabel* Label3;
  Ui::TComboBox* ManagerCB;
  Ui::TButton* OkBtn;
  Ui::TButton* CancelBtn;

protected:
  void formShow() override;

private:
  TIconsEdit& icons();
  std::unique_ptr<TIconsEdit> fOwnIcons;
};

extern QPointer<TAddNewUserToGroupForm> AddNewUserToGroupForm;
