/*
 * Runs the dialog that edits a grid's columns: their order, captions, widths and visibility. fList
 * holds the working copy, and the list views and the header preview are pictures of it. Changes of
 * order or membership go to fList first and then through fillLists, which redraws everything;
 * ticks, captions and widths are written to fList row by row. The controls raise events while they
 * are being set, so fRebuilding, fSelecting and fResizingSection keep those events from feeding
 * back. Both entry points load fList through fill and take its columns back only after OK.
 */
#include "TreeGridColSettingsForm.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "TreeGrid.h"
#include "Ui/ButtonControls.h"
#include "Ui/HeaderControl.h"
#include "Ui/ListView.h"
#include "Ui/QtConvert.h"
#include "Ui/TextControls.h"
#include "Ui/UpDown.h"

namespace {

constexpr int kWidthMessage = 170;  // "\" Column Width:"
constexpr int kMaxWidth = 1600;

// Sub-items of a ListView item; only the width is a shown column.
enum SubItem { siWidth = 1, siId = 2, siReadOnly = 3, siType = 4 };

}  // namespace

TTreeGridColSetingsForm::TTreeGridColSetingsForm(TreeGridColumnSettingsHost& host, QWidget* parent)
    : Ui::Form("TreeGridColSetingsForm", "TTreeGridColSetingsForm", parent), fHost(host) {
  setWindowTitle("Tree Grid Columns Setings");

  ListView = new Ui::TListView(this, "ListView");
  ListView->setViewStyle(Ui::TListView::Report);
  ListView->addColumn("Columns", 200);
  ListView->addColumn("Width", 70);
  ListView->setCheckBoxes(true);
  ListView->setReadOnly(false);
  ListView->setDragAutomatic(true);
  ListView->setMinimumSize(300, 260);

  TaskDetailLV = new Ui::TListView(this, "TaskDetailLV");
  TaskDetailLV->setViewStyle(Ui::TListView::Report);
  TaskDetailLV->addColumn("Task Details", 100);
  TaskDetailLV->setDragAutomatic(true);
  TaskDetailLV->setFixedWidth(140);

  BitBtn1 = new Ui::TBitBtn(this, "BitBtn1");
  BitBtn1->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
  BitBtn2 = new Ui::TBitBtn(this, "BitBtn2");
  BitBtn2->setIcon(style()->standardIcon(QStyle::SP_ArrowLeft));
  for (Ui::TBitBtn* b : {BitBtn1, BitBtn2}) b->setFixedSize(28, 26);

  MoveUpBtn = new Ui::TButton(this, "MoveUpBtn");
  MoveUpBtn->setText("Move &Up");
  MoveDownBtn = new Ui::TButton(this, "MoveDownBtn");
  MoveDownBtn->setText("Move &Dowe");
  EditCaptionBtn = new Ui::TButton(this, "EditCaptionBtn");
  EditCaptionBtn->setText("&Edit Caption");
  ResetBtn = new Ui::TButton(this, "ResetBtn");
  ResetBtn->setText("&Reset Columns");
  OKBtn = new Ui::TButton(this, "OKBtn");
  OKBtn->setText("OK");
  CancelBtn = new Ui::TButton(this, "CancelBtn");
  CancelBtn->setText("Cancel");
  CancelBtn->setCancel(true);
  for (Ui::TButton* b : {MoveUpBtn, MoveDownBtn, EditCaptionBtn, ResetBtn, OKBtn, CancelBtn}) {
    // An auto-default button in a dialog would answer Enter whenever it has the focus. With that
    // off, the default state is left to the setDefault calls on OKBtn.
    b->setAutoDefault(false);
    b->setMinimumWidth(110);
  }

  WidthLabel = new Ui::TLabel(this, "WidthLabel");
  WidthLabel->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
  WidthEdit = new Ui::TEdit(this, "WidthEdit");
  WidthEdit->setMaxLength(3);
  WidthEdit->setValidator(new QIntValidator(0, 999, WidthEdit));
  WidthEdit->setFixedWidth(48);
  UpDown1 = new Ui::TUpDown(this, "UpDown1");
  UpDown1->setRange(0, kMaxWidth);
  UpDown1->setAssociate(WidthEdit);
  ShowFixRowChB = new Ui::TCheckBox(this, "ShowFixRowChB");
  ShowFixRowChB->setText("&Show Line Numbers");
  UseFixedColorChB = new Ui::TCheckBox(this, "UseFixedColorChB");
  UseFixedColorChB->setText("Use Header Color");

  // Made without a parent because setWidget below hands its ownership to the scroll area.
  Header = new Ui::THeaderControl(nullptr, "Header");
  ScrollBox1 = new QScrollArea(this);
  ScrollBox1->setObjectName("ScrollBox1");
  ScrollBox1->setWidget(Header);
  // The header keeps its own width instead of being fitted to the view, so wide columns can be
  // scrolled sideways.
  ScrollBox1->setWidgetResizable(false);
  ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  ScrollBox1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Header->setFixedHeight(std::max(Header->sizeHint().height(), 22));
  // Room for the header and the scroll bar under it, nothing more.
  ScrollBox1->setFixedHeight(Header->height() + style()->pixelMetric(QStyle::PM_ScrollBarExtent) +
                             2 * ScrollBox1->frameWidth() + 1);

  // Layout: the column list with its buttons, the details with their
  // arrows, the width and strip settings, the preview, OK and Cancel.
  auto* buttons = new QVBoxLayout;
  for (Ui::TButton* b : {MoveUpBtn, MoveDownBtn, EditCaptionBtn, ResetBtn}) buttons->addWidget(b);
  buttons->addStretch();
  auto* arrows = new QVBoxLayout;
  arrows->addStretch();
  arrows->addWidget(BitBtn1);
  arrows->addWidget(BitBtn2);
  arrows->addStretch();
  auto* lists = new QHBoxLayout;
  lists->addWidget(ListView, 1);
  lists->addLayout(buttons);
  lists->addLayout(arrows);
  lists->addWidget(TaskDetailLV);
  auto* width = new QHBoxLayout;
  width->addWidget(WidthLabel);
  width->addWidget(WidthEdit);
  width->addWidget(UpDown1);
  width->addStretch();
  auto* strip = new QHBoxLayout;
  strip->addWidget(ShowFixRowChB);
  strip->addSpacing(16);
  strip->addWidget(UseFixedColorChB);
  strip->addStretch();
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(OKBtn);
  bottom->addWidget(CancelBtn);
  auto* outer = new QVBoxLayout(this);
  outer->addLayout(lists, 1);
  outer->addLayout(width);
  outer->addLayout(strip);
  outer->addWidget(ScrollBox1);
  outer->addLayout(bottom);
  resize(640, 460);

  connect(MoveUpBtn, &QPushButton::clicked, this, [this] { MoveUpBtnClick(); });
  connect(MoveDownBtn, &QPushButton::clicked, this, [this] { MoveDownBtnClick(); });
  connect(EditCaptionBtn, &QPushButton::clicked, this, [this] { EditCaptionBtnClick(); });
  connect(ResetBtn, &QPushButton::clicked, this, [this] { ResetBtnClick(); });
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
  connect(OKBtn, &QPushButton::clicked, this, [this] { OKBtnClick(); });
  connect(CancelBtn, &QPushButton::clicked, this, [this] { setModalResult(Ui::ModalResult::Cancel); });
  connect(WidthEdit, &QLineEdit::textChanged, this, [this] { widthEditChanged(); });
  // Qt raises toggled only on a real change of state, so editGridColumns also sets the enabled
  // state itself.
  connect(ShowFixRowChB, &QCheckBox::toggled, this, [this](bool on) { UseFixedColorChB->setEnabled(on); });
  ListView->OnSelectionChanged = [this] { listChanged(); };
  ListView->OnItemChanged = [this](int row) { itemChanged(row); };
  ListView->OnDblClick = [this](int) { BitBtn1Click(); };
  ListView->OnDragDrop = [this](Ui::TListView* s, int from, int to) { ListViewDragDrop(s, from, to); };
  TaskDetailLV->OnDblClick = [this](int) { BitBtn2Click(); };
  TaskDetailLV->OnDragDrop = [this](Ui::TListView* s, int from, int) { TaskDetailLVDragDrop(s, from); };
  Header->OnSectionResize = [this](int s, int w) { HeaderSectionResize(s, w); };
  Header->OnSectionClick = [this](int s) { HeaderSectionClick(s); };
  showTaskDetails(false);
}

