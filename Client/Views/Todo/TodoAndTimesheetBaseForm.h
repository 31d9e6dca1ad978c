// TTodoAndTimesheetBaseForm: the base of the to-do list, timesheet and
// approvals views. It owns the combined grid whose top rows are the to-do
// elements of one account (children: the task's documents, then the
// element's attached documents), the user box, the notes memo, the column
// menu, the refresh machinery with the mark-read timer, and the display
// options saved with the desktop. The views fill rows, columns and their
// period through the hooks below.
//
// Rows keep object ids (element rows in fId, document rows in fData2) and
// resolve them before every use, so a row never points at a freed object.
//
// Grid and rows: TodoBaseFormGrid.cpp; refresh and mark-read:
// TodoBaseFormRefresh.cpp; desktop save and restore: TodoBaseFormDesktop.cpp;
// the shared actions and their menus: TodoBaseFormActions.cpp, their work
// on documents, check-outs and elements: TodoBaseFormSharedActions.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ClientSettingsPlatform.h"
#include "MainWindowRulesChild.h"
#include "SharedActionRules.h"
#include "TodoEventHandler.h"
#include "TodoViewRules.h"
#include "TodoViewServices.h"
#include "Ui/MdiChild.h"
#include "_datetime.h"

class Account;
class CombiGrid;
class CombiGridItem;
class DBPageProperties;
class DocStateDescr;
class ProfileDesktop;
class Project;
class TaskDocument;
class TaskTreeNode;
class TodoAndTimesheetFormDisplayOptions;
class TodoElem;
class QSplitter;
namespace Ui {
class Action;
class TButton;
class TComboBox;
class TLabel;
class TMainMenu;
class TMemo;
class TMenuItem;
class TPanel;
class TPopupMenu;
class TToolButton;
class Timer;
}  // namespace Ui
namespace Vexil::Odb {
class OdbStorage;
}
namespace Vexil::Sync {
class SyncObject;
}

