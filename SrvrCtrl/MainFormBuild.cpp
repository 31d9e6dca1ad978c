// The main window's components and layout.
#include <QAbstractItemView>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenuBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include "HandlerGuard.h"
#include "KeyFilters.h"
#include "MainForm.h"
#include "Pictures.h"
#include "Ui/Action.h"
#include "Ui/Components.h"
#include "Ui/ListView.h"
#include "Ui/Menus.h"
#include "Ui/PanelControls.h"
#include "Ui/ToolBar.h"
#include "Ui/TreeView.h"

namespace Monitor {

namespace {

// A null shortcut leaves the action without a key, and a null handler leaves OnExecute unset, as
// for HelpAction. A given handler is moved into the closure and runs through guarded() on each
// execution, so the callers pass plain lambdas.
Ui::Action* makeAction(QObject* owner, std::string_view name, const char* caption, const char* shortcut,
                       std::function<void()> handler) {
  auto* action = new Ui::Action(owner, name);
  action->setCaption(QString::fromUtf8(caption));
  if (shortcut) action->setShortcut(QKeySequence(QString::fromUtf8(shortcut)));
  if (handler) action->OnExecute = [handler = std::move(handler)](Ui::Action&) { guarded(handler); };
  return action;
}

// The entry takes no caption of its own here. A caller that wants a different text sets it after
// binding, as buildMenus() does for Exit1.
Ui::TMenuItem* item(QObject* owner, std::string_view name, Ui::Action* action) {
  auto* menuItem = new Ui::TMenuItem(owner, name);
  menuItem->setBoundAction(action);
  return menuItem;
}

Ui::TMenuItem* separator(QObject* owner) { return new Ui::TMenuItem(owner, "", QStringLiteral("-")); }

// Read-only lists that select whole rows and keep the selection visible.
Ui::TListView* reportList(QWidget* parent, std::string_view name, std::initializer_list<std::pair<const char*, int>> columns) {
  // The Report style is set before currentView() is asked for, so that the settings below go to
  // the view that this style shows.
  auto* list = new Ui::TListView(parent, name);
  list->setViewStyle(Ui::TListView::Report);
  for (const auto& [caption, width] : columns) list->addColumn(QString::fromUtf8(caption), width);
  QAbstractItemView* view = list->currentView();
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  // These three settings belong to QTreeView and not to the general item view, hence the cast;
  // another kind of view would simply go without them. Uniform heights spare Qt from measuring
  // each row, which holds as long as no row is taller than the rest.
  if (auto* tree = dynamic_cast<QTreeView*>(view)) {
    tree->setRootIsDecorated(false);
    tree->setUniformRowHeights(true);
    tree->setAllColumnsShowFocus(true);
  }
  return list;
}

}  // namespace

// The order matters: buildMenus() and buildControls() bind the action pointers that buildActions()
// sets, and buildControls() attaches the main menu and connects the pop-up that buildMenus()
// creates.
void TMainForm::build() {
  setWindowTitle(QStringLiteral("Tolm:monitor"));
  setWindowFlags(Qt::Window);
  setSizeGripEnabled(true);
  buildActions();
  buildMenus();
  buildControls();
  resize(920, 560);
  // The timer is prepared but left off, so Timer1Timer() first runs 100 ms after some other code
  // enables it.
  Timer1.setInterval(100);
  Timer1.setEnabled(false);
  Timer1.OnTimer = [this] { guarded([this] { Timer1Timer(); }); };
}

// Menu entries and tool buttons are later bound to these same objects, so an action has one
// handler however it is reached. Each handler captures the form, which therefore has to outlive
// the action.
void TMainForm::buildActions() {
  OnLineAction = makeAction(this, "OnLineAction", "Go OnLine", "Ctrl+O", [this] { OnLineActionExecute(); });
  OffLineAction = makeAction(this, "OffLineAction", "Go OffLine", "Ctrl+F", [this] { OffLineActionExecute(); });
  StopServerAction =
      makeAction(this, "StopServerAction", "Stop Tolm Server", "Ctrl+S", [this] { StopServerActionExecute(); });
  ExiteAction = makeAction(this, "ExiteAction", "Exite", "Ctrl+X", [this] { ExiteActionExecute(); });
  HistoryAction = makeAction(this, "HistoryAction", "History     ", "Ctrl+H", [this] { HistoryActionExecute(); });
  ActivityAction1 = makeAction(this, "ActivityAction1", "Activity", "Ctrl+A", [this] { ActivityAction1Execute(); });
  HelpAbout = makeAction(this, "HelpAbout", "&About...", nullptr, [this] { HelpAboutExecute(); });
  HelpAction = makeAction(this, "HelpAction", "Help", nullptr, nullptr);
  StartAction = makeAction(this, "StartAction", "Start", nullptr, [this] { StartActionExecute(); });
  SstopAction = makeAction(this, "SstopAction", "Stop", nullptr, [this] { SstopActionExecute(); });
  PausAction = makeAction(this, "PausAction", "Pause", nullptr, [this] { PausActionExecute(); });
  ResumeAction = makeAction(this, "ResumeAction", "Resume", nullptr, [this] { ResumeActionExecute(); });
  PropertyAction = makeAction(this, "PropertyAction", "Properties", nullptr, [this] { PropertyActionExecute(); });
  Restor = makeAction(this, "Restor", "Restore...", "Ctrl+R", [this] { RestorExecute(); });
  BackupAct = makeAction(this, "BackupAct", "Backup", "Ctrl+B", [this] { BackupActExecute(); });
  // One update sets the enabling of all five service actions.
  for (Ui::Action* a : {PropertyAction, StartAction, SstopAction, PausAction, ResumeAction})
    a->OnUpdate = [this](Ui::Action&) { guarded([this] { PropertyActionUpdate(); }); };
  // History is the checked view at the start because its list is the first page added to fRight,
  // and a QStackedWidget shows its first page. Change the two together.
  HistoryAction->setChecked(true);
  // These are the actions created with a shortcut. Window context lets the keys work from
  // whichever child has the focus, as long as this window is the active one. An action that gains
  // a shortcut belongs in this list too.
  for (Ui::Action* a :
       {OnLineAction, OffLineAction, StopServerAction, ExiteAction, HistoryAction, ActivityAction1, Restor, BackupAct})
    a->setShortcutContext(Qt::WindowShortcut);
  // The on-line and off-line actions share the images that mark started and stopped rows.
  OnLineAction->setIcon(rowIcon(imgStarted));
  OffLineAction->setIcon(rowIcon(imgStopped));
  ActivityAction1->setIcon(activityIcon());
  HistoryAction->setIcon(serviceNodeIcon());
  HelpAction->setIcon(helpIcon());
}

// Builds the entries without showing them: the main menu appears once buildControls() attaches it
// to a menu bar, and the pop-up when the service list asks for it.
void TMainForm::buildMenus() {
  MainMenu1 = new Ui::TMainMenu(this, "MainMenu1");
  auto* file = new Ui::TMenuItem(this, "File1", QStringLiteral("&File"));
  file->add(item(this, "GoOnLine1", OnLineAction));
  file->add(item(this, "GoOffLine1", OffLineAction));
  file->add(separator(this));
  file->add(item(this, "Restore1", Restor));
  file->add(item(this, "Backup1", BackupAct));
  file->add(separator(this));
  StopTOLMServer1 = item(this, "StopTOLMServer1", StopServerAction);
  file->add(StopTOLMServer1);
  file->add(separator(this));
  auto* exit = item(this, "Exit1", ExiteAction);
  file->add(exit);
  auto* options = new Ui::TMenuItem(this, "Options1", QStringLiteral("&Options"));
  options->add(item(this, "History1", HistoryAction));
  options->add(item(this, "Activity1", ActivityAction1));
  auto* help = new Ui::TMenuItem(this, "Help1", QStringLiteral("&Help"));
  help->add(item(this, "About1", HelpAbout));
  help->add(item(this, "Help2", HelpAction));
  MainMenu1->add(file);
  MainMenu1->add(options);
  MainMenu1->add(help);
  // The action's caption is "Exite"; its menu entry reads "Exit".
  exit->setCaption(QStringLiteral("Exit"));

  // Start1, Stop1 and Pause1 are kept in members, matching the three pop-up images in
  // ServiceActionState. Resume and Properties have no such image, and their entries stay local.
  PopupMenu1 = new Ui::TPopupMenu(this, "PopupMenu1");
  Start1 = item(this, "Start1", StartAction);
  Stop1 = item(this, "Stop1", SstopAction);
  Pause1 = item(this, "Pause1", PausAction);
  PopupMenu1->add(Start1);
  PopupMenu1->add(Stop1);
  PopupMenu1->add(Pause1);
  PopupMenu1->add(item(this, "Resume1", ResumeAction));
  PopupMenu1->add(separator(this));
  PopupMenu1->add(item(this, "Properties1", PropertyAction));
}

// Creates the widgets from the outside in, then the layouts, and connects the signals last, when
// the widgets and members that the handlers may use exist.
void TMainForm::buildControls() {
  auto* bar = new QMenuBar(this);
  MainMenu1->attach(bar);

  ToolBar1 = new Ui::TToolBar(this, "ToolBar1");
  ToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  ToolBar1->setIconSize(QSize(16, 16));
  const std::pair<const char*, Ui::Action*> buttons[] = {{"ToolButton2", OnLineAction},
                                                         {"ToolButton3", OffLineAction},
                                                         {"ToolButton4", ActivityAction1},
                                                         {"ToolButton5", HistoryAction},
                                                         {"ToolButton6", HelpAction}};
  // The array size and the loop bound both repeat the length of the table above; a new button
  // needs all three changed, and a member to hold it.
  Ui::TToolButton* made[5];
  for (int i = 0; i < 5; ++i) {
    made[i] = new Ui::TToolButton(ToolBar1, buttons[i].first);
    made[i]->setAction(buttons[i].second);
    made[i]->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    made[i]->setAutoRaise(true);
  }
  // Member numbers run two ahead of the index: made[3] is ToolButton5, which carries
  // HistoryAction.
  ToolButton2 = made[0];
  ToolButton3 = made[1];
  ToolButton4 = made[2];
  ToolButton5 = made[3];
  ToolButton6 = made[4];

  // A QSplitter takes in widgets created with it as parent, in order of creation. PageControl thus
  // becomes pane 0 and fRight pane 1, and the stretch factors and sizes below rely on that.
  fSplitter = new QSplitter(Qt::Horizontal, this);
  PageControl = new Ui::TPageControl(fSplitter, "PageControl");
  TabSheet1 = new Ui::TTabSheet(PageControl, "TabSheet1");
  TabSheet1->setCaption(QStringLiteral("Systems"));
  ServicesTabSheet = new Ui::TTabSheet(PageControl, "ServicesTabSheet");
  ServicesTabSheet->setCaption(QStringLiteral("Services"));
  TabSheet3 = new Ui::TTabSheet(PageControl, "TabSheet3");
  TabSheet3->setCaption(QStringLiteral("Users"));

  ListView2 = reportList(TabSheet1, "ListView2", {{"Name", 140}, {"State", 80}});
  ServisListView = reportList(ServicesTabSheet, "ServisListView", {{"Name", 175}, {"Port", 55}, {"State", 75}});
  UserListView = reportList(TabSheet3, "UserListView", {{"User Name", 200}});
  for (auto [sheet, list] : {std::pair<QWidget*, QWidget*>{TabSheet1, ListView2}, {ServicesTabSheet, ServisListView},
                             {TabSheet3, UserListView}}) {
    // Without a layout the list would keep its initial size instead of following its tab sheet.
    auto* fill = new QVBoxLayout(sheet);
    fill->setContentsMargins(2, 2, 2, 2);
    fill->addWidget(list);
  }
  // This policy makes the view emit customContextMenuRequested, on which the pop-up connected
  // below depends.
  ServisListView->currentView()->setContextMenuPolicy(Qt::CustomContextMenu);

  fRight = new QStackedWidget(fSplitter);
  HistoryListView = reportList(fRight, "HistoryListView",
                               {{"Time", 125}, {"Computer", 100}, {"User Name", 90}, {"Activity", 110}, {"Duration", 70}});
  ActivityTreeView = new Ui::TTreeView(fRight, "ActivityTreeView");
  ActivityTreeView->setHeaderHidden(true);
  ActivityTreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Unlike the splitter, a stacked widget doesn't adopt children by parentage, so both pages are
  // added explicitly.
  fRight->addWidget(HistoryListView);
  fRight->addWidget(ActivityTreeView);
  // Extra width goes to the right pane while the left one keeps its own. The initial window is 920
  // wide, less two margins of 4, which leaves 912 for panes asked to be 370 and 540; Qt spreads
  // the difference.
  fSplitter->setStretchFactor(0, 0);
  fSplitter->setStretchFactor(1, 1);
  fSplitter->setSizes({370, 540});
  fSplitter->setChildrenCollapsible(false);

  // The outer layout has no margins, so the tool bar reaches the window's edges; the inner one
  // gives the splitter its border of 4 pixels. The stretch of 1 hands spare height to the
  // splitter.
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->setMenuBar(bar);
  column->addWidget(ToolBar1);
  auto* body = new QVBoxLayout;
  body->setContentsMargins(4, 4, 4, 4);
  body->addWidget(fSplitter);
  column->addLayout(body, 1);

  // Connected after the tabs are made, because a QTabWidget also signals when its first tab
  // becomes current, and the handler would then run in a half-built window.
  QObject::connect(PageControl, &QTabWidget::currentChanged, this, guard([this] { PageControlChange(); }));
  // The connection is to the selection model the view has now. Giving the view another model would
  // replace it and silence this handler; the same goes for the service list below.
  QObject::connect(UserListView->currentView()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                   guard([this] { UserListViewChange(); }));
  QObject::connect(ServisListView->currentView()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                   guard([this] { PropertyActionUpdate(); }));
  QObject::connect(ServisListView->currentView(), &QAbstractItemView::doubleClicked, this,
                   guard([this] { PropertyActionExecute(); }));
  QObject::connect(ServisListView->currentView(), &QWidget::customContextMenuRequested, this,
                   [this](const QPoint& at) {
                     guarded([&] {
                       // Enabling is brought up to date before the menu opens, so that it fits the
                       // row selected at that moment.
                       PropertyActionUpdate();
                       // The position arrives in viewport coordinates, as for any Qt scroll area.
                       // Mapping from the view itself would shift the menu by the frame and the
                       // header.
                       const QPoint global = ServisListView->currentView()->viewport()->mapToGlobal(at);
                       PopupMenu1->popup(global.x(), global.y());
                     });
                   });
  QObject::connect(ListView2->currentView(), &QAbstractItemView::doubleClicked, this,
                   guard([this] { ListView2DblClick(); }));
  // Enter on a selected row acts like a double click.
  for (QWidget* target : {static_cast<QWidget*>(ListView2), static_cast<QWidget*>(ListView2->currentView())})
    new EnterKeyHook(target, [this] {
      // The hook sits on the list and on its inner view, since either may hold the focus. With no
      // row selected, Enter opens nothing.
      if (ListView2->selectedIndex() >= 0) guarded([this] { ListView2DblClick(); });
    });
}

// A key event is accepted by default, so returning early ends Escape here and it isn't passed to a
// parent. Other keys get the base form's handling.
void TMainForm::keyPressEvent(QKeyEvent* event) {
  // Escape would reject the window as it rejects a dialog.
  if (event->key() == Qt::Key_Escape) return;
  Ui::Form::keyPressEvent(event);
}

}  // namespace Monitor
