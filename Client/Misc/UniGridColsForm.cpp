/*
 * Shows a grid's columns as a strip of header cells and edits a working copy of them, handing the
 * result back when the dialog ends with OK. The strip holds that copy in fCols, which its own
 * sizing and dragging and the dialog's edit fields both change. A click on a header sets fSelected
 * and calls showSelected, which fills the fields from that column; edits in the fields go back to
 * the column at fSelected. fLoading marks changes made by the code itself, so that filling a field
 * is not taken for an edit. The strip must be loaded before a column can be selected.
 */
#include "UniGridColsForm.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "ColumnsListForm.h"
#include "Ui/ButtonControls.h"
#include "Ui/Canvas.h"
#include "Ui/Components.h"
#include "Ui/TextControls.h"

using namespace Ui::Colors;

// ---- strip ----

TUniGridStrip::TUniGridStrip(QWidget* parent) : Ui::DrawGrid(parent) {
  // Row 0 gets its own height of 18 while the default of 0 leaves row 1 flat, so the header row is
  // what the user sees. The ten columns are a placeholder until load sets the real count.
  setOptions(Ui::goFixedVertLine | Ui::goFixedHorzLine | Ui::goColSizing | Ui::goColMoving);
  setDefaultRowHeight(0);
  setColCount(10);
  setRowCount(2);
  setFixedCols(0);
  setFixedRows(1);
  setRowHeight(0, 18);
  setScrollBars(Ui::ScrollBars::Horizontal);
  setCursor(Ui::Cursor::SizeWE);
}

// fWidthSync is off while the widths are set one by one. With it on, a width notice after column 0
// would copy the grid's old widths of the later columns into fCols, and the loop would then read
// those instead of the loaded ones.
void TUniGridStrip::load(const std::vector<CombiGrid::ColState>& cols) {
  fWidthSync = false;
  fCols = cols;
  setColCount(static_cast<int>(fCols.size()));
  for (size_t c = 0; c < fCols.size(); ++c) setColWidth(static_cast<int>(c), fCols[c].width);
  fWidthSync = true;
}

// The origin moves to the cell's top left corner, so paintHeader can use the same small offsets
// for every column; restore undoes the shift before the next cell is drawn.
void TUniGridStrip::drawCell(Ui::Canvas& canvas, int col, int row, const Ui::Rect& rect, Ui::GridDrawState) {
  canvas.setBrush({fixedColor(), Ui::BrushStyle::Solid});
  canvas.fillRect(rect);
  Ui::Rect frame = rect;
  canvas.frame3D(frame, clBtnHighlight, clBtnShadow, 1);
  if (row == 0) {
    canvas.save();
    canvas.setOrigin({canvas.origin().x + rect.left, canvas.origin().y + rect.top});
    paintHeader(canvas, col);
    canvas.restore();
  }
}

// A hidden column's caption is drawn embossed.
void TUniGridStrip::paintHeader(Ui::Canvas& canvas, int col) {
  // The grid can have more columns than fCols: the constructor asks for ten while fCols is still
  // empty, and a paint before load ends here.
  if (col < 0 || col >= static_cast<int>(fCols.size())) return;
  const CombiGrid::ColState& c = fCols[static_cast<size_t>(col)];
  canvas.setBackgroundMode(Ui::BackgroundMode::Transparent);
  Ui::Font f = canvas.font();
  if (c.visible) {
    f.color = clWindowText;
    canvas.setFont(f);
    canvas.textOut(2, 2, c.caption);
    return;
  }
  // The light copy goes first, one pixel right and down, and the grey one over it at the normal
  // place. In the other order the highlight would cover the grey text.
  f.color = clBtnHighlight;
  canvas.setFont(f);
  canvas.textOut(3, 3, c.caption);
  f.color = clGray;
  canvas.setFont(f);
  canvas.textOut(2, 2, c.caption);
}

// Reads back every width, not just the changed one, so fCols matches the grid after any sizing by
// the user or by widthEdited.
void TUniGridStrip::colWidthsChanged() {
  if (!fWidthSync) return;
  for (size_t c = 0; c < fCols.size(); ++c) fCols[c].width = colWidth(static_cast<int>(c));
}

