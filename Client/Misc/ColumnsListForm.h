// TColumnsListForm ("Columns List"): the combined grid's columns as a list,
// each ticked when visible, with its width; items move up, down or by drag,
// captions are edited in place, and OK hands the order back.
#pragma once

#include <vector>

#include "CombiGrid.h"
#include "Ui/Form.h"

namespace Ui {
class TButton;
class TEdit;
class TListView;
class TUpDown;
}  // namespace Ui

class TColumnsListForm : public Ui::Form {
public:
  static constexpr int kMinWidth = 3;
  static constexpr int kMaxWidth = 1000;  // exclusive

  explicit TColumnsListForm(QWidget* parent = nullptr);

  // The columns the list shows; after OK they are written back here.
  std::vector<CombiGrid::ColState>* fColumns = nullptr;

  Ui::TListView* ListView1 = nullptr;
  Ui::TButton* UpBtn = nullptr;
  Ui::TButton* DownBtn = nullptr;
  Ui::TButton* EditBtn = nullptr;
  Ui::TEdit* WidthEdit = nullptr;
  Ui::TUpDown* WidthUD = nullptr;
  Ui::TButton* OKBtn = nullptr;
  Ui::TButton* CancelBtn = nullptr;

  void FormShow();
  void ListView1Change();
  void WidthEditChange();
  void moveSelected(int by);
  void moveItem(int from, int to);
  void OKBtnClick();

protected:
  void formShow() override {
    FormShow();
    Ui::Form::formShow();
  }
  void keyPressEvent(QKeyEvent* event) override;

private:
  bool fFilling = false;
};
