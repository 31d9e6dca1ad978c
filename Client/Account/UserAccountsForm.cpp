// The users and groups window: construction, lists, commands.
#include "UserAccountsForm.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QSplitter>
#include <QVBoxLayout>

#include "AppHost.h"
#include "ClientDatabaseRoot.h"
#include "ClientSettingsPlatform.h"
#include "ConnectionNotices.h"
#include "DbAccounts.h"
#include "DesktopLayouts.h"
#include "GuardedCall.h"
#include "IconsEditor.h"
#include "ListViewStyles.h"
#include "MainLogic.h"
#include "MdiApp.h"
#include "Messages.h"
#include "NewGroupAddingForm.h"
#include "NewUserAddForm.h"
#include "UserAccountsRows.h"
#include "UserAccountsRules.h"
#include "Ui/Action.h"
#include "_exceptions.h"
#include "Ui/ButtonControls.h"
#include "Ui/ListView.h"
#include "Ui/MdiFrame.h"
#include "Ui/Menus.h"
#include "Ui/PanelControls.h"
#include "Ui/Shell.h"
#include "Ui/TextControls.h"
#include "Ui/ToolBar.h"

// Shows the users and groups of the open profile in a window with two pages and turns its commands
// into calls of the UserAccounts rules. The controls are built once in the constructor, while the
// lists are filled on showing and again after commands. Rows carry object ids instead of pointers,
// so each command looks its object up again and notices when it is gone. Add and edit run a modal
// dialog, pass its values to a rule function, refill the lists and select the row by id. Events
// mostly run through guarded, and the actions' enabling follows the current page and selection.
QPointer<TUserAccountsForm> UserAccountsForm;

using namespace UserAccounts;
using ClientProgram::guarded;

namespace {

// The page numbers follow the order in which buildPages creates the tabs. They are also stored
// with the desktop as the active page, so a changed order would reopen old desktops on the wrong
// page.
constexpr int kUsersPage = 0;
constexpr int kGroupsPage = 1;
// These numbers go into the lists' "Tag" property and are the key under which each list's view
// style is stored. Changing one loses the connection to styles already saved.
constexpr int kUsersListNumber = 6;
constexpr int kGroupsListNumber = 7;

QString qtext(const Vexil::String::String& s) { return QString::fromUtf8(s.c_str()); }

// A row of -1, meaning no selection, gives id 0. No account has that id, so the lookup that
// follows yields null and callers need no separate test.
std::uint32_t rowId(const Ui::TListView* list, int row) {
  return row < 0 ? 0 : static_cast<std::uint32_t>(list->itemData(row));
}

// Any answer other than Yes counts as a refusal, including a box closed without choosing.
bool askYesNo(int number, const std::string& text) {
  return AppLogic::AppHost::current().message(number, text, AppLogic::BoxKind::Confirmation,
                                              AppLogic::btYes | AppLogic::btNo) == AppLogic::Answer::Yes;
}

}  // namespace

TUserAccountsForm::TUserAccountsForm(QWidget* owner) : Ui::MdiChild("UserAccountsForm", "TUserAccountsForm") {
  // The current window flags are passed along because the setParent overload without them resets
  // the flags.
  if (owner) setParent(owner, windowFlags());
  build();
}

// The saved placement is only remembered here and applied in FormShow, once the window is being
// shown. With an application but no open profile the options are ignored.
TUserAccountsForm::TUserAccountsForm(QWidget* owner, AccountsFormDisplayOptions* options) : TUserAccountsForm(owner) {
  if (MdiApp* app = MdiApp::instance(); options && (!app || app->profile())) {
    fRestored = true;
    fSavedBounds = options->bounds();
    // Restoring starts one step smaller than the saved size, and the first paint adds the step
    // again.
    fShrunkBounds = options->boundsShrunk(1);
    const int page = options->activePage();
    // A stored page number outside the two pages is ignored. The window is not visible yet, so the
    // change handler does nothing and FormShow fills the page instead.
    if (page == kUsersPage || page == kGroupsPage) PageControl->setCurrentIndex(page);
  }
}

TUserAccountsForm::~TUserAccountsForm() {
  // Clears the global pointer only if it still names this window, so a newer window that has taken
  // its place stays reachable.
  if (UserAccountsForm == this) UserAccountsForm = nullptr;
}

