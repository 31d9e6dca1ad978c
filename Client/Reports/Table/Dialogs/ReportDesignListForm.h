// The list of the team's table report designs: create, edit, remove and
// reorder them (the order is the Reports menu's).
#pragma once

#include <QPointer>
#include <cstdint>

#include "Ui/Form.h"

class IterReportDesign;
class IterReportDesignList;

namespace Ui {
class TButton;
class TListView;
class TPanel;
class TStatusBar;
}  // namespace Ui

class TReportDesignListForm final : public Ui::Form {
public:
  explicit TReportDesignListForm(QWidget* parent = nullptr);

  Ui::TListView* ListView = nullptr;
  Ui::TPanel* Panel1 = nullptr;
  Ui::TButton* CreateBtn = nullptr;
  Ui::TButton* MoveUpBtn = nullptr;
  Ui::TButton* MoveDownBtn = nullptr;
  Ui::TButton* EditBtn = nullptr;
  Ui::TButton* RemoveBtn = nullptr;
  Ui::TButton* CloseBtn = nullptr;
  Ui::TStatusBar* StatusBar1 = nullptr;

  void FormShow();
  void ListViewChange();
  void ListViewDblClick();
  void CreateBtnClick();
  void EditBtnClick();
  void RemoveBtnClick();
  void MoveUpBtnClick();
  void MoveDownBtnClick();
  void CloseBtnClick();

protected:
  void formShow() override {
    FormShow();
    Ui::Form::formShow();
  }

private:
  void fillList();
  void swapWithNeighbour(int step);
};

// The common root's list of table designs (null without a profile).
IterReportDesignList* tableReportDesigns();
// A new design titled message 229 and the list's size, not yet listed.
IterReportDesign* newTableReportDesign(IterReportDesignList& list);

extern QPointer<TReportDesignListForm> ReportDesignListForm;