TTreeGridColSetingsForm::~TTreeGridColSetingsForm() = default;

void TTreeGridColSetingsForm::showTaskDetails(bool on) {
  TaskDetailLV->setVisible(on);
  BitBtn1->setVisible(on);
  BitBtn2->setVisible(on);
}

// ---- the two entry points ----

Ui::ModalResult TTreeGridColSetingsForm::editGridColumns(TreeGrid& grid) {
  // Works on copies: the grid's columns go to fColumns and from there to fList, and the edited
  // columns are written to the grid only after OK. Any other result is reported as Cancel.
  fDescriptors = fHost.customDetails();
  grid.applyColumns(false);
  fColumns.clear();
  for (unsigned i = 0; i < grid.fAllColumns.size(); ++i) fColumns.push_back(grid.fAllColumns.at(i));
  ShowFixRowChB->setChecked(grid.fShowIndicator);
  UseFixedColorChB->setChecked(grid.fIndicatorFixedColor);
  UseFixedColorChB->setEnabled(grid.fShowIndicator);
  fill();
  if (showModal() != Ui::ModalResult::Ok) return Ui::ModalResult::Cancel;
  std::vector<TreeGridColumn> columns = fList.columns();
  // The grid's list gets its new size before the copy, since at() is then called for every index
  // below that size.
  grid.setColumnCount(static_cast<int>(columns.size()));
  for (size_t i = 0; i < columns.size(); ++i) grid.fAllColumns.at(static_cast<unsigned>(i)) = columns[i];
  grid.applyColumns(true);
  bool fixed = UseFixedColorChB->isChecked();
  // One check box drives both the frame and the fixed colour of the indicator strip.
  grid.setRowIndicator(ShowFixRowChB->isChecked(), fixed, fixed);
  return Ui::ModalResult::Ok;
}

