/*
 * Gathers what a report run needs: the objects to report on, the period, a filter, the sort order
 * and the header. Control starts in execute, which loads the form from a design and shows it
 * modally; fillRun then reads the controls and lists into a PreparedRun. Object ids live in fModel
 * and sort columns in two vectors, and the list views are redrawn from these after each change, so
 * a row number serves as an index. The three object pages share one set of handlers, steered by
 * fCurrentKind, which follows the current tab.
 */
#include "ReportPrepareForm.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QAbstractItemView>
#include <QKeyEvent>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTreeView>
#include <QVBoxLayout>

#include "DbAccounts.h"
#include "DbOrgStruct.h"
#include "ProjectModel.h"
#include "DbTask.h"
#include "DbReport.h"
#include "GuardedCall.h"
#include "ReportFieldNames.h"
#include "ReportLevels.h"
#include "SelectProjectFrom.h"
#include "SelectReportStructuresForm.h"
#include "SelectReportUsersForm.h"
#include "TDateTimeQt.h"
#include "Ui/ButtonControls.h"
#include "Ui/DateTimePicker.h"
#include "Ui/ListView.h"
#include "Ui/PanelControls.h"
#include "Ui/Prompts.h"
#include "Ui/TextControls.h"
#include "_OdbStorage.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

QPointer<TReportPrepareForm> ReportPrepareForm;

using namespace ReportDesignDialogs;
using ClientProgram::guarded;

namespace {

// The shown text is also what goes into the filter formula, as FilterConditionChange reads the
// box's current text.
constexpr const char* kOperators[] = {"=", ">", ">=", "<", "<=", "<>"};
// Item 0 is a prompt that means no further condition. The tests for itemIndex() > 0 depend on it
// staying first.
constexpr const char* kConnectives[] = {"Click to get more", "and", "or", "xor"};

Ui::TButton* prepareButton(QWidget* parent, std::string_view name, const char* text) {
  auto* b = new Ui::TButton(parent, name);
  b->setText(QString::fromUtf8(text));
  b->setAutoDefault(false);
  return b;
}

// Second is written for accounts and organisation nodes only, so the caller passes an empty string
// and tests it afterwards. A null or any other object gives an empty caption, because the casts
// then yield null.
QString objectCaption(Vexil::Odb::OdbObject* o, QString* second) {
  if (auto* p = dynamic_cast<Project*>(o)) return QString::fromUtf8(p->name().c_str());
  if (auto* a = dynamic_cast<Account*>(o)) {
    *second = QString::fromUtf8(a->fullName().c_str());
    return QString::fromUtf8(a->userId().c_str());
  }
  if (auto* n = dynamic_cast<OrgStructNode*>(o)) {
    *second = QString::fromUtf8(n->getDescription().c_str());
    return QString::fromUtf8(n->getName().c_str());
  }
  return {};
}

// Space on the sort list flips the selected item's direction.
class SpaceFilter final : public QObject {
public:
  SpaceFilter(QObject* parent, std::function<void()> onSpace) : QObject(parent), fOnSpace(std::move(onSpace)) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Space) {
      guarded(fOnSpace);
      // The key is consumed, so the view does not also act on Space itself.
      return true;
    }
    return false;
  }

private:
  std::function<void()> fOnSpace;
};

// The mouse button let go over a view's viewport, with the point.
class MouseUpFilter final : public QObject {
public:
  MouseUpFilter(QObject* parent, std::function<void(QPoint)> onUp) : QObject(parent), fOnUp(std::move(onUp)) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::MouseButtonRelease) {
      // The filter sits on the viewport, so the point is in viewport coordinates, as indexAt
      // expects.
      const QPoint at = static_cast<QMouseEvent*>(e)->position().toPoint();
      guarded([&] { fOnUp(at); });
    }
    // The event goes on to the view, which still needs the release to finish its own selection or
    // drag handling.
    return false;
  }

private:
  std::function<void(QPoint)> fOnUp;
};

// Runs a callback on a double-click for a widget that offers no such signal here, and lets the
// widget see the event as well. The QObject parent owns the filter.
class DoubleClickFilter final : public QObject {
public:
  DoubleClickFilter(QObject* parent, std::function<void()> onDouble) : QObject(parent), fOnDouble(std::move(onDouble)) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::MouseButtonDblClick) guarded(fOnDouble);
    return false;
  }

private:
  std::function<void()> fOnDouble;
};

}  // namespace

