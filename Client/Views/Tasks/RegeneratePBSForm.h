// "Auto-Regenerate PBS...": the task whose subtasks are renumbered and
// whether the whole subtree is; the caller renumbers. The box is cleared at
// every showing.
#pragma once

#include <QPointer>
#include <string>

#include "Ui/Form.h"

namespace Ui {
class TBevel;
class TButton;
class TCheckBox;
class TLabel;
}  // namespace Ui

class TRegeneratePBSForm final : public Ui::Form {
public:
  explicit TRegeneratePBSForm(QWidget* parent = nullptr);
  ~TRegeneratePBSForm() override;

  // Set by the caller before showing.
  std::string taskName;

  void FormShow();

  Ui::TBevel* Bevel1;
  Ui::TLabel* Label1;
  Ui::TLabel* NameLabel;
  Ui::TCheckBox* RecursiveCB;
  Ui::TButton* Button1;
  Ui::TButton* Button2;

protected:
  void formShow() override;
};

extern QPointer<TRegeneratePBSForm> RegeneratePBSForm;
