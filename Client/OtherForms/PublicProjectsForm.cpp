/*
 * Runs the modal list of public projects and opens a picked one in a read-only window. execute()
 * prepares the form before showing it: view style, BAU flag, empty rows, visibility of the group
 * box, then the fill, which reads the box to build its filter. An administrator's fill goes
 * through fillGroups and GroupCBChange, any other user's straight to fillPublicProjects. Rows
 * carry object ids, which selectedProject looks up in the storage again when Show or a double
 * click needs the project. The list's tag ties it to the view style kept in the profile desktop.
 */
#include "PublicProjectsForm.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBoxLayout>
#include <QCursor>
#include <QIcon>
#include <QScreen>
#include <QStandardItemModel>
#include <QStyle>

#include "AppHost.h"
#include "ClientDatabaseRoot.h"
#include "DbAccounts.h"
#include "DbOrgStruct.h"
#include "DesktopLayouts.h"
#include "FormUtils.h"
#include "GuardedCall.h"
#include "OrgNodeTree.h"
#include "ProjectFormNonMdi.h"
#include "ProjectModel.h"
#include "ProjectWindowController.h"
#include "PublicProjectList.h"
#include "SelectProjectChanges.h"
#include "TreeGrid.h"
#include "Ui/ButtonControls.h"
#include "Ui/Components.h"
#include "Ui/ImageList.h"
#include "Ui/ListView.h"
#include "Ui/Menus.h"
#include "Ui/PanelControls.h"
#include "Ui/TextControls.h"
#include "Ui/ToolBar.h"
#include "_OdbStorage.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

QPointer<TPublicProjectsForm> PublicProjectsForm;

namespace {

constexpr const char* kTagProperty = "Tag";

QImage standardImage(QStyle::StandardPixmap which, int size) {
  return QApplication::style()->standardIcon(which).pixmap(size, size).toImage();
}

Ui::TButton* publicFormButton(QWidget* parent, std::string_view name, const char* caption) {
  auto* b = new Ui::TButton(parent, name);
  b->setText(QString::fromUtf8(caption));
  b->setMinimumWidth(75);
  return b;
}

DatabaseRoot* databaseRoot() { return AppLogic::AppHost::current().databaseRoot(); }

// A QToolBar shows its widgets through actions, so the action that holds the button has to be
// switched; hiding the button itself would not last.
void setToolButtonVisible(Ui::TToolBar* bar, QWidget* publicFormButton, bool visible) {
  if (!bar || !publicFormButton) return;
  for (QAction* a : bar->actions())
    if (bar->widgetForAction(a) == publicFormButton) a->setVisible(visible);
}

}  // namespace

TPublicProjectsForm::TPublicProjectsForm(QWidget* parent)
    : Ui::Form("PublicProjectsForm", "TPublicProjectsForm", parent) {
  setWindowTitle(QStringLiteral("Public Project List"));
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint);
  resize(511, 315);
  // The size grip in the corner.
  setSizeGripEnabled(true);

  ImageList = std::make_unique<Ui::ImageList>(16, 16);
  ImageList->add(standardImage(QStyle::SP_FileIcon, 16));
  ImageList1 = std::make_unique<Ui::ImageList>(32, 32);
  ImageList1->add(standardImage(QStyle::SP_FileIcon, 32));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  ListView = new Ui::TListView(this, "ListView");
  // applyListViewStyles finds the list by this property, and setListViewStyle stores under the
  // same number. The two must agree, or a chosen style would not come back.
  ListView->setProperty(kTagProperty, PublicProjects::kListTag);
  ListView->setViewStyle(Ui::TListView::Report);
  ListView->addColumn(QStringLiteral("Project Name"), 200);
  ListView->addColumn(QStringLiteral("Manager"), 150);
  ListView->addColumn(QStringLiteral("Description"), 150);
  ListView->OnSelectionChanged = [this] { ClientProgram::guarded([this] { ListViewChange(); }); };
  ListView->OnDblClick = [this](int) { ClientProgram::guarded([this] { ListViewDblClick(); }); };
  layout->addWidget(ListView, 1);
  buildBottomPanel();
  layout->addWidget(Panel1);
  buildPopupMenu();
}

// Defined here, where Ui::ImageList is a complete type, as the owning pointers need to delete it.
TPublicProjectsForm::~TPublicProjectsForm() = default;