// Builds one object page: a list with its four buttons. The new list is handed back through the
// reference parameter, so the member passed in is set before the page is returned. The page index
// only serves to make button names differ, such as AddObjectBtn2.
Ui::TTabSheet* TReportPrepareForm::objectPage(Ui::TPageControl* pages, std::string_view name, const char* caption,
                                              Ui::TListView*& list, std::string_view listName, bool twoColumns,
                                              int pageIndex) {
  auto* page = new Ui::TTabSheet(pages, name);
  page->setCaption(QString::fromUtf8(caption));
  auto* layout = new QHBoxLayout(page);
  list = new Ui::TListView(page, listName);
  list->setViewStyle(Ui::TListView::Report);
  if (twoColumns) {
    list->addColumn(QStringLiteral("User ID"), 200);
    list->addColumn(QStringLiteral("Name"), 200);
  } else {
    list->addColumn(QStringLiteral("Name"), 360);
  }
  layout->addWidget(list, 1);
  auto* buttons = new QVBoxLayout();
  // The projects page keeps the buttons' own names; the others number theirs.
  const std::string suffix = pageIndex == 1 ? "" : std::to_string(pageIndex);
  Ui::TButton* add = prepareButton(page, "AddObjectBtn" + suffix, "&Add");
  Ui::TButton* remove = prepareButton(page, "RemoveObjectBtn" + suffix, "&Remove");
  Ui::TButton* up = prepareButton(page, "MoveUpBtn" + suffix, "Move &Up");
  Ui::TButton* down = prepareButton(page, "MoveDownBtn" + suffix, "Move &Down");
  for (auto* b : {add, remove, up, down}) buttons->addWidget(b);
  buttons->addStretch(1);
  layout->addLayout(buttons);
  const auto on = [this](Ui::TButton* b, void (TReportPrepareForm::*handler)()) {
    QObject::connect(b, &QPushButton::clicked, this, [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
  };
  // All three pages connect to the same handlers, which find their list through fCurrentKind
  // rather than through the button pressed.
  on(add, &TReportPrepareForm::AddAction1Execute);
  on(remove, &TReportPrepareForm::RemoveActionExecute);
  on(up, &TReportPrepareForm::MoveupActionExecute);
  on(down, &TReportPrepareForm::MovedownActionExecute);
  // Capturing by value copies the list pointer, so the lambda stays valid after the reference
  // parameter is gone. With three rows, selecting row 2 enables Move Up but not Move Down, as 2 <
  // 2 is false.
  const auto update = [list, remove, up, down] {
    const int row = list->selectedIndex();
    remove->setEnabled(row >= 0);
    up->setEnabled(row > 0);
    down->setEnabled(row >= 0 && row < list->itemCount() - 1);
  };
  // fillObjectList also calls this directly after a refill.
  list->OnSelectionChanged = update;
  update();
  return page;
}

TReportPrepareForm::TReportPrepareForm(QWidget* parent)
    : Ui::Form("ReportPrepareForm", "TReportPrepareForm", parent) {
  setWindowTitle(QStringLiteral("Report Preparing"));
  resize(560, 400);
  auto* layout = new QVBoxLayout(this);
  PageControl1 = new Ui::TPageControl(this, "PageControl1");
  layout->addWidget(PageControl1, 1);
  // The last argument follows the numbering of fCurrentKind: 0 for organisation nodes, 1 for
  // projects, 2 for accounts.
  TabSheet4 = objectPage(PageControl1, "TabSheet4", "Organisation Structure", OrgLV, "OrgLV", true, 0);
  TabSheet1 = objectPage(PageControl1, "TabSheet1", "Projects", ProjLV, "ProjLV", false, 1);
  TabSheet2 = objectPage(PageControl1, "TabSheet2", "Accounts", UserLV, "UserLV", true, 2);
  // The tab is hidden, yet its list is still filled by execute and its nodes still go into the
  // run.
  TabSheet4->setTabVisible(false);

  TabSheet3 = new Ui::TTabSheet(PageControl1, "TabSheet3");
  TabSheet3->setCaption(QStringLiteral("Dates"));
  auto* dates = new QVBoxLayout(TabSheet3);
  Label1 = new Ui::TLabel(TabSheet3, "Label1");
  Label1->setText(QStringLiteral("Select"));
  dates->addWidget(Label1);
  auto* datesBox = new Ui::TGroupBox(TabSheet3, "GroupBox1");
  datesBox->setTitle(QStringLiteral("Dates"));
  auto* datesForm = new QFormLayout(datesBox);
  StartPicker = new Ui::TDateTimePicker(datesBox, "StartPicker");
  StartPicker->setCalendarPopup(true);
  EndPicker = new Ui::TDateTimePicker(datesBox, "EndPicker");
  EndPicker->setCalendarPopup(true);
  datesForm->addRow(QStringLiteral("Start:"), StartPicker);
  datesForm->addRow(QStringLiteral("End:"), EndPicker);
  dates->addWidget(datesBox);
  AlignChB = new Ui::TCheckBox(TabSheet3, "AlignChB");
  AlignChB->setText(QStringLiteral("Align dates to timeframe"));
  AlignChB->setChecked(true);
  dates->addWidget(AlignChB);
  dates->addStretch(1);

  TabSheet5 = new Ui::TTabSheet(PageControl1, "TabSheet5");
  TabSheet5->setCaption(QStringLiteral("Filter"));
  auto* filter = new QGridLayout(TabSheet5);
  UseFilterCtrl = new Ui::TCheckBox(TabSheet5, "UseFilterCtrl");
  UseFilterCtrl->setText(QStringLiteral("Select Conditions"));
  filter->addWidget(UseFilterCtrl, 0, 0, 1, 4);
  for (int r = 0; r < 3; ++r) {
    const std::string n = std::to_string(r + 1);
    FilterVar[r] = new Ui::TComboBox(TabSheet5, "FilterVar" + n);
    FilterVar[r]->setStyle(Ui::TComboBox::DropDownList);
    FilterOper[r] = new Ui::TComboBox(TabSheet5, "FilterOper" + n);
    FilterOper[r]->setStyle(Ui::TComboBox::DropDownList);
    for (const char* op : kOperators) FilterOper[r]->addItem(QString::fromUtf8(op));
    FilterVal[r] = new Ui::TEdit(TabSheet5, "FilterVal" + n);
    filter->addWidget(FilterVar[r], r + 1, 0);
    filter->addWidget(FilterOper[r], r + 1, 1);
    filter->addWidget(FilterVal[r], r + 1, 2);
    // A connective joins its row to the next one, so three rows need two of them and the last row
    // has none.
    if (r < 2) {
      FilterLogic[r] = new Ui::TComboBox(TabSheet5, "FilterLogic" + n);
      FilterLogic[r]->setStyle(Ui::TComboBox::DropDownList);
      for (const char* c : kConnectives) FilterLogic[r]->addItem(QString::fromUtf8(c));
      filter->addWidget(FilterLogic[r], r + 1, 3);
    }
  }
  Label3 = new Ui::TLabel(TabSheet5, "Label3");
  Label3->setText(QStringLiteral("Result:"));
  FormulaCtrl = new Ui::TLabel(TabSheet5, "FormulaCtrl");
  FormulaCtrl->setWordWrap(true);
  filter->addWidget(Label3, 4, 0);
  filter->addWidget(FormulaCtrl, 4, 1, 1, 3);
  ManualFilterChB = new Ui::TCheckBox(TabSheet5, "ManualFilterChB");
  ManualFilterChB->setText(QStringLiteral("Set manual filter:"));
  filter->addWidget(ManualFilterChB, 5, 0, 1, 4);
  ManualFilterEdit = new Ui::TMemo(TabSheet5, "ManualFilterEdit");
  filter->addWidget(ManualFilterEdit, 6, 0, 1, 4);

  Sort = new Ui::TTabSheet(PageControl1, "Sort");
  Sort->setCaption(QStringLiteral("Sort"));
  auto* sort = new QHBoxLayout(Sort);
  RepColsLV = new Ui::TListView(Sort, "RepColsLV");
  RepColsLV->setViewStyle(Ui::TListView::Report);
  RepColsLV->addColumn(QStringLiteral("Report Columns"), 150);
  SortColsLV = new Ui::TListView(Sort, "SortColsLV");
  SortColsLV->setViewStyle(Ui::TListView::Report);
  SortColsLV->addColumn(QStringLiteral("Sort Columns"), 150);
  SortColsLV->addColumn(QStringLiteral("Sort Type"), 63);
  {
    // Both columns in sight with their headings whole, a scroll bar beside.
    auto* view = static_cast<QTreeView*>(SortColsLV->currentView());
    // 63 pixels is the least width; a heading that needs more widens the column, and the list's
    // minimum width below grows with it.
    const int typeWidth = std::max(63, view->header()->sectionSizeHint(1));
    view->setColumnWidth(1, typeWidth);
    SortColsLV->setMinimumWidth(150 + typeWidth + 2 * view->frameWidth() +
                                view->verticalScrollBar()->sizeHint().width());
  }
  for (auto* list : {RepColsLV, SortColsLV}) list->setDragAutomatic(true);
  auto* sortButtons = new QVBoxLayout();
  SpeedButton1 = prepareButton(Sort, "SpeedButton1", "\u2192");
  SpeedButton2 = prepareButton(Sort, "SpeedButton2", "\u2190");
  sortButtons->addStretch(1);
  sortButtons->addWidget(SpeedButton1);
  sortButtons->addWidget(SpeedButton2);
  sortButtons->addStretch(1);
  sort->addWidget(RepColsLV, 1);
  sort->addLayout(sortButtons);
  sort->addWidget(SortColsLV, 1);

  ReportHeader = new Ui::TTabSheet(PageControl1, "ReportHeader");
  ReportHeader->setCaption(QStringLiteral("Report Header"));
  auto* header = new QVBoxLayout(ReportHeader);
  HeaderMemo = new Ui::TMemo(ReportHeader, "HeaderMemo");
  header->addWidget(HeaderMemo, 1);
  auto* headerRow = new QHBoxLayout();
  HeaderFontPanel = new Ui::TPanel(ReportHeader, "HeaderFontPanel");
  HeaderFontPanel->setFrameShape(QFrame::Panel);
  HeaderFontPanel->setFrameShadow(QFrame::Sunken);
  HeaderFontPanel->setMinimumSize(160, 22);
  HeaderFontPanel->setToolTip(QStringLiteral("Double-click to choose the header font"));
  headerRow->addWidget(HeaderFontPanel, 1);
  LeftTBtn = new Ui::TRadioButton(ReportHeader, "LeftTBtn");
  LeftTBtn->setText(QStringLiteral("Left"));
  CenterTBtn = new Ui::TRadioButton(ReportHeader, "CenterTBtn");
  CenterTBtn->setText(QStringLiteral("Centre"));
  CenterTBtn->setChecked(true);
  RightTBtn = new Ui::TRadioButton(ReportHeader, "RightTBtn");
  RightTBtn->setText(QStringLiteral("Right"));
  for (auto* b : {LeftTBtn, CenterTBtn, RightTBtn}) headerRow->addWidget(b);
  header->addLayout(headerRow);

  auto* bottom = new QHBoxLayout();
  bottom->addStretch(1);
  OKBtn = new Ui::TButton(this, "OKBtn");
  OKBtn->setText(QStringLiteral("OK"));
  OKBtn->setDefault(true);
  CancelBtn = new Ui::TButton(this, "CancelBtn");
  CancelBtn->setText(QStringLiteral("Cancel"));
  CancelBtn->setCancel(true);
  CancelBtn->setModalResult(Ui::ModalResult::Cancel);
  bottom->addWidget(OKBtn);
  bottom->addWidget(CancelBtn);
  layout->addLayout(bottom);

  fHeaderFont.setSize(10);
  showHeaderFont();

  // Signals are connected after the controls have their starting values, so the setup above does
  // not run handlers on a half-built form.
  QObject::connect(OKBtn, &QPushButton::clicked, this, [this] { guarded([this] { OKActionExecute(); }); });
  QObject::connect(PageControl1, &QTabWidget::currentChanged, this, [this] { PageControl1Change(); });
  // Aligning waits until editing is finished, so a half-typed date is not changed. alignDates sets
  // the pickers itself, and that does not raise this signal again.
  for (auto* picker : {StartPicker, EndPicker})
    QObject::connect(picker, &QDateTimeEdit::editingFinished, this, [this] { guarded([this] { alignDates(); }); });
  QObject::connect(AlignChB, &QCheckBox::clicked, this, [this](bool on) {
    if (on) guarded([this] { alignDates(); });
  });
  // The two filter boxes use clicked, which setChecked does not raise. Their handlers untick each
  // other and call the other handler by hand; with toggled those calls would run twice.
  QObject::connect(UseFilterCtrl, &QCheckBox::clicked, this, [this] { guarded([this] { UseFilterCtrlClick(); }); });
  QObject::connect(ManualFilterChB, &QCheckBox::clicked, this, [this] { guarded([this] { ManualFilterChBClick(); }); });
  for (int r = 0; r < 3; ++r) {
    // These signals also fire when code changes the controls, which is why execute sets fFilling
    // while it rebuilds them.
    QObject::connect(FilterVar[r], &QComboBox::currentIndexChanged, this, [this] { FilterConditionChange(); });
    QObject::connect(FilterOper[r], &QComboBox::currentIndexChanged, this, [this] { FilterConditionChange(); });
    QObject::connect(FilterVal[r], &QLineEdit::textChanged, this, [this] { FilterConditionChange(); });
  }
  for (int c = 0; c < 2; ++c)
    QObject::connect(FilterLogic[c], &QComboBox::currentIndexChanged, this, [this, c] {
      // The rows are enabled or disabled first, because the formula is built from their enabled
      // state.
      FilterLogicClick(c);
      FilterConditionChange();
    });
  QObject::connect(SpeedButton1, &QPushButton::clicked, this, [this] { guarded([this] { SpeedButton1Click(); }); });
  QObject::connect(SpeedButton2, &QPushButton::clicked, this, [this] { guarded([this] { SpeedButton2Click(); }); });
  SortColsLV->OnDragDrop = [this](Ui::TListView* s, int r, int t) { guarded([&] { sortDrop(s, r, t); }); };
  // Only a drag from the sort list counts here. The drop row is ignored, since a returned column
  // goes to the end.
  RepColsLV->OnDragDrop = [this](Ui::TListView* s, int, int) {
    if (s == SortColsLV) guarded([this] { SpeedButton2Click(); });
  };
  // Mouse events reach the viewport while key events reach the view itself, so the two filters are
  // installed on different objects.
  SortColsLV->currentView()->viewport()->installEventFilter(
      new MouseUpFilter(this, [this](QPoint at) { SortColsLVMouseUp(at.x(), at.y()); }));
  SortColsLV->currentView()->installEventFilter(
      new SpaceFilter(this, [this] { flipDirection(SortColsLV->selectedIndex()); }));
  for (auto* b : {LeftTBtn, CenterTBtn, RightTBtn})
    QObject::connect(b, &QRadioButton::toggled, this, [this] { AlignmentBtnClick(); });
  HeaderFontPanel->installEventFilter(new DoubleClickFilter(this, [this] { HeaderFontPanelDblClick(); }));
  enableRows();
}

// Loads the form for a design, which must not be null, and returns the modal result as a number.
// The filter settings survive when beginRun reports a repeat; the sort choice is dropped either
// way.
int TReportPrepareForm::execute(IterReportDesign* design) {
  fRepCols.clear();
  fSortCols.clear();
  fDesign = design;
  const bool repeat = fModel.beginRun(design);
  int remembered[3];
  // Clearing and filling the boxes raises change signals. The flag keeps FilterConditionChange
  // from building formulas out of half-filled lists.
  fFilling = true;
  for (int r = 0; r < 3; ++r) {
    // Read before clear(), which loses the selected index; it is put back once the new columns are
    // in.
    remembered[r] = FilterVar[r]->itemIndex();
    FilterVar[r]->clear();
  }
  if (!repeat) {
    ManualFilterChB->setChecked(false);
    ManualFilterEdit->clear();
    UseFilterCtrl->setChecked(false);
    for (int r = 0; r < 3; ++r) {
      remembered[r] = 0;
      FilterOper[r]->setItemIndex(0);
      FilterVal[r]->clear();
    }
    for (auto* c : FilterLogic) c->setItemIndex(0);
  }
  const std::vector<RunColumn> columns = runColumnsOf(*design, reportFieldNamesOf(design->storage()));
  for (const RunColumn& c : columns) {
    // The columns go into all three boxes in the same order, so a remembered index means the same
    // position in each.
    for (auto* v : FilterVar) v->addItem(QString::fromStdString(c.identifier));
    fRepCols.push_back({c.caption, c.index, false});
    // Such a column needs a time frame: the design keeps Daily from now on.
    if (c.usesTimesheet && design->timeFrame() == 0)
      Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] { design->setTimeFrame(1); });
  }
  // Read after the loop, which may just have raised the frame from 0 to 1.
  const int frame = design->timeFrame();
  const std::string caption = periodCaption(frame);
  // An empty caption leaves the label's earlier text in place.
  if (!caption.empty()) Label1->setText(QString::fromStdString(caption));
  PageControl1->setCurrentWidget(TabSheet1);
  TDateTime from = TDateTime::fromGDateTime(Vexil::DateTime::GDateTime::now());
  TDateTime to = from;
  if (AlignChB->isChecked()) alignPeriod(frame, from, to);
  StartPicker->setDateTime(toQDateTime(from));
  EndPicker->setDateTime(toQDateTime(to));
  for (int r = 0; r < 3; ++r)
    FilterVar[r]->setItemIndex(remembered[r] >= 0 && remembered[r] < FilterVar[r]->count() ? remembered[r] : 0);
  // The flag must drop before FilterConditionChange, which returns at once while it is set.
  // enableRows comes in between because the formula depends on which rows are enabled.
  fFilling = false;
  enableRows();
  FilterConditionChange();
  // Both callbacks are optional. Entries of closed windows are dropped before the active window's
  // project and account are offered to the lists.
  if (OpenWindowObjects) fModel.dropClosedWindows(OpenWindowObjects());
  if (ActiveWindowObjects) {
    const ActiveObjects active = ActiveWindowObjects();
    fModel.listFromWindow(fModel.projects, active.project);
    fModel.listFromWindow(fModel.accounts, active.account);
  }
  fillObjectList(OrgLV, fModel.orgNodes, ListedKind::OrgNodes, 0);
  fillObjectList(ProjLV, fModel.projects, ListedKind::Projects, 0);
  fillObjectList(UserLV, fModel.accounts, ListedKind::Accounts, 0);
  fillSortLists(0, -1);
  // The period matters only for frames 1 to 5. A design whose columns use the timesheet has left 0
  // by now, so it gets the page.
  TabSheet3->setTabVisible(frame >= 1 && frame <= 5);
  HeaderMemo->setPlainText(QString::fromUtf8(design->title().c_str()));
  AlignmentBtnClick();
  // Called by hand because currentChanged is not raised when the projects page was already
  // current.
  PageControl1Change();
  return static_cast<int>(showModal());
}