// Keeps fCols in the grid's order. The target index counts after the removal: moving 1 to 3 in A B
// C D leaves A C D and then gives A C D B, while moving 3 to 1 gives A D B C. Equal or out of
// range indexes leave fCols alone, but the base class is told in each case.
void TUniGridStrip::columnMoved(int from, int to) {
  int n = static_cast<int>(fCols.size());
  if (from >= 0 && to >= 0 && from < n && to < n && from != to) {
    CombiGrid::ColState moved = fCols[static_cast<size_t>(from)];
    fCols.erase(fCols.begin() + from);
    fCols.insert(fCols.begin() + to, moved);
  }
  Ui::DrawGrid::columnMoved(from, to);
}

void TUniGridStrip::mouseDown(Ui::MouseButton button, Ui::ShiftState shift, int x, int y) {
  Ui::DrawGrid::mouseDown(button, shift, x, y);
}

// The base class goes first, so the hit test sees the grid as the finished mouse action left it. A
// release outside the header row keeps the old fSelected but clears fHeaderHit.
void TUniGridStrip::mouseUp(Ui::MouseButton button, Ui::ShiftState shift, int x, int y) {
  Ui::DrawGrid::mouseUp(button, shift, x, y);
  int c, r;
  fHeaderHit = false;
  if (mouseToCell(x, y, c, r) && r == 0) {
    fSelected = c;
    fHeaderHit = true;
    if (OnHeaderUp) OnHeaderUp();
  }
}

void TUniGridStrip::dblClick() {
  // A double click carries no position here, so the result of the last mouseUp decides whether it
  // was on a header.
  if (fHeaderHit && OnHeaderDblClick) OnHeaderDblClick();
  Ui::DrawGrid::dblClick();
}

// ---- dialog ----

