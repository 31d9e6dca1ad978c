/*
 * Builds and runs the table report designer, with its General, Rows and Columns pages. FormShow
 * loads fDesign into fModel; the commands change fModel and then refill the tree, lists and header
 * from it, so a row in a list is also the index of its column in the model. fFilling and fShown
 * keep handlers from taking the form's own filling for user input. The design itself is written
 * only by Button5Click, inside a transaction block, so leaving with Cancel stores nothing.
 */
#include "NewReportDesignForm.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QPixmap>
#include <QLabel>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include "AddSubItemForm.h"
#include "ClientDatabaseRoot.h"
#include "CreateFormulaForm.h"
#include "DbAccounts.h"
#include "DbReport.h"
#include "DbRoot.h"
#include "GuardedCall.h"
#include "IconsEditor.h"
#include "LevelIcons.h"
#include "PageSetupValues.h"
#include "ReportFieldNames.h"
#include "ReportIterator.h"
#include "ReportLevels.h"
#include "Ui/ButtonControls.h"
#include "Ui/Action.h"
#include "Ui/HeaderControl.h"
#include "Ui/Menus.h"
#include "Ui/ListView.h"
#include "Ui/PanelControls.h"
#include "Ui/Prompts.h"
#include "Ui/QtConvert.h"
#include "Ui/TextControls.h"
#include "Ui/TreeView.h"
#include "_OdbStorage.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

QPointer<TNewReportDesignForm> NewReportDesignForm;

using namespace ReportDesignDialogs;
using ClientProgram::guarded;

namespace {

// Auto-default is off so that a focused page button does not take the default role in the dialog,
// which belongs to OK.
Ui::TButton* button(QWidget* parent, std::string_view name, const char* text) {
  auto* b = new Ui::TButton(parent, name);
  b->setText(QString::fromUtf8(text));
  b->setAutoDefault(false);
  return b;
}

// The panel only looks clickable here; the constructor attaches the click handlers at its end
// through clickable.
Ui::TPanel* clickPanel(QWidget* parent, std::string_view name) {
  auto* p = new Ui::TPanel(parent, name);
  p->setFrameShape(QFrame::Panel);
  p->setFrameShadow(QFrame::Sunken);
  p->setMinimumSize(120, 22);
  p->setCursor(Qt::PointingHandCursor);
  return p;
}

// A font panel shows "face,size" in the font's face and style at 8 pt; the
// real size stays in the stored description.
void showFont(Ui::TPanel* panel, const LogFontDescription& font) {
  const Ui::Font f = uiFontOf(font, 0);
  QFont shown(QString::fromStdString(f.name));
  shown.setPointSize(8);
  shown.setBold(f.style & Ui::fsBold);
  shown.setItalic(f.style & Ui::fsItalic);
  panel->setFont(shown);
  panel->setProperty("Tag", f.size());
  panel->setCaption(QString::fromStdString(f.name) + "," + QString::number(f.size()));
}

void showColor(Ui::TPanel* panel, std::int32_t color) {
  // Without auto-fill Qt does not paint the palette's Window colour for a plain child widget, and
  // the new colour would not show.
  panel->setAutoFillBackground(true);
  QPalette p = panel->palette();
  p.setColor(QPalette::Window, Ui::toQColor(static_cast<Ui::Color>(color)));
  panel->setPalette(p);
}

void clickable(QWidget* panel, std::function<void()> onClick);

// Turns a mouse release on a watched widget into a call of fOnClick, run through guarded like the
// form's other handlers. It answers false, so the widget still gets the event itself.
class ClickFilter final : public QObject {
public:
  ClickFilter(QObject* parent, std::function<void()> onClick) : QObject(parent), fOnClick(std::move(onClick)) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::MouseButtonRelease) guarded(fOnClick);
    return false;
  }

private:
  std::function<void()> fOnClick;
};

// The panel becomes the filter's parent, so Qt deletes the filter together with it and nobody has
// to keep the pointer.
void clickable(QWidget* panel, std::function<void()> onClick) {
  panel->installEventFilter(new ClickFilter(panel, std::move(onClick)));
}

// Rows are added in the order of the vector, and the handlers rely on that when they use a row
// number as a column index. The details (identifier, width, total) are for the selected columns;
// the other two lists show captions only.
void fillList(Ui::TListView* list, const std::vector<ColAtr>& columns, bool details) {
  list->clear();
  for (const ColAtr& c : columns) {
    const int row = list->addItem(QString::fromStdString(c.caption));
    if (!details) continue;
    list->setSubItem(row, 1, QString::fromStdString(c.identifier));
    list->setSubItem(row, 2, QString::number(c.width));
    list->setSubItem(row, 3, c.total ? QStringLiteral("Yes") : QString());
  }
}

// A caption with an accelerator that focuses its control.
QLabel* label(const char* text, QWidget* buddy, QWidget* parent) {
  auto* l = new QLabel(QString::fromUtf8(text), parent);
  l->setBuddy(buddy);
  return l;
}

// The order is the numbering of the time frames: showTimeFrame uses the model's value as the item
// index and TimeFrameRGClick hands the index back. None is 0, Daily 1 and All 6, so moving an
// entry would change what a choice means.
const char* kFrames[] = {"&None", "&Daily", "&Weekly", "&Monthly", "&Quarterly", "&Yearly", "&All"};

}  // namespace

