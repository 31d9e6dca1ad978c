/*
 * Lets the user reorder, rename, show or hide and resize grid columns on a working copy made of
 * list rows. FormShow loads the rows from the vector behind fColumns, the handlers change only the
 * rows, and OKBtnClick builds a new vector from them and stores it, so cancelling leaves the
 * caller's columns alone. fColumns has to be set before FormShow for rows to appear. While
 * fFilling is set, the selection and width handlers ignore changes the form itself makes.
 */
#include "ColumnsListForm.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "Ui/ButtonControls.h"
#include "Ui/ListView.h"
#include "Ui/TextControls.h"
#include "Ui/UpDown.h"

namespace {

// The sub-items behind the caption: width, field, read-only, selectable,
// sort mark; the list shows the width only.
enum SubItem { kWidth = 1, kField, kReadOnly, kSelectable, kSortMark };

Ui::TButton* button(QWidget* parent, std::string_view name, const char* text) {
  auto* b = new Ui::TButton(parent, name);
  b->setText(QString::fromUtf8(text));
  // Push buttons in a dialog are otherwise auto-default and take Enter while they have the focus;
  // here that role is switched explicitly on OKBtn.
  b->setAutoDefault(false);
  return b;
}

}  // namespace

TColumnsListForm::TColumnsListForm(QWidget* parent) : Ui::Form("ColumnsListForm", "TColumnsListForm", parent) {
  setWindowTitle(QStringLiteral("Columns List"));
  resize(360, 300);
  auto* root = new QHBoxLayout(this);
  ListView1 = new Ui::TListView(this, "ListView1");
  ListView1->setViewStyle(Ui::TListView::Report);
  ListView1->addColumn(QStringLiteral("Column"), 180);
  ListView1->addColumn(QStringLiteral("Width"), 50);
  ListView1->setCheckBoxes(true);
  ListView1->setReadOnly(false);
  ListView1->setDragAutomatic(true);
  root->addWidget(ListView1, 1);
  auto* side = new QVBoxLayout;
  UpBtn = button(this, "UpBtn", "Move &Up");
  DownBtn = button(this, "DownBtn", "Move &Down");
  EditBtn = button(this, "EditBtn", "&Edit Text");
  for (auto* b : {UpBtn, DownBtn, EditBtn}) side->addWidget(b);
  auto* widthRow = new QHBoxLayout;
  WidthEdit = new Ui::TEdit(this, "WidthEdit");
  WidthEdit->setFixedWidth(50);
  WidthUD = new Ui::TUpDown(this, "WidthUD");
  WidthUD->setRange(2, 1000);
  WidthUD->setAssociate(WidthEdit);
  widthRow->addWidget(WidthEdit);
  widthRow->addWidget(WidthUD);
  auto* widthForm = new QFormLayout;
  widthForm->addRow(QStringLiteral("Column Width:"), widthRow);
  side->addLayout(widthForm);
  side->addStretch(1);
  OKBtn = button(this, "OKBtn", "OK");
  CancelBtn = button(this, "CancelBtn", "Cancel");
  CancelBtn->setModalResult(Ui::ModalResult::Cancel);
  CancelBtn->setCancel(true);
  side->addWidget(OKBtn);
  side->addWidget(CancelBtn);
  root->addLayout(side);

  ListView1->OnSelectionChanged = [this] { ListView1Change(); };
  // A caption edited in place gives OK its default role back.
  ListView1->OnItemChanged = [this](int) { OKBtn->setDefault(true); };
  ListView1->OnDragDrop = [this](Ui::TListView* source, int from, int to) {
    // Drags from another list are ignored. A negative target counts as the end: with five rows, -1
    // becomes row 4.
    if (source == ListView1) moveItem(from, to < 0 ? ListView1->itemCount() - 1 : to);
  };
  QObject::connect(UpBtn, &QPushButton::clicked, this, [this] { moveSelected(-1); });
  QObject::connect(DownBtn, &QPushButton::clicked, this, [this] { moveSelected(+1); });
  QObject::connect(EditBtn, &QPushButton::clicked, this, [this] {
    // While a caption is edited, Enter ends the edit rather than pressing OK.
    OKBtn->setDefault(false);
    ListView1->editCaption(ListView1->selectedIndex());
  });
  QObject::connect(WidthEdit, &QLineEdit::textChanged, this, [this] { WidthEditChange(); });
  QObject::connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
}

