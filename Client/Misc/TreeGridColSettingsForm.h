// The dialog that chooses, orders, renames and sizes a task tree's columns,
// custom task-detail columns included: on a live tree grid (editGridColumns)
// or on a stored column list (editColumnList). One form for the program; the
// list logic is TreeGridColumnSettings, the form binds the controls to it.
#pragma once

#include <vector>

#include "TreeGridColumnSettings.h"
#include "Ui/Form.h"

class QScrollArea;
class TreeGrid;

namespace Ui {
class TBitBtn;
class TButton;
class TCheckBox;
class TEdit;
class THeaderControl;
class TLabel;
class TListView;
class TUpDown;
}  // namespace Ui

class TTreeGridColSetingsForm : public Ui::Form {
public:
  TTreeGridColSetingsForm(TreeGridColumnSettingsHost& host, QWidget* parent = nullptr);
  ~TTreeGridColSetingsForm() override;

  // Edits the grid's columns and row-number strip; they change on OK only.
  Ui::ModalResult editGridColumns(TreeGrid& grid);
  // Edits fColumns (the caller copies its list in first and back on OK); an
  // empty list starts from the default columns.
  Ui::ModalResult editColumnList();

  // The working list.
  std::vector<TreeGridColumn> fColumns;
  // True hides "Task Details"; set back to true at every close, so both
  // callers set it to false just before they open the dialog.
  bool fCustomDetailMode = true;

  Ui::TListView* ListView;
  Ui::TListView* TaskDetailLV;
  Ui::TBitBtn* BitBtn1;
  Ui::TBitBtn* BitBtn2;
  QScrollArea* ScrollBox1;
  Ui::THeaderControl* Header;
  Ui::TLabel* WidthLabel;
  Ui::TEdit* WidthEdit;
  Ui::TUpDown* UpDown1;
  Ui::TCheckBox* ShowFixRowChB;
  Ui::TCheckBox* UseFixedColorChB;
  Ui::TButton* MoveUpBtn;
  Ui::TButton* MoveDownBtn;
  Ui::TButton* EditCaptionBtn;
  Ui::TButton* ResetBtn;
  Ui::TButton* OKBtn;
  Ui::TButton* CancelBtn;

  // The handlers the controls call, also for UI scripts and tests.
  void ResetBtnClick();
  void MoveUpBtnClick();
  void MoveDownBtnClick();
  void EditCaptionBtnClick();
  void BitBtn1Click();
  void BitBtn2Click();
  void OKBtnClick();
  void ListViewDragDrop(Ui::TListView* source, int sourceRow, int targetRow);
  void TaskDetailLVDragDrop(Ui::TListView* source, int sourceRow);
  void HeaderSectionResize(int section, int width);
  void HeaderSectionClick(int section);
  const TreeGridColumnSettings& settings() const { return fList; }

protected:
  void formClose(Ui::CloseAction& action) override;

private:
  void fill();
  void fillLists(int selectColumn, int selectDetail);
  void rebuildPreview();
  void listChanged();
  void itemChanged(int row);
  void widthEditChanged();
  void updateButtons();
  void showTaskDetails(bool on);
  std::string message(int n) { return fHost.message(n); }

  TreeGridColumnSettingsHost& fHost;
  TreeGridColumnSettings fList;
  std::vector<TreeGridColumnSettingsHost::Detail> fDescriptors;
  std::vector<int> fSectionItems;  // preview section -> item
  int fLastTicked = -1;
  bool fRebuilding = false;
  bool fSelecting = false;
  bool fResizingSection = false;
};