// Reads the controls as they stand, so it belongs after execute has returned with the dialog
// accepted.
void TReportPrepareForm::fillRun(PreparedRun& run) {
  run.projects = listedObjects(fModel.projects, ListedKind::Projects);
  run.accounts = listedObjects(fModel.accounts, ListedKind::Accounts);
  run.orgNodes = listedObjects(fModel.orgNodes, ListedKind::OrgNodes);
  run.params.from = fromQDateTime(StartPicker->dateTime()).toGDateTime();
  run.params.to = fromQDateTime(EndPicker->dateTime()).toGDateTime();
  run.params.timeFrame = fDesign ? fDesign->timeFrame() : 0;
  // The run gets a pointer to the form's own font, not a copy. The form must outlive its use, and
  // a later choice of font shows through it.
  run.params.headerFont = &fHeaderFont;
  // 0 is left, 1 centre and 2 right; 0 also covers the case where no button is checked.
  run.params.headerAlignment = LeftTBtn->isChecked() ? 0 : CenterTBtn->isChecked() ? 1 : RightTBtn->isChecked() ? 2 : 0;
  std::vector<std::string> lines;
  const QString text = HeaderMemo->toPlainText();
  // Splitting an empty text would give one empty line, so it is skipped and the run gets no lines.
  // Blank lines inside a text are kept: "a", blank, "b" makes three.
  if (!text.isEmpty())
    for (const QString& line : text.split(QLatin1Char('\n'))) lines.push_back(line.toStdString());
  // The formula is passed only while the condition box is ticked; otherwise an empty string goes
  // in its place.
  fillRunParams(run, fSortCols, lines, UseFilterCtrl->isChecked() ? FormulaCtrl->text().toStdString() : std::string(),
                ManualFilterChB->isChecked(), ManualFilterEdit->toPlainText().toStdString());
}