Ui::ModalResult TTreeGridColSetingsForm::editColumnList() {
  // The same dialog without a grid: it edits fColumns itself, starting from the default columns
  // when that list is empty. The caller finds the result in fColumns after OK.
  fDescriptors = fHost.customDetails();
  if (fColumns.empty()) fColumns = TreeGridColumnSettings::defaultColumns([this](int n) { return message(n); });
  fill();
  Ui::ModalResult result = showModal();
  if (result == Ui::ModalResult::Ok) fColumns = fList.columns();
  return result;
}

void TTreeGridColSetingsForm::fill() {
  // fCustomDetailMode has to be set before this runs. When it is on, the details list and its
  // arrows are hidden, and the list is loaded with the opposite flag.
  showTaskDetails(!fCustomDetailMode);
  fList.load(fColumns, fDescriptors, !fCustomDetailMode);
  fillLists(0, 0);
}

// ---- the lists and the preview ----

void TTreeGridColSetingsForm::fillLists(int selectColumn, int selectDetail) {
  // Item events raised while the rows are being added would write half-filled rows back into
  // fList; itemChanged and listChanged return early while this is set. Rows are added in the order
  // of fList.items(), so a row number in ListView is also an index into fList, which the other
  // handlers depend on.
  fRebuilding = true;
  ListView->clear();
  for (const TreeGridColumnSettings::Item& item : fList.items()) {
    int row = ListView->addItem(Ui::toQString(item.caption));
    ListView->setItemChecked(row, item.ticked);
    ListView->setItemData(row, item.data);
    ListView->setSubItem(row, siWidth, QString::number(item.width));
    ListView->setSubItem(row, siId, QString::number(item.id));
    ListView->setSubItem(row, siReadOnly, item.readOnly ? "1" : "0");
    ListView->setSubItem(row, siType, QString::number(item.type));
  }
  TaskDetailLV->clear();
  for (const auto& d : fList.details()) {
    int row = TaskDetailLV->addItem(Ui::toQString(d.name));
    TaskDetailLV->setItemData(row, d.id);
  }
  fRebuilding = false;
  // The index is held to the last row, as the list may have become shorter: 4 with three details
  // left selects row 2. A negative index selects nothing.
  if (selectDetail >= 0 && TaskDetailLV->itemCount() > 0)
    TaskDetailLV->setSelectedIndex(std::min(selectDetail, TaskDetailLV->itemCount() - 1));
  // Cleared first, so that a selectColumn out of range leaves no column selected.
  ListView->setSelectedIndex(-1);
  if (selectColumn >= 0 && selectColumn < ListView->itemCount()) ListView->setSelectedIndex(selectColumn);
  rebuildPreview();
  // Comes after rebuildPreview, which has just refreshed fLastTicked, so this call doesn't build
  // the preview a second time.
  listChanged();
}

