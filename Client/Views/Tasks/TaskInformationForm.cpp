/*
 * Shows one task in a tabbed modal dialog and writes the edits back on OK. execute fills the
 * controls from the task, collects its access list and shows the form, or saves a new task at once
 * without showing it. The handlers change controls and members such as dates, managers, changed
 * and formatChanged; OKBtnClick checks them, gets the task checked out and calls saveTask. Filling
 * a control raises the same text and date signals as typing does, so inDateUpdate silences the
 * date handler and formShow clears changed after the fill.
 */
#include "TaskInformationForm.h"

#include <algorithm>

#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "Holder.h"
#include "AccessRights.h"
#include "AddNewUserToGroupForm.h"
#include "AppHost.h"
#include "AppMessages.h"
#include "ClientDatabaseRoot.h"
#include "CustomDetails.h"
#include "DayZero.h"
#include "DbAccounts.h"
#include "DbProject.h"
#include "DbRoot.h"
#include "DbStateModel.h"
#include "DbTask.h"
#include "DbTaskLists.h"
#include "DbTodo.h"
#include "DbTimesheet.h"
#include "ProjectViews.h"
#include "WorkingTime.h"
#include "DetailLayoutRenderer.h"
#include "DisplayOptions.h"
#include "DurationText.h"
#include "DurationTexts.h"
#include "FormUtils.h"
#include "GuardedCall.h"
#include "IconsEditor.h"
#include "OperationController.h"
#include "OtherUserConnectForm.h"
#include "PlanningSetters.h"
#include "ProfileOptions.h"
#include "SynchroLogic.h"
#include "Ui/ButtonControls.h"
#include "Ui/Color.h"
#include "Ui/DateTimePicker.h"
#include "Ui/ListView.h"
#include "Ui/PanelControls.h"
#include "Ui/Prompts.h"
#include "Ui/TextControls.h"
#include "Ui/UpDown.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

QPointer<TTaskInformationForm> TaskInformationForm;

namespace {

// Null when the host has no root or one of another class; callers must test it and fall back to
// built-in values.
ClientDatabaseRoot* clientRoot() {
  return dynamic_cast<ClientDatabaseRoot*>(AppLogic::AppHost::current().databaseRoot());
}

// A caption whose '&' marks the access key of `buddy` (shown underlined).
Ui::TLabel* label(QWidget* parent, const char* name, const char* caption, QWidget* buddy = nullptr) {
  auto* l = new Ui::TLabel(parent, name);
  l->setText(QString::fromUtf8(caption));
  if (buddy) l->setBuddy(buddy);
  return l;
}

Ui::TCheckBox* infoCheckBox(QWidget* parent, const char* name, const char* caption) {
  auto* c = new Ui::TCheckBox(parent, name);
  c->setText(QString::fromUtf8(caption));
  return c;
}

Ui::TButton* button(QWidget* parent, const char* name, const char* caption) {
  auto* b = new Ui::TButton(parent, name);
  b->setText(QString::fromUtf8(caption));
  return b;
}

int pointSizeOfHeight(std::int32_t height) {
  // The stored height is in pixels at 96 dpi (negative: without leading).
  const int pixels = height < 0 ? -height : height;
  // Adding 48, half of 96, rounds to the nearest point: a height of -13 gives (936 + 48) / 96 =
  // 10, and -11 gives (792 + 48) / 96 = 8.
  return (pixels * 72 + 48) / 96;
}

}  // namespace