// Any kind other than 0 and 2 means projects, matching currentObjects; the two must agree or a row
// would index the wrong ids.
Ui::TListView* TReportPrepareForm::currentList() const {
  return fCurrentKind == 0 ? OrgLV : fCurrentKind == 2 ? UserLV : ProjLV;
}

ReportObjectIds& TReportPrepareForm::currentObjects() {
  return fCurrentKind == 0 ? fModel.orgNodes : fCurrentKind == 2 ? fModel.accounts : fModel.projects;
}

ReportObjectList TReportPrepareForm::listedObjects(ReportObjectIds& ids, ListedKind kind) {
  // Ids are looked up in the storage of the design being prepared, or in the general report
  // storage before a design is set.
  return lookUpListed(ids, kind, fDesign ? fDesign->storage() : reportStorage());
}

// Redraws a list from its ids. A select value outside the rows, such as -1 or 0 on an empty list,
// leaves nothing selected.
void TReportPrepareForm::fillObjectList(Ui::TListView* list, ReportObjectIds& ids, ListedKind kind, int select) {
  list->clear();
  for (Vexil::Odb::OdbObject* o : listedObjects(ids, kind)) {
    QString second;
    const int row = list->addItem(objectCaption(o, &second));
    if (!second.isEmpty()) list->setSubItem(row, 1, second);
  }
  if (select >= 0 && select < list->itemCount()) list->setSelectedIndex(select);
  // Called directly so that the page's buttons match the new rows even if the selected index did
  // not change.
  if (list->OnSelectionChanged) list->OnSelectionChanged();
}