void TTreeGridColSetingsForm::rebuildPreview() {
  // Fills fSectionItems along with the header, so that section s belongs to list row
  // fSectionItems[s]. With {0, 2}, dragging section 1 changes the width of row 2. The two must be
  // rebuilt together.
  Header->clearSections();
  fSectionItems.clear();
  for (const TreeGridColumnSettings::Section& s : fList.preview()) {
    Header->addSection(Ui::toQString(s.caption), s.width);
    fSectionItems.push_back(s.item);
  }
  fLastTicked = fList.tickedCount();
}

void TTreeGridColSetingsForm::listChanged() {
  if (fRebuilding) return;
  // OK gives up Enter while a caption is being edited, so that the key can end the edit instead of
  // closing the dialog.
  OKBtn->setDefault(!ListView->isEditingCaption());
  int row = ListView->selectedIndex();
  if (row >= 0 && row < fList.count()) {
    const TreeGridColumnSettings::Item& item = fList.item(row);
    WidthLabel->setText("\"" + Ui::toQString(item.caption) + Ui::toQString(message(kWidthMessage)));
    // Setting the text raises widthEditChanged. The flag keeps it away from the header, because
    // fillLists can select a row before rebuildPreview has renewed fSectionItems.
    fSelecting = true;
    WidthEdit->setText(QString::number(item.width));
    fSelecting = false;
  }
  // A changed count of ticked columns is the sign that the preview is out of date. During a
  // section drag the rebuild is held back, as it would clear the very sections being resized.
  if (fList.tickedCount() != fLastTicked && !fResizingSection) rebuildPreview();
  updateButtons();
}

void TTreeGridColSetingsForm::itemChanged(int row) {
  // Handles both ticks and caption edits by copying the row's state into fList.
  if (fRebuilding || row < 0 || row >= fList.count()) return;
  TreeGridColumnSettings::Item& item = fList.item(row);
  item.ticked = ListView->itemChecked(row);
  std::string caption = ListView->itemCaption(row).toStdString();
  if (caption != item.caption) {
    item.caption = caption;
    // Done here because listChanged rebuilds only when the number of ticked columns changes, which
    // a new caption doesn't do.
    rebuildPreview();
  }
  listChanged();
}

void TTreeGridColSetingsForm::updateButtons() {
  // The move buttons depend on the selection alone, not on the row's position. A move that fList
  // turns down returns false, and the lists are then left as they are.
  bool selected = ListView->selectedIndex() >= 0;
  MoveUpBtn->setEnabled(selected);
  MoveDownBtn->setEnabled(selected);
  EditCaptionBtn->setEnabled(selected);
}

void TTreeGridColSetingsForm::widthEditChanged() {
  int row = ListView->selectedIndex();
  QString text = WidthEdit->text();
  // An empty box is ignored, so the column keeps its old width while the user clears the text to
  // type a new one.
  if (text.isEmpty() || row < 0 || row >= fList.count()) return;
  bool ok = false;
  int width = text.toInt(&ok);
  if (!ok) return;
  fList.setWidth(row, width);
  ListView->setSubItem(row, siWidth, text);
  UpDown1->setPosition(width);
  if (fSelecting) return;
  // Looks up the section by its row; a column without a section in the preview changes only in the
  // list.
  for (size_t s = 0; s < fSectionItems.size(); ++s)
    if (fSectionItems[s] == row) Header->setSectionWidth(static_cast<int>(s), width);
}

void TTreeGridColSetingsForm::HeaderSectionResize(int section, int width) {
  if (section < 0 || section >= static_cast<int>(fSectionItems.size())) return;
  int row = fSectionItems[static_cast<size_t>(section)];
  // The drag goes from the header to fList and the list view, and then through listChanged to the
  // width box. A section dragged to 120 shows 120 there, and fSelecting stops that text from
  // setting the header again.
  fList.setWidth(row, width);
  ListView->setSubItem(row, siWidth, QString::number(width));
  fResizingSection = true;
  if (ListView->selectedIndex() != row) ListView->setSelectedIndex(row);
  // Called directly because the row may already be selected, in which case the line above does
  // nothing and the width box would keep the old number.
  listChanged();
  fResizingSection = false;
}

