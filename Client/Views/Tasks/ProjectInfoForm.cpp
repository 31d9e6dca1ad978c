/*
 * Lets the user view and change a project's name, dates, units, working times, managers, state
 * models, details and default view. The run method records the project and the mode, and FormShow
 * loads the controls from the project, or from fixed defaults when the project is new and has no
 * tasks. Until OK, the buttons work on the form's managers list and on defaultViewCopy. OKBtnClick
 * checks the input, gathers it into one value object and writes it in a transact block. When the
 * form closes, formClose deletes the view copy.
 */
#include "ProjectInfoForm.h"

#include <QDate>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "AccessRights.h"
#include "AddNewUserToGroupForm.h"
#include "DbAccounts.h"
#include "DbCustomDetails.h"
#include "DbProject.h"
#include "DbTask.h"
#include "DbTaskLists.h"
#include "ProjectModel.h"
#include "WorkingTime.h"
#include "DbRoot.h"
#include "DbStateModel.h"
#include "AppMessages.h"
#include "DetailLayoutRenderer.h"
#include "FormUtils.h"
#include "GuardedCall.h"
#include "IconsEditor.h"
#include "Messages.h"
#include "ProjectInfoRules.h"
#include "ProjectViewEditForm.h"
#include "ProjectViews.h"
#include "Ui/ButtonControls.h"
#include "Ui/DateTimePicker.h"
#include "Ui/ListView.h"
#include "Ui/PanelControls.h"
#include "Ui/Prompts.h"
#include "Ui/TextControls.h"
#include "Ui/UpDown.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

QPointer<TProjectInfoForm> ProjectInfoForm;

using Vexil::DateTime::GDateTime;

namespace {
// The local static is built at first use and then shared by the blocks this form runs.
Vexil::Debug::DbgGroupRegister& projectInfoTraceGroup() {
  static Vexil::Debug::DbgGroupRegister g("ProjectInfoForm.cpp", 0);
  return g;
}

template <class Body>
void inProjectInfoBlock(Body&& body) {
  // The body is passed as an lvalue and not forwarded, since a block may be run again after a
  // rollback and the body must still be callable. Bodies must therefore tolerate being repeated.
  Vexil::Sync::runTransactBlock(projectInfoTraceGroup(), body);
}

Ui::TLabel* label(QWidget* parent, std::string_view name, const char* text, QWidget* buddy = nullptr) {
  auto* l = new Ui::TLabel(parent, name);
  l->setText(QString::fromUtf8(text));
  // A buddy lets the & shortcut in the label's text move the focus to the field.
  if (buddy) l->setBuddy(buddy);
  return l;
}

// Returns the widget with its own type, so that creating and captioning it fit in one expression.
template <class T>
T* withText(T* w, const char* text) {
  w->setText(QString::fromUtf8(text));
  return w;
}

// Lets through only what `allowed` accepts, and control keys.
class KeyFilter final : public QObject {
public:
  KeyFilter(QObject* parent, bool (*allowed)(QChar)) : QObject(parent), fAllowed(allowed) {}
  // Returning true swallows the key. Keys without text, such as the arrows, and control
  // characters, such as Backspace or Ctrl+V, pass; a key that brings several characters is dropped
  // when one of them is not allowed. With the digit test "7" goes through and "x" does not. Only
  // key presses are looked at, so pasted text arrives unfiltered, and OKBtnClick has to test the
  // values again.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return false;
    const QString text = static_cast<QKeyEvent*>(e)->text();
    if (text.isEmpty() || text.front().category() == QChar::Other_Control) return false;
    for (QChar c : text)
      if (!fAllowed(c)) return true;
    return false;
  }

private:
  bool (*fAllowed)(QChar);
};

// Keeps the calendar day and drops the time of day.
QDate toQDate(const GDateTime& t) {
  int y = 0, m = 0, d = 0;
  t.decodeDate(y, m, d);
  return QDate(y, m, d);
}

GDateTime fromQDate(const QDate& d) { return GDateTime(d.year(), d.month(), d.day()); }

// Null without a common root or when its accounts object is not an Accounts; fillLists then offers
// only [NONE] as the public group.
Accounts* directoryOf(CommonRoot* common) { return common ? dynamic_cast<Accounts*>(common->accounts()) : nullptr; }
}  // namespace