// The order matters. The menus need the actions, and bindToolButtons comes last because it reads
// the current page and uses the toolbar buttons, Panel2 and the actions.
void TUserAccountsForm::build() {
  setWindowTitle(QStringLiteral("User Accounts"));
  setMinimumSize(200, 100);
  resize(640, 400);
  buildActions();
  buildToolbar();
  buildPages();
  UsersPM = buildMenu("UsersPM", View1, "View1", {AddUser, RemoveUser, EditUser}, true);
  GroupsPM = buildMenu("GroupsPM", View2, "View2", {AddGroup, RemoveGroup, EditGroup}, false);
  UsersPM->OnPopup = [this](Ui::TPopupMenu&) { UsersPMPopup(); };
  GroupsPM->OnPopup = [this](Ui::TPopupMenu&) { GroupsPMPopup(); };
  bindToolButtons();
}

void TUserAccountsForm::buildActions() {
  // Creates one action, stores it through the reference in its member and ties it to the method
  // that carries out the command.
  auto action = [this](Ui::Action*& a, const char* name, const char* caption, const char* hint,
                       void (TUserAccountsForm::*run)()) {
    a = new Ui::Action(this, name);
    a->setCaption(QString::fromUtf8(caption));
    if (hint) a->setHint(QString::fromUtf8(hint));
    // The enabling follows every command at once, not only the next idle pass.
    a->OnExecute = [this, run](Ui::Action&) {
      // The command runs inside guarded, and the enabling is refreshed after that, since a command
      // can change both rows and selection.
      guarded([this, run] { (this->*run)(); });
      updateActions();
    };
  };
  action(AddUser, "AddUser", "&Add User", "Add User", &TUserAccountsForm::AddUserExecute);
  action(RemoveUser, "RemoveUser", "&Remove User", "Remove User", &TUserAccountsForm::RemoveUserExecute);
  action(EditUser, "EditUser", "&Edit", "Edit User", &TUserAccountsForm::EditUserExecute);
  action(AddGroup, "AddGroup", "&Add Group", "Add Group", &TUserAccountsForm::AddGroupExecute);
  action(RemoveGroup, "RemoveGroup", "&Remove Group", "Remove Group", &TUserAccountsForm::RemoveGroupExecute);
  action(EditGroup, "EditGroup", "&Edit", "Edit Group", &TUserAccountsForm::EditGroupExecute);
  action(Sendmail, "Sendmail", "Send &Mail", nullptr, &TUserAccountsForm::SendmailExecute);
  // Each action has its own rule, so whichever one runs first is up to date.
  for (Ui::Action* a : {RemoveUser, EditUser, Sendmail})
    a->OnUpdate = [this](Ui::Action& self) { self.setEnabled(userSelected()); };
  for (Ui::Action* a : {RemoveGroup, EditGroup})
    a->OnUpdate = [this](Ui::Action& self) { self.setEnabled(groupSelected()); };
  for (Ui::Action* a : {AddUser, RemoveUser, EditUser, AddGroup, RemoveGroup, EditGroup, Sendmail}) addAction(a);
}

void TUserAccountsForm::buildToolbar() {
  ToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  auto button = [this](const char* name) {
    auto* b = new Ui::TToolButton(ToolBar, name);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
  };
  AddBtn = button("AddBtn");
  RemoveBtn = button("RemoveBtn");
  EditBtn = button("EditBtn");
  // The cast is unchecked: ToolbarPanel must already have a box layout when this runs.
  auto* row = static_cast<QBoxLayout*>(ToolbarPanel->layout());
  // Label and filter share one panel, so bindToolButtons can hide both together on the groups
  // page.
  Panel2 = new Ui::TPanel(ToolbarPanel, "Panel2");
  Panel2->setFrameShape(QFrame::NoFrame);
  auto* filter = new QHBoxLayout(Panel2);
  filter->setContentsMargins(8, 0, 8, 0);
  GroupCB = new Ui::TComboBox(Panel2, "GroupCB");
  GroupCB->setFixedWidth(126);
  Label1 = new Ui::TLabel(Panel2, "Label1");
  Label1->setText(QStringLiteral("From Group:"));
  Label1->setBuddy(GroupCB);
  filter->addWidget(Label1);
  filter->addWidget(GroupCB);
  row->addWidget(Panel2);
  row->addStretch(1);
  CloseBtn = new Ui::TBitBtn(ToolbarPanel, "CloseBtn");
  CloseBtn->setText(QStringLiteral("Close"));
  CloseBtn->setToolTip(QStringLiteral("Close"));
  row->addWidget(CloseBtn);
  QObject::connect(CloseBtn, &QPushButton::clicked, this, [this] { guarded([this] { CloseBtnClick(); }); });
  // This signal also fires when the program changes the index. GroupCBChange tells the two apart
  // by fFillingGroupFilter.
  QObject::connect(GroupCB, &QComboBox::currentIndexChanged, this, [this] { guarded([this] { GroupCBChange(); }); });
}