// Creates the widgets page by page, then the commands, then the signal connections. No design is
// read here; the pages stay empty until FormShow.
TNewReportDesignForm::TNewReportDesignForm(QWidget* parent)
    : Ui::Form("NewReportDesignForm", "TNewReportDesignForm", parent) {
  setWindowTitle(QStringLiteral("Report Design "));
  resize(680, 520);
  auto* layout = new QVBoxLayout(this);
  PageControl1 = new Ui::TPageControl(this, "PageControl1");
  layout->addWidget(PageControl1, 1);

  // General.
  TabSheet1 = new Ui::TTabSheet(PageControl1, "TabSheet1");
  TabSheet1->setCaption(QStringLiteral("General"));
  auto* general = new QGridLayout(TabSheet1);
  TitleEdit = new Ui::TEdit(TabSheet1, "TitleEdit");
  general->addWidget(label("&Title:", TitleEdit, TabSheet1), 0, 0);
  general->addWidget(TitleEdit, 0, 1);
  DescriptionEdit = new Ui::TMemo(TabSheet1, "DescriptionEdit");
  general->addWidget(label("&Description:", DescriptionEdit, TabSheet1), 1, 0, Qt::AlignTop);
  general->addWidget(DescriptionEdit, 1, 1);
  ManagerCB = new Ui::TComboBox(TabSheet1, "ManagerCB");
  ManagerCB->setStyle(Ui::TComboBox::DropDownList);
  general->addWidget(label("&Can be accssed by member of group:", ManagerCB, TabSheet1), 2, 0);
  general->addWidget(ManagerCB, 2, 1);
  auto* totalBox = new Ui::TGroupBox(TabSheet1, "TotalBox");
  totalBox->setTitle(QStringLiteral("Totals"));
  auto* totals = new QGridLayout(totalBox);
  TotalColChB = new Ui::TCheckBox(totalBox, "TotalColChB");
  TotalColChB->setText(QStringLiteral("&Show Total Row."));
  totals->addWidget(TotalColChB, 0, 0, 1, 2);
  TotalFontPanel = clickPanel(totalBox, "TotalFontPanel");
  totals->addWidget(new QLabel(QStringLiteral("Font:"), totalBox), 1, 0);
  totals->addWidget(TotalFontPanel, 1, 1);
  TotalColorPanel = clickPanel(totalBox, "TotalColorPanel");
  totals->addWidget(new QLabel(QStringLiteral("Colour:"), totalBox), 2, 0);
  totals->addWidget(TotalColorPanel, 2, 1);
  general->addWidget(totalBox, 3, 0, 1, 2);

  // Rows.
  TabSheet2 = new Ui::TTabSheet(PageControl1, "TabSheet2");
  TabSheet2->setCaption(QStringLiteral("Rows"));
  auto* rows = new QHBoxLayout(TabSheet2);
  auto* panel17 = new Ui::TPanel(TabSheet2, "Panel17");
  auto* treeLayout = new QVBoxLayout(panel17);
  treeLayout->setContentsMargins(0, 0, 0, 0);
  fTree = new Ui::TTreeView(panel17, "fTree");
  fTree->setHeaderLabels({QStringLiteral("Objects"), QStringLiteral("Font")});
  fTree->setColumnWidth(0, 300);
  treeLayout->addWidget(fTree);
  rows->addWidget(panel17, 1);
  auto* rowButtons = new QVBoxLayout();
  BitBtn1 = button(TabSheet2, "BitBtn1", "Add &Items");
  BitBtn2 = button(TabSheet2, "BitBtn2", "&Remove Item");
  BitBtn3 = button(TabSheet2, "BitBtn3", "Move &Up");
  BitBtn4 = button(TabSheet2, "BitBtn4", "Move &Down");
  for (auto* b : {BitBtn1, BitBtn2, BitBtn3, BitBtn4}) rowButtons->addWidget(b);
  rowButtons->addStretch(1);
  rows->addLayout(rowButtons);

  // Columns.
  TabSheet3 = new Ui::TTabSheet(PageControl1, "TabSheet3");
  TabSheet3->setCaption(QStringLiteral("Columns"));
  auto* columns = new QGridLayout(TabSheet3);
  ColLV = new Ui::TListView(TabSheet3, "ColLV");
  ColLV->setViewStyle(Ui::TListView::Report);
  ColLV->addColumn(QStringLiteral("Column"), 140);
  ColLV->addColumn(QStringLiteral("Identifier"), 70);
  ColLV->addColumn(QStringLiteral("Width"), 40);
  ColLV->addColumn(QStringLiteral("Total"), 40);
  ZipColLV = new Ui::TListView(TabSheet3, "ZipColLV");
  ZipColLV->setViewStyle(Ui::TListView::Report);
  ZipColLV->addColumn(QStringLiteral("Column"), 200);
  ValueLV = new Ui::TListView(TabSheet3, "ValueLV");
  ValueLV->setViewStyle(Ui::TListView::Report);
  ValueLV->addColumn(QStringLiteral("Timesheet Values"), 128);
  for (auto* list : {ColLV, ZipColLV, ValueLV}) {
    list->setDragAutomatic(true);
    list->setMultiSelect(true);
  }
  columns->addWidget(label("&Selected Columns:", ColLV, TabSheet3), 0, 0);
  columns->addWidget(ColLV, 1, 0, 3, 1);
  auto* moveButtons = new QVBoxLayout();
  SpeedButton1 = button(TabSheet3, "SpeedButton1", "\u2191");
  SpeedButton1->setToolTip(QStringLiteral("Move Up"));
  SpeedButton2 = button(TabSheet3, "SpeedButton2", "\u2193");
  SpeedButton2->setToolTip(QStringLiteral("Move Down"));
  SpeedButton3 = button(TabSheet3, "SpeedButton3", "\u2192");
  SpeedButton3->setToolTip(QStringLiteral("Selected Column Out"));
  SpeedButton4 = button(TabSheet3, "SpeedButton4", "\u2190");
  SpeedButton4->setToolTip(QStringLiteral("Add Available Column"));
  SpeedButton5 = button(TabSheet3, "SpeedButton5", "\u21d0");
  SpeedButton5->setToolTip(QStringLiteral("Add Timesheet Value Column"));
  AddSpBtn = button(TabSheet3, "AddSpBtn", "f+");
  AddSpBtn->setToolTip(QStringLiteral("Add Calculating Column"));
  EditSpBtn = button(TabSheet3, "EditSpBtn", "f\u270e");
  EditSpBtn->setToolTip(QStringLiteral("Edit Calculating Column"));
  RemoveSpBtn = button(TabSheet3, "RemoveSpBtn", "f\u2212");
  RemoveSpBtn->setToolTip(QStringLiteral("Remove Calculating Column"));
  for (auto* b : {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4, SpeedButton5, AddSpBtn, EditSpBtn,
                  RemoveSpBtn}) {
    b->setFixedWidth(32);
    moveButtons->addWidget(b);
  }
  moveButtons->addStretch(1);
  columns->addLayout(moveButtons, 1, 1, 3, 1);
  columns->addWidget(label("&Available Columns:", ZipColLV, TabSheet3), 0, 2);
  columns->addWidget(ZipColLV, 1, 2);
  columns->addWidget(ValueLV, 2, 2);
  TimeFrameRG = new Ui::TRadioGroup(TabSheet3, "TimeFrameRG");
  TimeFrameRG->setTitle(QStringLiteral("Time Frame"));
  QStringList frames;
  for (const char* f : kFrames) frames << QString::fromUtf8(f);
  TimeFrameRG->setItems(frames);
  TimeFrameRG->setColumns(4);
  columns->addWidget(TimeFrameRG, 4, 0, 1, 3);
  auto* options = new QHBoxLayout();
  TimeFrameTotalChB = new Ui::TCheckBox(TabSheet3, "TimeFrameTotalChB");
  TimeFrameTotalChB->setText(QStringLiteral("Show &Total Column:"));
  options->addWidget(TimeFrameTotalChB);
  FormatPanel = new Ui::TPanel(TabSheet3, "FormatPanel");
  auto* formatRow = new QHBoxLayout(FormatPanel);
  formatRow->setContentsMargins(0, 0, 0, 0);
  formatRow->addWidget(new QLabel(QStringLiteral("Format:"), FormatPanel));
  FormatCB = new Ui::TComboBox(FormatPanel, "FormatCB");
  FormatCB->setStyle(Ui::TComboBox::DropDownList);
  // The position is what FormatCBChange stores as the column's format: 0 for Hours:Minutes, 1 for
  // Decimal Hours, 2 for Decimal Days.
  FormatCB->addItems({QStringLiteral("Hours:Minutes"), QStringLiteral("Decimal Hours"), QStringLiteral("Decimal Days")});
  formatRow->addWidget(FormatCB);
  options->addWidget(FormatPanel);
  options->addStretch(1);
  columns->addLayout(options, 3, 2);
  auto* scrollBox = new QScrollArea(TabSheet3);
  scrollBox->setObjectName(QStringLiteral("ScrollBox1"));
  scrollBox->setFixedHeight(44);
  Header = new Ui::THeaderControl(scrollBox, "Header");
  Header->setFixedHeight(22);
  // The scroll area does not resize its widget, so the header's own fixed width decides how far it
  // scrolls. That is why the code sets this width again whenever sections change.
  scrollBox->setWidget(Header);
  columns->addWidget(scrollBox, 5, 0, 1, 3);
  columns->setRowStretch(1, 3);
  columns->setRowStretch(2, 2);
  columns->setColumnStretch(0, 3);
  columns->setColumnStretch(2, 2);

  // Bottom: the column header font and colour (Columns page only), OK, Cancel.
  auto* bottom = new QHBoxLayout();
  Panel16 = new Ui::TPanel(this, "Panel16");
  auto* headerRow = new QHBoxLayout(Panel16);
  headerRow->setContentsMargins(0, 0, 0, 0);
  headerRow->addWidget(new QLabel(QStringLiteral("Column Header Font:"), Panel16));
  HederFontPanel = clickPanel(Panel16, "HederFontPanel");
  headerRow->addWidget(HederFontPanel);
  headerRow->addWidget(new QLabel(QStringLiteral("Coluor:"), Panel16));
  HederColorPanel = clickPanel(Panel16, "HederColorPanel");
  HederColorPanel->setMinimumWidth(40);
  headerRow->addWidget(HederColorPanel);
  bottom->addWidget(Panel16);
  bottom->addStretch(1);
  Button5 = new Ui::TButton(this, "Button5");
  Button5->setText(QStringLiteral("OK"));
  Button5->setDefault(true);
  CancelBtn = new Ui::TButton(this, "CancelBtn");
  CancelBtn->setText(QStringLiteral("Cancel"));
  CancelBtn->setCancel(true);
  CancelBtn->setModalResult(Ui::ModalResult::Cancel);
  bottom->addWidget(Button5);
  bottom->addWidget(CancelBtn);
  layout->addLayout(bottom);

  // Needs the buttons and lists to exist, since it ties them to the actions, and must come before
  // the connections below, whose handlers enable and disable those actions.
  buildCommands();
  // Connects a button to a member function and refreshes the actions after it. Both run inside one
  // guarded call, so a handler that throws skips the refresh.
  const auto on = [this](QAbstractButton* b, void (TNewReportDesignForm::*handler)()) {
    QObject::connect(b, &QAbstractButton::clicked, this, [this, handler] {
      guarded([this, handler] {
        (this->*handler)();
        updateActions();
      });
    });
  };
  on(Button5, &TNewReportDesignForm::Button5Click);
  on(TimeFrameTotalChB, &TNewReportDesignForm::TimeFrameTotalChBClick);
  TimeFrameRG->OnClick = [this] { guarded([this] { TimeFrameRGClick(); }); };
  QObject::connect(FormatCB, &QComboBox::activated, this, [this] { guarded([this] { FormatCBChange(); }); });
  QObject::connect(PageControl1, &QTabWidget::currentChanged, this, [this] { PageControl1Change(); });
  QObject::connect(fTree, &QTreeWidget::itemSelectionChanged, this, [this] { updateActions(); });
  ColLV->OnSelectionChanged = [this] { guarded([this] { ColLVChange(); }); };
  // F2 edits the selected column's caption in place.
  ColLV->setReadOnly(false);
  ColLV->OnItemChanged = [this](int row) { guarded([this, row] { ColLVEdited(row); }); };
  // The edit step returns at once unless the selected column is a calculated one. The step that
  // takes the selection out follows in either case.
  ColLV->OnDblClick = [this](int) {
    guarded([this] {
      EditClcColActionExecute();
      ColsOutActionExecute();
    });
  };
  ZipColLV->OnDblClick = [this](int) { guarded([this] { AddAvailableColActionExecute(); }); };
  ValueLV->OnDblClick = [this](int) { guarded([this] { AddTimesheetColActionExecute(); }); };
  ColLV->OnDragDrop = [this](Ui::TListView* source, int, int targetRow) {
    guarded([&] {
      // Every selected item of the list dragged from comes, in order, to
      // where it was dropped (the end when below the items).
      std::vector<int> dragged;
      // Columns from the other two lists are first added to the selected ones, which gives the
      // rows they now have there; moveTo then brings these rows to the drop place. A drag within
      // ColLV starts from its selected rows directly.
      if (source == ValueLV) dragged = fModel.columns.addTimesheetValues(ValueLV->selectedIndexes());
      else if (source == ZipColLV) dragged = fModel.columns.addAvailable(ZipColLV->selectedIndexes());
      else if (source == ColLV) dragged = ColLV->selectedIndexes();
      if (dragged.empty()) return;
      fillColumnLists(fModel.columns.moveTo(dragged, targetRow));
    });
  };
  // The kind of the dragged row decides which list accepts it: a timesheet value may be dropped
  // only on ValueLV, other columns only on ZipColLV. Once accepted, the whole selection of ColLV
  // is taken out, not just the row that was dragged.
  const auto dropOut = [this](Ui::TListView* source, int sourceRow, bool timesheet) {
    if (source != ColLV || sourceRow < 0 || sourceRow >= static_cast<int>(fModel.columns.selected.size())) return;
    const bool isValue = fModel.columns.selected[static_cast<std::size_t>(sourceRow)].kind == ReportAttrib::TimesheetValue;
    if (isValue != timesheet) return;
    ColsOutActionExecute();
  };
  ZipColLV->OnDragDrop = [dropOut](Ui::TListView* s, int r, int) { guarded([&] { dropOut(s, r, false); }); };
  ValueLV->OnDragDrop = [dropOut](Ui::TListView* s, int r, int) { guarded([&] { dropOut(s, r, true); }); };
  // Dragging a section edge sets the width of the column with the same index, in the model and in
  // the list's Width cell. Resizes during a refill are ignored.
  Header->OnSectionResize = [this](int index, int width) {
    if (fFilling || index < 0 || index >= static_cast<int>(fModel.columns.selected.size())) return;
    fModel.columns.selected[static_cast<std::size_t>(index)].width = width;
    ColLV->setSubItem(index, 2, QString::number(width));
    // The header only grows here: at 300 wide, sections adding up to 340 make it 340, while 260
    // leaves it at 300. fillHeader is what shrinks it again.
    Header->setFixedWidth(std::max(Header->width(), Header->totalWidth()));
  };
  clickable(HederFontPanel, [this] { HederFontPanelClick(); });
  clickable(TotalFontPanel, [this] { TotalFontPanelClick(); });
  clickable(HederColorPanel, [this] { HederColorPanelClick(); });
  clickable(TotalColorPanel, [this] { TotalColorPanelClick(); });
}