class TTodoAndTimesheetBaseForm : public Ui::MdiChild,
                                  public AppLogic::MainWindowChild,
                                  public TodoViews::RefreshTarget {
public:
  ~TTodoAndTimesheetBaseForm() override;

  // ---- hooks of the views ----
  virtual void initView();
  virtual bool canShowAccount(Account*) { return true; }
  virtual void initRowItem(TodoElem*, CombiGridItem*) {}
  // A new options object of the view's own class, in the desktop's storage.
  virtual TodoAndTimesheetFormDisplayOptions* createDisplayOptions(ProfileDesktop&) { return nullptr; }
  virtual DBPageProperties* getPageProperties() { return nullptr; }
  virtual void fillRow(CombiGridItem*) {}
  // Rebuilds fShownElements and every row.
  virtual void fillGrid() {}
  virtual void showPopupMenu(int, int) {}
  virtual void defaultColumnStates() {}
  virtual void commitCellEdit(CombiGridItem*, int /*columnId*/, const std::string& /*text*/, float /*value*/) {}
  // A character typed on a cell that cannot be edited.
  virtual void typedOnReadOnlyCell(CombiGridItem*, int /*columnId*/) {}
  virtual void runDefaultAction() {}
  virtual std::string filterText() { return {}; }
  virtual std::string viewTitle() { return {}; }
  // The first fill at the first paint: the shown account from the user box,
  // the event handler, then fillGrid.
  virtual void firstFill();

  // ---- hooks of the MDI child ----
  void refresh() override { RefreshActionExecute(); }
  // After an edit made here: the other open to-do, timesheet and approvals
  // views show it too (their own event handlers pass over element changes).
  void refreshOtherViews();
  void getSelectedObjects(std::vector<std::uint32_t>& ids) const;
  std::uint32_t getCurrentObject() const;
  std::uint32_t currentObjectId() const override { return getCurrentObject(); }
  void beginUpdate() override;
  void endUpdate() override;
  // Appends the view's options to the saved desktop (nothing without a
  // shown account or options); the entry, or null.
  TodoAndTimesheetFormDisplayOptions* saveDesktopState(ProfileDesktop& desktop);
  // The window's state and bounds as the options keep them.
  FormBounds formBounds() const;

  // ---- operations for the views ----
  void addElementRow(TodoElem* element);
  // The row's cell attributes back to the grid's defaults, repainted
  // unless the grid is inside an update.
  void resetRowLooks(CombiGridItem* item);
  // The rows of the elements, ordered by the sort column's keys when there
  // is one.
  void addSortedRows(const std::vector<TodoElem*>& elements, const std::function<std::string(TodoElem*)>& sortKey);
  TodoElem* currentElement() const;
  TaskTreeNode* currentTask() const;
  TaskDocument* currentDocument() const;
  int elementTaskStatus(const TodoElem* element) const;
  static bool isWorkingDay(std::int32_t day, const Project* project);
  static std::string documentStateName(const TaskDocument* document);
  bool canSelectDocumentState(const DocStateDescr* state) const;
  int elementImageIndex(const TodoElem* element, bool collapsed) const;
  int documentImageIndex(const TaskDocument* document) const;
  void ensureEventHandler();
  void RefreshActionExecute();
  void loadDayNames();
  // Each day column's caption names the day of the date it shows (from
  // fWeekStart), also over captions a restored desktop brought along.
  void captionDayColumns();
  // A cell edit of the grid, told apart when it was not stored off-line.
  void commitTypedValue(CombiGridItem* item, int field, const std::string& text, float value);
  void typedValueNotStored(std::uint32_t objectId, const char* why = TodoViews::kTypedValueNotStored);
  // The object of a row, resolved now; null when gone or of another kind.
  TodoElem* rowElement(const CombiGridItem* item) const;
  // The row of that element now (a block's events may rebuild the grid);
  // null when it has none.
  CombiGridItem* elementRowOf(std::uint32_t elementId) const;
  // Every row that shows that element or document filled from the model again.
  void refillRowsOf(std::uint32_t objectId);
  TaskDocument* rowDocument(const CombiGridItem* item) const;
  static int rowKind(const CombiGridItem* item);
  // The selected row by kind and object ids: a question, a dialog or a
  // synchronisation may replace the objects, so handlers find them again by
  // id afterwards.
  struct SelectedRowIds {
    int kind = -1;
    std::uint32_t elementId = 0;
    std::uint32_t documentId = 0;
  };
  SelectedRowIds selectedRowIds() const;
  // The account of a user-box entry; null for none or a gone account.
  Account* userBoxAccount(int index) const;
  // Runs the first paint's work once: selects fUserBoxIndex, then firstFill.
  void firstPaint();

  // ---- the shared actions' handlers (TodoBaseFormActions.cpp) ----
  void ApproveWeekActionExecute();
  void ApproveDayActionExecute();
  void ApproveTaskActionExecute();
  void ApproveEntryActionExecute();
  void ApproveWeekActionUpdate(Ui::Action& action);
  void ApproveDayActionUpdate(Ui::Action& action);
  // The id of the grid's current column (-1 without one).
  int currentColumnId() const;
  // The day of the grid's current column when it is one of the seven days.
  std::optional<std::int32_t> currentColumnDay() const;
  // The element rows of the grid, in row order.
  std::vector<std::uint32_t> elementRowIds() const;
  // Rows change as the shared actions change them: the grid keeps its
  // picture, the change runs in one client transaction block, the grid is
  // refilled, and the update level closes keeping the row, also on failure.
  void changeRows(const std::function<void()>& change);

  // ---- the other shared actions (TodoBaseFormSharedActions.cpp) ----
  TodoViews::SharedRowFacts sharedRowFacts() const;
  TodoViews::SharedActionStates sharedActionStates() const;
  void EditactionUpdate(Ui::Action& action);  // also History
  void CheckinUpdate(Ui::Action& action);     // Check In and Check Out
  void ExpandActionUpdate(Ui::Action& action);
  void DeleteActionUpdate(Ui::Action& action);
  void ArchiveActionUpdate(Ui::Action& action);  // also Unarchive
  void ShowGantActionUpdate(Ui::Action& action);
  void EmailAboutTaskActionUpdate(Ui::Action& action);
  void AttachActionUpdate(Ui::Action& action);
  void ApproveActionUpdate(Ui::Action& action);
  void EditactionExecute();
  void HistoryActionExecute();
  void CheckinExecute();
  void CheckOutExecute();
  void ExpandActionExecute();
  void CollapseActionExecute();
  void DeleteActionExecute();
  void ArchiveActionExecute();
  void UnarchiveActionExecute();
  void ShowGantActionExecute();
  void EmailAboutTaskActionExecute();
  void AttachActionExecute();
  void ApproveActionExecute();
  // Check-in of an object the user holds, check-out of one nobody holds.
  void checkInOrOut(Vexil::Sync::SyncObject* object, bool checkIn, bool keepCheckedOut);
  // The dialog step and the recursion of Check In and Check Out.
  void checkInOutSelection(bool checkIn);
  // Both Change Status submenus: one item per state of the document's
  // project, enabled as the user may choose it.
  void fillDocumentStatusMenu(TaskDocument* document);
  void onDocumentStatusClick(Ui::TMenuItem* item);

  // ---- published handlers ----
  void CloseBtnClick();
  void EditColumnsMIClick();
  void HideColumnMIClick();
  void SortAscendingMIClick();
  void SortDescendingMIClick();
  void FixPopupMenuPopup();
  void ChangeTimerTimer();
  void PrintButtonClick();
  void PreviewButtonClick();
  void PageSetupButtonClick();

  // ---- grid callbacks (the grid's events land here) ----
  void onGridSelectCell(int col, int row);
  void onGridContextMenu(int x, int y, int col, int row);
  void onGridFillList(std::vector<std::string>& list);
  void onGridSortChanged(int col);
  void onGridExpandCollapse(CombiGridItem* item, bool expanding);

  // ---- state the views and tests read ----
  CombiGrid* grid() const { return fGrid.get(); }
  Account* shownAccount() const;
  // Shows the line that says why the view is empty; hides it for "".
  void showEmptyHint(const std::string& text);
  // The account shown, or before the first paint the one the view will show.
  Account* viewedAccount() const { return fFirstPaintPending ? userBoxAccount(fUserBoxIndex) : shownAccount(); }
  std::uint32_t shownAccountId() const { return fShownAccount; }
  TodoViews::TodoAndTimesheetEventHandler* eventHandler() const { return fEventHandler.get(); }
  const std::vector<std::uint32_t>& shownElements() const { return fShownElements; }
  const std::array<std::string, 7>& dayNames() const { return fDayNames; }
  int sortColumn() const { return fSortColumn; }
  bool sortAscending() const { return fSortAscending; }
  int userBoxIndex() const { return fUserBoxIndex; }
  bool firstPaintPending() const { return fFirstPaintPending; }
  std::uint32_t markReadElement() const { return fMarkReadElement; }
  // The restore refused the stored account: the view has no grid and is
  // deleted without being shown.
  bool restoreFailed() const { return fRestoreFailed; }
  // Maximised without border icons (accounts without the manager right).
  bool lockedMaximized() const { return fLockedMaximized; }
  const TodoViews::TodoViewServices& services() const { return fServices; }

  // ---- designed controls ----
  Ui::TToolButton *PrintButton = nullptr, *PreviewButton = nullptr, *PageSetupButton = nullptr;
  Ui::TPanel* PlatUserCBPanel = nullptr;
  Ui::TButton* CloseBtn = nullptr;
  Ui::TPanel* UserCBPanel = nullptr;
  Ui::TLabel* Label1 = nullptr;
  Ui::TComboBox* UserCb = nullptr;
  Ui::TPanel* Panel1 = nullptr;
  QSplitter* Splitter1 = nullptr;
  Ui::TMemo* NotsMemo = nullptr;
  Ui::TLabel* EmptyHint = nullptr;
  Ui::TPopupMenu* DocPopupMenu = nullptr;
  Ui::TMainMenu* MainMenu = nullptr;
  Ui::TMenuItem *MainMI = nullptr, *DocumMI = nullptr;
  // ActionList1, in its designed order; the views bind them to their menus.
  Ui::Action *Editaction = nullptr, *Checkin = nullptr, *CheckOut = nullptr, *RefreshAction = nullptr,
             *HistoryAction = nullptr, *DeleteAction = nullptr, *ExpandAction = nullptr, *CollapseAction = nullptr,
             *DocChangeAction = nullptr, *ShowGantAction = nullptr, *AttachAction = nullptr,
             *UnarchiveAction = nullptr, *EmailAboutTaskAction = nullptr, *ArchiveAction = nullptr,
             *ApproveWeekAction = nullptr, *ApproveDayAction = nullptr, *ApproveTaskAction = nullptr,
             *ApproveEntryAction = nullptr, *ApproveAction = nullptr;
  std::vector<Ui::Action*> ActionList1;
  // MainMI's items.
  Ui::TMenuItem *Archive1 = nullptr, *Unarchive1 = nullptr, *Remove3 = nullptr, *N2 = nullptr, *CheckIn2 = nullptr,
                *CheckOut2 = nullptr, *N3 = nullptr, *Expand1 = nullptr, *Collapse1 = nullptr,
                *SubmitCompletion1 = nullptr, *AttachedDocs = nullptr, *N9 = nullptr, *SendEmail1 = nullptr;
  // DocumMI's items; Properties3 has no action here, the views bind it.
  Ui::TMenuItem *Edit2 = nullptr, *Approve2 = nullptr, *Properties3 = nullptr, *Remove4 = nullptr,
                *CheckIn3 = nullptr, *CheckOut3 = nullptr, *DocChangeStatusMMI = nullptr, *Reopen1 = nullptr,
                *ShowGanttChart1 = nullptr;
  // DocPopupMenu's items; Approve3 and Properties4 are the views' to bind.
  Ui::TMenuItem *Edit1 = nullptr, *Approve3 = nullptr, *Properties4 = nullptr, *Remove5 = nullptr,
                *CheckIn4 = nullptr, *CheckOut4 = nullptr, *DocChangeStatusMI = nullptr, *History1 = nullptr,
                *ShowGanttChart2 = nullptr;
  std::unique_ptr<Ui::Timer> ChangeTimer;
  Ui::TPopupMenu* FixPopupMenu = nullptr;
  Ui::TMenuItem *EditColumnsMI = nullptr, *HideColumnMI = nullptr, *SortAscendingMI = nullptr,
                *SortDescendingMI = nullptr;

protected:
  // A new view: the views then add their columns and call initView.
  TTodoAndTimesheetBaseForm(const char* name, const char* className, TodoViews::TodoViewServices services);
  // A view restored from stored options; the view's own restore
  // constructor then calls initRestoredView. The options are read only
  // until then: the saved desktop deletes its entries whenever it is saved
  // again, so the view keeps copies, never the entry.
  TTodoAndTimesheetBaseForm(const char* name, const char* className, TodoAndTimesheetFormDisplayOptions* options,
                            TodoViews::TodoViewServices services);
  // The restore's account check, columns, flags, initView and window
  // bounds; false (after "Invalid User !") when the account is refused.
  bool initRestoredView();
  // The stored expanded rows go into the grid's expanded set, once.
  void applyStoredExpandedRows();

  void formShow() override;
  void formClose(Ui::CloseAction& action) override;
  void paintEvent(QPaintEvent* event) override;

  // ---- RefreshTarget ----
  bool gridInUpdate() const override;
  void refreshAction() override { RefreshActionExecute(); }
  bool showsTask(std::uint32_t taskId) const override;
  bool showsElement(std::uint32_t elementId) const override;

  Vexil::Odb::OdbStorage* dataStorage() const;
  Account* currentAccount() const;

  // ---- members of the views ----
  std::unique_ptr<CombiGrid> fGrid;
  std::uint32_t fShownAccount = 0;
  std::uint32_t fInitialAccount = 0;
  int fUserBoxIndex = -1;
  int fLastUserBoxIndex = 0;
  bool fFillingUserBox = false;
  bool fFirstPaintPending = false;
  int fSortColumn = -1;
  bool fSortAscending = false;
  int fMenuColumn = 0;
  // The entry being restored, from the restore constructor to the end of
  // initRestoredView only.
  TodoAndTimesheetFormDisplayOptions* fRestoreOptions = nullptr;
  // The stored expanded rows, copied at the restore, applied at the first fill.
  std::vector<std::uint32_t> fStoredExpandedRows;
  std::vector<std::uint32_t> fShownElements;
  std::unique_ptr<TodoViews::TodoAndTimesheetEventHandler> fEventHandler;
  std::uint32_t fMarkReadElement = 0;
  bool fMarkReadEnabled = true;
  int fFirstDayColumn = 6;
  Vexil::DateTime::GDateTime fWeekStart, fWeekEnd;
  double fPeriodStart = 0, fPeriodEnd = 0;
  std::array<std::string, 7> fDayNames;

private:
  void buildForm();
  void buildToolbar();
  void buildMenus();
  void buildActionList();
  void buildSharedMenus();
  bool writesTaskOf(std::uint32_t elementId) const;
  // Approves the days as the rows show them; a time changed on the server
  // since stays waiting and the user is told.
  void approveDaysAsShown(const std::vector<TodoViews::DayApproval>& approvals);
  void tellChangedSinceShown(int changed);
  void bindSharedActions();
  void archiveCurrent(bool archive);
  void createGrid();
  void fillUserBox();
  void newViewSteps();
  std::uint32_t rowObjectId(const CombiGridItem* item) const;

  TodoViews::TodoViewServices fServices;
  bool fRestoreFailed = false;
  bool fLockedMaximized = false;
  // The stored window state and bounds (less 1), applied at the first show.
  bool fRestorePending = false;
  Ui::WindowState fRestoredState = Ui::WindowState::Normal;
  FormBounds fRestoredBounds;

public:
  const FormBounds& restoredBounds() const { return fRestoredBounds; }
  Ui::WindowState restoredState() const { return fRestoredState; }
};