// On the dates, filter, sort and header pages the kind keeps its last value.
void TReportPrepareForm::PageControl1Change() {
  QWidget* page = PageControl1->currentWidget();
  if (page == TabSheet4) fCurrentKind = 0;
  else if (page == TabSheet1) fCurrentKind = 1;
  else if (page == TabSheet2) fCurrentKind = 2;
}

void TReportPrepareForm::AddAction1Execute() {
  ReportObjectList picked;
  // Stays 2 when the matching selection form does not exist, so the function leaves below without
  // changing the list; only 1 counts as accepted.
  int result = 2;
  // Kept in a member because the selection forms are given its address and still hold it after
  // this function ends.
  fListedNow = listedObjects(currentObjects(), currentKind());
  if (fCurrentKind == 0 && SelectReportStructuresForm) {
    SelectReportStructuresForm->fListed = &fListedNow;
    result = SelectReportStructuresForm->execute(picked);
  } else if (fCurrentKind == 1 && SelectProjectFrom) {
    std::vector<Project*> projects;
    result = SelectProjectFrom->selectProjects(projects);
    // The project pointers are converted one by one to the base type that the shared code below
    // works with.
    picked.assign(projects.begin(), projects.end());
  } else if (fCurrentKind == 2 && SelectReportUsersForm) {
    SelectReportUsersForm->fListed = &fListedNow;
    result = SelectReportUsersForm->execute(picked);
  }
  if (result != 1) return;
  ReportObjectIds& objects = currentObjects();
  for (Vexil::Odb::OdbObject* o : picked) fModel.listByUser(objects, o);
  // The selected row is read before the refill clears the list, so the selection stays on the same
  // row number.
  fillObjectList(currentList(), objects, currentKind(), currentList()->selectedIndex());
}