// Creates one action per command and ties both a button and a context menu item to it, so the two
// share one handler and one enabled state. A command runs inside guarded and is followed by
// updateActions; if it throws, that refresh is skipped.
void TNewReportDesignForm::buildCommands() {
  const auto command = [this](std::string_view name, const char* caption, std::function<void()> run) {
    auto* a = new Ui::Action(this, name);
    a->setCaption(QString::fromUtf8(caption));
    a->OnExecute = [this, run](Ui::Action&) {
      guarded([this, &run] {
        run();
        updateActions();
      });
    };
    a->OnUpdate = [this](Ui::Action&) { updateActions(); };
    return a;
  };
  NodeSubItems = command("NodeSubItems", "Add &Items", [this] { NodeSubItemsExecute(); });
  RemoveTreeItem = command("RemoveTreeItem", "&Remove Item", [this] { RemoveTreeItemExecute(); });
  MoveUpItem = command("MoveUpItem", "Move &Up", [this] { MoveUpItemExecute(); });
  MoveDownItem = command("MoveDownItem", "Move &Down", [this] { MoveDownItemExecute(); });
  RowFont = command("RowFont", "Item &Font", [this] { RowFontExecute(true); });
  BGColor = command("BGColor", "&Back Ground Color", [this] { RowFontExecute(false); });
  RowFont->setVisible(false);
  BGColor->setVisible(false);
  ColMoveUpAction = command("ColMoveUpAction", "Move Up", [this] { ColMoveUpActionExecute(); });
  ColMoveDownAction = command("ColMoveDownAction", "Move Down", [this] { ColMoveDownActionExecute(); });
  ColsOutAction = command("ColsOutAction", "Selected Column Out", [this] { ColsOutActionExecute(); });
  AddAvailableColAction =
      command("AddAvailableColAction", "Add Available Column", [this] { AddAvailableColActionExecute(); });
  AddTimesheetColAction = command("AddTimesheetColAction", "Add Timesheet Value Column",
                                  [this] { AddTimesheetColActionExecute(); });
  AddClcColAction = command("AddClcColAction", "Add Calculating Column", [this] { AddClcColActionExecute(); });
  RemClcColAction =
      command("RemClcColAction", "Remove Calculating Column", [this] { RemClcColActionExecute(); });
  EditClcColAction = command("EditClcColAction", "Edit Calculating Column", [this] { EditClcColActionExecute(); });

  const std::pair<QAbstractButton*, Ui::Action*> buttons[] = {
      {BitBtn1, NodeSubItems},          {BitBtn2, RemoveTreeItem},        {BitBtn3, MoveUpItem},
      {BitBtn4, MoveDownItem},          {SpeedButton1, ColMoveUpAction},  {SpeedButton2, ColMoveDownAction},
      {SpeedButton3, ColsOutAction},    {SpeedButton4, AddAvailableColAction},
      {SpeedButton5, AddTimesheetColAction}, {AddSpBtn, AddClcColAction}, {EditSpBtn, EditClcColAction},
      {RemoveSpBtn, RemClcColAction}};
  for (auto [b, a] : buttons) {
    QObject::connect(b, &QAbstractButton::clicked, a, [a] { a->execute(); });
    // The button follows its action, so the rest of the form enables or disables the action and
    // never the button itself.
    QObject::connect(a, &QAction::enabledChanged, b, &QWidget::setEnabled);
  }

  const auto menu = [this](std::string_view name, QWidget* view,
                           std::initializer_list<std::pair<std::string_view, Ui::Action*>> items) {
    auto* popup = new Ui::TPopupMenu(this, name);
    for (auto [itemName, action] : items) {
      auto* item = new Ui::TMenuItem(this, itemName);
      item->setBoundAction(action);
      popup->add(item);
    }
    // Qt emits customContextMenuRequested only under this policy.
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(view, &QWidget::customContextMenuRequested, this, [this, popup, view](const QPoint& at) {
      // Brings the enabled states up to date before the menu shows them.
      updateActions();
      // A view that scrolls reports the point in its viewport.
      auto* area = qobject_cast<QAbstractScrollArea*>(view);
      const QPoint global = (area ? area->viewport() : view)->mapToGlobal(at);
      popup->popup(global.x(), global.y());
    });
    return popup;
  };
  PopupMenu1 = menu("PopupMenu1", fTree,
                    {{"AddItem1", NodeSubItems}, {"RemoveItem1", RemoveTreeItem}, {"MoveUp1", MoveUpItem},
                     {"MoveDown1", MoveDownItem}, {"RowFont1", RowFont}, {"BackGroundColor1", BGColor}});
  ColPM = menu("ColPM", ColLV->currentView(),
               {{"MoveUp2", ColMoveUpAction}, {"MoveDown2", ColMoveDownAction}, {"SelectedColumnOut1", ColsOutAction},
                {"AddCalculatingColumn1", AddClcColAction}, {"EditCalculatingColumn1", EditClcColAction},
                {"RemoveCalculatingColumn1", RemClcColAction}});
  PopupMenu2 = menu("PopupMenu2", ZipColLV->currentView(), {{"AddAvailableColumn1", AddAvailableColAction}});
  PopupMenu3 = menu("PopupMenu3", ValueLV->currentView(), {{"AddTimesheetValueColumn1", AddTimesheetColAction}});
}

