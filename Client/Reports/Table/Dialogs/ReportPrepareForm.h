// Prepares a table report run: the projects, accounts and organisation
// nodes it is restricted to (kept from run to run; what came from a window
// only while the window is open), the period, the filter
// (kept while the same design is prepared again), the sort columns and the
// report header.
#pragma once

#include <QPointer>
#include <functional>
#include <string>
#include <vector>

#include "PrepareModel.h"
#include "Ui/Font.h"
#include "Ui/Form.h"

class Account;
class IterReportDesign;
class Project;

namespace Ui {
class TButton;
class TCheckBox;
class TComboBox;
class TDateTimePicker;
class TEdit;
class TLabel;
class TListView;
class TMemo;
class TPageControl;
class TPanel;
class TRadioButton;
class TTabSheet;
}  // namespace Ui

class TReportPrepareForm final : public Ui::Form {
public:
  explicit TReportPrepareForm(QWidget* parent = nullptr);

  // 1 when confirmed with OK, 2 when cancelled.
  int execute(IterReportDesign* design);
  // After OK: what the run is given (the lists as their objects stand now,
  // period, time frame, sort columns, header and filter).
  void fillRun(ReportDesignDialogs::PreparedRun& run);

  // The object of the active window, which each run lists.
  struct ActiveObjects {
    Project* project = nullptr;
    Account* account = nullptr;
  };
  std::function<ActiveObjects()> ActiveWindowObjects;
  // The ids of the projects and accounts the open windows show: what a run
  // listed from a window that has closed since leaves the lists.
  std::function<ReportDesignDialogs::ReportObjectIds()> OpenWindowObjects;

  ReportDesignDialogs::PrepareModel fModel;
  IterReportDesign* fDesign = nullptr;
  // The kind of the current list: 0 organisation nodes, 1 projects, 2 accounts.
  int fCurrentKind = 1;

  Ui::TPageControl* PageControl1 = nullptr;
  Ui::TTabSheet* TabSheet4 = nullptr;
  Ui::TTabSheet* TabSheet1 = nullptr;
  Ui::TTabSheet* TabSheet2 = nullptr;
  Ui::TTabSheet* TabSheet3 = nullptr;
  Ui::TTabSheet* TabSheet5 = nullptr;
  Ui::TTabSheet* Sort = nullptr;
  Ui::TTabSheet* ReportHeader = nullptr;
  Ui::TListView* OrgLV = nullptr;
  Ui::TListView* ProjLV = nullptr;
  Ui::TListView* UserLV = nullptr;
  Ui::TLabel* Label1 = nullptr;
  Ui::TDateTimePicker* StartPicker = nullptr;
  Ui::TDateTimePicker* EndPicker = nullptr;
  Ui::TCheckBox* AlignChB = nullptr;
  Ui::TCheckBox* UseFilterCtrl = nullptr;
  Ui::TComboBox* FilterVar[3] = {};
  Ui::TComboBox* FilterOper[3] = {};
  Ui::TEdit* FilterVal[3] = {};
  Ui::TComboBox* FilterLogic[2] = {};
  Ui::TLabel* Label3 = nullptr;
  Ui::TLabel* FormulaCtrl = nullptr;
  Ui::TCheckBox* ManualFilterChB = nullptr;
  Ui::TMemo* ManualFilterEdit = nullptr;
  Ui::TListView* RepColsLV = nullptr;
  Ui::TListView* SortColsLV = nullptr;
  Ui::TButton* SpeedButton1 = nullptr;
  Ui::TButton* SpeedButton2 = nullptr;
  Ui::TMemo* HeaderMemo = nullptr;
  Ui::TPanel* HeaderFontPanel = nullptr;
  Ui::TRadioButton* LeftTBtn = nullptr;
  Ui::TRadioButton* CenterTBtn = nullptr;
  Ui::TRadioButton* RightTBtn = nullptr;
  Ui::TButton* OKBtn = nullptr;
  Ui::TButton* CancelBtn = nullptr;

  void PageControl1Change();
  void AddAction1Execute();
  void RemoveActionExecute();
  void MoveupActionExecute();
  void MovedownActionExecute();
  void OKActionExecute();
  void alignDates();
  void FilterConditionChange();
  void UseFilterCtrlClick();
  void ManualFilterChBClick();
  void FilterLogicClick(int which);
  void SpeedButton1Click();
  void SpeedButton2Click();
  void sortDrop(Ui::TListView* source, int sourceRow, int targetRow);
  void flipDirection(int row);
  // A click in the sort list: selects the row; in the arrow zone (from the
  // first column's width + 4, 8 pixels wide) it flips the direction.
  void SortColsLVMouseUp(int x, int y);
  int sortArrowLeft() const;
  void HeaderFontPanelDblClick();
  void AlignmentBtnClick();

  const std::vector<ReportDesignDialogs::SortItem>& reportColumns() const { return fRepCols; }
  const std::vector<ReportDesignDialogs::SortItem>& sortColumns() const { return fSortCols; }

private:
  Ui::TListView* currentList() const;
  ReportDesignDialogs::ReportObjectIds& currentObjects();
  ReportDesignDialogs::ListedKind currentKind() const { return static_cast<ReportDesignDialogs::ListedKind>(fCurrentKind); }
  // The objects of a list looked up now; the gone ones leave it.
  ReportObjectList listedObjects(ReportDesignDialogs::ReportObjectIds& ids, ReportDesignDialogs::ListedKind kind);
  void fillObjectList(Ui::TListView* list, ReportDesignDialogs::ReportObjectIds& ids,
                      ReportDesignDialogs::ListedKind kind, int select);
  void fillSortLists(int selectRep, int selectSort);
  void showHeaderFont();
  void enableRows();
  Ui::TTabSheet* objectPage(Ui::TPageControl* pages, std::string_view name, const char* caption,
                            Ui::TListView*& list, std::string_view listName, bool twoColumns, int pageIndex);

  std::vector<ReportDesignDialogs::SortItem> fRepCols;
  std::vector<ReportDesignDialogs::SortItem> fSortCols;
  Ui::Font fHeaderFont;
  bool fFilling = false;
  // What the selection dialog leaves out, looked up as it opens.
  ReportObjectList fListedNow;
};

extern QPointer<TReportPrepareForm> ReportPrepareForm;
