// T_TodoViewForm, the "Todo" window: the to-dos of one account under a task
// filter, with seventeen columns, in-place edits of the task name, status,
// booked effort, ETC and EDC, and the properties of a row. The grid, user
// box, refresh and saved options come from the base form.
#pragma once

#include <string>

#include "TodoAndTimesheetBaseForm.h"
#include "TodoListRules.h"

class TodoCustomView;
class TodoFormDisplayOptions2;
class TTodoElemPropForm;
class TDocPropertiesForm;

class T_TodoViewForm : public TTodoAndTimesheetBaseForm {
public:
  // A new view, with a saved custom view or none.
  explicit T_TodoViewForm(TodoCustomView* view, TodoViews::TodoViewServices services = TodoViews::TodoViewServices::standard());
  // A view restored from the saved desktop; restoreFailed() when its
  // account was refused.
  T_TodoViewForm(TodoFormDisplayOptions2* options,
                 TodoViews::TodoViewServices services = TodoViews::TodoViewServices::standard());

  AppLogic::ChildKind childKind() const override { return AppLogic::ChildKind::TodoView; }

  // ---- hooks of the base ----
  bool canShowAccount(Account* account) override;
  TodoAndTimesheetFormDisplayOptions* createDisplayOptions(ProfileDesktop& desktop) override;
  DBPageProperties* getPageProperties() override;
  void fillRow(CombiGridItem* item) override;
  void fillGrid() override;
  void defaultColumnStates() override;
  void commitCellEdit(CombiGridItem* item, int column, const std::string& text, float value) override;
  void showPopupMenu(int x, int y) override;
  void runDefaultAction() override;
  std::string filterText() override;
  std::string viewTitle() override;
  void firstFill() override;

  // ---- hooks the view adds ----
  virtual void decorateCell(CombiGridItem* item, TodoElem* element, int column);
  virtual std::string elementCellText(TodoElem* element, int column, bool forSort);
  virtual std::string documentCellText(TaskDocument* document, int column);

  // A saved custom view's columns, sort and filter (none: the defaults);
  // keepFilter no also shows and applies the filter.
  void applyCustomView(TodoCustomView* view, bool keepFilter);

  void FiltrCBChange();
  void UserCbChange();
  void PropertiesActionExecute();

  int filterIndex() const { return fFilterIndex; }
  int filterKind() const { return fFilterKind; }
  const TodoViews::TodoFilterSelection& filterSelection() const { return fSelection; }
  // The dialogs the view opens; the program's by default.
  TTodoElemPropForm* elementDialog = nullptr;
  TDocPropertiesForm* documentDialog = nullptr;

  // ---- designed controls ----
  Ui::TLabel* Label3 = nullptr;
  Ui::TComboBox* FiltrCB = nullptr;
  Ui::Action* PropertiesAction = nullptr;
  Ui::TPopupMenu* PopupMenu = nullptr;
  Ui::TMenuItem *Approve1 = nullptr, *PropertiesAction1 = nullptr;

private:
  void buildTodoControls();
  bool ownList() const;
  bool elementEditable(TodoElem* element) const;
  TTodoElemPropForm* elemDialog() const;
  TDocPropertiesForm* docDialog() const;
  void runFilterChange(bool fallback);

  int fFilterIndex = TodoViews::tfCurrent;
  int fFilterKind = 1;
  TodoViews::TodoFilterSelection fSelection;
};