// The account directory's groups in its own order. A position in this list is also the row in
// ManagerCB and the model's groupIndex, so the order must not be changed here. Without a design,
// or when the storage root or its accounts have another type, the list is empty.
std::vector<AccountGroup*> TNewReportDesignForm::groups() const {
  std::vector<AccountGroup*> out;
  auto* root = fDesign ? dynamic_cast<DatabaseRoot*>(fDesign->storage()->getRoot()) : nullptr;
  auto* accounts = root ? dynamic_cast<Accounts*>(root->accounts()) : nullptr;
  if (accounts)
    for (std::uint32_t i = 0; i < accounts->groupCount(); ++i) out.push_back(accounts->group(i));
  return out;
}

// Starts from a new model at each showing, so edits cancelled earlier do not come back. The group
// list is read once and used for both load and the group box, which makes fModel.groupIndex the
// box's row as well. fFilling stays on and fShown off until the widgets are filled, because
// setting them can call the change handlers. Without fDesign nothing is filled.
void TNewReportDesignForm::FormShow() {
  if (!fDesign) return;
  // Comes before load, which looks up a level class for each stored level index.
  registerReportLevels();
  fShown = false;
  fFilling = true;
  fModel = DesignerModel(reportFieldNamesOf(fDesign->storage()));
  fModel.levelFont = PrintPlatform::current().defaultGuiFont();
  const std::vector<AccountGroup*> list = groups();
  fModel.load(*fDesign, list);
  ManagerCB->clear();
  for (AccountGroup* g : list) {
    const int item = ManagerCB->addObject(g ? QString::fromUtf8(g->name().c_str()) : QString(), g);
    // Each group with its icon, as the account windows show it.
    const int image = IconsEdit && g ? IconsEdit->getGroupImageIndex(g, 0) : -1;
    if (image >= 0) ManagerCB->setItemIcon(item, QIcon(QPixmap::fromImage(IconsEdit->DImList.image(image))));
  }
  ManagerCB->setIconSize(QSize(18, 16));
  ManagerCB->setItemIndex(list.empty() ? -1 : fModel.groupIndex);
  showFont(HederFontPanel, fModel.headerFont);
  showColor(HederColorPanel, fModel.headerColor);
  TotalColChB->setChecked(fModel.showTotalRow);
  showColor(TotalColorPanel, fModel.totalColor);
  showFont(TotalFontPanel, fModel.totalFont);
  TimeFrameTotalChB->setChecked(false);
  fillTree();
  fillColumnLists(0);
  TitleEdit->setText(QString::fromUtf8(fModel.title.c_str()));
  DescriptionEdit->setPlainText(QString::fromUtf8(fModel.description.c_str()));
  showTimeFrame();
  fFilling = false;
  fShown = true;
  Button5->setDefault(true);
  // Called by hand, because currentChanged is not emitted when the dialog opens on the page that
  // is already current.
  PageControl1Change();
  updateActions();
}