void TUserAccountsForm::buildPages() {
  auto* body = new QVBoxLayout(clientArea());
  body->setContentsMargins(0, 0, 0, 0);
  PageControl = new Ui::TPageControl(clientArea(), "PageControl");
  PageControl->setDocumentMode(true);
  body->addWidget(PageControl);
  UsersTab = new Ui::TTabSheet(PageControl, "UsersTab");
  UsersTab->setCaption(QStringLiteral("  Users  "));
  GroupsTab = new Ui::TTabSheet(PageControl, "GroupsTab");
  GroupsTab->setCaption(QStringLiteral(" Groups  "));

  auto list = [this](QWidget* parent, const char* name, int tag) {
    auto* l = new Ui::TListView(parent, name);
    // applyListViewStyles and setListViewStyle read this number back to find the list's stored
    // style.
    l->setProperty("Tag", tag);
    l->setReadOnly(true);
    l->setViewStyle(Ui::TListView::Report);
    return l;
  };
  auto* usersLayout = new QVBoxLayout(UsersTab);
  usersLayout->setContentsMargins(0, 0, 0, 0);
  UserLV = list(UsersTab, "UserLV", kUsersListNumber);
  UserLV->addColumn(QStringLiteral("User ID"), 100);
  UserLV->addColumn(QStringLiteral("Name"), 151);
  UserLV->addColumn(QStringLiteral("Organisation"), 200);
  UserLV->addColumn(QStringLiteral("e-mail"), 150);
  usersLayout->addWidget(UserLV);

  auto* groupsLayout = new QVBoxLayout(GroupsTab);
  groupsLayout->setContentsMargins(0, 0, 0, 0);
  Splitter1 = new QSplitter(Qt::Horizontal, GroupsTab);
  Splitter1->setObjectName(QStringLiteral("Splitter1"));
  GroupLV = list(Splitter1, "GroupLV", kGroupsListNumber);
  GroupLV->setMinimumWidth(255);
  GroupLV->addColumn(QStringLiteral("Group name"), 160);
  GroupLV->addColumn(QStringLiteral("Description"), 151);
  GroupUsersLV = list(Splitter1, "GroupUsersLV", 0);
  // The first caption stays empty until a group is selected, and GroupLVChange then puts the
  // group's name into it.
  GroupUsersLV->addColumn(QString(), 100);
  GroupUsersLV->addColumn(QStringLiteral("Name"), 200);
  Splitter1->addWidget(GroupLV);
  Splitter1->addWidget(GroupUsersLV);
  // Only the group list has a stretch factor, so it takes the extra width when the window grows.
  Splitter1->setStretchFactor(0, 1);
  Splitter1->setSizes({400, 181});
  groupsLayout->addWidget(Splitter1);

  UserLV->OnDblClick = [this](int) { guarded([this] { UserLVDblClick(); }); };
  GroupLV->OnDblClick = [this](int) { guarded([this] { GroupLVDblClick(); }); };
  UserLV->OnSelectionChanged = [this] { updateActions(); };
  GroupLV->OnSelectionChanged = [this] {
    // The member list follows the selection first, and the enabling is refreshed after it.
    guarded([this] { GroupLVChange(); });
    updateActions();
  };
  QObject::connect(PageControl, &QTabWidget::currentChanged, this, [this] {
    // While the window is being built or restored it is not visible, and page changes are left to
    // FormShow, which handles the page once at the end.
    if (isVisible()) guarded([this] { PageControlChange(); });
  });
  for (Ui::TListView* l : {UserLV, GroupLV}) {
    l->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(l, &QWidget::customContextMenuRequested, this, [this, l](const QPoint&) {
      // The menu is looked up at the click because build creates both menus only after the pages.
      Ui::TPopupMenu* menu = l == UserLV ? UsersPM : GroupsPM;
      // The signal's point is relative to the widget, while the popup is placed by the cursor's
      // position on the screen.
      const QPoint at = QCursor::pos();
      menu->popup(at.x(), at.y());
    });
  }
}