void TTreeGridColSetingsForm::HeaderSectionClick(int section) {
  if (section < 0 || section >= static_cast<int>(fSectionItems.size())) return;
  ListView->setSelectedIndex(fSectionItems[static_cast<size_t>(section)]);
  ListView->currentView()->setFocus();
}

// ---- buttons ----

void TTreeGridColSetingsForm::ResetBtnClick() {
  // Loads the dialog afresh from the default columns. The grid itself still changes only on OK.
  fColumns = TreeGridColumnSettings::defaultColumns([this](int n) { return message(n); });
  fDescriptors = fHost.customDetails();
  fill();
}

void TTreeGridColSetingsForm::MoveUpBtnClick() {
  int row = ListView->selectedIndex();
  // The selection follows the moved column: row 3 is selected as row 2 afterwards. The details
  // keep their selected row.
  if (fList.moveUp(row)) fillLists(row - 1, TaskDetailLV->selectedIndex());
}

void TTreeGridColSetingsForm::MoveDownBtnClick() {
  int row = ListView->selectedIndex();
  if (fList.moveDown(row)) fillLists(row + 1, TaskDetailLV->selectedIndex());
}

void TTreeGridColSetingsForm::EditCaptionBtnClick() {
  int row = ListView->selectedIndex();
  if (row < 0) return;
  // Taken away before the editor opens, so Enter belongs to the caption. The new text arrives
  // through itemChanged, and listChanged makes OK the default again once no edit is open.
  OKBtn->setDefault(false);
  ListView->editCaption(row);
}

void TTreeGridColSetingsForm::BitBtn1Click() {
  if (fCustomDetailMode) return;
  int next = fList.columnToDetails(ListView->selectedIndex());
  // The result is the column row to select next, and -2 means there is nothing to redraw. Other
  // negative values go on to fillLists, which then selects no column.
  if (next == -2) return;
  fillLists(next, static_cast<int>(fList.details().size()) - 1);
}

void TTreeGridColSetingsForm::BitBtn2Click() {
  if (fCustomDetailMode) return;
  int detail = TaskDetailLV->selectedIndex();
  int added = fList.detailToColumn(detail);
  if (added < 0) return;
  // Selects the new column and the detail before the one used: after detail 3 it is row 2, and
  // after detail 0 it stays row 0.
  fillLists(added, std::max(detail - 1, 0));
}

void TTreeGridColSetingsForm::ListViewDragDrop(Ui::TListView* source, int sourceRow, int targetRow) {
  if (source == ListView) {
    int at = fList.moveTo(sourceRow, targetRow);
    if (at >= 0) fillLists(at, TaskDetailLV->selectedIndex());
  } else if (source == TaskDetailLV && !fCustomDetailMode) {
    // A dropped detail takes two steps: it becomes a column at the row fList gives it, and is then
    // moved to the drop target.
    int added = fList.detailToColumn(sourceRow);
    if (added < 0) return;
    int at = fList.moveTo(added, targetRow);
    // Runs whatever moveTo returned, because the detail has already become a column and the lists
    // must show it.
    fillLists(at, std::max(sourceRow - 1, 0));
  }
}

void TTreeGridColSetingsForm::TaskDetailLVDragDrop(Ui::TListView* source, int sourceRow) {
  // Accepts only rows dragged from the column list. The drop position isn't used, since the
  // connected handler doesn't pass it on.
  if (source != ListView || fCustomDetailMode) return;
  int next = fList.columnToDetails(sourceRow);
  if (next == -2) return;
  fillLists(next, static_cast<int>(fList.details().size()) - 1);
}

void TTreeGridColSetingsForm::OKBtnClick() {
  // Must come before the result is set, since the entry points read fList.columns() as soon as
  // showModal returns.
  fList.ensureTicked();
  setModalResult(Ui::ModalResult::Ok);
}

void TTreeGridColSetingsForm::formClose(Ui::CloseAction& action) {
  Ui::Form::formClose(action);
  // Leaves the details hidden and custom mode on, so a caller that wants the task details must
  // clear fCustomDetailMode before the next run.
  showTaskDetails(false);
  fCustomDetailMode = true;
}