void TPublicProjectsForm::buildBottomPanel() {
  Panel1 = new Ui::TPanel(this, "Panel1");
  Panel1->setFrameShape(QFrame::NoFrame);
  Panel1->setFixedHeight(35);
  auto* row = new QHBoxLayout(Panel1);
  row->setContentsMargins(8, 0, 16, 0);
  row->setSpacing(6);
  Label5 = new Ui::TLabel(Panel1, "Label5");
  Label5->setText(QStringLiteral("For Group:"));
  GroupCB = new Ui::TComboBox(Panel1, "GroupCB");
  GroupCB->setStyle(Ui::TComboBox::DropDownList);
  GroupCB->setFixedWidth(158);
  Label5->setBuddy(GroupCB);
  QObject::connect(GroupCB, qOverload<int>(&QComboBox::currentIndexChanged), this,
                   [this](int) { ClientProgram::guarded([this] { GroupCBChange(); }); });
  ShowButton = publicFormButton(Panel1, "ShowButton", "&Show");
  ShowButton->setDefault(true);
  ShowButton->setAutoDefault(true);
  CloseButton = publicFormButton(Panel1, "CloseButton", "&Close");
  CloseButton->setCancel(true);
  CloseButton->setModalResult(Ui::ModalResult::Cancel);
  setButtonResult(CloseButton, Ui::ModalResult::Cancel);
  QObject::connect(ShowButton, &QPushButton::clicked, this,
                   [this] { ClientProgram::guarded([this] { ShowButtonClick(); }); });
  row->addWidget(Label5);
  row->addWidget(GroupCB);
  row->addStretch(1);
  row->addWidget(ShowButton);
  row->addWidget(CloseButton);
}

void TPublicProjectsForm::buildPopupMenu() {
  PopupMenu1 = new Ui::TPopupMenu(this, "PopupMenu1");
  struct Item {
    Ui::TMenuItem** field;
    const char* name;
    const char* caption;
  };
  // The order is the meaning: an item's position is the view style it sets, from 0 for large
  // images to 3 for details. PopupMenu1Popup lists the items in the same order, so a change here
  // must be made there too.
  const Item items[] = {{&LargeImages1, "LargeImages1", "Large Images"},
                        {&SmallImages1, "SmallImages1", "Small Images"},
                        {&List1, "List1", "List"},
                        {&Report1, "Report1", "Details"}};
  int style = 0;
  for (const Item& item : items) {
    auto* menuItem = new Ui::TMenuItem(this, item.name, QString::fromUtf8(item.caption));
    menuItem->setRadioItem(true);
    // The style is captured by value, because the counter moves on with the next item.
    menuItem->OnClick = [this, style](Ui::TMenuItem&) {
      ClientProgram::guarded([this, style] { setListViewStyle(style); });
    };
    PopupMenu1->add(menuItem);
    *item.field = menuItem;
    ++style;
  }
  PopupMenu1->OnPopup = [this](Ui::TPopupMenu&) { PopupMenu1Popup(); };
  ListView->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(ListView, &QWidget::customContextMenuRequested, this, [this](const QPoint&) {
    PopupMenu1Popup();
    const QPoint at = QCursor::pos();
    PopupMenu1->popup(at.x(), at.y());
  });
}

// Null when there is no database root, no common part, or accounts of another type. groupEntries
// then offers just its first entry, and isListed refuses any other.
const Accounts* TPublicProjectsForm::accounts() const {
  DatabaseRoot* root = databaseRoot();
  return root && root->common() ? dynamic_cast<const Accounts*>(root->accounts()) : nullptr;
}

// ---- the entry point ----

void TPublicProjectsForm::execute(bool bauOnly) {
  VTRACE(1, "TPublicProjectsForm::execute(%d)", bauOnly ? 1 : 0);
  applyListViewStyles();
  fBauOnly = bauOnly;
  clearRows();
  const Account* account = AppLogic::AppHost::current().currentAccount();
  const bool administrator = account && account->isSystemAdministrator();
  // This has to come before the fill, since fillPublicProjects takes the box's hidden state as the
  // sign of whether the group box decides.
  GroupCB->setVisible(administrator);
  Label5->setVisible(administrator);
  ShowButton->setEnabled(false);
  if (administrator)
    fillGroups();
  else
    fillPublicProjects(OrgStructPicker::orgStructOf(databaseRoot()), fBauOnly);
  showModal();
}