// Builds a context menu from the given actions, a separator and a "View" submenu with the four
// list styles. The submenu item is handed back through the reference, so the popup handlers can
// update its check marks.
Ui::TPopupMenu* TUserAccountsForm::buildMenu(const char* name, Ui::TMenuItem*& view, const char* viewName,
                                             std::initializer_list<Ui::Action*> actions, bool withMail) {
  auto* menu = new Ui::TPopupMenu(this, name);
  int n = 0;
  const std::string prefix = name;
  for (Ui::Action* a : actions) {
    // The item names are numbered from 1, for example "UsersPMItem1" to "UsersPMItem3" for the
    // three user commands.
    auto* mi = new Ui::TMenuItem(this, prefix + "Item" + std::to_string(++n));
    mi->setBoundAction(a);
    menu->add(mi);
  }
  if (withMail) {
    auto* mi = new Ui::TMenuItem(this, "Sendmail1");
    mi->setBoundAction(Sendmail);
    menu->add(mi);
  }
  menu->add(new Ui::TMenuItem(this, prefix + "Separator", QStringLiteral("-")));
  view = new Ui::TMenuItem(this, viewName, QStringLiteral("View"));
  menu->add(view);
  const char* captions[] = {"Large Images", "Small Images", "List", "Details"};
  const char* names[] = {"LargeImages", "SmallImages", "List", "Report"};
  for (int style = 0; style < 4; ++style) {
    // The suffix keeps names apart between the two menus: "List1" belongs to the users menu and
    // "List2" to the groups menu.
    auto* mi = new Ui::TMenuItem(this, std::string(names[style]) + (withMail ? "1" : "2"),
                                 QString::fromUtf8(captions[style]));
    mi->setRadioItem(true);
    mi->OnClick = [this, style](Ui::TMenuItem&) { guarded([this, style] { setListViewStyle(style); }); };
    view->add(mi);
  }
  return menu;
}

Accounts* TUserAccountsForm::accounts() const { return accountDirectory(); }

// Gives null when no database root is open or it is of another type, and callers then work without
// a stored desktop.
ClientDatabaseRoot* TUserAccountsForm::profileRoot() const {
  return dynamic_cast<ClientDatabaseRoot*>(AppLogic::AppHost::current().databaseRoot());
}

bool TUserAccountsForm::usersPageActive() const { return PageControl->currentIndex() == kUsersPage; }

// Finds the row that carries an object id, or -1. The latter happens, for instance, when the group
// filter hides a user who was just added.
int TUserAccountsForm::rowOfObject(const Ui::TListView* list, std::uint32_t id) {
  for (int row = 0; row < list->itemCount(); ++row)
    if (rowId(list, row) == id) return row;
  return -1;
}

// Resolves the selection through the id each time. The result is null without a directory, without
// a selected row, or when the account has been removed since the list was filled.
Account* TUserAccountsForm::selectedAccount() const {
  Accounts* dir = accounts();
  return dir ? accountOfId(*dir, rowId(UserLV, UserLV->selectedIndex())) : nullptr;
}

// ---- showing ----

void TUserAccountsForm::formShow() {
  Ui::MdiChild::formShow();
  guarded([this] { FormShow(); });
}

void TUserAccountsForm::FormShow() {
  applyListViewStyles();
  // Comes before the users list is filled, because fillUserList reads the filter's current item.
  fillGroupFilter();
  fSizeNudge = 0;
  if (AppLogic::isDesktopRestoring() && fRestored) {
    const FormBounds& saved = fSavedBounds;
    // The codes match saveDesktopState: 1 is minimized, 2 is maximized, and any other value opens
    // the window normally.
    const Ui::WindowState state = saved.windowState == 1   ? Ui::WindowState::Minimized
                                  : saved.windowState == 2 ? Ui::WindowState::Maximized
                                                           : Ui::WindowState::Normal;
    setWindowState(state);
    if (state == Ui::WindowState::Normal) {
      // Asks paintEvent to add the missing step to the right and bottom edges. It is set only for
      // a normal window, since the other states take no saved bounds here.
      fSizeNudge = 1;
      const FormBounds& shrunk = fShrunkBounds;
      setBounds(Ui::Rect{shrunk.left, shrunk.top, shrunk.left + shrunk.width, shrunk.top + shrunk.height});
    }
  } else if (frame() && frame()->mdiChildCount() <= 1) {
    // A window that is not being restored opens maximized when it is the only child of the frame.
    setWindowState(Ui::WindowState::Maximized);
  }
  PageControlChange();
  // Fills the users list whichever page is open. PageControlChange may just have filled it with
  // the first row selected, and this second fill starts over and selects none.
  fillUserList(-1);
}

