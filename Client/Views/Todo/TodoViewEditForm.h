// "Todo List View": edits one stored to-do list custom view: its name, task
// filter, sort column and direction, and through the columns dialog its
// columns and four grid switches. The caller sets `view` and shows the form;
// OK stores everything in one client transaction block, Cancel nothing.
//
// The columns dialog works on a copy: a Cancel there leaves the columns as
// they were. The sort column is stored as the column's id, which is what
// the to-do list view compares when it applies the view.
#pragma once

#include <QPointer>
#include <cstdint>
#include <vector>

#include "CombiGrid.h"
#include "Ui/Form.h"

class TodoCustomView;
namespace Vexil::Odb {
class OdbStorage;
}

namespace Ui {
class TButton;
class TComboBox;
class TEdit;
class TLabel;
class TRadioGroup;
}  // namespace Ui

class TTodoViewEditForm final : public Ui::Form {
public:
  explicit TTodoViewEditForm(QWidget* parent = nullptr);
  ~TTodoViewEditForm() override;

  void FormShow();
  void SortColCBChange();
  void ColsBtnClick();
  void OKBtnClick();

  // The view to edit; set before the modal showing. Held by id and found
  // again at every use: a synchronisation may remove it while the editor is
  // open.
  void setView(TodoCustomView* view);
  // The view now; null when none was set or it is gone.
  TodoCustomView* view() const;
  // Whether the columns dialog was last closed with OK in this showing.
  bool columnsAccepted = false;
  // The columns dialog; none: the application's.
  CombiGridColumnsDialog* columnsDialog = nullptr;
  // The working copy of the columns and switches during a showing.
  CombiGridColumnsExchange workColumns;
  // The columns as the sort list offers them: the stored order at the show.
  std::vector<CombiGrid::ColState> sortColumns;

  Ui::TLabel* Label2;
  Ui::TEdit* NameEdit;
  Ui::TLabel* Label3;
  Ui::TComboBox* FiltrCB;
  Ui::TLabel* Label1;
  Ui::TComboBox* SortColCB;
  Ui::TRadioGroup* SortRG;
  Ui::TButton* ColsBtn;
  Ui::TButton* OKBtn;
  Ui::TButton* CancelBtn;

protected:
  void formShow() override;

private:
  Vexil::Odb::OdbStorage* fStorage = nullptr;
  std::uint32_t fViewId = 0;
};

extern QPointer<TTodoViewEditForm> TodoViewEditForm;
