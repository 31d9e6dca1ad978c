// "Description": one task progress state of a state model, added or
// edited. The state models window copies a state into it (copyState),
// shows it, and after OK builds or stores the state from its controls
// (fields, stateName); it also reads the lists' captions as the texts of
// its state list, so they appear in the user's language. The dialog checks
// nothing; on every close it enables the controls an edit may have
// disabled.
#pragma once

#include <QPointer>
#include <string>

#include "TaskStateFlags.h"
#include "Ui/Form.h"

namespace Ui {
class TButton;
class TCheckBox;
class TComboBox;
class TEdit;
class TLabel;
class TPanel;
}  // namespace Ui

class TDescrAddForm final : public Ui::Form {
public:
  explicit TDescrAddForm(QWidget* parent = nullptr);
  ~TDescrAddForm() override;

  void copyState(const std::string& name, const TaskStateFlags::Fields& fields);
  void copyState(const std::string& name, std::uint32_t flags) { copyState(name, TaskStateFlags::decode(flags)); }
  TaskStateFlags::Fields fields() const;
  std::uint32_t flags() const { return TaskStateFlags::encode(fields()); }
  std::string stateName() const;
  // The captions of the lists' current items (empty for a value out of range).
  std::string groupText() const;
  std::string todoCategoryText() const;
  std::string changeByText() const;
  // An edit never changes the group; a model in use also keeps the to-do
  // category and the approval.
  void restrictForEdit(bool modelInUse);

  void FormClose();

  Ui::TPanel* Panel1;
  Ui::TLabel* Label1;
  Ui::TEdit* NameEdit;
  Ui::TLabel* Label2;
  Ui::TComboBox* GroupCB;
  Ui::TLabel* Label3;
  Ui::TComboBox* TodoCategoryCB;
  Ui::TLabel* Label4;
  Ui::TComboBox* ChangeByCB;
  Ui::TCheckBox* SelByManagerChB;
  Ui::TCheckBox* SelByUserChB;
  Ui::TCheckBox* RequiresApproveChB;
  Ui::TButton* OKBtn;
  Ui::TButton* CancelBtn;

protected:
  void formClose(Ui::CloseAction& action) override;
};

extern QPointer<TDescrAddForm> DescrAddForm;
