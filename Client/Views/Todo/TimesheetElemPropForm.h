// The to-do element dialog with one day of timesheet values: a small grid
// with a row per value kind and the element's value of each on the day,
// stored at OK. The timesheet view opens it for a day column; the approvals
// view opens it read-only, for approvers.
#pragma once

#include <QPointer>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "TimesheetAccessHold.h"
#include "TimesheetViewRules.h"
#include "TodoElemPropForm.h"
#include "_datetime.h"

class CombiGrid;
class CombiGridItem;
class TimesheetValueDescrList;
namespace Ui {
class TLabel;
class TPanel;
class Timer;
}  // namespace Ui

class TTimesheetElemPropForm : public TTodoElemPropForm {
public:
  explicit TTimesheetElemPropForm(QWidget* parent = nullptr);
  ~TTimesheetElemPropForm() override;

  // Set by the caller: the day shown ((0, 0): no value rows); `timesheet`
  // (inherited) says whether the day's values may be edited.
  Vexil::DateTime::GDateTime fDay;

  void OKButtonClick() override;
  // Checks the values whose text the user changed and keeps their writes
  // for OK's block; false (message shown, nothing kept) after a refusal.
  bool checkDayValues();
  void Timer1Timer();
  void onValueGridSelectCell(int row);

  CombiGrid* valueGrid() const { return fValueGrid.get(); }
  // The row of a value kind; null when it has none.
  CombiGridItem* valueRow(std::uint16_t kindId) const;
  std::size_t heldManagers() const { return fAccessManager.size(); }

  Ui::TPanel *ValuPanel, *valPanel1, *valPanel2;
  Ui::TLabel *AppLabel, *Label19, *Label18;
  std::unique_ptr<Ui::Timer> Timer1;

protected:
  void formShow() override;
  void formClose(Ui::CloseAction& action) override;
  void storeMore(TodoElem* target) override;

private:
  TimesheetValueDescrList* valueKinds() const;
  void fillValues();

  std::unique_ptr<CombiGrid> fValueGrid;
  std::map<std::uint16_t, int> fValueRows;
  // Each value row as filled: an unchanged one is not stored again (its
  // text is rounded).
  std::map<std::uint16_t, TodoViews::DayValueInput> fFilled;
  std::vector<TodoViews::DayValueWrite> fWrites;
  TodoViews::TimesheetAccessHold fAccessManager;
  bool fLoading = false;
};

extern QPointer<TTimesheetElemPropForm> TimesheetElemPropForm;