void TReportPrepareForm::RemoveActionExecute() {
  // removeListed also decides which row is selected afterwards; its result goes straight to the
  // refill.
  const int select = removeListed(currentObjects(), currentList()->selectedIndex());
  fillObjectList(currentList(), currentObjects(), currentKind(), select);
}

// Swaps the ids, then redraws. From row 2 the entry goes to row 1 and the selection follows it, so
// repeated clicks carry the same entry upwards.
void TReportPrepareForm::MoveupActionExecute() {
  ReportObjectIds& objects = currentObjects();
  const int row = currentList()->selectedIndex();
  if (row <= 0 || row >= static_cast<int>(objects.size())) return;
  std::swap(objects[static_cast<std::size_t>(row)], objects[static_cast<std::size_t>(row - 1)]);
  fillObjectList(currentList(), objects, currentKind(), row - 1);
}

void TReportPrepareForm::MovedownActionExecute() {
  ReportObjectIds& objects = currentObjects();
  const int row = currentList()->selectedIndex();
  // Adding 1 to the row before comparing refuses the last entry: with three ids, row 2 gives 3 >=
  // 3.
  if (row < 0 || row + 1 >= static_cast<int>(objects.size())) return;
  std::swap(objects[static_cast<std::size_t>(row)], objects[static_cast<std::size_t>(row + 1)]);
  fillObjectList(currentList(), objects, currentKind(), row + 1);
}

