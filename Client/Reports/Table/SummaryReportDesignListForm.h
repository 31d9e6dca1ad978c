// "Summary Report Design List": the shared project summary designs in menu
// order, created (with the default layout), edited in the layout editor,
// moved and removed; every change in a transaction block of its own.
#pragma once

#include <QPointer>
#include <functional>

#include "Ui/Form.h"

class CommonRoot;
class SummaryReportDesign;
class SummaryReportDesignList;

namespace Ui {
class TButton;
class TListView;
class TPanel;
class TStatusBar;
}  // namespace Ui

class TSummaryReportDesignListForm final : public Ui::Form {
public:
  explicit TSummaryReportDesignListForm(QWidget* parent = nullptr);
  ~TSummaryReportDesignListForm() override;

  void fillList();

  // ---- handlers ----
  void FormShow();
  void ListViewChange();
  void ListViewDblClick();
  void CreateBtnClick();
  void EditBtnClick();
  void RemoveBtnClick();
  void MoveUpBtnClick();
  void MoveDownBtnClick();
  void CloseBtnClick();

  // The shared root of the open profile, unless replaced.
  std::function<CommonRoot*()> commonRoot;
  // The layout editor on a design: its modal result (1 OK); DesignForm
  // unless replaced.
  std::function<int(SummaryReportDesign*)> editDesign;

  Ui::TListView* ListView;
  Ui::TPanel* Panel1;
  Ui::TButton *CreateBtn, *MoveUpBtn, *MoveDownBtn, *EditBtn, *RemoveBtn, *CloseBtn;
  Ui::TStatusBar* StatusBar1;

protected:
  void formShow() override;

private:
  SummaryReportDesignList* list() const;
  void swapSelectedWith(int offset);
};

extern QPointer<TSummaryReportDesignListForm> SummaryReportDesignListForm;