void TUserAccountsForm::paintEvent(QPaintEvent* event) {
  // Runs at the first paint only and puts the filter on its first item, all users.
  if (fFirstPaint) {
    fFirstPaint = false;
    // Chosen by the program: the users list is not rebuilt.
    fFillingGroupFilter = true;
    if (GroupCB->count() > 0) GroupCB->setCurrentIndex(0);
    fFillingGroupFilter = false;
  }
  // Adds the step left out when restoring: with a nudge of 1, a window of 639 by 399 becomes 640
  // by 400.
  if (fSizeNudge) {
    Ui::Rect r = bounds();
    r.right += fSizeNudge;
    r.bottom += fSizeNudge;
    // Reset before setBounds, because a resize can cause another paint and the window would then
    // grow again.
    fSizeNudge = 0;
    setBounds(r);
  }
  Ui::MdiChild::paintEvent(event);
}

void TUserAccountsForm::formClose(Ui::CloseAction& action) {
  Ui::MdiChild::formClose(action);
  // Overrides whatever the base class chose, so closing destroys the window instead of hiding it.
  action = Ui::CloseAction::Free;
}

void TUserAccountsForm::saveDesktopState(ProfileDesktop& desktop) {
  FormBounds b;
  const Ui::Rect r = bounds();
  // Writes the codes that FormShow reads back, so the two mappings must change together.
  switch (windowState()) {
    case Ui::WindowState::Normal: b.windowState = 0; break;
    case Ui::WindowState::Minimized: b.windowState = 1; break;
    case Ui::WindowState::Maximized: b.windowState = 2; break;
  }
  b.top = r.top;
  b.left = r.left;
  b.height = r.height();
  b.width = r.width();
  saveDisplayOptions(&desktop, b, PageControl->currentIndex());
}

// Points the three toolbar buttons at the commands of the current page and shows the group filter
// on the users page only.
void TUserAccountsForm::bindToolButtons() {
  const bool users = usersPageActive();
  // A button keeps every action it was given and then shows a menu arrow:
  // only the page's action stays.
  const auto bind = [](Ui::TToolButton* b, Ui::Action* a) {
    // The loop goes over the list that actions() returned, so removing actions from the button
    // does not disturb it.
    for (QAction* old : b->actions()) b->removeAction(old);
    b->setAction(a);
  };
  bind(AddBtn, users ? AddUser : AddGroup);
  bind(RemoveBtn, users ? RemoveUser : RemoveGroup);
  bind(EditBtn, users ? EditUser : EditGroup);
  Panel2->setVisible(users);
}

void TUserAccountsForm::PageControlChange() {
  if (usersPageActive()) {
    // A list that already has rows is kept with its selection when the page changes. Only an empty
    // one is filled, with its first row selected.
    if (UserLV->itemCount() == 0) fillUserList(0);
  } else {
    if (GroupLV->itemCount() == 0) fillGroupList(0);
  }
  bindToolButtons();
  updateActions();
}

// ---- lists ----

void TUserAccountsForm::fillUserList(int select) {
  Accounts* dir = accounts();
  // Clearing comes before the directory check, so without a directory the list ends up empty
  // instead of showing old users.
  UserLV->clear();
  if (!dir) return;
  // An empty filter box reports -1, which is treated as item 0 and so lists all users.
  const std::vector<Account*> users = usersOfFilter(*dir, GroupCB->currentIndex() < 0 ? 0 : GroupCB->currentIndex());
  // Painting is off while rows are added, so the list is drawn once instead of after each row.
  UserLV->setUpdatesEnabled(false);
  for (Account* a : users) {
    // The icon editor may not exist. The rows then get image -1 and no icon is set below.
    const int image = IconsEdit ? IconsEdit->getAccountImageIndex(a, true, 0) : -1;
    const int row = UserLV->addItem(qtext(a->userId()), nullptr, image);
    UserLV->setItemData(row, a->getId());
    UserLV->setSubItem(row, 1, qtext(a->fullName()));
    UserLV->setSubItem(row, 2, QString::fromStdString(orgNodeName(*a)));
    UserLV->setSubItem(row, 3, qtext(a->email()));
    if (IconsEdit) UserAccountsView::setRowIcon(*UserLV, row, IconsEdit->DImList, &IconsEdit->LargDList, image);
  }
  UserLV->setUpdatesEnabled(true);
  // A select value past the end takes the last row: 5 with three rows gives row 2. With -1 no row
  // is selected here.
  if (select >= 0 && UserLV->itemCount() > 0) UserLV->setSelectedIndex(std::min(select, UserLV->itemCount() - 1));
  updateActions();
}

