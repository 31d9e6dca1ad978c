/*
 * Builds and starts the window from which the to-do, timesheet and approvals views derive.
 * Construction only makes the controls and clears the members; initView later sets what the
 * account may see and fills the user box. The first paint then selects the remembered box entry,
 * takes its account as the shown one, creates the event handler and has the view fill the grid.
 * Accounts are kept as object ids and looked up in the storage at each use, so a lookup may give
 * null. The service callbacks may be unset, which also gives null.
 */
#include "TodoAndTimesheetBaseForm.h"

#include <QHBoxLayout>
#include <QSplitter>
#include <QVBoxLayout>

#include "CombiGrid.h"
#include "DbAccounts.h"
#include "DbRoot.h"
#include "ProjectModel.h"
#include "DesktopLayouts.h"
#include "FormTranslation.h"
#include "IconsEditor.h"
#include "TodoRowObjects.h"
#include "TodoUserBox.h"
#include "TodoViewRules.h"
#include "Ui/Action.h"
#include "Ui/ButtonControls.h"
#include "Ui/DateFormat.h"
#include "Ui/Components.h"
#include "Ui/Menus.h"
#include "Ui/PanelControls.h"
#include "Ui/TextControls.h"
#include "Ui/Timer.h"
#include "Ui/ToolBar.h"
#include "_SyncTransactBlock.h"
#include "_assert.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace {

// Giving the panel to the constructor installs the layout on it and makes the panel its owner, so
// callers only add widgets or change the margins.
QHBoxLayout* rowOf(QWidget* panel) {
  auto* row = new QHBoxLayout(panel);
  row->setContentsMargins(2, 2, 2, 2);
  row->setSpacing(4);
  return row;
}

}  // namespace

TTodoAndTimesheetBaseForm::TTodoAndTimesheetBaseForm(const char* name, const char* className,
                                                     TodoViews::TodoViewServices services)
    : Ui::MdiChild(name, className), fServices(std::move(services)) {
  newViewSteps();
  // Without a current account the id stays 0.
  if (Account* me = currentAccount()) fInitialAccount = me->getId();
  createGrid();
}

TTodoAndTimesheetBaseForm::TTodoAndTimesheetBaseForm(const char* name, const char* className,
                                                     TodoAndTimesheetFormDisplayOptions* options,
                                                     TodoViews::TodoViewServices services)
    : Ui::MdiChild(name, className), fServices(std::move(services)) {
  VEXIL_ASSERT(options != nullptr, "_options");
  newViewSteps();
  // Has to follow newViewSteps, which sets this pointer to null. No grid is made here, so code
  // that can run before the restore has finished must test fGrid.
  fRestoreOptions = options;
}

// Steps shared by both constructors: the form, cleared period members, and
// the locked maximised window of an account that manages no projects.
void TTodoAndTimesheetBaseForm::newViewSteps() {
  resize(627, 330);
  setWindowTitle(QStringLiteral(" "));
  buildForm();
  fShownElements.clear();
  fWeekStart = fWeekEnd = Vexil::DateTime::GDateTime();
  fPeriodStart = fPeriodEnd = 0;
  Account* me = currentAccount();
  // A missing account counts as one without the manager right, so the window is locked then too.
  if (!me || !me->canManageProjects()) {
    fLockedMaximized = true;
    // Only the window state: the view is shown when the frame takes it.
    QWidget::setWindowState(Qt::WindowMaximized);
    // The hints are added first and the unwanted ones masked out last, which leaves a title bar
    // without buttons or system menu.
    setWindowFlags((windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint) &
                   ~(Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint));
  }
  fRestoreOptions = nullptr;
  fStoredExpandedRows.clear();
  fSortColumn = -1;
  fSortAscending = false;
  fShownAccount = 0;
}

TTodoAndTimesheetBaseForm::~TTodoAndTimesheetBaseForm() {
  // The handler leaves the storage's events before the rows go.
  fEventHandler.reset();
  fShownElements.clear();
  // The grid goes while the form's child widgets still exist; Qt deletes those in the base
  // destructor, after this body and the members.
  fGrid.reset();
}

