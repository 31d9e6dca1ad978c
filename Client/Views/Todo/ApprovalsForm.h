// TApprovalsForm, the "Approvals" window: week by week, the to-dos that wait
// for the logged-in account's approval (booked effort, timesheet days,
// proposed ETCs, EDCs, requested state changes). Approving is the shared
// actions' work and the element dialogs' in approver mode; the view itself
// edits nothing and marks nothing read.
#pragma once

#include <QPointer>
#include <string>

#include "TimesheetAccessHold.h"
#include "TimesheetViewRules.h"
#include "TodoAndTimesheetBaseForm.h"

class ApprovalsFormDisplayOptions;
class TTimesheetElemPropForm;
class TTodoElemPropForm;
class TDocPropertiesForm;
class TPickDateTimeForm;

class TApprovalsForm : public TTodoAndTimesheetBaseForm {
public:
  explicit TApprovalsForm(TodoViews::TodoViewServices services = TodoViews::TodoViewServices::standard());
  TApprovalsForm(ApprovalsFormDisplayOptions* options,
                 TodoViews::TodoViewServices services = TodoViews::TodoViewServices::standard());
  ~TApprovalsForm() override;

  AppLogic::ChildKind childKind() const override { return AppLogic::ChildKind::Other; }

  // ---- hooks of the base ----
  void initView() override;
  void initRowItem(TodoElem* element, CombiGridItem* item) override;
  TodoAndTimesheetFormDisplayOptions* createDisplayOptions(ProfileDesktop& desktop) override;
  DBPageProperties* getPageProperties() override;
  void fillRow(CombiGridItem* item) override;
  void fillGrid() override;
  void defaultColumnStates() override;
  void showPopupMenu(int x, int y) override;
  std::string viewTitle() override;
  void firstFill() override;

  void changeWeek();
  std::string elementCellText(TodoElem* element, int column, bool forSort);
  void decorateCell(CombiGridItem* item, TodoElem* element, int column);

  // ---- events ----
  void prevSpBtnClick();
  void nextSpBtnClick();
  void CurrentMIClick();
  void LostweekMIClick();
  void NextweekMIClick();
  void OtherClick();
  void ElemPropertiesExecute();
  void DocPropertiesActionExecute();

  Vexil::DateTime::GDateTime shownDate() const { return fShownDate; }
  void setShownDate(const Vexil::DateTime::GDateTime& date) { fShownDate = date; }
  bool marksRead() const { return fMarkReadEnabled; }

  // The dialogs the view opens; the program's by default.
  TTimesheetElemPropForm* timesheetDialog = nullptr;
  TTodoElemPropForm* elementDialog = nullptr;
  TDocPropertiesForm* documentDialog = nullptr;
  TPickDateTimeForm* weekPicker = nullptr;

  // ---- designed controls ----
  Ui::TToolButton *prevSpBtn = nullptr, *ToolButton2 = nullptr, *nextSpBtn = nullptr;
  Ui::TPanel* WdatePanel = nullptr;
  Ui::TPopupMenu *FilterPM = nullptr, *PopupMenu = nullptr;
  Ui::TMenuItem *CurrentMI = nullptr, *LostweekMI = nullptr, *NextweekMI = nullptr, *Other = nullptr;
  Ui::Action *ElemProperties = nullptr, *DocPropertiesAction = nullptr;
  Ui::TMenuItem *Advansed1 = nullptr, *Advansed2 = nullptr;

protected:
  void formClose(Ui::CloseAction& action) override;

private:
  void buildApprovalsControls();
  void runChangeWeek(bool fallback);
  Vexil::DateTime::GTimeDuration dayTotal(TodoElem* element, std::int32_t day);

  Vexil::DateTime::GDateTime fShownDate;
  TodoViews::TimesheetAccessHold fAccessManagers;
};

extern QPointer<TApprovalsForm> ApprovalsForm;