// Builds the controls once. Nothing here depends on a project, because FormShow fills the controls
// at each showing.
TProjectInfoForm::TProjectInfoForm(QWidget* parent) : Ui::Form("ProjectInfoForm", "TProjectInfoForm", parent) {
  setWindowTitle(QStringLiteral("Project Properties"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setSizeGripEnabled(true);
  setMinimumSize(420, 360);
  resize(460, 400);

  PageControl1 = new Ui::TPageControl(this, "PageControl1");

  // " General "
  GeneralSheet = new Ui::TTabSheet(PageControl1, "GeneralSheet");
  GeneralSheet->setCaption(QStringLiteral(" General "));
  NameEdit = new Ui::TEdit(GeneralSheet, "NameEdit");
  StartDateDTP = new Ui::TDateTimePicker(GeneralSheet, "StartDateDTP");
  FinishDateDTP = new Ui::TDateTimePicker(GeneralSheet, "FinishDateDTP");
  Label1 = label(GeneralSheet, "Label1", "Project Name:", NameEdit);
  Label2 = label(GeneralSheet, "Label2", "Start &Date:", StartDateDTP);
  Label3 = label(GeneralSheet, "Label3", "&Finish Date:", FinishDateDTP);
  auto* general = new QGridLayout(GeneralSheet);
  general->addWidget(Label1, 0, 0);
  general->addWidget(NameEdit, 0, 1, 1, 2);
  general->addWidget(Label2, 1, 0);
  general->addWidget(StartDateDTP, 1, 1);
  general->addWidget(Label3, 2, 0);
  general->addWidget(FinishDateDTP, 2, 1);
  general->setColumnStretch(2, 1);
  general->setRowStretch(3, 1);

  // " Options "
  OptionsSheet = new Ui::TTabSheet(PageControl1, "OptionsSheet");
  OptionsSheet->setCaption(QStringLiteral(" Options "));
  GroupBox1 = new Ui::TGroupBox(OptionsSheet, "GroupBox1");
  GroupBox1->setTitle(QStringLiteral("Simbols"));
  MinuteEdit = new Ui::TEdit(GroupBox1, "MinuteEdit");
  HourEdit = new Ui::TEdit(GroupBox1, "HourEdit");
  DayEdit = new Ui::TEdit(GroupBox1, "DayEdit");
  WeekEdit = new Ui::TEdit(GroupBox1, "WeekEdit");
  DelimiterEdit = new Ui::TEdit(GroupBox1, "DelimiterEdit");
  auto* symbols = new QGridLayout(GroupBox1);
  int row = 0;
  // The order gives both the grid rows and the label names, Label10 to Label14.
  const std::pair<const char*, Ui::TEdit*> symbolRows[] = {{"&Minute Symbol:", MinuteEdit},
                                                           {"&Hour Symbol:", HourEdit},
                                                           {"&Day Symbol:", DayEdit},
                                                           {"&Week Symbol:", WeekEdit},
                                                           {"PBS / WBS Delimiter Symbol:", DelimiterEdit}};
  for (auto [text, edit] : symbolRows) {
    const std::string name = "Label" + std::to_string(10 + row);
    symbols->addWidget(label(GroupBox1, name, text, edit), row, 0);
    edit->setMaxLength(edit == DelimiterEdit ? 4 : 16);
    edit->setMaximumWidth(60);
    symbols->addWidget(edit, row++, 1);
  }
  symbols->setColumnStretch(2, 1);
  GroupBox2 = new Ui::TGroupBox(OptionsSheet, "GroupBox2");
  GroupBox2->setTitle(QStringLiteral("Durations"));
  WDayDurEdit = new Ui::TEdit(GroupBox2, "WDayDurEdit");
  WDaymDurEdit = new Ui::TEdit(GroupBox2, "WDaymDurEdit");
  WWeekDurEdit = new Ui::TEdit(GroupBox2, "WWeekDurEdit");
  WWeekmDurEdit = new Ui::TEdit(GroupBox2, "WWeekmDurEdit");
  UpDown2 = new Ui::TUpDown(GroupBox2, "UpDown2");
  UpDown3 = new Ui::TUpDown(GroupBox2, "UpDown3");
  UpDown1 = new Ui::TUpDown(GroupBox2, "UpDown1");
  UpDown4 = new Ui::TUpDown(GroupBox2, "UpDown4");
  auto* durations = new QGridLayout(GroupBox2);
  // Each row ties two edits to their up-downs; the numbers in the up-down names do not follow the
  // layout. The hour limits are one day, 24, and one week, 7 * 24 = 168.
  const struct {
    const char* text;
    Ui::TEdit* hours;
    Ui::TUpDown* hoursUpDown;
    Ui::TEdit* minutes;
    Ui::TUpDown* minutesUpDown;
    int maxHours;
  } durationRows[] = {{"Working Day:", WDayDurEdit, UpDown2, WDaymDurEdit, UpDown3, 24},
                      {"Working Week:", WWeekDurEdit, UpDown1, WWeekmDurEdit, UpDown4, 168}};
  row = 0;
  for (const auto& r : durationRows) {
    // Three labels per row, numbered from 20: the first row uses Label20, Label21 and Label22, the
    // second Label23, Label24 and Label25.
    durations->addWidget(label(GroupBox2, "Label" + std::to_string(20 + row * 3), r.text, r.hours), row, 0);
    r.hoursUpDown->setRange(0, r.maxHours);
    r.hoursUpDown->setAssociate(r.hours);
    r.minutesUpDown->setRange(0, 59);
    r.minutesUpDown->setAssociate(r.minutes);
    for (Ui::TEdit* e : {r.hours, r.minutes}) {
      e->setMaxLength(4);
      e->setMaximumWidth(44);
    }
    durations->addWidget(r.hours, row, 1);
    durations->addWidget(r.hoursUpDown, row, 2);
    durations->addWidget(label(GroupBox2, "Label" + std::to_string(21 + row * 3), "Hours"), row, 3);
    durations->addWidget(r.minutes, row, 4);
    durations->addWidget(r.minutesUpDown, row, 5);
    durations->addWidget(label(GroupBox2, "Label" + std::to_string(22 + row * 3), "Minutes"), row, 6);
    ++row;
  }
  durations->setColumnStretch(7, 1);
  auto* options = new QVBoxLayout(OptionsSheet);
  options->addWidget(GroupBox1);
  options->addWidget(GroupBox2);
  options->addStretch(1);
  // One filter object serves all the fields of its kind, and the form owns it. DelimiterEdit gets
  // none, so a sign such as "." can be typed there.
  auto* letters = new KeyFilter(this, [](QChar c) { return c.isLetter(); });
  for (Ui::TEdit* e : {MinuteEdit, HourEdit, DayEdit, WeekEdit}) e->installEventFilter(letters);
  auto* digits = new KeyFilter(this, [](QChar c) { return c.isDigit(); });
  for (Ui::TEdit* e : {WDayDurEdit, WDaymDurEdit, WWeekDurEdit, WWeekmDurEdit}) e->installEventFilter(digits);

  // "Detailes": built from the project detail layout at every showing.
  DetailsSheet = new Ui::TTabSheet(PageControl1, "DetailsSheet");
  DetailsSheet->setCaption(QStringLiteral("Detailes"));
  ScrollBox = new QScrollArea(DetailsSheet);
  ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
  fDetailArea = new QWidget;
  // The scroll area takes ownership of fDetailArea. It is not set to resize its widget, so
  // FormShow gives the area its size after each build.
  ScrollBox->setWidget(fDetailArea);
  (new QVBoxLayout(DetailsSheet))->addWidget(ScrollBox);
  // As a member, the renderer is destroyed before the base class deletes the child widgets it
  // works on.
  fDetails = std::make_unique<DetailLayoutRenderer>(fDetailArea);

  // "Advanced"
  AdvancedSheet = new Ui::TTabSheet(PageControl1, "AdvancedSheet");
  AdvancedSheet->setCaption(QStringLiteral("Advanced"));
  PublicGroupCB = new Ui::TComboBox(AdvancedSheet, "PublicGroupCB");
  PublicGroupCB->setStyle(Ui::TComboBox::DropDownList);
  ManagerLV = new Ui::TListView(AdvancedSheet, "ManagerLV");
  ManagerLV->setViewStyle(Ui::TListView::Report);
  ManagerLV->addColumn(QStringLiteral("User ID"), 100);
  ManagerLV->addColumn(QStringLiteral("Name"), 160);
  ManagerLV->setReadOnly(true);
  AddManagerButton = withText(new Ui::TBitBtn(AdvancedSheet, "AddManagerButton"), "&Add Manager");
  RemoveButton = withText(new Ui::TBitBtn(AdvancedSheet, "RemoveButton"), "&Remove");
  GroupBox3 = new Ui::TGroupBox(AdvancedSheet, "GroupBox3");
  GroupBox3->setTitle(QStringLiteral("State Model"));
  StateModelCB = new Ui::TComboBox(GroupBox3, "StateModelCB");
  DocStateModelCB = new Ui::TComboBox(GroupBox3, "DocStateModelCB");
  for (Ui::TComboBox* c : {StateModelCB, DocStateModelCB}) c->setStyle(Ui::TComboBox::DropDownList);
  auto* models = new QGridLayout(GroupBox3);
  models->addWidget(label(GroupBox3, "Label31", "Tasks:", StateModelCB), 0, 0);
  models->addWidget(StateModelCB, 0, 1);
  models->addWidget(label(GroupBox3, "Label32", "Documents:", DocStateModelCB), 1, 0);
  models->addWidget(DocStateModelCB, 1, 1);
  models->setColumnStretch(1, 1);
  BAUProjectChB = withText(new Ui::TCheckBox(AdvancedSheet, "BAUProjectChB"), "BAU Project");
  auto* advanced = new QGridLayout(AdvancedSheet);
  advanced->addWidget(label(AdvancedSheet, "Label30", "Public Group:", PublicGroupCB), 0, 0);
  advanced->addWidget(PublicGroupCB, 0, 1, 1, 2);
  advanced->addWidget(ManagerLV, 1, 0, 3, 2);
  advanced->addWidget(AddManagerButton, 1, 2);
  advanced->addWidget(RemoveButton, 2, 2);
  advanced->addWidget(GroupBox3, 4, 0, 1, 3);
  advanced->addWidget(BAUProjectChB, 5, 0, 1, 3);
  advanced->setRowStretch(3, 1);
  advanced->setColumnStretch(1, 1);

  // "Default View"
  DefaultViewSheet = new Ui::TTabSheet(PageControl1, "DefaultViewSheet");
  DefaultViewSheet->setCaption(QStringLiteral("Default View"));
  SaveCurrentViewAsDefaultBtn =
      withText(new Ui::TButton(DefaultViewSheet, "SaveCurrentViewAsDefaultBtn"), "Save Current View As Default");
  CustomizeDefaultViewBtn =
      withText(new Ui::TButton(DefaultViewSheet, "CustomizeDefaultViewBtn"), "Customize Default View");
  ClearDefaultViewBtn = withText(new Ui::TButton(DefaultViewSheet, "ClearDefaultViewBtn"), "Clear Default View");
  auto* view = new QVBoxLayout(DefaultViewSheet);
  for (Ui::TButton* b : {SaveCurrentViewAsDefaultBtn, CustomizeDefaultViewBtn, ClearDefaultViewBtn}) view->addWidget(b);
  view->addStretch(1);

  OKBtn = withText(new Ui::TButton(this, "OKBtn"), "OK");
  // OK gets no modal result here: OKBtnClick sets it only after everything is stored, so a failed
  // check leaves the form open.
  OKBtn->setDefault(true);
  CancelBtn = withText(new Ui::TButton(this, "CancelBtn"), "Cancel");
  CancelBtn->setCancel(true);
  HelpBtn = withText(new Ui::TButton(this, "HelpBtn"), "&Help");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  for (Ui::TButton* b : {OKBtn, CancelBtn, HelpBtn}) buttons->addWidget(b);
  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(8, 8, 8, 8);
  main->addWidget(PageControl1, 1);
  main->addLayout(buttons);

  QObject::connect(OKBtn, &QPushButton::clicked, this, ClientProgram::guard([this] { OKBtnClick(); }));
  QObject::connect(CancelBtn, &QPushButton::clicked, this, ClientProgram::guard([this] { CancelBtnClick(); }));
  QObject::connect(AddManagerButton, &QPushButton::clicked, this, ClientProgram::guard([this] { BitBtn1Click(); }));
  QObject::connect(RemoveButton, &QPushButton::clicked, this,
                   ClientProgram::guard([this] { ManagerRemActionExecute(); }));
  QObject::connect(SaveCurrentViewAsDefaultBtn, &QPushButton::clicked, this,
                   ClientProgram::guard([this] { SaveCurrentViewAsDefaultActionExecute(); }));
  QObject::connect(CustomizeDefaultViewBtn, &QPushButton::clicked, this,
                   ClientProgram::guard([this] { CustomizeDefaultViewActionExecute(); }));
  QObject::connect(ClearDefaultViewBtn, &QPushButton::clicked, this,
                   ClientProgram::guard([this] { ClearDefaultViewActionExecute(); }));
  // Remove depends on the selected row, so a change of selection has to update the buttons.
  ManagerLV->OnSelectionChanged = [this] { updateActions(); };
}

TProjectInfoForm::~TProjectInfoForm() {
  // Destroying another instance must not clear the global pointer.
  if (ProjectInfoForm == this) ProjectInfoForm = nullptr;
}

// For callers that do not need to know how the form was closed.
void TProjectInfoForm::show(Project* p, bool readOnly) { execute(p, readOnly); }

Ui::ModalResult TProjectInfoForm::execute(Project* p, bool readOnly) { return run(p, true, readOnly, false); }

Ui::ModalResult TProjectInfoForm::executeNew(Project* p) { return run(p, true, false, true); }

// The same form can be shown many times, so each start sets all the mode flags; one left from an
// earlier showing would otherwise carry over into this one.
Ui::ModalResult TProjectInfoForm::run(Project* p, bool given, bool readOnly, bool isNew) {
  project = p;
  fProjectGiven = given;
  fReadOnly = readOnly;
  newProject = isNew;
  hideDefaultView = isNew;
  return showModal();
}

void TProjectInfoForm::formShow() {
  ClientProgram::guarded([this] { FormShow(); });
  Ui::Form::formShow();
}

// Sets the up-down as well as the text, so that the arrows count on from the value shown.
void TProjectInfoForm::showDuration(Ui::TEdit* hours, Ui::TUpDown* hoursUpDown, Ui::TEdit* minutes,
                                    Ui::TUpDown* minutesUpDown, int h, int m) {
  hours->setText(QString::number(h));
  hoursUpDown->setPosition(h);
  minutes->setText(QString::number(m));
  minutesUpDown->setPosition(m);
}

// Loads the whole form, and the order matters. The enabled state is set for all controls first,
// because fillLists and the state model branch then override it for two combo boxes; lists are
// filled before an entry is selected in them; the buttons are updated last, once the managers and
// the view copy are known. Without a project only the visibility of the default view tab is set.
void TProjectInfoForm::FormShow() {
  DefaultViewSheet->setTabVisible(!newProject && !hideDefaultView);
  if (!project) return;
  ProjectOptions* options = project->options();
  const bool writable = AppLogic::AccessRights::instance().getAccess(project) == AppLogic::AccessRights::oarWrite;
  // A read-only request wins. Otherwise write access is needed, except for a project that is just
  // being made, which can be edited without it.
  const bool editable = !fReadOnly && (writable || newProject);
  setEditControlsEnabled(this, editable);
  // Nothing can be stored from a read-only showing; Cancel stays.
  OKBtn->setEnabled(editable);
  // The request counts for one showing; editable already holds its result.
  fReadOnly = false;
  fProjectGiven = false;

  NameEdit->setText(QString::fromUtf8(project->name().c_str()));
  RemoveButton->setEnabled(false);
  // Emptied before loading, so that manager changes abandoned in an earlier showing do not reach
  // the next OK.
  managers.clear();
  managersChanged = false;
  fillLists();

  // A new project that already has tasks (a template's copy, an import)
  // shows what it brought: its tasks' states belong to its models.
  TaskTreeNode* top = project->taskTreeRoot();
  // A new project with, say, 3 subnodes under its root is not fresh: it takes the options branch
  // below, and its state models are locked.
  const bool fresh = newProject && !(top && top->subNodeCount() > 0);
  if (fresh) {
    // Without any model the index is -1, which selects nothing.
    StateModelCB->setItemIndex(StateModelCB->count() > 0 ? 0 : -1);
    DocStateModelCB->setItemIndex(DocStateModelCB->count() > 0 ? 0 : -1);
    PublicGroupCB->setItemIndex(0);
    const QDate today = QDate::currentDate();
    StartDateDTP->setDate(today);
    FinishDateDTP->setDate(today.addDays(1));
    MinuteEdit->setText("m");
    HourEdit->setText("h");
    DayEdit->setText("d");
    WeekEdit->setText("w");
    // Eight hours a day and 40 a week, which makes five such days.
    showDuration(WDayDurEdit, UpDown2, WDaymDurEdit, UpDown3, 8, 0);
    showDuration(WWeekDurEdit, UpDown1, WWeekmDurEdit, UpDown4, 40, 0);
    DelimiterEdit->setText(".");
    BAUProjectChB->setChecked(false);
  } else if (options) {
    // State models are chosen once, when the project is made.
    StateModelCB->setItemIndex(StateModelCB->findData(QVariant::fromValue<void*>(project->taskStateModel())));
    // The entries carry the pointer of their model, so findData compares objects and not names; a
    // model that is not listed gives -1 and an empty box.
    DocStateModelCB->setItemIndex(DocStateModelCB->findData(QVariant::fromValue<void*>(project->docStateModel())));
    // Disabling does more than grey the box: OKBtnClick takes a model only from an enabled one, so
    // the models of an existing project are not passed on for writing.
    StateModelCB->setEnabled(false);
    DocStateModelCB->setEnabled(false);
    StartDateDTP->setDate(toQDate(options->startDate()));
    FinishDateDTP->setDate(toQDate(options->finishDate()));
    MinuteEdit->setText(QString::fromUtf8(options->minuteUnit().c_str()));
    HourEdit->setText(QString::fromUtf8(options->hourUnit().c_str()));
    DayEdit->setText(QString::fromUtf8(options->dayUnit().c_str()));
    WeekEdit->setText(QString::fromUtf8(options->weekUnit().c_str()));
    DelimiterEdit->setText(QString::fromUtf8(options->pbsSeparator().c_str()));
    BAUProjectChB->setChecked(project->isBau());
    // Each stored duration is one value and has to be split for its hours and minutes fields.
    const ProjectDialogs::HoursMinutes day = ProjectDialogs::hoursMinutesOf(options->workingDayDuration());
    const ProjectDialogs::HoursMinutes week = ProjectDialogs::hoursMinutesOf(options->workingWeekDuration());
    showDuration(WDayDurEdit, UpDown2, WDaymDurEdit, UpDown3, day.hours, day.minutes);
    showDuration(WWeekDurEdit, UpDown1, WWeekmDurEdit, UpDown4, week.hours, week.minutes);
  }

  managers = ProjectDialogs::managersOf(project, AppLogic::AccessRights::instance().account());
  // Updates the buttons too, but the view copy does not exist yet; the updateActions call at the
  // end sets them for good.
  fillManagerList();
  PageControl1->setCurrentWidget(GeneralSheet);
  if (NameEdit->isEnabled()) NameEdit->setFocus();

  defaultViewCopy = nullptr;
  // The default view buttons work on this copy, so nothing they do reaches writeProjectInfo unless
  // the user presses OK.
  inProjectInfoBlock([&] { defaultViewCopy = ProjectDialogs::copyDefaultView(project); });

  CommonRoot* common = DatabaseRoot::commonOf(project->storage());
  const AccountExtraParamDescrList* layout = common ? common->projectExtraParamDescrs() : nullptr;
  // The controls must exist before values can be loaded into them. Without a common root a null
  // layout is passed on.
  fDetails->build(layout);
  fDetailArea->resize(fDetails->layoutSize());
  auto* params = options ? dynamic_cast<AccountParams*>(options->accountParams()) : nullptr;
  // A fresh project has its stored details left out, like its other stored values.
  if (!fresh && params) fDetails->loadValues(params->details());
  updateActions();
}

// Fills the three combo boxes from the project's storage and enables both model boxes, undoing a
// lock from an earlier showing. Selecting a model is left to FormShow, as it depends on whether
// the project is fresh; the public group is selected here.
void TProjectInfoForm::fillLists() {
  CommonRoot* common = DatabaseRoot::commonOf(project->storage());
  StateModelCB->clear();
  StateModelCB->setEnabled(true);
  DocStateModelCB->clear();
  DocStateModelCB->setEnabled(true);
  if (TaskStateModelList* list = common ? common->taskStateModels() : nullptr)
    for (std::uint32_t i = 0; i < list->size(); ++i)
      if (TaskStateModel* m = list->at(i)) StateModelCB->addObject(QString::fromUtf8(m->name().c_str()), m);
  if (DocStateModelList* list = common ? common->docStateModels() : nullptr)
    for (std::uint32_t i = 0; i < list->size(); ++i)
      if (DocStateModel* m = list->at(i)) DocStateModelCB->addObject(QString::fromUtf8(m->name().c_str()), m);
  PublicGroupCB->clear();
  // Entry 0 means no group; OKBtnClick relies on that position.
  PublicGroupCB->addObject(QStringLiteral("[NONE]"), nullptr);
  // Stays 0, and so [NONE], when the project has no public group or the directory does not list
  // it.
  int current = 0;
  Vexil::Sync::SyncObject* group = project->options() ? project->options()->publicGroup() : nullptr;
  if (Accounts* directory = directoryOf(common))
    for (std::uint32_t i = 0; i < directory->groupCount(); ++i)
      if (AccountGroup* g = directory->group(i)) {
        const int index = PublicGroupCB->addObject(QString::fromUtf8(g->name().c_str()), g);
        if (g == group) current = index;
      }
  PublicGroupCB->setItemIndex(current);
}

// Row i of the list shows managers[i]. ManagerRemActionExecute erases by row number, so neither
// may be reordered without the other.
void TProjectInfoForm::fillManagerList() {
  ManagerLV->clear();
  for (Account* a : managers) {
    const int row = ManagerLV->addItem(QString::fromUtf8(a->userId().c_str()), a);
    ManagerLV->setSubItem(row, 1, QString::fromUtf8(a->fullName().c_str()));
    if (QStandardItem* item = ManagerLV->model()->item(row, 0)) item->setIcon(accountRowIcon(a));
  }
  updateActions();
}

// Has to be called after a change to the managers, the selection or the view copy.
// AddManagerButton and OKBtn keep the state FormShow gave them, and serve here as the test of
// whether this showing can be edited.
void TProjectInfoForm::updateActions() {
  RemoveButton->setEnabled(ManagerLV->selectedIndex() >= 0 && AddManagerButton->isEnabled());
  const bool copy = defaultViewCopy != nullptr;
  CustomizeDefaultViewBtn->setEnabled(copy);
  ClearDefaultViewBtn->setEnabled(copy);
  // Only the project's own window can give its current view.
  SaveCurrentViewAsDefaultBtn->setEnabled(project && captureWindowView && OKBtn->isEnabled() &&
                                          captureWindowView(project, nullptr));
}

// Appends the picked account to the form's own list; the project is written only by OK. A null
// account means that nobody was picked, and the list stays unmarked.
void TProjectInfoForm::BitBtn1Click() {
  if (!AddNewUserToGroupForm || !project) return;
  Account* a = AddNewUserToGroupForm->pickManager(project, nullptr);
  if (!a) return;
  managers.push_back(a);
  managersChanged = true;
  fillManagerList();
}

// The caption of a row is the user id, which the question shows. A confirmed removal changes only
// the form's list; OKBtnClick passes that list on together with managersChanged.
void TProjectInfoForm::ManagerRemActionExecute() {
  const int row = ManagerLV->selectedIndex();
  // No selection gives a negative row; erase must not get an index outside the vector.
  if (row < 0 || row >= int(managers.size())) return;
  const std::string text = Texts::formatMessage(9, {ManagerLV->itemCaption(row).toStdString()});
  if (!Ui::prompts().confirm(text)) return;
  managers.erase(managers.begin() + row);
  managersChanged = true;
  fillManagerList();
}

void TProjectInfoForm::SaveCurrentViewAsDefaultActionExecute() {
  // With a null view the call only asks whether the current view can be had; below, the same
  // function is given the view to fill.
  if (!project || !captureWindowView || !captureWindowView(project, nullptr)) return;
  // A copy made inside the block is kept only once the block has ended: a
  // retried run makes it again rather than reusing one rolled back.
  ProjectView* made = nullptr;
  inProjectInfoBlock([&] {
    // With a copy at hand, made stays null and the capture goes into that copy; otherwise a new
    // view is made to take it. Either way the result reaches writeProjectInfo only through
    // OKBtnClick.
    made = defaultViewCopy ? nullptr : ProjectDialogs::newViewFor(project);
    captureWindowView(project, made ? made : defaultViewCopy);
  });
  if (made) defaultViewCopy = made;
  updateActions();
}

// The edit form is given the copy itself, so its changes need no transfer back, and OKBtnClick
// passes them on with the copy.
void TProjectInfoForm::CustomizeDefaultViewActionExecute() {
  if (!defaultViewCopy || !ProjectViewEditForm) return;
  ProjectViewEditForm->view = defaultViewCopy;
  ProjectViewEditForm->showModal();
}

// Drops the copy, after which OKBtnClick hands a null view to writeProjectInfo. The customize and
// clear buttons go grey until a view is saved again.
void TProjectInfoForm::ClearDefaultViewActionExecute() {
  if (!defaultViewCopy) return;
  inProjectInfoBlock([&] { delete defaultViewCopy; });
  // Reset after the block and not inside it: a repeated run of the body still needs the pointer.
  defaultViewCopy = nullptr;
  updateActions();
}

// True when the details hold no bad number. The normalising call answers with the index of an
// offending control, or a negative value for none. That control must be a QLineEdit, since its
// text goes into the message and it gets the focus once its tab is in front.
bool TProjectInfoForm::numericDetailsValid() {
  const int bad = fDetails->normaliseNumericDetails();
  if (bad < 0) return true;
  auto* edit = qobject_cast<QLineEdit*>(fDetails->control(bad));
  Ui::prompts().message(notANumberMessage(edit->text().toStdString()), Ui::MessageKind::Error, Ui::mbOK);
  PageControl1->setCurrentWidget(DetailsSheet);
  edit->setFocus();
  return false;
}

// Checks everything before it writes anything: the details, then the unit words, then the
// durations. Each failure shows a message, brings its tab to the front and returns without a modal
// result, so the form stays open with the input intact.
void TProjectInfoForm::OKBtnClick() {
  if (!project) return;
  if (!numericDetailsValid()) return;
  ProjectDialogs::ProjectInfoValues v;
  v.name = NameEdit->text().toStdString();
  v.start = fromQDate(StartDateDTP->date());
  v.finish = fromQDate(FinishDateDTP->date());
  v.minuteUnit = MinuteEdit->text().toStdString();
  v.hourUnit = HourEdit->text().toStdString();
  v.dayUnit = DayEdit->text().toStdString();
  v.weekUnit = WeekEdit->text().toStdString();
  v.delimiter = DelimiterEdit->text().toStdString();
  // The durations travel as text, because durationsValid has to see what was entered; an empty
  // field or pasted letters would be lost in a conversion to numbers here.
  v.dayHours = WDayDurEdit->text().trimmed().toStdString();
  v.dayMinutes = WDaymDurEdit->text().trimmed().toStdString();
  v.weekHours = WWeekDurEdit->text().trimmed().toStdString();
  v.weekMinutes = WWeekmDurEdit->text().trimmed().toStdString();
  // The index follows the order of the edits array: 0 is the minute word, 2 the day word, and a
  // negative value means that no word was rejected.
  if (const int bad = ProjectDialogs::badUnitWord(v); bad >= 0) {
    Ui::TEdit* edits[] = {MinuteEdit, HourEdit, DayEdit, WeekEdit};
    Ui::prompts().message(AppLogic::appMessage(2, {edits[bad]->text().toStdString()}), Ui::MessageKind::Error,
                          Ui::mbOK);
    PageControl1->setCurrentWidget(OptionsSheet);
    edits[bad]->setFocus();
    return;
  }
  if (!ProjectDialogs::durationsValid(v)) {
    // Checked before any write: no state model is frozen for nothing.
    Ui::prompts().message("'' is not a valid integer value", Ui::MessageKind::Error, Ui::mbOK);
    PageControl1->setCurrentWidget(OptionsSheet);
    return;
  }
  const int group = PublicGroupCB->itemIndex();
  // The entry was added as an AccountGroup, so it is cast back to that type first and only then to
  // its base; going straight to SyncObject could give a wrong address. Index 0, [NONE], and -1, no
  // selection, both give null.
  v.publicGroup = group > 0 ? static_cast<Vexil::Sync::SyncObject*>(static_cast<AccountGroup*>(PublicGroupCB->object(group)))
                            : nullptr;
  v.bau = BAUProjectChB->isChecked();
  // A box locked by FormShow is skipped, so a model is put into v only when the user could choose
  // it.
  if (StateModelCB->isEnabled()) v.taskModel = static_cast<TaskStateModel*>(StateModelCB->object(StateModelCB->itemIndex()));
  if (DocStateModelCB->isEnabled())
    v.docModel = static_cast<DocStateModel*>(DocStateModelCB->object(DocStateModelCB->itemIndex()));
  v.managersChanged = managersChanged;
  v.managers = managers;
  // The project's values and its details go into one block, so that they are stored together or
  // not at all. The input was gathered beforehand, so a repeated run does not read the controls in
  // v again.
  inProjectInfoBlock([&] {
    ProjectDialogs::writeProjectInfo(project, v, defaultViewCopy);
    if (auto* params = dynamic_cast<AccountParams*>(project->options()->accountParams())) {
      // The values go into the details object that params hands out, so the change is announced on
      // params before it and marked there afterwards.
      params->beginModify();
      fDetails->storeValues(params->details());
      params->markModified();
    }
  });
  // Called only after the block has ended, so that the receiver finds the stored values. If the
  // block throws, neither this call nor the modal result is reached.
  if (projectChanged) projectChanged(project);
  setModalResult(Ui::ModalResult::Ok);
}

void TProjectInfoForm::CancelBtnClick() { setModalResult(Ui::ModalResult::Cancel); }

// The copy belongs to one showing and goes with it, after OK as well as after Cancel. The pointer
// is cleared afterwards so that no later step meets a deleted object.
void TProjectInfoForm::formClose(Ui::CloseAction& action) {
  if (defaultViewCopy) {
    ClientProgram::guarded([this] { inProjectInfoBlock([&] { delete defaultViewCopy; }); });
    defaultViewCopy = nullptr;
  }
  Ui::Form::formClose(action);
}