void TUserAccountsForm::fillGroupList(int select) {
  Accounts* dir = accounts();
  GroupLV->clear();
  if (!dir) return;
  for (std::uint32_t i = 0; i < dir->groupCount(); ++i) {
    AccountGroup* g = dir->group(i);
    const int image = IconsEdit ? IconsEdit->getGroupImageIndex(g, 0) : -1;
    const int row = GroupLV->addItem(qtext(g->name()), nullptr, image);
    GroupLV->setItemData(row, g->getId());
    GroupLV->setSubItem(row, 1, qtext(g->description()));
    if (IconsEdit) UserAccountsView::setRowIcon(*GroupLV, row, IconsEdit->DImList, &IconsEdit->LargDList, image);
  }
  if (select >= 0 && GroupLV->itemCount() > 0) GroupLV->setSelectedIndex(std::min(select, GroupLV->itemCount() - 1));
  // Called directly because with -1 no row is selected here, and the member list must still be
  // brought in line with the new rows.
  GroupLVChange();
  updateActions();
}

void TUserAccountsForm::fillGroupMembers(std::uint32_t groupId) {
  Accounts* dir = accounts();
  AccountGroup* group = dir ? groupOfId(*dir, groupId) : nullptr;
  // The group of the row is gone, for example removed by another user. The error comes before the
  // clear below, so the members shown so far stay.
  if (!group) throw Vexil::Exceptions::UserException(Texts::msg(63).c_str());
  GroupUsersLV->clear();
  for (Account* a : membersOf(*dir, *group)) {
    const int row = GroupUsersLV->addItem(qtext(a->userId()), nullptr, 0);
    GroupUsersLV->setItemData(row, a->getId());
    GroupUsersLV->setSubItem(row, 1, qtext(a->fullName()));
  }
}

void TUserAccountsForm::fillGroupFilter() {
  Accounts* dir = accounts();
  // The group is looked up before the box is cleared, because clearing loses the index.
  const AccountGroup* remembered = dir ? groupOfFilterItem(*dir, GroupCB->currentIndex()) : nullptr;
  // Clearing, adding and selecting all change the index. The flag keeps GroupCBChange from
  // rebuilding the users list for each of these steps.
  fFillingGroupFilter = true;
  GroupCB->clear();
  // The entry for all users must be first and the groups must follow in directory order, since the
  // filter functions translate between item and group by position.
  GroupCB->addItem(QString::fromStdString(Texts::msg(208)));
  if (dir)
    for (std::uint32_t i = 0; i < dir->groupCount(); ++i) GroupCB->addItem(qtext(dir->group(i)->name()));
  // A remembered group that is no longer in the directory selects item 0, all users.
  GroupCB->setCurrentIndex(dir ? filterItemOf(*dir, remembered) : 0);
  fFillingGroupFilter = false;
}

void TUserAccountsForm::applyListViewStyles() {
  ClientDatabaseRoot* root = profileRoot();
  const ProfileDesktop* desktop = root ? root->profileDesktop() : nullptr;
  for (Ui::TListView* list : {UserLV, GroupLV, GroupUsersLV})
    list->setViewStyle(ListViewStyles::storedListStyle(desktop, list->property("Tag").toInt()));
}

// Stores and applies the style for the main list of the current page only. The member list keeps
// its own.
void TUserAccountsForm::setListViewStyle(int style) {
  ClientDatabaseRoot* root = profileRoot();
  Ui::TListView* list = usersPageActive() ? UserLV : GroupLV;
  ListViewStyles::storeListStyle(root ? root->profileDesktop() : nullptr, list->property("Tag").toInt(), style);
  list->setViewStyle(style);
}

// ---- events ----

void TUserAccountsForm::GroupCBChange() {
  if (!fFillingGroupFilter) fillUserList(0);
}

void TUserAccountsForm::GroupLVChange() {
  const int row = GroupLV->selectedIndex();
  if (row >= 0) {
    // The caption is taken from the row, but it is set only after fillGroupMembers has succeeded.
    // If that throws, the old heading stays with the old members.
    const std::string name = GroupLV->itemCaption(row).toStdString();
    fillGroupMembers(rowId(GroupLV, row));
    GroupUsersLV->setColumnCaption(0, QString::fromStdString(membersCaption(name)));
  } else {
    GroupUsersLV->clear();
    GroupUsersLV->setColumnCaption(0, QString());
  }
}

void TUserAccountsForm::UserLVDblClick() {
  // The enabling is brought up to date before it is asked. A double click without a selected row
  // therefore opens no dialog.
  RemoveUserUpdate();
  if (EditUser->isEnabled()) EditUserExecute();
}