void TReportPrepareForm::alignDates() {
  if (!AlignChB->isChecked() || !fDesign) return;
  TDateTime from = fromQDateTime(StartPicker->dateTime());
  TDateTime to = fromQDateTime(EndPicker->dateTime());
  // When alignPeriod reports failure both pickers keep what the user entered.
  if (!alignPeriod(fDesign->timeFrame(), from, to)) return;
  StartPicker->setDateTime(toQDateTime(from));
  EndPicker->setDateTime(toQDateTime(to));
}

// Aligns once more before accepting, so the run takes aligned dates however OK was reached. If
// alignPeriod fails, the function returns before the modal result is set and the dialog stays
// open.
void TReportPrepareForm::OKActionExecute() {
  if (AlignChB->isChecked() && fDesign) {
    TDateTime from = fromQDateTime(StartPicker->dateTime());
    TDateTime to = fromQDateTime(EndPicker->dateTime());
    if (!alignPeriod(fDesign->timeFrame(), from, to)) return;
    StartPicker->setDateTime(toQDateTime(from));
    EndPicker->setDateTime(toQDateTime(to));
  }
  setModalResult(Ui::ModalResult::Ok);
}

// Each condition row depends on the one before. With the box ticked, the first connective at "and"
// and the second at its prompt, rows 1 and 2 are enabled and row 3 is not.
void TReportPrepareForm::enableRows() {
  const bool c = UseFilterCtrl->isChecked();
  const bool row2 = c && FilterLogic[0]->itemIndex() > 0;
  const bool row3 = row2 && FilterLogic[1]->itemIndex() > 0;
  FilterVar[0]->setEnabled(c);
  FilterOper[0]->setEnabled(c);
  FilterVal[0]->setEnabled(c);
  FilterLogic[0]->setEnabled(c);
  FilterVar[1]->setEnabled(row2);
  FilterOper[1]->setEnabled(row2);
  FilterVal[1]->setEnabled(row2);
  FilterLogic[1]->setEnabled(row2);
  FilterVar[2]->setEnabled(row3);
  FilterOper[2]->setEnabled(row3);
  FilterVal[2]->setEnabled(row3);
  FormulaCtrl->setVisible(c);
  Label3->setVisible(c);
  ManualFilterEdit->setEnabled(ManualFilterChB->isChecked());
}

void TReportPrepareForm::FilterConditionChange() {
  // Signals raised while execute refills the boxes are dropped; execute calls this once itself
  // when the boxes are complete.
  if (fFilling) return;
  FilterCondition rows[3];
  for (int r = 0; r < 3; ++r)
    rows[r] = {FilterVar[r]->currentText().toStdString(), FilterOper[r]->currentText().toStdString(),
               FilterVal[r]->text().toStdString()};
  // Texts of all three rows are passed, and the enabled flags of rows 2 and 3 tell filterFormula
  // about the rest. Callers therefore bring the enabled states up to date first.
  FormulaCtrl->setText(QString::fromStdString(filterFormula(UseFilterCtrl->isChecked(), rows, FilterVar[1]->isEnabled(),
                                                            FilterLogic[0]->currentText().toStdString(),
                                                            FilterVar[2]->isEnabled(),
                                                            FilterLogic[1]->currentText().toStdString())));
}

// The two kinds of filter exclude each other. Ticking this one unticks the manual box before
// calling its handler, so that handler finds its own box off, clears the text and does not call
// back here.
void TReportPrepareForm::UseFilterCtrlClick() {
  if (UseFilterCtrl->isChecked() && ManualFilterChB->isChecked()) {
    ManualFilterChB->setChecked(false);
    ManualFilterChBClick();
  }
  enableRows();
  FilterConditionChange();
}

void TReportPrepareForm::ManualFilterChBClick() {
  // Switching the manual filter off discards its text, also when that happens through the
  // condition box.
  if (!ManualFilterChB->isChecked()) ManualFilterEdit->clear();
  if (ManualFilterChB->isChecked() && UseFilterCtrl->isChecked()) {
    UseFilterCtrl->setChecked(false);
    UseFilterCtrlClick();
  }
  enableRows();
}

// A connective that is disabled counts as unset, so the controls it governs go off whatever it
// shows.
void TReportPrepareForm::FilterLogicClick(int which) {
  // Connective 1 enables row 2 only; row 3 keeps its state.
  const bool on = FilterLogic[which]->itemIndex() > 0 && FilterLogic[which]->isEnabled();
  if (which == 0) {
    for (QWidget* w : std::initializer_list<QWidget*>{FilterVar[1], FilterOper[1], FilterVal[1], FilterLogic[1]})
      w->setEnabled(on);
  } else {
    for (QWidget* w : std::initializer_list<QWidget*>{FilterVar[2], FilterOper[2], FilterVal[2]}) w->setEnabled(on);
  }
}

// Redraws both lists from their vectors, which keeps row numbers equal to vector indexes. An index
// of -1 leaves that list without a selection.
void TReportPrepareForm::fillSortLists(int selectRep, int selectSort) {
  RepColsLV->clear();
  for (const SortItem& s : fRepCols) RepColsLV->addItem(QString::fromStdString(s.caption));
  SortColsLV->clear();
  for (const SortItem& s : fSortCols) {
    const int row = SortColsLV->addItem(QString::fromStdString(s.caption));
    SortColsLV->setSubItem(row, 1, s.ascending ? QStringLiteral("\u25b2") : QStringLiteral("\u25bc"));
  }
  if (selectRep >= 0 && selectRep < RepColsLV->itemCount()) RepColsLV->setSelectedIndex(selectRep);
  if (selectSort >= 0 && selectSort < SortColsLV->itemCount()) SortColsLV->setSelectedIndex(selectSort);
}

