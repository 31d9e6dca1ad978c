// "Recursive...": whether a task's change to a state of another group goes
// to all its subtasks too. "&Only show  this dialog when the Shift key is
// down !" is stored (as the inverse of the profile's "show" bit) only on
// OK; the "&Recursive" box starts from the profile's default each showing
// and is the answer, never stored.
#pragma once

#include <QPointer>
#include <string>

#include "Ui/Form.h"

namespace Ui {
class TButton;
class TCheckBox;
class TImage;
class TLabel;
class TPanel;
}  // namespace Ui

class TRecursiveStateChangeForm final : public Ui::Form {
public:
  explicit TRecursiveStateChangeForm(QWidget* parent = nullptr);
  ~TRecursiveStateChangeForm() override;

  // Asks about the task; false when cancelled, else `recursive` is the box.
  bool ask(const std::string& taskName, bool& recursive);

  void FormShow();
  void OKBtnClick();
  void CancelBtnClick();

  std::string fTaskName;

  Ui::TPanel* Panel5;
  Ui::TImage* Image1;
  Ui::TLabel* NameLabel;
  Ui::TLabel* Label1;
  Ui::TCheckBox* RecursiveChB;
  Ui::TCheckBox* ShowonlyChB;
  Ui::TButton* OKBtn;
  Ui::TButton* CancelBtn;
  Ui::TButton* HelpBtn;

protected:
  void formShow() override;
};

extern QPointer<TRecursiveStateChangeForm> RecursiveStateChangeForm;