// Rebuilds the whole tree from the model and selects the same level again if it is still there.
// The remembered pointer may belong to a level that was just removed, so it is only compared with
// the nodes' addresses and must not be dereferenced.
void TNewReportDesignForm::fillTree() {
  LevelNode* keep = selectedLevel();
  fTree->clear();
  QTreeWidgetItem* select = nullptr;
  // A std::function, because the lambda calls itself for the children. Each item carries the
  // address of its LevelNode, which selectedLevel reads back.
  const std::function<void(QTreeWidgetItem*, LevelNode&)> add = [&](QTreeWidgetItem* parent, LevelNode& node) {
    QTreeWidgetItem* item = fTree->addNode(parent, QString::fromStdString(node.level->getName()), &node);
    item->setIcon(0, levelIcon(*node.level));
    const Ui::Font f = uiFontOf(node.font, 0);
    item->setText(1, QString::fromStdString(f.name) + " ," + QString::number(f.size()));
    item->setBackground(0, Ui::toQColor(static_cast<Ui::Color>(node.color)));
    if (&node == keep) select = item;
    for (auto& child : node.children) add(item, *child);
  };
  if (fModel.root) add(nullptr, *fModel.root);
  fTree->expandAll();
  if (select) fTree->setCurrentItem(select);
}