void TUserAccountsForm::GroupLVDblClick() {
  // As for users: the state is refreshed first, so the edit runs only with a group selected on the
  // visible page.
  RemoveGroupUpdate();
  if (EditGroup->isEnabled()) EditGroupExecute();
}

// The page is part of the test because a selection on the hidden page survives a page change and
// must not enable the commands there.
bool TUserAccountsForm::userSelected() const { return usersPageActive() && UserLV->selectedIndex() >= 0; }

bool TUserAccountsForm::groupSelected() const { return !usersPageActive() && GroupLV->selectedIndex() >= 0; }

// Refreshes all commands that need a selected user, not only the removal.
void TUserAccountsForm::RemoveUserUpdate() {
  for (Ui::Action* a : {RemoveUser, EditUser, Sendmail}) a->update();
}

void TUserAccountsForm::RemoveGroupUpdate() {
  for (Ui::Action* a : {RemoveGroup, EditGroup}) a->update();
}

void TUserAccountsForm::updateActions() {
  RemoveUserUpdate();
  RemoveGroupUpdate();
}

void TUserAccountsForm::SendmailExecute() {
  Account* a = selectedAccount();
  if (!a) return;
  // Percent-encoded; an address that would pass parameters opens nothing.
  const std::string email = a->email().c_str();
  // A user without an address still gets an empty mail window. Any other address goes through
  // mailLink, whose empty result means that nothing is opened.
  const std::string link = email.empty() ? std::string("mailto:") : ConnectionNotices::mailLink(email);
  if (!link.empty()) Ui::shell().open(link);
}

// Compares item positions with the numeric value of the list's style, so it works only while the
// submenu keeps the order of the style values.
void TUserAccountsForm::checkStyleItems(Ui::TMenuItem* view, const Ui::TListView* list) {
  const int style = static_cast<int>(list->viewStyle());
  for (int i = 0; i < view->count(); ++i) view->item(i)->setChecked(i == style);
}

void TUserAccountsForm::UsersPMPopup() {
  // The popup can open before the next idle pass, so enabling and check marks are set right before
  // it appears.
  RemoveUserUpdate();
  checkStyleItems(View1, UserLV);
}

void TUserAccountsForm::GroupsPMPopup() {
  RemoveGroupUpdate();
  checkStyleItems(View2, GroupLV);
}

void TUserAccountsForm::CloseBtnClick() { close(); }

// ---- commands ----

void TUserAccountsForm::AddUserExecute() {
  Accounts* dir = accounts();
  if (!NewUserAddForm || !dir) return;
  // A null account makes this an addition. EditUserExecute sets the account instead, and as the
  // dialog object is shared, each command must set it before showing.
  NewUserAddForm->fAccount = nullptr;
  if (NewUserAddForm->showModal() != Ui::ModalResult::Ok) return;
  TNewUserAddForm* dialog = NewUserAddForm;
  // The dialog writes its custom details through the hook while addUser is at work, so they go to
  // the new account itself.
  Account* added = addUser(*dir, dialog->values(), WriteHooks{[dialog](Account& a) { dialog->writeDetails(a); }, {}, {}});
  fillUserList(-1);
  // The new row's position is known only after the refill, so it is searched by id. If the filter
  // hides the user, the search gives -1.
  if (added) UserLV->setSelectedIndex(rowOfObject(UserLV, added->getId()));
}

void TUserAccountsForm::EditUserExecute() {
  Accounts* dir = accounts();
  Account* account = selectedAccount();
  if (!NewUserAddForm || !dir || !account) return;
  // Taken before the dialog opens. The write and the later selection go by this id, not by a row
  // or pointer from before the dialog.
  const std::uint32_t id = account->getId();
  NewUserAddForm->fAccount = account;
  // Determined before anything is written, because the edit itself may take the administrator
  // right away. If there is no other administrator, editUser leaves built-in memberships as they
  // are.
  const bool otherAdministrator = findOtherAdministrator(*dir, account) != nullptr;
  // Values of details that have left the layout are dropped before the dialog opens, and this
  // stays done even if the user cancels.
  purgeDeletedDetails(*account);
  if (NewUserAddForm->showModal() != Ui::ModalResult::Ok) return;
  TNewUserAddForm* dialog = NewUserAddForm;
  WriteHooks hooks;
  hooks.writeDetails = [dialog](Account& a) { dialog->writeDetails(a); };
  hooks.forgetAccountIcon = [](const Account& a) {
    // The icon editor keeps images by account. Forgetting the image lets the refill below fetch
    // one that fits the new colour.
    if (IconsEdit) IconsEdit->forgetAccountImage(&a);
  };
  editUser(*dir, id, dialog->values(), otherAdministrator, hooks);
  fillUserList(-1);
  UserLV->setSelectedIndex(rowOfObject(UserLV, id));
}

