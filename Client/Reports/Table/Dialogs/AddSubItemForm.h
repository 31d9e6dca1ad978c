// The row level picker: the top level of a new design (one at a time) or
// the levels nested under one level, with check marks.
#pragma once

#include <QPointer>
#include <vector>

#include "DesignDialogRules.h"
#include "Ui/Form.h"

namespace Ui {
class TButton;
class TListView;
}  // namespace Ui

class TAddSubItemForm final : public Ui::Form {
public:
  explicit TAddSubItemForm(QWidget* parent = nullptr);

  // Set by the designer before showing; null chooses the top level.
  const ReportDesignDialogs::LevelNode* fParentItem = nullptr;
  // Each entry's level and check mark, read after OK.
  std::vector<ReportDesignDialogs::PickedLevel> fClasses;

  Ui::TListView* RepIterChLB = nullptr;
  Ui::TButton* OKBtn = nullptr;
  Ui::TButton* CancelBtn = nullptr;

  void FormShow();
  void RepIterChLBChange(int row);

protected:
  void formShow() override {
    FormShow();
    Ui::Form::formShow();
  }

private:
  bool fFilling = false;
};

extern QPointer<TAddSubItemForm> AddSubItemForm;
