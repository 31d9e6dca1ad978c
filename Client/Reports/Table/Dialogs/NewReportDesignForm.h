// The table report designer: title, description and the group that sees
// the report; the tree of row levels; the columns (fields, timesheet values,
// calculated columns), their formats and totals and the time frame; the
// header and totals fonts and colours. Nothing reaches the design before
// OK, which writes everything in one transaction.
#pragma once

#include <QPointer>
#include <vector>

#include "DesignerModel.h"
#include "Ui/Form.h"

class AccountGroup;
class IterReportDesign;
class QTreeWidgetItem;

namespace Ui {
class Action;
class TButton;
class TMenuItem;
class TPopupMenu;
class TCheckBox;
class TComboBox;
class TEdit;
class THeaderControl;
class TListView;
class TMemo;
class TPageControl;
class TPanel;
class TRadioGroup;
class TTabSheet;
class TTreeView;
}  // namespace Ui

class TNewReportDesignForm : public Ui::Form {
public:
  explicit TNewReportDesignForm(QWidget* parent = nullptr);

  // Set by the caller before showModal; not owned.
  IterReportDesign* fDesign = nullptr;
  // The designer's state (tests read it).
  const ReportDesignDialogs::DesignerModel& model() const { return fModel; }

  Ui::TPageControl* PageControl1 = nullptr;
  Ui::TTabSheet* TabSheet1 = nullptr;
  Ui::TTabSheet* TabSheet2 = nullptr;
  Ui::TTabSheet* TabSheet3 = nullptr;
  Ui::TEdit* TitleEdit = nullptr;
  Ui::TMemo* DescriptionEdit = nullptr;
  Ui::TComboBox* ManagerCB = nullptr;
  Ui::TCheckBox* TotalColChB = nullptr;
  Ui::TPanel* TotalFontPanel = nullptr;
  Ui::TPanel* TotalColorPanel = nullptr;
  Ui::TPanel* Panel16 = nullptr;
  Ui::TPanel* HederFontPanel = nullptr;
  Ui::TPanel* HederColorPanel = nullptr;
  Ui::TTreeView* fTree = nullptr;
  Ui::TButton* BitBtn1 = nullptr;  // Add Items
  Ui::TButton* BitBtn2 = nullptr;  // Remove Item
  Ui::TButton* BitBtn3 = nullptr;  // Move Up
  Ui::TButton* BitBtn4 = nullptr;  // Move Down
  Ui::TListView* ColLV = nullptr;
  Ui::TListView* ZipColLV = nullptr;
  Ui::TListView* ValueLV = nullptr;
  Ui::TButton* SpeedButton1 = nullptr;  // Move Up
  Ui::TButton* SpeedButton2 = nullptr;  // Move Down
  Ui::TButton* SpeedButton3 = nullptr;  // Selected Column Out
  Ui::TButton* SpeedButton4 = nullptr;  // Add Available Column
  Ui::TButton* SpeedButton5 = nullptr;  // Add Timesheet Value Column
  Ui::TButton* AddSpBtn = nullptr;
  Ui::TButton* RemoveSpBtn = nullptr;
  Ui::TButton* EditSpBtn = nullptr;
  Ui::TRadioGroup* TimeFrameRG = nullptr;
  Ui::TCheckBox* TimeFrameTotalChB = nullptr;
  Ui::TPanel* FormatPanel = nullptr;
  Ui::TComboBox* FormatCB = nullptr;
  Ui::THeaderControl* Header = nullptr;
  Ui::TButton* Button5 = nullptr;
  Ui::TButton* CancelBtn = nullptr;

  // The commands of the buttons and of the pop-up menus.
  Ui::Action* NodeSubItems = nullptr;
  Ui::Action* RemoveTreeItem = nullptr;
  Ui::Action* MoveUpItem = nullptr;
  Ui::Action* MoveDownItem = nullptr;
  Ui::Action* RowFont = nullptr;  // hidden
  Ui::Action* BGColor = nullptr;  // hidden
  Ui::Action* ColMoveUpAction = nullptr;
  Ui::Action* ColMoveDownAction = nullptr;
  Ui::Action* ColsOutAction = nullptr;
  Ui::Action* AddAvailableColAction = nullptr;
  Ui::Action* AddTimesheetColAction = nullptr;
  Ui::Action* AddClcColAction = nullptr;
  Ui::Action* RemClcColAction = nullptr;
  Ui::Action* EditClcColAction = nullptr;
  // The rows tree's menu, the selected columns', the available columns' and
  // the timesheet values'.
  Ui::TPopupMenu* PopupMenu1 = nullptr;
  Ui::TPopupMenu* ColPM = nullptr;
  Ui::TPopupMenu* PopupMenu2 = nullptr;
  Ui::TPopupMenu* PopupMenu3 = nullptr;

  void FormShow();
  void NodeSubItemsExecute();
  void RemoveTreeItemExecute();
  void MoveUpItemExecute();
  void MoveDownItemExecute();
  // Item Font (font) and Back Ground Color (background) of a level.
  void RowFontExecute(bool font);
  void HederFontPanelClick();
  void TotalFontPanelClick();
  void HederColorPanelClick();
  void TotalColorPanelClick();
  void PageControl1Change();
  void ColLVChange();
  // A caption edited in place: the column prints it.
  void ColLVEdited(int row);
  void ColMoveUpActionExecute();
  void ColMoveDownActionExecute();
  void ColsOutActionExecute();
  void AddAvailableColActionExecute();
  void AddTimesheetColActionExecute();
  void AddClcColActionExecute();
  void EditClcColActionExecute();
  void RemClcColActionExecute();
  void TimeFrameRGClick();
  void TimeFrameTotalChBClick();
  void FormatCBChange();
  void Button5Click();
  void updateActions();

protected:
  void formShow() override {
    FormShow();
    Ui::Form::formShow();
  }
  // The writes of OK, inside the save transaction.
  virtual void saveDesign(IterReportDesign& design);
  // Enter ends a caption edit rather than pressing OK.
  void keyPressEvent(QKeyEvent* event) override;

private:
  std::vector<AccountGroup*> groups() const;
  ReportDesignDialogs::LevelNode* selectedLevel() const;
  void fillTree();
  void fillColumnLists(int selectRow = 0);
  // The rows to select in the selected columns and, after "Selected Column
  // Out", in the lists the columns went to.
  void fillColumnLists(const std::vector<int>& selectRows, const ReportDesignDialogs::TakenOut& takenOut = {});
  void buildCommands();
  void fillHeader();
  void showTimeFrame();
  void editFont(Ui::TPanel* panel, LogFontDescription& font);
  void editColor(Ui::TPanel* panel, std::int32_t& color);
  void readGeneralPage();

  ReportDesignDialogs::DesignerModel fModel;
  bool fShown = false;
  bool fFilling = false;
};

extern QPointer<TNewReportDesignForm> NewReportDesignForm;
