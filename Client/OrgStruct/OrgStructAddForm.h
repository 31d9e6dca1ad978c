// The node dialog of the organisation-structure window ("Structure"): the
// name, description and person in charge of an org node. It only shows and
// collects the texts; the window writes them into the node. With BlokPanel
// visible (the top node) only the name can be edited.
#pragma once

#include <QPointer>

#include "OrgStructCommands.h"
#include "Ui/Form.h"

namespace Ui {
class TButton;
class TEdit;
class TGroupBox;
class TLabel;
class TPanel;
}  // namespace Ui

class TOrgStructAddForm final : public Ui::Form {
public:
  explicit TOrgStructAddForm(QWidget* parent = nullptr);
  ~TOrgStructAddForm() override;

  // Fills the fields, covers all but the name when nameOnly, and shows the
  // dialog; true after OK with the fields as entered.
  bool execute(OrgStructWindow::NodeFields& fields, bool nameOnly);

  Ui::TLabel* Label1;
  Ui::TEdit* Edit1;
  Ui::TLabel* Label2;
  Ui::TEdit* Edit2;
  Ui::TGroupBox* GroupBox1;
  Ui::TLabel* Label5;
  Ui::TEdit* Edit5;
  Ui::TLabel* Label3;
  Ui::TEdit* Edit3;
  Ui::TLabel* Label4;
  Ui::TEdit* Edit4;
  Ui::TButton* OkBtn;
  Ui::TButton* CancelBtn;
  Ui::TButton* HelpBtn;
  Ui::TPanel* BlokPanel;

protected:
  void formShow() override;
  void resizeEvent(QResizeEvent* event) override;

private:
  void coverDetails();
};

// The one node dialog of the program run, created with the other dialogs.
extern QPointer<TOrgStructAddForm> OrgStructAddForm;
