// "Task Information": one task's name, PBS number, reference, planned
// dates and duration, estimated effort, flags, notes, managers, special
// format and custom details. The project window shows it for a task's
// properties and for a task it has just added; all writes happen on OK.
#pragma once

#include <QPointer>
#include <memory>
#include <vector>

#include "ProjectEditDialogs.h"
#include "TaskInfoRules.h"
#include "Ui/Form.h"

class Account;
class DetailLayoutRenderer;
class QScrollArea;

namespace Ui {
class TButton;
class TCheckBox;
class TDateTimePicker;
class TEdit;
class TLabel;
class TListView;
class TMemo;
class TPageControl;
class TPanel;
class TTabSheet;
class TUpDown;
}  // namespace Ui

class TTaskInformationForm final : public Ui::Form, public Views::TaskInformationDialog {
public:
  explicit TTaskInformationForm(QWidget* parent = nullptr);
  ~TTaskInformationForm() override;

  void selectFirstPage() override;
  Ui::ModalResult show(TaskTreeNode* task, bool newTask, bool editable) override { return execute(task, newTask, editable); }
  Ui::ModalResult execute(TaskTreeNode* task, bool isNew, bool canEdit);

  void OKBtnClick();
  void DurationEditExit();
  void AddButtonClick();
  void RemoveButtonClick();
  void AttrCBClick();
  void FontBtnClick();
  void ColorBtnClick();
  // As the button beside the panel, while that button is enabled.
  void FcolPanelDblClick();
  void ColorPanelDblClick();

  Ui::TPageControl* PageControl1;
  Ui::TTabSheet* GeneralTab;
  Ui::TTabSheet* NotesTab;
  Ui::TTabSheet* AdvancedTab;
  Ui::TTabSheet* FormatTab;
  Ui::TTabSheet* DetailsTab;
  Ui::TEdit* NameEdit;
  Ui::TEdit* RefEdit;
  Ui::TPanel* ParentPbsCtrl;
  Ui::TEdit* PbsEdit;
  Ui::TDateTimePicker* StartDateDTP;
  Ui::TDateTimePicker* FinishDateDTP;
  Ui::TEdit* DurationEdit;
  Ui::TEdit* EstimEdit;
  Ui::TCheckBox* StartMilestoneCB;
  Ui::TCheckBox* EndMailstoneCB;
  Ui::TCheckBox* SummaryTaskCB;
  Ui::TCheckBox* AutoDurChB;
  Ui::TMemo* NotesMemo;
  Ui::TListView* ManagerLV;
  Ui::TButton* AddButton;
  Ui::TButton* RemoveButton;
  Ui::TCheckBox* NoRescheduleCB;
  Ui::TCheckBox* UseSubTaskDatesCB;
  Ui::TCheckBox* AttrCB;
  Ui::TButton* BoldBtn;
  Ui::TButton* ItalicBtn;
  Ui::TButton* UnderBtn;
  Ui::TEdit* sizeEdit;
  Ui::TUpDown* SizeUpDown;
  Ui::TPanel* FcolPanel;
  Ui::TButton* FontBtn;
  Ui::TPanel* ColorPanel;
  Ui::TButton* ColorBtn;
  QScrollArea* ScrollBox;
  Ui::TButton* OKBtn;
  Ui::TButton* CancelBtn;
  Ui::TButton* HelpBtn;

  TaskTreeNode* task = nullptr;
  bool isNew = false;
  bool changed = false;
  bool managersChanged = false;
  bool formatChanged = false;
  bool inDateUpdate = false;
  TaskDialogs::DateEdit dates;
  std::string origStartText;
  std::string origDurationText;
  std::vector<Account*> managers;
  std::vector<Account*> otherRightHolders;

protected:
  void formShow() override;

private:
  void resetControls();
  void fillManagerList();
  void markChanged() { changed = true; }
  void datesChanged(bool isStart);
  void reportInvalidDuration();
  // Mine: the task may be changed; Declined: the user said No to checking
  // it out; HeldByOther: another account holds it (the user was told).
  // Taken: checked out by this OK, after the user's Yes.
  enum class CheckOutResult { Mine, Taken, Declined, HeldByOther };
  CheckOutResult ensureTaskCheckedOut();
  void releaseCheckout();
  void saveTaskValuesAndDates();
  bool validateNumericDetails();
  // The estimated effort is a duration (message 222) and a special font
  // size a whole number (message 2); checked before the task is checked out.
  bool typedValuesValid();
  void saveCustomDetails();
  void saveTask();
  void setFormatControlsEnabled(bool on);
  void setPanelColour(Ui::TPanel* panel, std::uint32_t colour);
  void setPickerDay(Ui::TDateTimePicker* picker, int day);
  int pickerDay(const Ui::TDateTimePicker* picker) const;
  std::string startDateText() const;

  std::unique_ptr<DetailLayoutRenderer> fDetails;
  QWidget* fDetailArea = nullptr;
  std::uint32_t fFontColour = 0;
  std::uint32_t fBackColour = 0xFFFFFF;
};

extern QPointer<TTaskInformationForm> TaskInformationForm;