// Builds the pages and connects the signals at the end, so the texts set during construction do
// not reach the handlers. No task is known yet; the values come with execute.
TTaskInformationForm::TTaskInformationForm(QWidget* parent)
    : Ui::Form("TaskInformationForm", "TTaskInformationForm", parent) {
  setWindowTitle(QStringLiteral("Task Information"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setMinimumSize(449, 294);

  PageControl1 = new Ui::TPageControl(this, "PageControl1");
  GeneralTab = new Ui::TTabSheet(PageControl1, "GeneralTab");
  GeneralTab->setCaption(QStringLiteral("Properties"));
  NotesTab = new Ui::TTabSheet(PageControl1, "NotesTab");
  NotesTab->setCaption(QStringLiteral(" Notes "));
  AdvancedTab = new Ui::TTabSheet(PageControl1, "AdvancedTab");
  AdvancedTab->setCaption(QStringLiteral("Advanced"));
  FormatTab = new Ui::TTabSheet(PageControl1, "FormatTab");
  FormatTab->setCaption(QStringLiteral("Format"));
  DetailsTab = new Ui::TTabSheet(PageControl1, "DetailsTab");
  DetailsTab->setCaption(QStringLiteral("Details"));

  // Properties.
  NameEdit = new Ui::TEdit(GeneralTab, "NameEdit");
  RefEdit = new Ui::TEdit(GeneralTab, "RefEdit");
  ParentPbsCtrl = new Ui::TPanel(GeneralTab, "ParentPbsCtrl");
  ParentPbsCtrl->setCaption(QStringLiteral("1.0"));
  PbsEdit = new Ui::TEdit(GeneralTab, "PbsEdit");
  PbsEdit->setText(QStringLiteral("0"));
  StartDateDTP = new Ui::TDateTimePicker(GeneralTab, "StartDateDTP");
  FinishDateDTP = new Ui::TDateTimePicker(GeneralTab, "FinishDateDTP");
  DurationEdit = new Ui::TEdit(GeneralTab, "DurationEdit");
  EstimEdit = new Ui::TEdit(GeneralTab, "EstimEdit");
  StartMilestoneCB = infoCheckBox(GeneralTab, "StartMilestoneCB", "&Milestone:");
  EndMailstoneCB = infoCheckBox(GeneralTab, "EndMailstoneCB", "Mileston&e:");
  SummaryTaskCB = infoCheckBox(GeneralTab, "SummaryTaskCB", "S&ummary Task");
  AutoDurChB = infoCheckBox(GeneralTab, "AutoDurChB", "Auto Calc Duration:");
  for (QCheckBox* c : {StartMilestoneCB, EndMailstoneCB, AutoDurChB}) c->setLayoutDirection(Qt::RightToLeft);
  auto* general = new QGridLayout(GeneralTab);
  general->setHorizontalSpacing(8);
  general->addWidget(label(GeneralTab, "Label1", "&Name:", NameEdit), 0, 0);
  general->addWidget(NameEdit, 0, 1, 1, 3);
  general->addWidget(label(GeneralTab, "Label2", "&Ref:", RefEdit), 1, 0);
  general->addWidget(RefEdit, 1, 1);
  general->addWidget(label(GeneralTab, "Label3", "PBS/&WBS:", PbsEdit), 1, 2);
  auto* pbs = new QHBoxLayout;
  pbs->setSpacing(0);
  pbs->addWidget(ParentPbsCtrl, 1);
  pbs->addWidget(PbsEdit, 1);
  general->addLayout(pbs, 1, 3);
  general->addWidget(label(GeneralTab, "Label4", "&Start:", StartDateDTP), 2, 0);
  general->addWidget(StartDateDTP, 2, 1);
  general->addWidget(StartMilestoneCB, 2, 3);
  general->addWidget(label(GeneralTab, "Label5", "&Finish:", FinishDateDTP), 3, 0);
  general->addWidget(FinishDateDTP, 3, 1);
  general->addWidget(EndMailstoneCB, 3, 3);
  general->addWidget(label(GeneralTab, "Label6", "&Duration:", DurationEdit), 4, 0);
  general->addWidget(DurationEdit, 4, 1);
  general->addWidget(AutoDurChB, 4, 3);
  general->addWidget(label(GeneralTab, "Label7", "Estimated Effort:", EstimEdit), 5, 0);
  general->addWidget(EstimEdit, 5, 1);
  general->addWidget(SummaryTaskCB, 5, 3);
  general->setColumnStretch(1, 1);
  general->setColumnStretch(3, 1);
  // The right column holds caption-left boxes: never narrower than the widest.
  int boxWidth = 0;
  for (QCheckBox* c : {StartMilestoneCB, EndMailstoneCB, AutoDurChB, SummaryTaskCB})
    boxWidth = std::max(boxWidth, c->sizeHint().width());
  general->setColumnMinimumWidth(3, boxWidth);
  general->setRowStretch(6, 1);
  ParentPbsCtrl->setFrameShape(QFrame::NoFrame);
  ParentPbsCtrl->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  // Notes.
  NotesMemo = new Ui::TMemo(NotesTab, "NotesMemo");
  auto* notes = new QVBoxLayout(NotesTab);
  notes->addWidget(label(NotesTab, "Label8", "No&tes:", NotesMemo));
  notes->addWidget(NotesMemo, 1);

  // Advanced.
  auto* managersBox = new Ui::TGroupBox(AdvancedTab, "GroupBox1");
  managersBox->setTitle(QStringLiteral("Task Managers"));
  ManagerLV = new Ui::TListView(managersBox, "ManagerLV");
  ManagerLV->setViewStyle(Ui::TListView::Report);
  ManagerLV->addColumn(QStringLiteral("User ID"), 110);
  ManagerLV->addColumn(QStringLiteral("Name"), 200);
  AddButton = new Ui::TBitBtn(managersBox, "AddButton");
  AddButton->setText(QStringLiteral("&Add"));
  RemoveButton = new Ui::TBitBtn(managersBox, "RemoveButton");
  RemoveButton->setText(QStringLiteral("&Remove"));
  auto* managerButtons = new QVBoxLayout;
  managerButtons->addWidget(AddButton);
  managerButtons->addWidget(RemoveButton);
  managerButtons->addStretch(1);
  auto* managerRow = new QHBoxLayout(managersBox);
  managerRow->addWidget(ManagerLV, 1);
  managerRow->addLayout(managerButtons);
  auto* planningBox = new Ui::TGroupBox(AdvancedTab, "GroupBox2");
  planningBox->setTitle(QStringLiteral("Planning"));
  NoRescheduleCB = infoCheckBox(planningBox, "NoRescheduleCB", "&No reschedule by links:");
  NoRescheduleCB->setLayoutDirection(Qt::RightToLeft);
  UseSubTaskDatesCB = infoCheckBox(planningBox, "UseSubTaskDatesCB", "Calculate start/finish dates based on subtasks");
  auto* planning = new QVBoxLayout(planningBox);
  planning->addWidget(NoRescheduleCB, 0, Qt::AlignLeft);
  planning->addWidget(UseSubTaskDatesCB);
  auto* advanced = new QVBoxLayout(AdvancedTab);
  advanced->addWidget(managersBox, 1);
  advanced->addWidget(planningBox);

  // Format.
  AttrCB = infoCheckBox(FormatTab, "AttrCB", "Use Special Attributes");
  BoldBtn = button(FormatTab, "BoldBtn", "B");
  ItalicBtn = button(FormatTab, "ItalicBtn", "I");
  UnderBtn = button(FormatTab, "UnderBtn", "U");
  {
    QFont f = BoldBtn->font();
    f.setBold(true);
    BoldBtn->setFont(f);
    f = ItalicBtn->font();
    f.setItalic(true);
    ItalicBtn->setFont(f);
    f = UnderBtn->font();
    f.setUnderline(true);
    UnderBtn->setFont(f);
  }
  for (Ui::TButton* b : {BoldBtn, ItalicBtn, UnderBtn}) {
    b->setCheckable(true);
    b->setFixedSize(24, 22);
  }
  sizeEdit = new Ui::TEdit(FormatTab, "sizeEdit");
  SizeUpDown = new Ui::TUpDown(FormatTab, "SizeUpDown");
  // The same limits as TaskDialogs::fontSizeOf clamps typed text to; change them together.
  SizeUpDown->setRange(0, 200);
  SizeUpDown->setAssociate(sizeEdit);
  FcolPanel = new Ui::TPanel(FormatTab, "FcolPanel");
  FcolPanel->setCaption(QStringLiteral("AaBbCc"));
  FontBtn = button(FormatTab, "FontBtn", "...");
  ColorPanel = new Ui::TPanel(FormatTab, "ColorPanel");
  ColorBtn = button(FormatTab, "ColorBtn", "...");
  for (QWidget* w : {static_cast<QWidget*>(FcolPanel), static_cast<QWidget*>(ColorPanel)}) {
    // Without this Qt would not paint the palette's Window colour, and the panels would not show
    // what setPanelColour sets.
    w->setAutoFillBackground(true);
    w->setMinimumSize(90, 22);
  }
  FontBtn->setFixedWidth(28);
  ColorBtn->setFixedWidth(28);
  auto* format = new QGridLayout(FormatTab);
  format->addWidget(AttrCB, 0, 0, 1, 3);
  format->addWidget(label(FormatTab, "Label9", "Font Style:"), 1, 0);
  auto* styles = new QHBoxLayout;
  styles->addWidget(BoldBtn);
  styles->addWidget(ItalicBtn);
  styles->addWidget(UnderBtn);
  styles->addStretch(1);
  format->addLayout(styles, 1, 1, 1, 2);
  format->addWidget(label(FormatTab, "Label10", "Font &Size", sizeEdit), 2, 0);
  auto* size = new QHBoxLayout;
  size->addWidget(sizeEdit);
  size->addWidget(SizeUpDown);
  size->addStretch(1);
  format->addLayout(size, 2, 1, 1, 2);
  format->addWidget(label(FormatTab, "Label11", "Font Colour:"), 3, 0);
  format->addWidget(FcolPanel, 3, 1);
  format->addWidget(FontBtn, 3, 2);
  format->addWidget(label(FormatTab, "Label12", "Background Colour:"), 4, 0);
  format->addWidget(ColorPanel, 4, 1);
  format->addWidget(ColorBtn, 4, 2);
  format->setColumnStretch(3, 1);
  format->setRowStretch(5, 1);
  sizeEdit->setMaximumWidth(50);

  // Details.
  ScrollBox = new QScrollArea(DetailsTab);
  ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
  fDetailArea = new QWidget;
  // The scroll area takes ownership of the widget, which was made without a parent.
  ScrollBox->setWidget(fDetailArea);
  // The area does not follow the viewport, so execute has to size it from the detail layout;
  // otherwise the fields would be cut off or not appear.
  ScrollBox->setWidgetResizable(false);
  auto* details = new QVBoxLayout(DetailsTab);
  details->setContentsMargins(0, 0, 0, 0);
  details->addWidget(ScrollBox);
  fDetails = std::make_unique<DetailLayoutRenderer>(fDetailArea);

  OKBtn = button(this, "OKBtn", "OK");
  OKBtn->setDefault(true);
  CancelBtn = button(this, "CancelBtn", "Cancel");
  CancelBtn->setCancel(true);
  HelpBtn = new Ui::TBitBtn(this, "HelpBtn");
  HelpBtn->setText(QStringLiteral("&Help"));
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  for (Ui::TButton* b : {OKBtn, CancelBtn, HelpBtn}) buttons->addWidget(b);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(6, 6, 6, 6);
  outer->addWidget(PageControl1, 1);
  outer->addLayout(buttons);
  setMinimumSize(outer->minimumSize().expandedTo(QSize(449, 294)));
  resize(minimumSize());

  using ClientProgram::guard;
  // Text signals also come from setText, so this runs while execute fills the form as well.
  // formShow clears the mark afterwards.
  auto mark = guard([this] { markChanged(); });
  for (Ui::TEdit* e : {NameEdit, RefEdit, PbsEdit, EstimEdit, DurationEdit})
    connect(e, &QLineEdit::textChanged, this, mark);
  connect(NotesMemo, &QPlainTextEdit::textChanged, this, mark);
  // clicked comes from the user and not from setChecked, so filling these boxes leaves no mark.
  for (QCheckBox* c : {StartMilestoneCB, EndMailstoneCB, SummaryTaskCB, NoRescheduleCB, UseSubTaskDatesCB})
    connect(c, &QCheckBox::clicked, this, mark);
  // toggled, unlike clicked, also follows setChecked, so the field is in step when execute sets
  // the box. It looks at the box alone and not at the right to edit; execute corrects that right
  // after.
  connect(AutoDurChB, &QCheckBox::toggled, this, [this](bool on) { DurationEdit->setEnabled(!on); });
  // dateChanged is raised by setDate too. Code that moves a picker itself must hold inDateUpdate,
  // or the handler would treat the move as a pick.
  connect(StartDateDTP, &QDateTimeEdit::dateChanged, this, guard([this] { datesChanged(true); }));
  connect(FinishDateDTP, &QDateTimeEdit::dateChanged, this, guard([this] { datesChanged(false); }));
  connect(DurationEdit, &QLineEdit::editingFinished, this, guard([this] { DurationEditExit(); }));
  auto formatTouched = guard([this] {
    markChanged();
    formatChanged = true;
  });
  for (Ui::TButton* b : {BoldBtn, ItalicBtn, UnderBtn}) connect(b, &QPushButton::clicked, this, formatTouched);
  connect(sizeEdit, &QLineEdit::textChanged, this, formatTouched);
  connect(AttrCB, &QCheckBox::clicked, this, guard([this] { AttrCBClick(); }));
  connect(FontBtn, &QPushButton::clicked, this, guard([this] { FontBtnClick(); }));
  connect(ColorBtn, &QPushButton::clicked, this, guard([this] { ColorBtnClick(); }));
  FcolPanel->OnDblClick = guard([this] { FcolPanelDblClick(); });
  ColorPanel->OnDblClick = guard([this] { ColorPanelDblClick(); });
  ManagerLV->OnSelectionChanged = [this] {
    // Tied to AddButton so that selecting a row does not switch removal on in a dialog where
    // adding is off.
    RemoveButton->setEnabled(ManagerLV->selectedIndex() >= 0 && AddButton->isEnabled());
  };
  connect(AddButton, &QPushButton::clicked, this, guard([this] { AddButtonClick(); }));
  connect(RemoveButton, &QPushButton::clicked, this, guard([this] { RemoveButtonClick(); }));
  connect(OKBtn, &QPushButton::clicked, this, guard([this] { OKBtnClick(); }));
  connect(CancelBtn, &QPushButton::clicked, this, [this] { setModalResult(Ui::ModalResult::Cancel); });
}

TTaskInformationForm::~TTaskInformationForm() {
  // The renderer goes while fDetailArea still exists; Qt deletes the child widgets later, in the
  // base class destructor.
  fDetails.reset();
  if (TaskInformationForm == this) TaskInformationForm = nullptr;
}

void TTaskInformationForm::selectFirstPage() { PageControl1->setActivePage(GeneralTab); }

// Converts the task's day number to the picker's Julian day; pickerDay is the inverse. The picker
// carries no time of day, so a caller that needs one must supply it.
void TTaskInformationForm::setPickerDay(Ui::TDateTimePicker* picker, int day) {
  picker->setDate(QDate::fromJulianDay(day + kJulianOfDayZero));
}

int TTaskInformationForm::pickerDay(const Ui::TDateTimePicker* picker) const {
  return static_cast<int>(picker->date().toJulianDay() - kJulianOfDayZero);
}

std::string TTaskInformationForm::startDateText() const {
  return QLocale().toString(StartDateDTP->date(), QLocale::ShortFormat).toStdString();
}

void TTaskInformationForm::setPanelColour(Ui::TPanel* panel, std::uint32_t colour) {
  // The resolved colour is for painting. What fFontColour and fBackColour keep, and saving writes,
  // is the value as passed in, so a symbolic colour is not replaced by its current RGB.
  const Ui::Color c = Ui::resolveColor(colour);
  QPalette p = panel->palette();
  p.setColor(QPalette::Window, QColor(Ui::redOf(c), Ui::greenOf(c), Ui::blueOf(c)));
  panel->setPalette(p);
  // The font panel shows its colour on the sample text, over the normal field background, so the
  // Window colour set above is replaced again. The other panel is simply filled with its colour.
  if (panel == FcolPanel) {
    fFontColour = colour;
    p.setColor(QPalette::WindowText, QColor(Ui::redOf(c), Ui::greenOf(c), Ui::blueOf(c)));
    p.setColor(QPalette::Window, palette().color(QPalette::Base));
    panel->setPalette(p);
  } else {
    fBackColour = colour;
  }
}

void TTaskInformationForm::setFormatControlsEnabled(bool on) {
  for (QWidget* w : std::initializer_list<QWidget*>{FontBtn, ColorBtn, BoldBtn, ItalicBtn, UnderBtn, sizeEdit, SizeUpDown})
    w->setEnabled(on);
}

// Puts the controls at the values of a task without a special format; execute then lays the task's
// own values over them. It moves the date pickers, so inDateUpdate must be set before the call.
void TTaskInformationForm::resetControls() {
  AttrCB->setChecked(false);
  ClientDatabaseRoot* root = clientRoot();
  DisplayOptions* display = root ? root->displayOptions() : nullptr;
  // Fallback without display options: bold for a task with subtasks, 8 points, colour 0 on
  // 0xFFFFFF.
  std::uint8_t style = hasSubtasks ? 1 : 0;
  int points = 8;
  std::uint32_t fontColour = 0;
  std::uint32_t back = 0xFFFFFF;
  if (display) {
    const DisplayFont& font = hasSubtasks ? display->groupFont() : display->taskFont();
    style = font.style;
    points = pointSizeOfHeight(font.height);
    fontColour = font.colour;
    // With three level colours, levels 0 to 2 use them and level 3 takes the task colour. As an
    // unsigned number a negative level is huge and takes the task colour as well.
    const std::uint32_t level = task ? static_cast<std::uint32_t>(task->level()) : 0;
    back = level < display->levelColours().size() ? display->levelColour(level) : display->taskColour();
  }
  BoldBtn->setChecked(style & 1);
  ItalicBtn->setChecked(style & 2);
  UnderBtn->setChecked(style & 4);
  sizeEdit->setText(QString::number(points));
  SizeUpDown->setPosition(points);
  setPanelColour(FcolPanel, fontColour);
  setPanelColour(ColorPanel, back);

  NameEdit->clear();
  RefEdit->clear();
  const TaskTreeNode* parent = task ? task->parent() : nullptr;
  const ProjectOptions* options = task && task->getProject() ? task->getProject()->options() : nullptr;
  // The fixed part before the task's own code: a parent code "1.2" with separator "." shows
  // "1.2.", and PbsEdit holds what follows.
  std::string parentPbs = parent ? parent->getFullPbsCode() : std::string();
  if (options) parentPbs += options->pbsSeparator().c_str();
  ParentPbsCtrl->setCaption(QString::fromStdString(parentPbs));
  PbsEdit->setText(task ? QString::fromUtf8(task->pbs().c_str()) : QString());
  for (QCheckBox* c : {EndMailstoneCB, StartMilestoneCB, SummaryTaskCB, NoRescheduleCB}) c->setChecked(false);
  DurationEdit->setText(QStringLiteral("1d"));
  StartDateDTP->setDate(QDate::currentDate());
  FinishDateDTP->setDate(QDate::currentDate());
  NotesMemo->clear();
}

// Fills the form for one task and runs it. The order matters: permissions first, then defaults,
// the task's values, the start texts for later comparison, and the access list. The task must not
// be null, as the estimate and the flags are read from it without a test. The answer is Ok for a
// new task saved without the dialog, otherwise what the modal loop returns.
Ui::ModalResult TTaskInformationForm::execute(TaskTreeNode* aTask, bool aIsNew, bool canEdit) {
  setEditControlsEnabled(this, canEdit);
  OKBtn->setEnabled(canEdit);
  RemoveButton->setEnabled(false);
  isNew = aIsNew;
  task = aTask;
  AccountExtraParamDescrList* layout = nullptr;
  if (ClientDatabaseRoot* root = clientRoot())
    if (root->common()) layout = root->common()->taskExtraParamDescrs();
  // The controls must be built before values can be loaded into them, and they are built anew for
  // each showing. A null layout is passed on when there is no root or common data.
  fDetails->build(layout);
  fDetailArea->resize(fDetails->layoutSize().expandedTo(QSize(1, 1)));
  if (task) fDetails->loadValues(task->detailValues());
  for (int i = 0; i < fDetails->detailCount(); ++i)
    if (QWidget* c = fDetails->control(i)) c->setEnabled(canEdit);
  if (layout) resize(fDetails->layoutSize().expandedTo(minimumSize()));

  managersChanged = false;
  inDateUpdate = true;  // the fill is no pick
  formatChanged = false;
  managers.clear();
  otherRightHolders.clear();
  // Must come after inDateUpdate is set: it puts today into both pickers, which would otherwise
  // run pickDate against dates left from the previous showing.
  resetControls();

  const bool withSubtasks = task && task->subNodeCount() > 0;
  if (!isNew) {
    TaskAttribute attribute;
    Project* project = task->getProject();
    // Found only for a task with a special format; otherwise the display defaults from
    // resetControls stay and AttrCB stays off.
    if (project && project->taskAttributes() && project->taskAttributes()->findAttribute(task, attribute)) {
      BoldBtn->setChecked(attribute.fontStyle & 1);
      ItalicBtn->setChecked(attribute.fontStyle & 2);
      UnderBtn->setChecked(attribute.fontStyle & 4);
      sizeEdit->setText(QString::number(attribute.fontSize));
      SizeUpDown->setPosition(attribute.fontSize);
      setPanelColour(FcolPanel, attribute.fontColour);
      setPanelColour(ColorPanel, attribute.backColour);
      AttrCB->setChecked(true);
    }
    NameEdit->setText(QString::fromUtf8(task->name().c_str()));
    RefEdit->setText(QString::fromUtf8(task->ref().c_str()));
    EndMailstoneCB->setChecked(task->hasFlag(TaskTreeNode::tfEndMilestone));
    StartMilestoneCB->setChecked(task->hasFlag(TaskTreeNode::tfStartMilestone));
    SummaryTaskCB->setChecked(task->hasFlag(TaskTreeNode::tfSummary));
    NoRescheduleCB->setChecked(task->hasFlag(TaskTreeNode::tfNoReschedule));
    // dates keeps the full times of the plan, while the pickers show days. pickDate compares
    // against these, not against the pickers.
    dates.workStart = task->plannedStart();
    dates.workEnd = task->plannedEnd();
    DurationEdit->setText(QString::fromStdString(AppLogic::getPlannedDurationString(task)));
    NotesMemo->setPlainText(QString::fromUtf8(task->notes().c_str()));
  } else {
    // A new task takes the caller's default dates; its duration stays at the "1d" from
    // resetControls.
    dates.workStart = defaultStart;
    dates.workEnd = defaultEnd;
  }
  // Dates can be derived from subtasks only where there are some, so the box is off for a task
  // without them, whatever the right to edit.
  UseSubTaskDatesCB->setEnabled(withSubtasks && canEdit);
  UseSubTaskDatesCB->setChecked(task && task->hasFlag(TaskTreeNode::tfDatesFromSubtasks));
  setPickerDay(StartDateDTP, dates.workStart.dayNumber());
  setPickerDay(FinishDateDTP, dates.workEnd.dayNumber());
  inDateUpdate = false;

  // Before the new-task shortcut, which saves the box without showing it.
  EstimEdit->setText(QString::fromUtf8(
      formatDurationString(task->estimatedEffort(), durationUnitsOf(task->getProject())).c_str()));

  ClientDatabaseRoot* root = clientRoot();
  const bool dialogOnAdd =
      root && root->profileOptions() && (root->profileOptions()->behaviourFlags() & ProfileOptions::kTaskPropertiesOnAdd);
  // The filled but hidden controls serve as the source for saveTask, which is why the fill had to
  // be finished. Since isNew is set, the dates are written without comparing them to the start
  // texts, which are not taken yet.
  if (isNew && !dialogOnAdd) {
    NameEdit->setText(QString::fromStdString(TaskDialogs::newSubtaskName(task)));
    saveTask();
    return Ui::ModalResult::Ok;
  }

  // Taken after the fill, as shown in the controls. Saving compares with these texts, so an
  // untouched start and duration do not cause a re-plan.
  origStartText = startDateText();
  origDurationText = DurationEdit->text().toStdString();
  // Narrows what setEditControlsEnabled allowed: the format controls need both the ticked box and
  // the right to edit.
  setFormatControlsEnabled(AttrCB->isChecked() && canEdit);
  AutoDurChB->setChecked(task->hasFlag(TaskTreeNode::tfAutoDuration));
  // Must follow the setChecked above, whose toggled handler may enable the field even without the
  // right to edit.
  DurationEdit->setEnabled(!AutoDurChB->isChecked() && canEdit);

  AppLogic::AccessRights& rights = AppLogic::AccessRights::instance();
  const std::uint32_t count = rights.getAccessListCount(task);
  // The write right makes a manager; an account with another right goes to otherRightHolders. Both
  // lists are needed on saving, because writeManagers clears the access list and rebuilds it from
  // them.
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t right = 0;
    Account* account = rights.getAccessListEntry(task, static_cast<int>(i), right);
    if (!account) continue;
    (right == AppLogic::AccessRights::oarWrite ? managers : otherRightHolders).push_back(account);
  }
  fillManagerList();
  AppLogic::OperationController::instance().clearProjectRangeAnswer();
  return showModal();
}

void TTaskInformationForm::formShow() {
  // Drops the marks left by the fill, so that changed means an edit made while the dialog is open.
  // OKBtnClick relies on it to tell an untouched dialog.
  changed = false;
  if (PageControl1->currentWidget() == GeneralTab && NameEdit->isEnabled()) NameEdit->setFocus();
  Ui::Form::formShow();
}

// Rows are added in the order of managers, so a row number is also the index in that vector;
// RemoveButtonClick depends on this. Sorting the view alone would remove the wrong account.
void TTaskInformationForm::fillManagerList() {
  ManagerLV->clear();
  for (Account* account : managers) {
    const int row = ManagerLV->addItem(QString::fromUtf8(account->userId().c_str()), account);
    ManagerLV->setSubItem(row, 1, QString::fromUtf8(account->fullName().c_str()));
    if (QStandardItem* item = ManagerLV->model()->item(row, 0)) item->setIcon(accountRowIcon(account));
  }
  RemoveButton->setEnabled(false);
}

void TTaskInformationForm::datesChanged(bool isStart) {
  // Moves made by execute or by the lines below are not picks.
  if (inDateUpdate || !task) return;
  markChanged();
  const TaskDialogs::DatePickResult r =
      TaskDialogs::pickDate(task, dates, isStart, pickerDay(isStart ? StartDateDTP : FinishDateDTP),
                            AutoDurChB->isChecked(), DurationEdit->text().toStdString());
  if (r.refused) Ui::prompts().message(AppLogic::appMessage(101), Ui::MessageKind::Error, Ui::mbOK);
  // The pickers are set even after a refusal, which is how the refused one returns to the stored
  // day. The flag keeps these two calls from coming back in here. When the duration is fixed, the
  // other picker shows the computed day although dates does not hold it.
  inDateUpdate = true;
  setPickerDay(StartDateDTP, r.startDay);
  setPickerDay(FinishDateDTP, r.finishDay);
  if (r.durationChanged) DurationEdit->setText(QString::fromStdString(r.duration));
  inDateUpdate = false;
}

void TTaskInformationForm::reportInvalidDuration() {
  Ui::prompts().message(AppLogic::appMessage(4, {DurationEdit->text().toStdString()}), Ui::MessageKind::Error,
                        Ui::mbOK);
  PageControl1->setActivePage(GeneralTab);
  DurationEdit->setFocus();
}

void TTaskInformationForm::DurationEditExit() {
  // editingFinished also comes when the field loses focus as the form closes; a hidden form must
  // not raise a message.
  if (!task || !isVisible()) return;
  DurationEdit->setText(DurationEdit->text().trimmed());
  if (DurationEdit->text().isEmpty()) {
    reportInvalidDuration();
    return;
  }
  AppLogic::parseDurationText(DurationEdit->text().toStdString(), task->getProject());
  // Treated as if the current start had been picked again: the start stays and the finish follows
  // from the new duration.
  datesChanged(true);
}

void TTaskInformationForm::AttrCBClick() {
  markChanged();
  setFormatControlsEnabled(AttrCB->isChecked());
  // Set for unticking as well: saving then removes the task's special format, which it would leave
  // alone without this flag.
  formatChanged = true;
}

void TTaskInformationForm::FontBtnClick() {
  // Cancelling gives no colour, and choosing the current one counts as no change.
  if (const auto c = Ui::prompts().chooseColor(fFontColour); c && *c != fFontColour) {
    setPanelColour(FcolPanel, *c);
    markChanged();
    formatChanged = true;
  }
}

void TTaskInformationForm::FcolPanelDblClick() {
  // setFormatControlsEnabled does not switch the panels off, so the button's state decides whether
  // a double click may act.
  if (FontBtn->isEnabled()) FontBtnClick();
}

void TTaskInformationForm::ColorPanelDblClick() {
  if (ColorBtn->isEnabled()) ColorBtnClick();
}

void TTaskInformationForm::ColorBtnClick() {
  if (const auto c = Ui::prompts().chooseColor(fBackColour); c && *c != fBackColour) {
    setPanelColour(ColorPanel, *c);
    markChanged();
    formatChanged = true;
  }
}

// Changes the list in memory; the rights are written by OKBtnClick, so Cancel drops the addition.
// No account from the picker means nothing to add.
void TTaskInformationForm::AddButtonClick() {
  if (!AddNewUserToGroupForm || !task) return;
  if (Account* account = AddNewUserToGroupForm->pickManager(task->getProject(), task)) {
    managers.push_back(account);
    managersChanged = true;
    fillManagerList();
  }
}

void TTaskInformationForm::RemoveButtonClick() {
  const int row = ManagerLV->selectedIndex();
  if (row < 0 || row >= static_cast<int>(managers.size())) return;
  const std::string text = AppLogic::appMessage(9, {ManagerLV->itemCaption(row).toStdString()});
  if (Ui::prompts().message(text, Ui::MessageKind::Confirmation, Ui::mbYes | Ui::mbNo) != Ui::ModalResult::Yes)
    return;
  // Valid because rows and managers share one order; the list is refilled at once to keep them
  // matching.
  managers.erase(managers.begin() + row);
  managersChanged = true;
  fillManagerList();
}

// Tells a check-out that was already there (Mine) from one made here (Taken), so that OKBtnClick
// gives back just the one it took when saving fails. Held by another and declined are kept apart
// too: the first leaves the dialog open, the second closes it.
TTaskInformationForm::CheckOutResult TTaskInformationForm::ensureTaskCheckedOut() {
  if (task->isCheckedOutByCurrentAccount()) return CheckOutResult::Mine;
  // The notice names the task as the dialog shows it, also when the user
  // renamed it here.
  const std::string shownName = NameEdit->text().toStdString();
  auto holder = [&] {
    if (OtherUserConnectForm) OtherUserConnectForm->showHolder(false, AppLogic::holderName(task), shownName);
  };
  if (AppLogic::heldByAnother(task)) {
    holder();
    return CheckOutResult::HeldByOther;
  }
  if (task->isCheckedOutByCurrentAccount()) return CheckOutResult::Mine;
  if (Ui::prompts().message(AppLogic::appMessage(3, {task->name().c_str()}), Ui::MessageKind::Confirmation,
                            Ui::mbYes | Ui::mbNo) != Ui::ModalResult::Yes)
    return CheckOutResult::Declined;
  try {
    AppLogic::SynchroLogic::instance().checkout(task);
  } catch (const AppLogic::SynchroLogic::AlreadyCheckoutError&) {
    // Refreshed before the notice, so that the holder's name is read from the current state;
    // another account took the task after the check above.
    AppLogic::SynchroLogic::instance().refreshObject(task);
    holder();
    return CheckOutResult::HeldByOther;
  }
  return CheckOutResult::Taken;
}

// Checks the texts that saving has to convert and moves the user to the failing field.
// saveTaskValues parses the estimate again and throws on the same text, which covers the path that
// saves without showing the form.
bool TTaskInformationForm::typedValuesValid() {
  if (!parseTypedDuration(EstimEdit->text().toStdString(), durationUnitsOf(task->getProject()), duDays)) {
    Ui::prompts().message(AppLogic::appMessage(222), Ui::MessageKind::Error, Ui::mbOK);
    PageControl1->setActivePage(GeneralTab);
    EstimEdit->setFocus();
    return false;
  }
  // With the box off the size is not stored, so unreadable text there does not hold up OK.
  if (AttrCB->isChecked() && !TaskDialogs::fontSizeOf(sizeEdit->text().toStdString())) {
    Ui::prompts().message(AppLogic::appMessage(2, {sizeEdit->text().toStdString()}), Ui::MessageKind::Error,
                          Ui::mbOK);
    PageControl1->setActivePage(FormatTab);
    sizeEdit->setFocus();
    return false;
  }
  return true;
}

bool TTaskInformationForm::validateNumericDetails() {
  // Gives the index of the first detail that is no number, negative when there is none. That
  // control must be a QLineEdit, as the cast below is used untested.
  const int bad = fDetails->normaliseNumericDetails();
  if (bad < 0) return true;
  auto* edit = qobject_cast<QLineEdit*>(fDetails->control(bad));
  Ui::prompts().message(notANumberMessage(edit->text().toStdString()), Ui::MessageKind::Error, Ui::mbOK);
  PageControl1->setActivePage(DetailsTab);
  edit->setFocus();
  return false;
}

// For an OK in which nothing else was changed: the details are stored in a block of their own,
// without the other task values.
void TTaskInformationForm::saveCustomDetails() {
  if (!validateNumericDetails()) return;
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] { fDetails->storeValues(task->detailValues()); });
}