// Nothing here depends on the account, since newViewSteps runs this before it asks for one. What
// depends on the account is shown or hidden in initView.
void TTodoAndTimesheetBaseForm::buildForm() {
  buildToolbar();
  QWidget* client = clientArea();
  auto* box = new QVBoxLayout(client);
  box->setContentsMargins(0, 0, 0, 0);
  box->setSpacing(0);
  // Says why the view is empty; hidden while it shows rows.
  EmptyHint = new Ui::TLabel(client, "EmptyHint");
  EmptyHint->setWordWrap(true);
  EmptyHint->setContentsMargins(6, 3, 6, 3);
  EmptyHint->setVisible(false);
  box->addWidget(EmptyHint);
  Splitter1 = new QSplitter(Qt::Vertical, client);
  Splitter1->setObjectName(QStringLiteral("Splitter1"));
  Splitter1->setHandleWidth(3);
  Splitter1->setChildrenCollapsible(false);
  // With the splitter as its parent the memo becomes a pane without an addWidget call.
  NotsMemo = new Ui::TMemo(Splitter1, "NotsMemo");
  NotsMemo->setReadOnly(true);
  NotsMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  NotsMemo->setMinimumHeight(33);
  // Stretch 1 gives the splitter the height that the hint above does not need.
  box->addWidget(Splitter1, 1);
  buildMenus();
  ChangeTimer = std::make_unique<Ui::Timer>();
  ChangeTimer->setInterval(4000);
  ChangeTimer->OnTimer = [this] { ChangeTimerTimer(); };
}

void TTodoAndTimesheetBaseForm::buildToolbar() {
  // The first parameter refers to the member pointer itself, so each call fills that member.
  // Naming the form as the connection's context ends the connection with the form.
  auto button = [&](Ui::TToolButton*& b, const char* name, const char* text, void (TTodoAndTimesheetBaseForm::*click)()) {
    b = new Ui::TToolButton(ToolBar, name);
    b->setText(text);
    b->setToolTip(text);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    QObject::connect(b, &QToolButton::clicked, this, [this, click] { (this->*click)(); });
  };
  button(PrintButton, "PrintButton", "Print", &TTodoAndTimesheetBaseForm::PrintButtonClick);
  button(PreviewButton, "PreviewButton", "Preview", &TTodoAndTimesheetBaseForm::PreviewButtonClick);
  button(PageSetupButton, "PageSetupButton", "Page Setup", &TTodoAndTimesheetBaseForm::PageSetupButtonClick);
  ToolBar->setImages(IconsEdit ? &IconsEdit->TodoTshIL : nullptr);

  // The cast is unchecked: ToolbarPanel must already carry a box layout. Panel1 goes in at index
  // 1, the user strip at the end.
  auto* bar = static_cast<QBoxLayout*>(ToolbarPanel->layout());
  Panel1 = new Ui::TPanel(ToolbarPanel, "Panel1");
  Panel1->setFrameShape(QFrame::NoFrame);
  Panel1->setFixedWidth(149);
  bar->insertWidget(1, Panel1);

  PlatUserCBPanel = new Ui::TPanel(ToolbarPanel, "PlatUserCBPanel");
  PlatUserCBPanel->setFrameShape(QFrame::NoFrame);
  PlatUserCBPanel->setFixedSize(237, 30);
  auto* right = rowOf(PlatUserCBPanel);
  // Replaces the margins set by rowOf so that the fixed widths add up: 187 for the user panel, 4
  // spacing, 44 for the button and 2 at the right make the strip's 237.
  right->setContentsMargins(0, 0, 2, 0);
  UserCBPanel = new Ui::TPanel(PlatUserCBPanel, "UserCBPanel");
  UserCBPanel->setFrameShape(QFrame::NoFrame);
  UserCBPanel->setFixedSize(187, 30);
  auto* user = rowOf(UserCBPanel);
  Label1 = new Ui::TLabel(UserCBPanel, "Label1");
  Label1->setText(QStringLiteral("&User:"));
  UserCb = new Ui::TComboBox(UserCBPanel, "UserCb");
  UserCb->setStyle(Ui::TComboBox::DropDownList);
  UserCb->setFixedWidth(154);
  // The buddy makes the label's mnemonic, the U after the ampersand, move the focus to the combo
  // box.
  Label1->setBuddy(UserCb);
  user->addWidget(Label1);
  user->addWidget(UserCb);
  CloseBtn = new Ui::TButton(PlatUserCBPanel, "CloseBtn");
  CloseBtn->setText(QStringLiteral("Close"));
  CloseBtn->setFixedWidth(44);
  QObject::connect(CloseBtn, &QPushButton::clicked, this, [this] { CloseBtnClick(); });
  right->addWidget(UserCBPanel);
  right->addWidget(CloseBtn);
  bar->addWidget(PlatUserCBPanel);
}