// In Qt an item can be current without being selected, so both are asked for. Null means no level
// is selected, and the commands treat that as nothing to work on or, when adding, as the root.
LevelNode* TNewReportDesignForm::selectedLevel() const {
  QTreeWidgetItem* item = fTree->currentItem();
  return item && item->isSelected() ? static_cast<LevelNode*>(Ui::TTreeView::nodeObject(item)) : nullptr;
}

// Refills through the other overload with the first row, then widens the selection and marks the
// columns just taken out in their lists. fFilling holds ColLVChange back until the end, where it
// runs once. The flag ends up off whatever it was before, so this overload is not for use inside
// another fill.
void TNewReportDesignForm::fillColumnLists(const std::vector<int>& selectRows, const TakenOut& takenOut) {
  fillColumnLists(selectRows.empty() ? 0 : selectRows.front());
  fFilling = true;
  if (selectRows.size() > 1) ColLV->setSelectedIndexes(selectRows);
  if (!takenOut.available.empty()) ZipColLV->setSelectedIndexes(takenOut.available);
  if (!takenOut.values.empty()) ValueLV->setSelectedIndexes(takenOut.values);
  fFilling = false;
  ColLVChange();
}

// Refills the three lists, the header and the time frame from the model. The old value of fFilling
// is put back, so FormShow can call this during its own fill; the closing ColLVChange then returns
// at once.
void TNewReportDesignForm::fillColumnLists(int selectRow) {
  const bool wasFilling = fFilling;
  fFilling = true;
  fillList(ColLV, fModel.columns.selected, true);
  for (std::size_t i = 0; i < fModel.columns.selected.size(); ++i)
    ColLV->setItemChecked(static_cast<int>(i), fModel.columns.selected[i].total);
  fillList(ZipColLV, fModel.columns.available, false);
  fillList(ValueLV, fModel.columns.values, false);
  if (ZipColLV->itemCount() > 0) ZipColLV->setSelectedIndex(0);
  if (ValueLV->itemCount() > 0) ValueLV->setSelectedIndex(0);
  // The clamp lets callers pass a row that no longer exists: with three rows left, row 3 selects
  // row 2, and -1 selects row 0.
  if (ColLV->itemCount() > 0) ColLV->setSelectedIndex(std::clamp(selectRow, 0, ColLV->itemCount() - 1));
  fillHeader();
  showTimeFrame();
  fFilling = wasFilling;
  ColLVChange();
}

// One section per selected column in the same order, as OnSectionResize uses the section index as
// the column index. The width is at least 1, also when no column is selected.
void TNewReportDesignForm::fillHeader() {
  Header->clearSections();
  for (const ColAtr& c : fModel.columns.selected) Header->addSection(QString::fromStdString(c.caption), c.width);
  Header->setFixedWidth(std::max(Header->totalWidth(), 1));
}

void TNewReportDesignForm::showTimeFrame() {
  TimeFrameRG->setItemIndex(fModel.columns.timeFrame());
  // The check box is greyed out while the time frame is All.
  TimeFrameTotalChB->setEnabled(fModel.columns.timeFrame() != tfAll);
}

// Sets what depends on the selected level and on the tree. Of three siblings the first can only
// move down, the last only up, the middle one both ways; the root has no parent and cannot move.
// OK needs a root level. The calculated column actions are left to ColLVChange.
void TNewReportDesignForm::updateActions() {
  LevelNode* level = selectedLevel();
  for (Ui::Action* a : {RemoveTreeItem, RowFont, BGColor}) a->setEnabled(level != nullptr);
  const int index = level ? level->indexInParent() : 0;
  MoveUpItem->setEnabled(level && level->parent && index > 0);
  MoveDownItem->setEnabled(level && level->parent &&
                           index < static_cast<int>(level->parent->children.size()) - 1);
  Button5->setEnabled(fModel.canSave());
}

// The picker gets the parent before it is shown and leaves its entries in fClasses, which
// applyPicked turns into added and removed levels. Any result but Ok leaves the model alone. The
// column lists are refilled too, because levels bring and take away available fields.
void TNewReportDesignForm::NodeSubItemsExecute() {
  if (!AddSubItemForm) return;
  // With no level selected the items go below the root: the picker offers
  // the root's levels only for an empty tree.
  LevelNode* parent = selectedLevel();
  if (!parent) parent = fModel.root.get();
  AddSubItemForm->fParentItem = parent;
  if (AddSubItemForm->showModal() != Ui::ModalResult::Ok) {
    updateActions();
    return;
  }
  fModel.applyPicked(parent, AddSubItemForm->fClasses);
  fillTree();
  // A new root was not there to be selected before, so fillTree had nothing to restore; selecting
  // it lets the next Add Items go below it.
  if (!parent && fTree->topLevelItemCount() > 0) fTree->setCurrentItem(fTree->topLevelItem(0));
  fillColumnLists(ColLV->selectedIndex());
}

// Without a selection the model ignores the null. Otherwise the removal also prunes columns, so
// the column lists must be refilled along with the tree.
void TNewReportDesignForm::RemoveTreeItemExecute() {
  fModel.remove(selectedLevel());
  fillTree();
  fillColumnLists(0);
}