// Runs while OKBtnClick handles a failed save. An exception escaping from here would take the
// place of the one that explains the failure, so it is traced and dropped.
void TTaskInformationForm::releaseCheckout() {
  try {
    AppLogic::SynchroLogic::instance().undoCheckout(task);
  } catch (const std::exception& e) {
    VTRACE(1, "The task's check-out was not given back: %s", e.what());
  }
}

void TTaskInformationForm::saveTask() {
  // One transaction: a refused date change keeps the other values from
  // being stored without it.
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] { saveTaskValuesAndDates(); });
}

// Copies the controls into TaskValues and stores them, then re-plans if needed. It must run inside
// saveTask's block, which ties the two steps together: the date step may be refused after the
// values were already set.
void TTaskInformationForm::saveTaskValuesAndDates() {
  TaskDialogs::TaskValues v;
  v.name = NameEdit->text().toStdString();
  v.pbs = PbsEdit->text().toStdString();
  v.ref = RefEdit->text().toStdString();
  v.notes = NotesMemo->toPlainText().toStdString();
  v.endMilestone = EndMailstoneCB->isChecked();
  v.startMilestone = StartMilestoneCB->isChecked();
  v.noReschedule = NoRescheduleCB->isChecked();
  v.summary = SummaryTaskCB->isChecked();
  v.estimatedEffort = EstimEdit->text().toStdString();
  v.datesFromSubtasks = UseSubTaskDatesCB->isChecked();
  v.formatChanged = formatChanged;
  v.specialFormat = AttrCB->isChecked();
  // One bit per style, as execute and resetControls read them: bold and underlined gives 1 + 4 =
  // 5.
  v.format.fontStyle = (BoldBtn->isChecked() ? 1 : 0) | (ItalicBtn->isChecked() ? 2 : 0) | (UnderBtn->isChecked() ? 4 : 0);
  // Unreadable text can get here only with the special format off, and then the 0 is not stored.
  v.format.fontSize = TaskDialogs::fontSizeOf(sizeEdit->text().toStdString()).value_or(0);
  v.format.fontColour = fFontColour;
  v.format.backColour = fBackColour;
  TaskDialogs::saveTaskValues(task, v, [this] { fDetails->storeValues(task->detailValues()); });
  // A new task has no plan to compare with, so its dates are written in any case. The finish
  // picker is not read: it already follows from the start and the duration, which are what the
  // planning call takes.
  if (startDateText() != origStartText || DurationEdit->text().toStdString() != origDurationText || isNew) {
    const auto start = Vexil::DateTime::GDateTime::fromParts(pickerDay(StartDateDTP), 1);
    AppLogic::setStartAndDuration(task, start, DurationEdit->text().toStdString());
  }
}

