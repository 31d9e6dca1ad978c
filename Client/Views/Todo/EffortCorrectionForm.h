// "Approve ": the open values of one to-do element for its approver, who
// ticks what to approve (booked effort, a corrected ETC, a corrected EDC,
// the requested state). The "&Approve..." action applies the ticks.
#pragma once

#include <QPointer>

#include <optional>

#include "DurationText.h"
#include "SharedActionRules.h"
#include "Ui/Form.h"

class TodoElem;
namespace Ui {
class TBitBtn;
class TButton;
class TCheckBox;
class TDateTimePicker;
class TEdit;
class TImage;
class TLabel;
class TPanel;
}  // namespace Ui

class TEffortCorrectionForm : public Ui::Form {
public:
  explicit TEffortCorrectionForm(QWidget* parent = nullptr);

  // Set by the caller before showing.
  TodoElem* element = nullptr;

  void fill();
  void OKButtonClick();
  void AllBtnClick();
  // The ticks and the corrected values as they stand.
  TodoViews::EffortApprovalChoice choice() const;

  Ui::TPanel *Panel1, *Panel2;
  Ui::TImage* Image1;
  Ui::TLabel *ufLabel6, *TastNameLabel, *ufLabel7, *UserNameLabel;
  Ui::TLabel *Label1, *Label2, *Label3, *Label4, *Label5;
  Ui::TPanel *PlannedPanel, *ToDatePanel;
  Ui::TEdit *BookedEdit, *ETCEdit;
  Ui::TDateTimePicker* EDCPicker;
  Ui::TCheckBox *BookedChB, *ETCChB, *EDCChB, *StatusCB;
  Ui::TPanel *StatusPanel, *StatPanel;
  Ui::TBitBtn *OKButton, *AllBtn;
  Ui::TButton* CancelButton;

protected:
  void formShow() override;

private:
  bool closeIfApprovable();
  // The words and lengths of the shown element's project, taken at fill:
  // the ETC is checked with them even when the element goes meanwhile.
  DurationTextUnits fUnits;
  // The ETC as shown at fill, and its text (see EffortApprovalChoice).
  std::optional<DurationValue> fShownEtc;
  std::string fShownEtcText;
};

extern QPointer<TEffortCorrectionForm> EffortCorrectionForm;

// Shows the dialog modally on the element, its edit controls enabled when
// editable (a notification element leaves only Cancel); the ticks after OK.
std::optional<TodoViews::EffortApprovalChoice> askEffortApproval(TEffortCorrectionForm& dialog, TodoElem* element,
                                                                 bool editable);