void TUserAccountsForm::RemoveUserExecute() {
  Accounts* dir = accounts();
  const int row = UserLV->selectedIndex();
  if (!dir || row < 0) return;
  Account* account = accountOfId(*dir, rowId(UserLV, row));
  // Removed meanwhile by another user.
  if (!account) throw Vexil::Exceptions::UserException(Texts::msg(63).c_str());
  // Ends without a message when the removal would leave no administrator.
  if (!mayRemoveUser(*dir, account)) return;
  if (!askYesNo(9, Texts::formatMessage(9, {UserLV->itemCaption(row).toStdString()}))) return;
  removeUser(*dir, rowId(UserLV, row));
  // Selects the row above the removed one: removing row 3 selects row 2, and removing row 0
  // selects the new row 0.
  const int next = std::max(row - 1, 0);
  // Only this row is taken out, so the rest of the list is not rebuilt after the removal.
  UserLV->removeItem(row);
  if (UserLV->itemCount() > 0) UserLV->setSelectedIndex(next);
}

void TUserAccountsForm::AddGroupExecute() {
  Accounts* dir = accounts();
  if (!NewGroupAddingForm || !dir) return;
  NewGroupAddingForm->fGroup = nullptr;
  // Set each time, because an earlier edit of a built-in group may have left the shared dialog
  // locked.
  NewGroupAddingForm->setEditable(true);
  if (NewGroupAddingForm->showModal() != Ui::ModalResult::Ok) return;
  AccountGroup* added = addGroup(*dir, NewGroupAddingForm->values());
  fillGroupList(-1);
  if (added) GroupLV->setSelectedIndex(rowOfObject(GroupLV, added->getId()));
  fillUserList(-1);
  // The filter box lists the groups by name and position, so it must be rebuilt to offer the new
  // one.
  fillGroupFilter();
}

void TUserAccountsForm::EditGroupExecute() {
  Accounts* dir = accounts();
  const int row = GroupLV->selectedIndex();
  if (!NewGroupAddingForm || !dir || row < 0) return;
  // By the row's object id: a list older than the model names no other group.
  const std::uint32_t id = rowId(GroupLV, row);
  AccountGroup* group = groupOfId(*dir, id);
  if (!group) throw Vexil::Exceptions::UserException(Texts::msg(63).c_str());
  NewGroupAddingForm->fGroup = group;
  // Locks the dialog for built-in groups, whose name and rights editGroup would not change anyway.
  NewGroupAddingForm->setEditable(!group->isBuiltIn());
  if (NewGroupAddingForm->showModal() != Ui::ModalResult::Ok) return;
  WriteHooks hooks;
  hooks.forgetGroupIcon = [](const AccountGroup& g) {
    if (IconsEdit) IconsEdit->forgetGroupImage(&g);
  };
  // Looks the group up by id again, so a group removed while the dialog was open raises the
  // "Accounts modified" error instead of changing another one.
  editGroup(*dir, id, NewGroupAddingForm->values(), hooks);
  fillGroupList(-1);
  GroupLV->setSelectedIndex(rowOfObject(GroupLV, id));
  fillUserList(-1);
}

void TUserAccountsForm::RemoveGroupExecute() {
  Accounts* dir = accounts();
  const int row = GroupLV->selectedIndex();
  if (!dir || row < 0) return;
  const std::uint32_t id = rowId(GroupLV, row);
  AccountGroup* group = groupOfId(*dir, id);
  if (!group) throw Vexil::Exceptions::UserException(Texts::msg(63).c_str());
  // Built-in groups are refused silently, before the question is asked.
  if (!mayRemoveGroup(group)) return;
  if (!askYesNo(12, Texts::formatMessage(12, {GroupLV->itemCaption(row).toStdString()}))) return;
  removeGroup(*dir, id);
  const int next = std::max(row - 1, 0);
  GroupLV->removeItem(row);
  fillGroupList(-1);
  // Must come before fillUserList, which reads the filter's index. The positions of later groups
  // have moved by one, so the old box no longer matches the directory.
  fillGroupFilter();
  fillUserList(-1);
  // The refill above selected no row, so the neighbour of the removed group is chosen here.
  if (GroupLV->itemCount() > 0) GroupLV->setSelectedIndex(next);
  // Brings the member list in line in both cases, including the one where no group is left and it
  // has to be emptied.
  GroupLVChange();
}