// The model swaps siblings without moving the nodes in memory, so fillTree finds the level by its
// address and it stays selected at its new place.
void TNewReportDesignForm::MoveUpItemExecute() {
  fModel.moveAmongSiblings(selectedLevel(), -1);
  fillTree();
}

void TNewReportDesignForm::MoveDownItemExecute() {
  fModel.moveAmongSiblings(selectedLevel(), +1);
  fillTree();
}

// Edits the selected level's font when font is true, else its background colour. An empty answer
// from the prompt leaves the level as it was. The old font goes into logFontOf along with the
// chosen one as the description to start from.
void TNewReportDesignForm::RowFontExecute(bool font) {
  LevelNode* level = selectedLevel();
  if (!level) return;
  if (font) {
    const std::optional<Ui::Font> chosen = Ui::prompts().chooseFont(uiFontOf(level->font, 0));
    if (!chosen) return;
    level->font = logFontOf(*chosen, level->font);
  } else {
    const std::optional<Ui::Color> chosen = Ui::prompts().chooseColor(static_cast<Ui::Color>(level->color));
    if (!chosen) return;
    level->color = static_cast<std::int32_t>(*chosen);
  }
  fillTree();
}

// font refers to a member of fModel, so the choice is in the model at once and reaches the design
// with the next save. An empty answer leaves model and panel unchanged.
void TNewReportDesignForm::editFont(Ui::TPanel* panel, LogFontDescription& font) {
  const std::optional<Ui::Font> chosen = Ui::prompts().chooseFont(uiFontOf(font, 0));
  if (!chosen) return;
  font = logFontOf(*chosen, font);
  showFont(panel, font);
}

void TNewReportDesignForm::editColor(Ui::TPanel* panel, std::int32_t& color) {
  const std::optional<Ui::Color> chosen = Ui::prompts().chooseColor(static_cast<Ui::Color>(color));
  if (!chosen) return;
  color = static_cast<std::int32_t>(*chosen);
  showColor(panel, color);
}

void TNewReportDesignForm::HederFontPanelClick() { editFont(HederFontPanel, fModel.headerFont); }
void TNewReportDesignForm::TotalFontPanelClick() { editFont(TotalFontPanel, fModel.totalFont); }
void TNewReportDesignForm::HederColorPanelClick() { editColor(HederColorPanel, fModel.headerColor); }
void TNewReportDesignForm::TotalColorPanelClick() { editColor(TotalColorPanel, fModel.totalColor); }

void TNewReportDesignForm::PageControl1Change() { Panel16->setVisible(PageControl1->currentWidget() == TabSheet3); }

// Fits the controls below the lists to the selected column: the calculated column actions, the
// total check box and the format box. With no selection the row is -1, which disables both actions
// and leaves the check mark and the format as they are.
void TNewReportDesignForm::ColLVChange() {
  if (fFilling) return;
  const int row = ColLV->selectedIndex();
  const auto& selected = fModel.columns.selected;
  const bool calculated = row >= 0 && row < static_cast<int>(selected.size()) &&
                          selected[static_cast<std::size_t>(row)].kind == ReportAttrib::Calculated;
  RemClcColAction->setEnabled(calculated);
  EditClcColAction->setEnabled(calculated);
  // TimeFrameTotalChBClick acts only while fShown is on, so showing a column's total here is not
  // taken for a user's change.
  fShown = false;
  TimeFrameTotalChB->setVisible(fModel.columns.totalVisible(row));
  // Asked relative to the form, so the answer does not depend on the form itself being on screen
  // yet.
  if (TimeFrameTotalChB->isVisibleTo(this) && row >= 0)
    TimeFrameTotalChB->setChecked(selected[static_cast<std::size_t>(row)].total);
  fShown = true;
  FormatPanel->setVisible(fModel.columns.formatVisible(row));
  if (row >= 0 && row < static_cast<int>(selected.size()))
    FormatCB->setItemIndex(selected[static_cast<std::size_t>(row)].format);
}

// Takes a caption edited in the list over into the model. The list already shows the new text, so
// only the header is rebuilt. Changes made by a refill are ignored, as they come from the model.
void TNewReportDesignForm::ColLVEdited(int row) {
  auto& selected = fModel.columns.selected;
  if (fFilling || row < 0 || row >= static_cast<int>(selected.size())) return;
  const std::string caption = ColLV->itemCaption(row).toStdString();
  ColAtr& column = selected[static_cast<std::size_t>(row)];
  if (caption == column.caption) return;  // a check box, not the caption
  column.caption = caption;
  fillHeader();
}

// Enter while a caption is being edited must not go on to the base class, where it could press the
// default button and close the form. Other keys pass through.
void TNewReportDesignForm::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && ColLV->isEditingCaption()) {
    // The editor takes the text in as it closes; OK stays unpressed.
    event->accept();
    return;
  }
  Ui::Form::keyPressEvent(event);
}

// moveUp answers the rows where the moved columns now are, and these are selected again, so
// repeated clicks carry the same columns on. An empty answer leaves the lists untouched.
void TNewReportDesignForm::ColMoveUpActionExecute() {
  const std::vector<int> moved = fModel.columns.moveUp(ColLV->selectedIndexes());
  if (!moved.empty()) fillColumnLists(moved);
}

void TNewReportDesignForm::ColMoveDownActionExecute() {
  const std::vector<int> moved = fModel.columns.moveDown(ColLV->selectedIndexes());
  if (!moved.empty()) fillColumnLists(moved);
}

void TNewReportDesignForm::ColsOutActionExecute() {
  const std::vector<int> rows = ColLV->selectedIndexes();
  if (rows.empty()) return;
  // The first row taken out is selected next: if rows 1 and 2 of five go, row 1 is then the former
  // row 3. If the last rows go, fillColumnLists falls back to the new last row.
  const TakenOut taken = fModel.columns.takeOut(rows);
  // The columns taken out stay selected in the lists they went to.
  if (!taken.empty()) fillColumnLists({rows.front()}, taken);
}

