// "Alignment": how the summary layout editor lines the selected elements up,
// across and down; the last choice stays for the next use.
#pragma once

#include <QPointer>

#include "Ui/Form.h"

namespace Ui {
class TButton;
class TRadioGroup;
}  // namespace Ui

class TAlignmentForm final : public Ui::Form {
public:
  explicit TAlignmentForm(QWidget* parent = nullptr);
  ~TAlignmentForm() override;

  Ui::TRadioGroup *HorRG, *VerRG;
  Ui::TButton *Button1, *Button2;
};

extern QPointer<TAlignmentForm> AlignmentForm;
