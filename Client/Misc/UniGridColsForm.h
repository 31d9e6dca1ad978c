// TUniGridColsForm ("Columns"): edits a combined grid's columns (caption,
// width, visibility, order) and four of its switches. The columns show as a
// strip of header cells (FUniGrid) that the user sizes, drags and clicks.
#pragma once

#include <functional>
#include <vector>

#include "CombiGrid.h"
#include "Ui/DrawGrid.h"
#include "Ui/Form.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TColumnsListForm;

// The header strip: one header cell per column.
class TUniGridStrip : public Ui::DrawGrid {
public:
  explicit TUniGridStrip(QWidget* parent = nullptr);

  std::vector<CombiGrid::ColState> fCols;
  int fSelected = 0;
  bool fHeaderHit = false;
  bool fWidthSync = false;
  std::function<void()> OnHeaderUp;
  std::function<void()> OnHeaderDblClick;

  // Takes the columns: one grid column each, at its width.
  void load(const std::vector<CombiGrid::ColState>& cols);
  void paintHeader(Ui::Canvas& canvas, int col);

  void mouseDown(Ui::MouseButton button, Ui::ShiftState shift, int x, int y) override;
  void mouseUp(Ui::MouseButton button, Ui::ShiftState shift, int x, int y) override;
  void dblClick() override;

protected:
  void drawCell(Ui::Canvas& canvas, int col, int row, const Ui::Rect& rect, Ui::GridDrawState state) override;
  void colWidthsChanged() override;
  void columnMoved(int from, int to) override;
};

class TUniGridColsForm : public Ui::Form, public CombiGridColumnsDialog {
public:
  static constexpr int kMinWidth = 3;
  static constexpr int kMaxWidth = 1000;  // exclusive

  explicit TUniGridColsForm(QWidget* parent = nullptr);
  ~TUniGridColsForm() override;

  bool execute(CombiGridColumnsExchange& exchange) override;

  TUniGridStrip* FUniGrid;
  QLineEdit* TextEdit;
  QLineEdit* WidthEdit;
  QSpinBox* WidthUD;
  QCheckBox* VisChB;
  QLineEdit* IndexEdit;
  QSpinBox* IndexUD;
  QCheckBox* FixedColCB;
  QCheckBox* TreeLinesCB;
  QCheckBox* ImagesChB;
  QCheckBox* BoldHederChB;
  QPushButton* OKBtn;
  QPushButton* CancelBtn;
  QPushButton* ColumnsListBtn;
  QLabel* StatusBar;

  // Fills the strip and the switches, as the dialog does when it shows.
  void load(const CombiGridColumnsExchange& exchange);
  // What the dialog hands back after OK.
  void store(CombiGridColumnsExchange& exchange) const;
  // "&Columns List >>": the same columns as a list; after OK the dialog
  // shows them anew. The button stays hidden, as the dialog was laid out.
  void ColumnsListBtnClick();
  TColumnsListForm* ColumnsListForm = nullptr;

private:
  void showSelected();
  void widthEdited();

  bool fLoading = false;
  bool fShown = false;
};