TUniGridColsForm::TUniGridColsForm(QWidget* parent) : Ui::Form("UniGridColsForm", "TUniGridColsForm", parent) {
  setWindowTitle("Columns");
  resize(520, 260);
  auto* root = new QVBoxLayout(this);
  auto* top = new QWidget(this);
  top->setObjectName("TopPanel");
  auto* topLayout = new QVBoxLayout(top);
  topLayout->setContentsMargins(0, 0, 0, 0);
  FUniGrid = new TUniGridStrip(top);
  Ui::registerComponent(FUniGrid->widget(), "FUniGrid", "TUniGrid", this);
  FUniGrid->widget()->setFixedHeight(24);
  topLayout->addWidget(FUniGrid->widget());
  root->addWidget(top);

  auto* middle = new QHBoxLayout;
  auto* left = new QFormLayout;
  TextEdit = new Ui::TEdit(this, "TextEdit");
  left->addRow("&Text:", TextEdit);
  auto* widthRow = new QHBoxLayout;
  WidthEdit = new Ui::TEdit(this, "WidthEdit");
  WidthUD = new QSpinBox(this);
  Ui::registerComponent(WidthUD, "WidthUD", "TUpDown", this);
  // The box's limits are wider than what widthEdited accepts, which is 3 to 999.
  WidthUD->setRange(2, 1000);
  WidthUD->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
  widthRow->addWidget(WidthEdit);
  widthRow->addWidget(WidthUD);
  left->addRow("Width:", widthRow);
  VisChB = new Ui::TCheckBox(this, "VisChB");
  VisChB->setText("&Visible:");
  left->addRow(VisChB);
  auto* indexRow = new QHBoxLayout;
  IndexEdit = new Ui::TEdit(this, "IndexEdit");
  IndexEdit->setReadOnly(true);
  IndexUD = new QSpinBox(this);
  Ui::registerComponent(IndexUD, "IndexUD", "TUpDown", this);
  indexRow->addWidget(IndexEdit);
  indexRow->addWidget(IndexUD);
  auto* indexLabel = new Ui::TLabel(this, "IndexLabel");
  indexLabel->setText("&Column:");
  indexLabel->setBuddy(IndexUD);
  left->addRow(indexLabel, indexRow);
  middle->addLayout(left);

  auto* right = new QVBoxLayout;
  FixedColCB = new Ui::TCheckBox(this, "FixedColCB");
  FixedColCB->setText("Show &line Numbers:");
  TreeLinesCB = new Ui::TCheckBox(this, "TreeLinesCB");
  TreeLinesCB->setText("Show &tree lines:");
  ImagesChB = new Ui::TCheckBox(this, "ImagesChB");
  ImagesChB->setText("Show &images:");
  BoldHederChB = new Ui::TCheckBox(this, "BoldHederChB");
  BoldHederChB->setText("&Bold selected column haeder font:");
  for (QCheckBox* b : {FixedColCB, TreeLinesCB, ImagesChB, BoldHederChB}) {
    b->setLayoutDirection(Qt::RightToLeft);
    right->addWidget(b);
  }
  middle->addLayout(right);
  root->addLayout(middle);

  auto* buttons = new QHBoxLayout;
  ColumnsListBtn = new Ui::TButton(this, "ColumnsListBtn");
  ColumnsListBtn->setText("&Columns List >>");
  ColumnsListBtn->setVisible(false);
  buttons->addWidget(ColumnsListBtn);
  buttons->addStretch();
  OKBtn = new Ui::TButton(this, "OKBtn");
  OKBtn->setText("OK");
  OKBtn->setDefault(true);
  CancelBtn = new Ui::TButton(this, "CancelBtn");
  CancelBtn->setText("Cancel");
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  root->addLayout(buttons);
  StatusBar = new QLabel("  Find text in grid cells  Ctrl+F , Find next  Ctrl+L.", this);
  StatusBar->setObjectName("StatusBar");
  StatusBar->setFrameShape(QFrame::StyledPanel);
  root->addWidget(StatusBar);
  setButtonResult(OKBtn, Ui::ModalResult::Ok);
  setButtonResult(CancelBtn, Ui::ModalResult::Cancel);

  // The signals are connected last, when every control they touch exists, so setting up the ranges
  // above triggers no handler.
  ColumnsListForm = new TColumnsListForm(this);
  QObject::connect(ColumnsListBtn, &QPushButton::clicked, this, [this] { ColumnsListBtnClick(); });
  FUniGrid->OnHeaderUp = [this] { showSelected(); };
  // Switching the check box fires its toggled signal, and that handler writes the new visibility
  // to the column; nothing has to be stored here.
  FUniGrid->OnHeaderDblClick = [this] { VisChB->setChecked(!VisChB->isChecked()); };
  // textEdited comes from typing only, not from setText, so showing another column's caption does
  // not write it back.
  QObject::connect(TextEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (fLoading || FUniGrid->fSelected >= static_cast<int>(FUniGrid->fCols.size())) return;
    FUniGrid->fCols[static_cast<size_t>(FUniGrid->fSelected)].caption = text.toStdString();
    FUniGrid->invalidate();
  });
  QObject::connect(VisChB, &QCheckBox::toggled, this, [this](bool on) {
    if (fLoading || FUniGrid->fSelected >= static_cast<int>(FUniGrid->fCols.size())) return;
    FUniGrid->fCols[static_cast<size_t>(FUniGrid->fSelected)].visible = on;
    FUniGrid->invalidate();
  });
  // textChanged also fires on setText. That is how a step of WidthUD reaches the column: it sets
  // the text here, and widthEdited then sizes the strip.
  QObject::connect(WidthEdit, &QLineEdit::textChanged, this, [this] { widthEdited(); });
  QObject::connect(WidthUD, &QSpinBox::valueChanged, this, [this](int v) {
    if (!fLoading) WidthEdit->setText(QString::number(v));
  });
  // The simulated click ends in showSelected, which sets IndexUD again; fLoading is on by then, so
  // this handler does not call itself in a circle.
  QObject::connect(IndexUD, &QSpinBox::valueChanged, this, [this](int index) {
    if (fLoading || !fShown) return;
    // As a click 3 pixels inside the right edge of that column's header.
    Ui::Rect r = FUniGrid->cellRect(index, 0);
    if (r.isEmpty()) return;
    FUniGrid->mouseDown(Ui::MouseButton::Left, 0, r.right - 3, r.top + 3);
    FUniGrid->mouseUp(Ui::MouseButton::Left, 0, r.right - 3, r.top + 3);
  });
}