void TPublicProjectsForm::formShow() {
  Ui::Form::formShow();
  // The window's own half size is taken off the screen's centre. On a free area of 1920 x 1040 at
  // the origin, a 511 x 315 window goes to 959 - 255 = 704 and 519 - 157 = 362.
  if (QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
}

// ---- filling ----

void TPublicProjectsForm::fillGroups() {
  // The first entry added to an empty combo box becomes current and signals a change. The flag
  // makes GroupCBChange ignore that, so the list is not filled while the box is half built.
  // Restore clears the flag if an exception leaves the function early.
  fFillingGroups = true;
  struct Restore {
    bool& flag;
    ~Restore() { flag = false; }
  } restore{fFillingGroups};
  GroupCB->clear();
  for (const std::string& entry : PublicProjects::groupEntries(accounts()))
    GroupCB->addItem(QString::fromStdString(entry));
  fFillingGroups = false;
  // Signals are held back so that choosing the first entry cannot start a fill of its own. The
  // direct call below then fills the list exactly once, also when entry 0 was current already and
  // no signal would have come.
  GroupCB->blockSignals(true);
  GroupCB->setCurrentIndex(0);
  GroupCB->blockSignals(false);
  GroupCBChange();
}

void TPublicProjectsForm::clearRows() {
  ListView->clear();
  // No row is left to show; ListViewChange enables the button again once one is selected.
  ShowButton->setEnabled(false);
}

void TPublicProjectsForm::fillPublicProjects(OrgStructRoot* root, bool bauOnly) {
  // The form is filled before it is shown, so the test below uses isHidden(): isVisible() would
  // still be false for an administrator's box.
  PublicProjects::ListFilter filter = PublicProjects::filterFor(AppLogic::AppHost::current().currentAccount(), bauOnly);
  // The group box decides while it is there (an administrator).
  filter.byGroupBox = !GroupCB->isHidden();
  // An empty box has index -1, which is taken as entry 0.
  filter.groupEntry = GroupCB->currentIndex() < 0 ? 0 : GroupCB->currentIndex();
  std::vector<PublicProjects::Row> rows;
  // The structure may be fetched while it is walked: one client block.
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    // The rows outlive the block, but only their texts and ids go into the list; the project
    // pointers are dropped when this function returns.
    rows = PublicProjects::publicProjectRows(root, filter, accounts());
  });
  ListView->setUpdatesEnabled(false);
  // One icon holds both the 16 and the 32 pixel image, so the small and large view styles can each
  // take the fitting one.
  QIcon icon(QPixmap::fromImage(ImageList->image(0)));
  icon.addPixmap(QPixmap::fromImage(ImageList1->image(0)));
  for (const PublicProjects::Row& row : rows) {
    const int at = ListView->addItem(QString::fromStdString(row.caption), nullptr, 0);
    ListView->setItemData(at, row.projectId);
    ListView->setSubItem(at, 1, QString::fromStdString(row.managers));
    ListView->setSubItem(at, 2, QString::fromStdString(row.description));
    if (QStandardItem* item = ListView->model()->item(at, 0)) item->setIcon(icon);
  }
  ListView->setUpdatesEnabled(true);
  ListViewChange();
}

// Gives null when no row is selected, there is no storage, the id is free again, or the object
// found is not a Project. ShowButtonClick then does nothing.
Project* TPublicProjectsForm::selectedProject() const {
  const int row = ListView->selectedIndex();
  DatabaseRoot* root = databaseRoot();
  Vexil::Odb::OdbStorage* storage = root ? root->storage() : nullptr;
  if (row < 0 || !storage) return nullptr;
  // Rows keep the project's id: a refresh meanwhile may have removed it.
  const auto id = static_cast<std::uint32_t>(ListView->itemData(row));
  if (id == 0 || !storage->isAllocated(id)) return nullptr;
  return dynamic_cast<Project*>(storage->findObject(id));
}

// ---- handlers ----

void TPublicProjectsForm::ListViewChange() { ShowButton->setEnabled(ListView->selectedIndex() >= 0); }

void TPublicProjectsForm::ListViewDblClick() {
  // The button's state stands for the selection, so a double click with no selected row opens
  // nothing.
  if (ShowButton->isEnabled()) ShowButtonClick();
}

void TPublicProjectsForm::ShowButtonClick() {
  Project* project = selectedProject();
  if (!project) return;
  const Account* account = AppLogic::AppHost::current().currentAccount();
  // The milestone button depends on the account's right, and no account means no button. The last
  // argument keeps the columns fixed.
  showProject(this, project, account && account->canViewMilestoneChart(), false);
  // Reached only after the project window is closed and freed, so the keyboard goes back to the
  // list.
  ListView->currentView()->setFocus();
}

