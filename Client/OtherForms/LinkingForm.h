// "Linking": the link type and lag of a new predecessor link between the
// two tasks it names. The project window's "&Link Tasks" fills the names,
// shows it and on OK adds the link; the dialog changes nothing itself.
// Every activation starts from "End To Start" and lag "0".
#pragma once

#include <QPointer>

#include "ProjectEditDialogs.h"
#include "Ui/Form.h"

namespace Ui {
class TButton;
class TComboBox;
class TEdit;
class TLabel;
}  // namespace Ui

class TLinkingForm final : public Ui::Form, public Views::LinkingDialog {
public:
  explicit TLinkingForm(QWidget* parent = nullptr);
  ~TLinkingForm() override;

  // The project window's entry: shows task1Label and task2Label, and after
  // OK leaves the chosen type and lag in linkType and lag.
  Ui::ModalResult showModal() override;

  void FormActivate();
  void OKBtnClick();
  void CancelBtnClick();

  Ui::TLabel* Label1;
  Ui::TLabel* Task1Label;
  Ui::TLabel* Label2;
  Ui::TLabel* Task2Label;
  Ui::TLabel* Label3;
  Ui::TEdit* LagEdit;
  Ui::TLabel* Label4;
  Ui::TComboBox* PredTypeCB;
  Ui::TButton* OKBtn;
  Ui::TButton* CancelBtn;
  Ui::TButton* HelpBtn;
  Ui::TButton* DelBtn;

protected:
  void formShow() override;
};

extern QPointer<TLinkingForm> LinkingForm;