void TTodoAndTimesheetBaseForm::buildMenus() {
  MainMenu = new Ui::TMainMenu(this, "MainMenu");
  MainMI = new Ui::TMenuItem(this, "MainMI", QStringLiteral("Todo/Timesheet"));
  DocumMI = new Ui::TMenuItem(this, "DocumMI", QStringLiteral("Document"));
  MainMI->setGroupIndex(4);
  DocumMI->setGroupIndex(4);
  DocumMI->setVisible(false);
  MainMenu->add(MainMI);
  MainMenu->add(DocumMI);
  setMainMenu(MainMenu);
  DocPopupMenu = new Ui::TPopupMenu(this, "DocPopupMenu");

  // The actions must exist before the menus: buildSharedMenus binds the action members, and a null
  // one would leave its item unbound.
  buildActionList();
  buildSharedMenus();

  FixPopupMenu = new Ui::TPopupMenu(this, "FixPopupMenu");
  auto item = [&](Ui::TMenuItem*& i, const char* name, const char* caption, void (TTodoAndTimesheetBaseForm::*click)()) {
    i = new Ui::TMenuItem(this, name, QString::fromUtf8(caption));
    i->OnClick = [this, click](Ui::TMenuItem&) { (this->*click)(); };
    FixPopupMenu->add(i);
  };
  item(EditColumnsMI, "EditColumnsMI", "Edit Columns", &TTodoAndTimesheetBaseForm::EditColumnsMIClick);
  item(HideColumnMI, "HideColumnMI", "Hide Column", &TTodoAndTimesheetBaseForm::HideColumnMIClick);
  item(SortAscendingMI, "SortAscendingMI", "Sort Ascending", &TTodoAndTimesheetBaseForm::SortAscendingMIClick);
  item(SortDescendingMI, "SortDescendingMI", "Sort Descending", &TTodoAndTimesheetBaseForm::SortDescendingMIClick);
  SortAscendingMI->setRadioItem(true);
  SortDescendingMI->setRadioItem(true);
  SortAscendingMI->setGroupIndex(1);
  SortDescendingMI->setGroupIndex(1);
}

// ---- services ----

Account* TTodoAndTimesheetBaseForm::currentAccount() const {
  return fServices.currentAccount ? fServices.currentAccount() : nullptr;
}

Vexil::Odb::OdbStorage* TTodoAndTimesheetBaseForm::dataStorage() const {
  DatabaseRoot* root = fServices.databaseRoot ? fServices.databaseRoot() : nullptr;
  return root ? root->storage() : nullptr;
}

// The cast gives null when the id no longer leads to an account, so callers must test the result.
Account* TTodoAndTimesheetBaseForm::shownAccount() const {
  return dynamic_cast<Account*>(TodoViews::liveObject(dataStorage(), fShownAccount));
}

Account* TTodoAndTimesheetBaseForm::userBoxAccount(int index) const {
  // An empty combo box reports index -1, which ends here as null.
  if (!UserCb || index < 0 || index >= UserCb->count()) return nullptr;
  const auto id = UserCb->itemData(index).toUInt();
  return dynamic_cast<Account*>(TodoViews::liveObject(dataStorage(), id));
}

// ---- set-up ----

void TTodoAndTimesheetBaseForm::initView() {
  fMarkReadElement = 0;
  fMarkReadEnabled = true;
  fFirstDayColumn = 6;
  fLastUserBoxIndex = 0;
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    Account* me = currentAccount();
    const bool manager = me && me->canManageProjects();
    // The approvals view designs the user box hidden.
    UserCBPanel->setVisible(!UserCBPanel->isHidden() && manager);
    PlatUserCBPanel->setVisible(manager);
    fMenuColumn = 0;
    // Until the first paint clears this flag, viewedAccount answers from fUserBoxIndex, because no
    // account is shown yet.
    fFirstPaintPending = true;
    // Has to come after the visibility calls, since fillUserBox passes on whether UserCBPanel is
    // hidden.
    fillUserBox();
  });
  Texts::translateForm(this);
}