void TReportPrepareForm::SpeedButton1Click() {
  const int row = RepColsLV->selectedIndex();
  if (row < 0 || row >= static_cast<int>(fRepCols.size())) return;
  fSortCols.push_back(fRepCols[static_cast<std::size_t>(row)]);
  // Erased only after the copy above, since the row refers to the vector as it was before.
  fRepCols.erase(fRepCols.begin() + row);
  // The moved column is selected at its new place, the end of the sort list, so it can be flipped
  // or dragged at once.
  fillSortLists(0, static_cast<int>(fSortCols.size()) - 1);
}

void TReportPrepareForm::SpeedButton2Click() {
  const int row = SortColsLV->selectedIndex();
  if (row < 0 || row >= static_cast<int>(fSortCols.size())) return;
  // The column returns to the end of the report columns, not to where it first stood.
  fRepCols.push_back(fSortCols[static_cast<std::size_t>(row)]);
  fSortCols.erase(fSortCols.begin() + row);
  fillSortLists(static_cast<int>(fRepCols.size()) - 1, 0);
}

// Handles a drop on the sort list from either list. A report column is first appended by
// SpeedButton1Click, then moved to the target: with two sort columns, a drop on row 0 appends at
// index 2 and moves 2 to 0.
void TReportPrepareForm::sortDrop(Ui::TListView* source, int sourceRow, int targetRow) {
  if (source == RepColsLV) {
    // SpeedButton1Click works on the selected row, so the dragged row has to be selected first.
    RepColsLV->setSelectedIndex(sourceRow);
    SpeedButton1Click();
    sourceRow = static_cast<int>(fSortCols.size()) - 1;
  } else if (source != SortColsLV) {
    return;
  }
  // A drop below the rows has a negative target and is taken as the position past the last item.
  const int to = targetRow < 0 ? static_cast<int>(fSortCols.size()) : targetRow;
  // The item's final index can differ from the requested one, so the result is what gets selected.
  const int ended = moveSortItem(fSortCols, sourceRow, to);
  fillSortLists(0, ended);
}

// The arrow starts 4 pixels into the second column: with a first column of 150 pixels the result
// is 154.
int TReportPrepareForm::sortArrowLeft() const {
  auto* view = static_cast<QTreeView*>(SortColsLV->currentView());
  return view->columnWidth(0) + 4;
}

void TReportPrepareForm::SortColsLVMouseUp(int x, int y) {
  // The row is found at the list's left edge, whatever column was hit.
  const QModelIndex under = SortColsLV->currentView()->indexAt(QPoint(3, y));
  // A release below the last row hits no item and changes nothing.
  if (!under.isValid()) return;
  SortColsLV->setSelectedIndex(under.row());
  const int x0 = sortArrowLeft();
  // The arrow's hit area is 8 pixels wide, both ends included: 154 to 162 for a first column of
  // 150. A release elsewhere only selects the row.
  if (x >= x0 && x <= x0 + 8) flipDirection(under.row());
}

void TReportPrepareForm::flipDirection(int row) {
  // Space with nothing selected arrives here as -1.
  if (row < 0 || row >= static_cast<int>(fSortCols.size())) return;
  fSortCols[static_cast<std::size_t>(row)].ascending = !fSortCols[static_cast<std::size_t>(row)].ascending;
  // The report list's selection is read before the redraw clears it, so both lists keep their
  // selected rows.
  fillSortLists(RepColsLV->selectedIndex(), row);
}

void TReportPrepareForm::showHeaderFont() {
  HeaderFontPanel->setCaption(QString::fromStdString(fHeaderFont.name) + ", " + QString::number(fHeaderFont.size()));
}

void TReportPrepareForm::HeaderFontPanelDblClick() {
  const std::optional<Ui::Font> chosen = Ui::prompts().chooseFont(fHeaderFont);
  // Without a choice the font, the memo and the caption stay as they were.
  if (!chosen) return;
  fHeaderFont = *chosen;
  // The memo shows only the font's name and size; the run gets the whole chosen font through
  // fHeaderFont.
  QFont f(QString::fromStdString(fHeaderFont.name));
  f.setPointSize(fHeaderFont.size());
  HeaderMemo->setFont(f);
  showHeaderFont();
}

void TReportPrepareForm::AlignmentBtnClick() {
  // The document returns a copy of its options, so the changed copy has to be set back to take
  // effect. As a document default it applies to the whole header, not just the paragraph at the
  // cursor.
  QTextOption option = HeaderMemo->document()->defaultTextOption();
  option.setAlignment(LeftTBtn->isChecked() ? Qt::AlignLeft : RightTBtn->isChecked() ? Qt::AlignRight : Qt::AlignHCenter);
  HeaderMemo->document()->setDefaultTextOption(option);
}