// The rows answered are the places of the added columns among the selected ones; they become the
// selection there, ready to be moved.
void TNewReportDesignForm::AddAvailableColActionExecute() {
  const std::vector<int> moved = fModel.columns.addAvailable(ZipColLV->selectedIndexes());
  if (!moved.empty()) fillColumnLists(moved);
}

void TNewReportDesignForm::AddTimesheetColActionExecute() {
  const std::vector<int> moved = fModel.columns.addTimesheetValues(ValueLV->selectedIndexes());
  if (!moved.empty()) fillColumnLists(moved);
}

// Offers the identifiers of all three lists, so a formula can also name columns that are not
// selected. The null fEditedItem tells the dialog that the column is new. Its edits are read after
// it has closed, and the last row is selected at the end.
void TNewReportDesignForm::AddClcColActionExecute() {
  if (!CreateFormulaForm) return;
  CreateFormulaForm->clearIdentifiers();
  for (const auto* list : {&fModel.columns.selected, &fModel.columns.available, &fModel.columns.values})
    for (const ColAtr& c : *list) CreateFormulaForm->addIdentifier(c);
  CreateFormulaForm->fNames = fModel.columns.names();
  CreateFormulaForm->fEditedItem = nullptr;
  if (CreateFormulaForm->showModal() != Ui::ModalResult::Ok) return;
  fModel.columns.addCalculated(CreateFormulaForm->CaptionEdit->text().toStdString(),
                               CreateFormulaForm->WidhtEdit->text().toStdString(),
                               CreateFormulaForm->FormulaEdit->text().toStdString());
  fillColumnLists(static_cast<int>(fModel.columns.selected.size()) - 1);
}

// Only a calculated column in a valid row is edited, which matters because the double click
// handler calls this for any column.
void TNewReportDesignForm::EditClcColActionExecute() {
  const int row = ColLV->selectedIndex();
  if (!CreateFormulaForm || row < 0 || row >= static_cast<int>(fModel.columns.selected.size())) return;
  const ColAtr& edited = fModel.columns.selected[static_cast<std::size_t>(row)];
  if (edited.kind != ReportAttrib::Calculated) return;
  CreateFormulaForm->clearIdentifiers();
  for (const auto* list : {&fModel.columns.selected, &fModel.columns.available, &fModel.columns.values})
    for (const ColAtr& c : *list) CreateFormulaForm->addIdentifier(c);
  CreateFormulaForm->fNames = fModel.columns.names();
  CreateFormulaForm->fEditedItem = &edited;
  CreateFormulaForm->fStoredFormula = edited.formula;
  const Ui::ModalResult result = CreateFormulaForm->showModal();
  // The pointer leads into the selected vector and would dangle once that vector changes, so it is
  // cleared before the result is applied.
  CreateFormulaForm->fEditedItem = nullptr;
  if (result != Ui::ModalResult::Ok) return;
  fModel.columns.editCalculated(row, CreateFormulaForm->CaptionEdit->text().toStdString(),
                                CreateFormulaForm->WidhtEdit->text().toStdString(),
                                CreateFormulaForm->FormulaEdit->text().toStdString());
  fillColumnLists(row);
}

// The same row number is selected afterwards, which is the column that followed the removed one,
// or the last one when the removed column was at the end.
void TNewReportDesignForm::RemClcColActionExecute() {
  const int row = ColLV->selectedIndex();
  fModel.columns.removeCalculated(row);
  fillColumnLists(row);
}

// showTimeFrame sets the radio group during a refill, and the guard keeps that from being taken
// for a choice. A real choice refills the lists and keeps the selected row number.
void TNewReportDesignForm::TimeFrameRGClick() {
  if (fFilling) return;
  fModel.columns.chooseTimeFrame(TimeFrameRG->itemIndex());
  fillColumnLists(ColLV->selectedIndex());
}

// The refill brings the list's Total cell and check mark in line with the new value and keeps the
// row selected.
void TNewReportDesignForm::TimeFrameTotalChBClick() {
  const int row = ColLV->selectedIndex();
  if (!fShown || row < 0) return;
  fModel.columns.setTotal(row, TimeFrameTotalChB->isChecked());
  fillColumnLists(row);
}

// Connected to the combo box's activated signal, which Qt sends only for a user's choice, so
// ColLVChange can set the index without coming back here. The lists do not show the format, hence
// no refill.
void TNewReportDesignForm::FormatCBChange() {
  const int row = ColLV->selectedIndex();
  if (row < 0 || row >= static_cast<int>(fModel.columns.selected.size())) return;
  fModel.columns.selected[static_cast<std::size_t>(row)].format = FormatCB->itemIndex();
}

// These four values live in the widgets until OK, while fonts, colours, levels and columns are
// already in the model. It must therefore run before the save.
void TNewReportDesignForm::readGeneralPage() {
  fModel.title = TitleEdit->text().toStdString();
  fModel.description = DescriptionEdit->toPlainText().toStdString();
  fModel.groupIndex = ManagerCB->itemIndex();
  fModel.showTotalRow = TotalColChB->isChecked();
}

void TNewReportDesignForm::saveDesign(IterReportDesign& design) { fModel.save(design, groups()); }

// The order matters: the General page is read into the model, columns that no level offers are
// dropped, and only then is the model written. Without a design or a root level nothing happens
// and the form stays open.
void TNewReportDesignForm::Button5Click() {
  if (!fDesign || !fModel.canSave()) return;
  readGeneralPage();
  fModel.pruneColumns();
  // OK only when the save block ran to its end: a cancelled or failed block
  // leaves the form open, so nobody lists a design that was not saved.
  Vexil::Sync::CurTransactBlock block;
  auto body = [this] { saveDesign(*fDesign); };
  // run takes a plain function pointer and a context pointer, which a capturing lambda cannot be
  // passed as. The captureless one converts to a function pointer and calls body through the
  // context, so body has to live until run returns.
  block.run(vexilDbgGroup, [](void* context) { (*static_cast<decltype(body)*>(context))(); }, &body);
  if (block.succeeded) setModalResult(Ui::ModalResult::Ok);
}