void TPublicProjectsForm::GroupCBChange() {
  if (fFillingGroups) return;
  clearRows();
  fillPublicProjects(OrgStructPicker::orgStructOf(databaseRoot()), fBauOnly);
}

// ---- the read-only project window ----

TProjectFormNonMdi* TPublicProjectsForm::makeReadOnlyWindow(QWidget* owner, Project* project, bool milestone,
                                                            bool columns) {
  // Starts from the ordinary project window and takes away what could change the project: edit
  // controls, column editing, row commands and the task menu. The caller owns the result and has
  // to delete it; showProject does so after the modal run.
  auto* window = new TProjectFormNonMdi(owner, project);
  setEditControlsEnabled(window, false);
  TreeGrid& grid = window->controller().grid();
  for (int id = 0; id < static_cast<int>(grid.fAllColumns.size()); ++id) grid.setColumnReadOnly(id, true);
  // Only the column-moving bit is set or cleared; the grid's other options stay as they are.
  grid.setOptions(columns ? grid.options() | Ui::goColMoving : grid.options() & ~Ui::goColMoving);
  window->setColumnOptionsEnabled(columns);
  // The grid's read-only mode: no cell edits, no row commands.
  grid.fEmpty = true;
  window->controller().updateMenus();

  window->Panel2->setVisible(false);
  if (window->TasksMMI) window->TasksMMI->setVisible(false);
  window->Panel3->setFixedHeight(30);
  window->Panel3->setVisible(true);
  window->ToolBar1->setVisible(true);
  setToolButtonVisible(window->ToolBar1, window->ZoomOutBtn, true);
  setToolButtonVisible(window->ToolBar1, window->ZoomInBtn, true);
  // Inserting into the layout makes Panel3 the parent of both widgets, so the tool bar stays
  // visible when ToolbarPanel is hidden below. Panel2 moves along but remains hidden.
  if (auto* strip = qobject_cast<QBoxLayout*>(window->Panel3->layout())) {
    strip->insertWidget(0, window->ToolBar1);
    strip->insertWidget(1, window->Panel2);
  }
  // What is left of the document tool-bar row (the MDI close publicFormButton) has
  // no use outside the main window.
  window->ToolbarPanel->setVisible(false);
  window->pnlLogCloseClick();
  setToolButtonVisible(window->ToolBar1, window->MailstoneTBtn, milestone);
  return window;
}

void TPublicProjectsForm::showProject(QWidget* owner, Project* project, bool milestone, bool columns) {
  if (!project) return;
  VTRACE(1, "TPublicProjectsForm::showProject(%s)", project->name().c_str());
  // The guarded pointer turns null if the window is destroyed during its modal run, and the delete
  // at the end is then a no-op instead of a second free.
  QPointer<TProjectFormNonMdi> window = makeReadOnlyWindow(owner, project, milestone, columns);
  window->showModal();
  // Closing frees the window later; it goes now, before its project may.
  delete window.data();
}

// ---- view styles ----

void TPublicProjectsForm::PopupMenu1Popup() {
  // The marks are worked out from the view each time the menu opens, so they are right however the
  // style was set. A style outside 0 to 3 would leave all four unchecked.
  const int style = ListView->viewStyle();
  Ui::TMenuItem* items[] = {LargeImages1, SmallImages1, List1, Report1};
  for (int i = 0; i < 4; ++i) items[i]->setChecked(i == style);
}

void TPublicProjectsForm::setListViewStyle(int style) {
  // With a root of another type the desktop passed on is null; the view on screen changes all the
  // same.
  auto* root = dynamic_cast<ClientDatabaseRoot*>(databaseRoot());
  SelectProject::storeListStyle(root ? root->profileDesktop() : nullptr, PublicProjects::kListTag, style);
  ListView->setViewStyle(style);
}

void TPublicProjectsForm::applyListViewStyles() {
  auto* root = dynamic_cast<ClientDatabaseRoot*>(databaseRoot());
  const ProfileDesktop* desktop = root ? root->profileDesktop() : nullptr;
  for (QObject* component : Ui::components(this)) {
    // The class name check is what makes the static_cast below valid.
    if (Ui::componentClassName(component) != "TListView") continue;
    const int tag = component->property(kTagProperty).toInt();
    // A list without the property reads as tag 0 and keeps its present style.
    if (tag != 0) static_cast<Ui::TListView*>(component)->setViewStyle(SelectProject::storedListStyle(desktop, tag));
  }
}