TUniGridColsForm::~TUniGridColsForm() = default;

// Selects the first column by a simulated click at 3, 3, which fills the edit fields through
// showSelected. fShown is off meanwhile, so changes of IndexUD cause no further clicks.
void TUniGridColsForm::load(const CombiGridColumnsExchange& exchange) {
  fShown = false;
  FUniGrid->load(exchange.columns);
  FixedColCB->setChecked(exchange.lineNumbers);
  TreeLinesCB->setChecked(exchange.treeLines);
  ImagesChB->setChecked(exchange.images);
  BoldHederChB->setChecked(exchange.boldHeader);
  FUniGrid->mouseDown(Ui::MouseButton::Left, 0, 3, 3);
  FUniGrid->mouseUp(Ui::MouseButton::Left, 0, 3, 3);
  // Set only now because showSelected clears the flag when it ends. Narrowing the range can change
  // the box's value and fire valueChanged, which must not count as a choice of column. Five
  // columns give 0 to 4, none gives 0 to 0.
  fLoading = true;
  IndexUD->setRange(0, std::max(0, static_cast<int>(exchange.columns.size()) - 1));
  fLoading = false;
  fShown = true;
}

// The columns go out in the strip's present order, with the widths, captions and visibility edited
// there.
void TUniGridColsForm::store(CombiGridColumnsExchange& exchange) const {
  exchange.columns = FUniGrid->fCols;
  exchange.lineNumbers = FixedColCB->isChecked();
  exchange.treeLines = TreeLinesCB->isChecked();
  exchange.images = ImagesChB->isChecked();
  exchange.boldHeader = BoldHederChB->isChecked();
}

// The list form works through a pointer on a local copy, so cancelling leaves the strip untouched.
// The pointer is cleared before the copy goes out of scope.
void TUniGridColsForm::ColumnsListBtnClick() {
  std::vector<CombiGrid::ColState> columns = FUniGrid->fCols;
  ColumnsListForm->fColumns = &columns;
  const Ui::ModalResult result = ColumnsListForm->showModal();
  ColumnsListForm->fColumns = nullptr;
  if (result != Ui::ModalResult::Ok) return;
  CombiGridColumnsExchange exchange;
  // Collects the current state of the switches first; otherwise load would reset them to the
  // defaults of a fresh exchange. Only the columns are then replaced, and load selects the first
  // one again.
  store(exchange);
  exchange.columns = std::move(columns);
  load(exchange);
}

// On any result but OK the caller's exchange stays as it was, since all edits were made on the
// strip's copy.
bool TUniGridColsForm::execute(CombiGridColumnsExchange& exchange) {
  load(exchange);
  if (showModal() != Ui::ModalResult::Ok) return false;
  store(exchange);
  return true;
}

// Under fLoading the handlers ignore the values set here, so showing a column does not change it.
void TUniGridColsForm::showSelected() {
  int sel = FUniGrid->fSelected;
  if (sel < 0 || sel >= static_cast<int>(FUniGrid->fCols.size())) return;
  const CombiGrid::ColState& c = FUniGrid->fCols[static_cast<size_t>(sel)];
  fLoading = true;
  TextEdit->setText(QString::fromStdString(c.caption));
  // The box clamps to its range but the edit field shows the true number: a column of width 1
  // reads 2 in the box and 1 in the field.
  WidthUD->setValue(c.width);
  WidthEdit->setText(QString::number(c.width));
  VisChB->setChecked(c.visible);
  IndexEdit->setText(QString::number(sel));
  IndexUD->setValue(sel);
  fLoading = false;
}

// Widths below 3 are refused although the up-down goes down to 2.
void TUniGridColsForm::widthEdited() {
  if (fLoading) return;
  bool ok = false;
  int w = WidthEdit->text().trimmed().toInt(&ok);
  // kMaxWidth is exclusive, so 999 is accepted and 1000 is not.
  if (!ok || w < kMinWidth || w >= kMaxWidth) return;
  FUniGrid->setColWidth(FUniGrid->fSelected, w);
}