void TTodoAndTimesheetBaseForm::fillUserBox() {
  // Qt makes the first item added to an empty combo box current and signals it; the flag tells
  // such changes from a choice by the user.
  fFillingUserBox = true;
  DatabaseRoot* root = fServices.databaseRoot ? fServices.databaseRoot() : nullptr;
  const auto* accounts = root ? dynamic_cast<const Accounts*>(root->accounts()) : nullptr;
  const Account* initial = dynamic_cast<Account*>(TodoViews::liveObject(dataStorage(), fInitialAccount));
  const TodoViews::UserBoxFill fill = TodoViews::userBoxEntries(
      accounts, currentAccount(), initial, !UserCBPanel->isHidden(), [this](Account* a) { return canShowAccount(a); });
  // The item data carries the account's id, which userBoxAccount reads back and resolves.
  for (const TodoViews::UserBoxEntry& entry : fill.entries)
    UserCb->addItem(QString::fromUtf8(entry.text.c_str()), QVariant::fromValue(entry.accountId));
  // Only remembered here; firstPaint makes the selection.
  fUserBoxIndex = fill.index;
  fFillingUserBox = false;
}

void TTodoAndTimesheetBaseForm::paintEvent(QPaintEvent* event) {
  Ui::MdiChild::paintEvent(event);
  // A view whose restore was refused has no grid and must not start the fill.
  if (fFirstPaintPending && fGrid) firstPaint();
}

void TTodoAndTimesheetBaseForm::firstPaint() {
  if (!fFirstPaintPending) return;
  fFillingUserBox = true;
  UserCb->setCurrentIndex(fUserBoxIndex);
  fFillingUserBox = false;
  // Cleared before the fill, so a paint event arriving during it cannot start a second one.
  fFirstPaintPending = false;
  firstFill();
}

void TTodoAndTimesheetBaseForm::firstFill() {
  Account* account = userBoxAccount(UserCb->currentIndex());
  fShownAccount = account ? account->getId() : 0;
  // The handler is built for shownAccount(), so the id above must be set first. With id 0 there
  // may be no account and then no handler is made.
  ensureEventHandler();
  fGrid->beginUpdate(true);
  try {
    fillGrid();
  } catch (...) {
    // Closes the update level on failure as well; otherwise the grid would remain inside an
    // update.
    fGrid->endUpdate(2, nullptr, 0);
    throw;
  }
  fGrid->endUpdate(2, nullptr, 0);
}

void TTodoAndTimesheetBaseForm::showEmptyHint(const std::string& text) {
  EmptyHint->setText(QString::fromStdString(text));
  EmptyHint->setVisible(!text.empty());
}

void TTodoAndTimesheetBaseForm::ensureEventHandler() {
  // Keeps the existing handler, so repeated calls are harmless; a call that found no account can
  // be followed by one that does.
  if (fEventHandler) return;
  if (Account* account = shownAccount())
    fEventHandler = std::make_unique<TodoViews::TodoAndTimesheetEventHandler>(*this, account);
}

// ---- the MDI child's hooks ----

void TTodoAndTimesheetBaseForm::beginUpdate() {
  if (fEventHandler) fEventHandler->suspend();
}

void TTodoAndTimesheetBaseForm::endUpdate() {
  if (fEventHandler) fEventHandler->resume();
}

void TTodoAndTimesheetBaseForm::formClose(Ui::CloseAction& action) {
  // Stops the timer first, so it does not fire between closing and freeing the form.
  ChangeTimer->setEnabled(false);
  // For good: the form is freed after this.
  if (fEventHandler) fEventHandler->suspend();
  Ui::MdiChild::formClose(action);
  // Set after the base call, so Free stands whatever the base class chose.
  action = Ui::CloseAction::Free;
}

void TTodoAndTimesheetBaseForm::CloseBtnClick() { close(); }

void TTodoAndTimesheetBaseForm::loadDayNames() {
  // fDayNames starts as seven empty strings; this fills it from the locale's short names and its
  // first day of the week.
  const Ui::LocaleFacts& facts = Ui::localeFacts();
  fDayNames = TodoViews::viewDayNamesFromSundayFirst(facts.shortDayNames, facts.firstDayOfWeek);
}