void TTaskInformationForm::OKBtnClick() {
  // Moving the focus makes the field being edited finish its input, including a half-typed date or
  // duration, before the values are read. This matters when OK is triggered by the Enter key. A
  // higher refusal count afterwards means that a date text was rejected on the way.
  const int refusedBefore = Ui::pickerRefusalsWithin(this);
  OKBtn->setFocus();
  // The date field being left refused its text: the dialog stays open on it.
  if (Ui::pickerRefusalsWithin(this) != refusedBefore) return;
  // Adding or removing a manager sets managersChanged and not changed, so this must come before
  // the test below, which would otherwise end with the new list unwritten.
  if (managersChanged) TaskDialogs::writeManagers(task, managers, otherRightHolders);
  // A new task is accepted even untouched: its caller would delete it on
  // any other answer.
  if (!changed && !isNew) {
    setModalResult(Ui::ModalResult::Cancel);
    saveCustomDetails();
    return;
  }
  DurationEdit->setText(DurationEdit->text().trimmed());
  if (DurationEdit->text().isEmpty()) {
    reportInvalidDuration();
    return;
  }
  // Trimmed before the test, so a name of blanks counts as empty; the trimmed text is what gets
  // saved.
  NameEdit->setText(NameEdit->text().trimmed());
  if (NameEdit->text().isEmpty()) {
    Ui::prompts().message(AppLogic::appMessage(100), Ui::MessageKind::Error, Ui::mbOK);
    PageControl1->setActivePage(GeneralTab);
    NameEdit->setFocus();
    return;
  }
  // Comes before the check-out, so that a typing error neither asks to take the task nor leaves it
  // held.
  if (!typedValuesValid()) return;
  const CheckOutResult held = ensureTaskCheckedOut();
  switch (held) {
    case CheckOutResult::Mine:
    case CheckOutResult::Taken: break;
    case CheckOutResult::Declined: setModalResult(Ui::ModalResult::Cancel); return;
    // What the user typed stays in the open dialog: she may try again once
    // the holder lets go, or cancel.
    case CheckOutResult::HeldByOther: return;
  }
  try {
    if (!validateNumericDetails()) {
      // Given back only if this OK took it; a check-out the user already had stays.
      if (held == CheckOutResult::Taken) releaseCheckout();
      return;
    }
    saveTask();
  } catch (...) {
    // A refused change (a re-plan of an approved task, ...) stored nothing:
    // the check-out this OK took for it is given back, so teammates are not
    // told the task is held. The dialog stays open with what was typed.
    if (held == CheckOutResult::Taken) releaseCheckout();
    throw;
  }
  // Reached only after saveTask has returned, so Ok tells the caller that the values are stored.
  setModalResult(Ui::ModalResult::Ok);
}
