// T_TimesheetViewForm, the "Timesheet" window: one account's to-dos for one
// week, a column per day holding the day's time. The logged-in user types
// hours into the day cells of their own timesheet (the main value kind) or
// every kind of a day into the timesheet dialog; managers look at other
// timesheets and approve them with the shared actions; timesheets go to a
// CSV file. The grid, user box, refresh and saved options are the base's.
//
// Cell edits, properties and the export: TimesheetViewEdits.cpp.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "TimesheetAccessHold.h"
#include "TimesheetViewRules.h"
#include "TodoAndTimesheetBaseForm.h"

class TimesheetFormDisplayOptions2;
class TimesheetValueDescr;
class TTimesheetElemPropForm;
class TTodoElemPropForm;
class TDocPropertiesForm;
class TTimesheetExportForm;
class TPickDateTimeForm;

// What the export hands the CSV writer.
struct TimesheetExportRequest {
  std::vector<Account*> accounts;
  Vexil::DateTime::GDateTime from, to;
  std::string fileName;
  bool append = false;
  bool ignoreExported = false;
};

class T_TimesheetViewForm : public TTodoAndTimesheetBaseForm {
public:
  explicit T_TimesheetViewForm(TodoViews::TodoViewServices services = TodoViews::TodoViewServices::standard());
  // A view restored from the saved desktop; restoreFailed() when its
  // account was refused.
  T_TimesheetViewForm(TimesheetFormDisplayOptions2* options,
                      TodoViews::TodoViewServices services = TodoViews::TodoViewServices::standard());
  ~T_TimesheetViewForm() override;

  AppLogic::ChildKind childKind() const override { return AppLogic::ChildKind::TimesheetView; }

  // ---- hooks of the base ----
  void initView() override;
  bool canShowAccount(Account* account) override;
  void initRowItem(TodoElem* element, CombiGridItem* item) override;
  TodoAndTimesheetFormDisplayOptions* createDisplayOptions(ProfileDesktop& desktop) override;
  DBPageProperties* getPageProperties() override;
  void fillRow(CombiGridItem* item) override;
  void fillGrid() override;
  void defaultColumnStates() override;
  void commitCellEdit(CombiGridItem* item, int column, const std::string& text, float value) override;
  // Typing over an approved day is told, not silently dropped.
  void typedOnReadOnlyCell(CombiGridItem* item, int column) override;
  void showPopupMenu(int x, int y) override;
  void runDefaultAction() override;
  std::string filterText() override;
  std::string viewTitle() override;
  void firstFill() override;

  // ---- operations ----
  void showWeek();
  void updateWeekMenuChecks();
  void updateCaption();
  std::string elementCellText(TodoElem* element, int column, bool forSort);
  std::string documentCellText(TaskDocument* document, int column);
  void decorateCell(CombiGridItem* item, TodoElem* element, int column);
  std::string dayTotalText(TodoElem* element, int column);
  std::string weekTotalText(TodoElem* element);
  void openElementProperties(TodoElem* element);

  // ---- events ----
  void UserCbChange();
  void prevSBtnClick();
  void nextSBtnClick();
  void CurrentMIClick();
  void LostweekMIClick();
  void NextweekMIClick();
  void OtherClick();
  void TaskPropertiesActionExecute();
  void DocPropertiesExecute();
  void PropertiesActionExecute();
  void ExportToCSVActionExecute();

  Vexil::DateTime::GDateTime shownDate() const { return fShownDate; }
  void setShownDate(const Vexil::DateTime::GDateTime& date) { fShownDate = date; }
  Vexil::DateTime::GDateTime weekStart() const { return fWeekStart; }
  std::size_t heldManagers() const { return fAccessManagers.size(); }

  // The dialogs the view opens; the program's by default.
  TTimesheetElemPropForm* timesheetDialog = nullptr;
  TTodoElemPropForm* elementDialog = nullptr;
  TDocPropertiesForm* documentDialog = nullptr;
  TTimesheetExportForm* exportDialog = nullptr;
  TPickDateTimeForm* weekPicker = nullptr;
  // The CSV writer; the program's by default.
  std::function<void(const TimesheetExportRequest&)> exportWriter;

  // ---- designed controls ----
  Ui::TToolButton *prevSBtn = nullptr, *ToolButton5 = nullptr, *nextSBtn = nullptr;
  Ui::TPanel* WdatePanel = nullptr;
  Ui::TPopupMenu *FilterPM = nullptr, *PopupMenu = nullptr;
  Ui::TMenuItem *CurrentMI = nullptr, *LostweekMI = nullptr, *NextweekMI = nullptr, *Other = nullptr;
  Ui::Action *TaskPropertiesAction = nullptr, *ExportToCSVAction = nullptr, *DocProperties = nullptr;
  Ui::TMenuItem *ApproveWeek2 = nullptr, *ApproveDay1 = nullptr, *ApproveTask2 = nullptr, *ApproveEntry2 = nullptr,
                *N12 = nullptr, *Properties5 = nullptr, *Export2 = nullptr;

protected:
  void formClose(Ui::CloseAction& action) override;

private:
  void buildTimesheetControls();
  void nameGridPoints();
  void runShowWeek(bool fallback);
  bool ownList() const;
  bool elementEditable(TodoElem* element) const;
  TimesheetValueDescr* mainValueKind() const;
  AppLogic::TimesheetAccessManager* managerOf(TodoElem* element);
  Vexil::DateTime::GTimeDuration dayTotal(TodoElem* element, std::int32_t day);
  std::int32_t columnDay(int column) const { return fWeekStart.dayNumber() + (column - TodoViews::tsFirstDay); }
  void commitDayValue(CombiGridItem* item, TodoElem* element, int column, const std::string& text);
  void tellDayApproved(std::int32_t day);
  TTimesheetElemPropForm* tsDialog() const;
  TTodoElemPropForm* elemDialog() const;
  TDocPropertiesForm* docDialog() const;
  // A grid update level around a properties dialog, closed keeping the row.
  void withUpdate(const std::function<void()>& body);

  Vexil::DateTime::GDateTime fShownDate;
  TodoViews::TimesheetAccessHold fAccessManagers;
};

extern QPointer<T_TimesheetViewForm> _TimesheetViewForm;