// Rows are added with fFilling set, so selection changes on the way do nothing. The direct call of
// ListView1Change afterwards brings the buttons and the width edit in line with the list, also
// when it is empty.
void TColumnsListForm::FormShow() {
  fFilling = true;
  ListView1->clear();
  if (fColumns)
    for (const CombiGrid::ColState& c : *fColumns) {
      const int row = ListView1->addItem(QString::fromStdString(c.caption));
      ListView1->setItemChecked(row, c.visible);
      ListView1->setSubItem(row, kWidth, QString::number(c.width));
      // This and the following values are not shown; they are kept as text in the row so that they
      // move with it and can be read back on OK.
      ListView1->setSubItem(row, kField, QString::number(c.field));
      ListView1->setSubItem(row, kReadOnly, c.readOnly ? QStringLiteral("1") : QStringLiteral("0"));
      ListView1->setSubItem(row, kSelectable, c.selectable ? QStringLiteral("1") : QStringLiteral("0"));
      ListView1->setSubItem(row, kSortMark, QString::number(c.sortMark));
    }
  fFilling = false;
  ListView1->setSelectedIndex(0);
  ListView1Change();
  OKBtn->setDefault(true);
}

void TColumnsListForm::ListView1Change() {
  if (fFilling) return;
  const int row = ListView1->selectedIndex();
  const bool selected = row >= 0;
  WidthEdit->setEnabled(selected);
  WidthUD->setEnabled(selected);
  EditBtn->setEnabled(selected);
  UpBtn->setEnabled(selected && row > 0);
  // With three rows, row 0 can only go down and row 2 only up; a single row can do neither.
  DownBtn->setEnabled(selected && row < ListView1->itemCount() - 1);
  if (!selected) return;
  // Setting the text raises textChanged, and the flag keeps WidthEditChange from writing the value
  // back to the row.
  fFilling = true;
  // The arrows step from the width the edit shows.
  WidthEdit->setText(ListView1->subItem(row, kWidth));
  fFilling = false;
}

// A width is taken when 3 <= w < 1000, although the up-down goes down to 2.
void TColumnsListForm::WidthEditChange() {
  const int row = ListView1->selectedIndex();
  const QString text = WidthEdit->text().trimmed();
  if (fFilling || row < 0 || text.isEmpty()) return;
  bool ok = false;
  const int w = text.toInt(&ok);
  // Each keystroke is judged by itself and a refused value leaves the last accepted one in the
  // row. Typing 1500 refuses 1, stores 15 and then 150, and refuses 1500, so the row keeps 150
  // although the edit shows 1500.
  if (!ok || w < kMinWidth || w >= kMaxWidth) return;
  ListView1->setSubItem(row, kWidth, text);
}

void TColumnsListForm::moveSelected(int by) {
  const int row = ListView1->selectedIndex();
  if (row < 0) return;
  // No range check is needed here, since moveItem ignores a target before the first or after the
  // last row.
  moveItem(row, row + by);
}

void TColumnsListForm::moveItem(int from, int to) {
  if (from < 0 || from >= ListView1->itemCount() || to < 0 || to >= ListView1->itemCount() || from == to) return;
  ListView1->moveItem(from, to);
  // The selection follows the moved row, so repeated clicks carry the same column further; the
  // buttons are then updated for its new place.
  ListView1->setSelectedIndex(to);
  ListView1Change();
}

// Walks the rows from top to bottom, so their order on screen becomes the column order. Without a
// vector to fill, the form still closes with Ok.
void TColumnsListForm::OKBtnClick() {
  std::vector<CombiGrid::ColState> columns;
  for (int row = 0; row < ListView1->itemCount(); ++row) {
    CombiGrid::ColState c;
    c.caption = ListView1->itemCaption(row).toStdString();
    c.visible = ListView1->itemChecked(row);
    c.width = ListView1->subItem(row, kWidth).toInt();
    c.field = ListView1->subItem(row, kField).toInt();
    c.readOnly = ListView1->subItem(row, kReadOnly).toInt() != 0;
    c.selectable = ListView1->subItem(row, kSelectable).toInt() != 0;
    c.sortMark = ListView1->subItem(row, kSortMark).toUInt();
    columns.push_back(std::move(c));
  }
  if (fColumns) *fColumns = std::move(columns);
  setModalResult(Ui::ModalResult::Ok);
}

void TColumnsListForm::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && ListView1->isEditingCaption()) {
    // Accepting the key here keeps it from the form's own handling, so Enter during a caption edit
    // does not close the dialog.
    event->accept();
    return;
  }
  Ui::Form::keyPressEvent(event);
  // After any other key, OK is the default button exactly when no caption is being edited.
  OKBtn->setDefault(!ListView1->isEditingCaption());
}
