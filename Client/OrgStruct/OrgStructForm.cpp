// The window's construction: tool bar, tree, pages with their lists,
// actions and pop-up menus.
#include "OrgStructForm.h"

#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLayout>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include "DesktopLayouts.h"
#include "GuardedCall.h"
#include "IconsEditor.h"
#include "MdiApp.h"
#include "OrgStructWindowRules.h"
#include "OrgTreePictures.h"
#include "Ui/Action.h"
#include "Ui/ButtonControls.h"
#include "Ui/Components.h"
#include "Ui/ImageList.h"
#include "Ui/ListView.h"
#include "Ui/Menus.h"
#include "Ui/PanelControls.h"
#include "Ui/ToolBar.h"
#include "Ui/TreeView.h"

// A QPointer, so it reads null once the window it points to has been deleted.
QPointer<TOrgStructForm> OrgStructForm;

using namespace OrgStructWindow;
using ClientProgram::guarded;

namespace {

QImage standardImage(QStyle::StandardPixmap which, int size) {
  return QApplication::style()->standardIcon(which).pixmap(size, size).toImage();
}

// The list pictures by entry image: 0 project, 1 unused, 2 project
// template, 3 task template, 4 document template, 5 "Up", 6 sub folder.
void addListPictures(Ui::ImageList& list, int size) {
  // The position in this array is the image index the list entries use, so the order must stay.
  // The unused index 1 repeats the file icon only to keep 2 to 6 in place.
  const QStyle::StandardPixmap pictures[] = {QStyle::SP_FileIcon,          QStyle::SP_FileIcon,
                                             QStyle::SP_FileDialogDetailedView, QStyle::SP_FileDialogListView,
                                             QStyle::SP_FileDialogContentsView, QStyle::SP_FileDialogToParent,
                                             QStyle::SP_DirIcon};
  for (QStyle::StandardPixmap p : pictures) list.add(standardImage(p, size));
}

}  // namespace

TOrgStructForm::TOrgStructForm(QWidget* owner) : Ui::MdiChild("OrgStructForm", "TOrgStructForm") {
  // setParent() without flags would reset the window flags, so the present ones are passed along.
  if (owner) setParent(owner, windowFlags());
  build();
}

// The delegated constructor has already built the window, so PageControl1 exists here. The options
// are ignored when the application is running without a profile.
TOrgStructForm::TOrgStructForm(QWidget* owner, OrgStructFormDisplayOptions* options) : TOrgStructForm(owner) {
  if (MdiApp* app = MdiApp::instance(); options && (!app || app->profile())) {
    fRestored = true;
    fSavedBounds = options->bounds();
    fShrunkBounds = options->boundsShrunk(1);
    const int page = options->activePage();
    // A stored page outside the valid range leaves the page chosen by build(). The window is not
    // visible yet, so the switch does not reach PageControl1Change().
    if (page >= 0 && page < kPageCount) PageControl1->setCurrentIndex(page);
  }
}

TOrgStructForm::~TOrgStructForm() {
  if (OrgStructForm == this) OrgStructForm = nullptr;
}

// Creates everything in order of dependence: pictures, actions, tool bar, tree, pages, menus. The
// tool bar and the menus bind the actions by pointer, so buildActions() must come before both. The
// signals are connected last, so that filling the window does not set off its own handlers.
void TOrgStructForm::build() {
  setWindowTitle(QStringLiteral("Organisation Structure"));
  setMinimumSize(360, 100);
  resize(698, 420);
  for (auto& list : fImages) list.reset();
  fImages[0] = std::make_unique<Ui::ImageList>(18, 18);
  fImages[1] = std::make_unique<Ui::ImageList>(32, 32);
  fImages[2] = std::make_unique<Ui::ImageList>(16, 16);
  fImages[3] = std::make_unique<Ui::ImageList>(16, 16);
  // The numbers in the names do not follow the array: slot 1 is ImageList2, slot 2 is ImageList3
  // and slot 3 is ImageList1. fImages owns the lists; these members are plain pointers into it.
  ImageList = fImages[0].get();
  ImageList2 = fImages[1].get();
  ImageList3 = fImages[2].get();
  ImageList1 = fImages[3].get();
  // The small and the large list get the same pictures in the same order, so an entry keeps its
  // image index when the view style changes.
  addListPictures(*ImageList, 18);
  addListPictures(*ImageList2, 32);
  OrgStructPicker::addOrgTreePictures(*ImageList3);

  buildActions();
  buildToolbar();

  auto* body = new QHBoxLayout(clientArea());
  body->setContentsMargins(0, 0, 0, 0);
  Splitter1 = new QSplitter(Qt::Horizontal, clientArea());
  Ui::registerComponent(Splitter1, "Splitter1", "TSplitter");
  body->addWidget(Splitter1);
  Panel1 = new Ui::TPanel(Splitter1, "Panel1");
  Panel1->setFrameShape(QFrame::NoFrame);
  Panel1->setMinimumWidth(232);
  auto* left = new QVBoxLayout(Panel1);
  left->setContentsMargins(0, 0, 0, 0);
  TreeView = new Ui::TTreeView(Panel1, "TreeView");
  TreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TreeView->setIndentation(19);
  TreeView->setIconSize(QSize(16, 16));
  // The column grows with its longest caption instead of being cut to the panel, so deep or long
  // nodes can be reached by scrolling sideways.
  TreeView->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  TreeView->header()->setStretchLastSection(false);
  TreeView->setAcceptDrops(true);
  TreeView->viewport()->setAcceptDrops(true);
  // Drag and drop events arrive at the viewport, not at the tree widget; eventFilter() handles
  // them there.
  TreeView->viewport()->installEventFilter(this);
  left->addWidget(TreeView);
  Splitter1->addWidget(Panel1);

  PageControl1 = new Ui::TPageControl(Splitter1, "PageControl1");
  PageControl1->setDocumentMode(true);
  Splitter1->addWidget(PageControl1);
  // Extra width goes to the pages at index 1, while the tree tends to keep its own.
  Splitter1->setStretchFactor(1, 1);
  Splitter1->setSizes({232, 460});
  buildPages();
  buildMenus();
  // The design's active page.
  PageControl1->setCurrentIndex(kProjectTemplatesPage);
  // The page signal is not connected yet, so the buttons have to be matched to the page by hand.
  setToolButtonsForPage();

  QObject::connect(TreeView, &QTreeWidget::currentItemChanged, this,
                   [this](QTreeWidgetItem* node) { guarded([this, node] { TreeViewChange(node); }); });
  QObject::connect(TreeView, &QTreeWidget::itemDoubleClicked, this, [this] { guarded([this] { TreeViewDblClick(); }); });
  QObject::connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
    // Page switches made by code while the window is being rebuilt or is still hidden are not
    // treated as the user's.
    if (!fRebuilding && isVisible()) guarded([this] { PageControl1Change(); });
  });
  TreeView->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(TreeView, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // The right button selects the node under it first.
    if (QTreeWidgetItem* node = TreeView->itemAt(at)) TreeView->setCurrentItem(node);
    // The popup needs screen coordinates, while the signal's position is relative to the tree's
    // viewport.
    const QPoint global = QCursor::pos();
    PopupMenu1->popup(global.x(), global.y());
  });
}

void TOrgStructForm::buildActions() {
  // Creates the action, stores it in the member passed by reference and ties it to a method
  // without parameters. The method pointer is captured by value, because it is a local of this
  // call.
  auto action = [this](Ui::Action*& a, const char* name, const char* caption, void (TOrgStructForm::*run)()) {
    a = new Ui::Action(this, name);
    a->setCaption(QString::fromUtf8(caption));
    a->OnExecute = [this, run](Ui::Action&) { guarded([this, run] { (this->*run)(); }); };
  };
  action(Add, "Add", "&Add organisation structure", &TOrgStructForm::AddExecute);
  action(Remove, "Remove", "&Remove", &TOrgStructForm::RemoveExecute);
  action(Edit, "Edit", "&Edit", &TOrgStructForm::EditExecute);
  // Made by hand because its handler takes an argument, which the helper's method type does not
  // allow.
  RemTempObjAct = new Ui::Action(this, "RemTempObjAct");
  RemTempObjAct->setCaption(QStringLiteral("&Remove"));
  RemTempObjAct->OnExecute = [this](Ui::Action&) { guarded([this] { RemTempObjActExecute(true); }); };
  action(RefreshAction, "RefreshAction", "Refresh", &TOrgStructForm::RefreshActionExecute);
  Remove->OnUpdate = [this](Ui::Action&) { RemoveUpdate(); };
  // Attached to the window itself as well, so a shortcut set on one of them can work without its
  // button or menu being used.
  for (Ui::Action* a : {Add, Remove, Edit}) addAction(a);
}

void TOrgStructForm::buildToolbar() {
  ToolBar->setImages(ImageList1);
  ToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // A button either has an action or a click method. Giving it both would run two handlers for one
  // click, so buttons with an action pass null for the method.
  auto button = [this](Ui::TToolButton*& b, const char* name, const char* hint, Ui::Action* a, const char* text,
                       void (TOrgStructForm::*click)()) {
    b = new Ui::TToolButton(ToolBar, name);
    if (a) b->setAction(a);
    // Set after the action is bound, so that a short text such as "Add" stands instead of the
    // action's longer caption.
    if (text) b->setText(QString::fromUtf8(text));
    b->setToolTip(QString::fromUtf8(hint));
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    if (click) QObject::connect(b, &QToolButton::clicked, this, [this, click] { guarded([this, click] { (this->*click)(); }); });
  };
  button(ToolButton1, "ToolButton1", "Add organisation structure node", Add, "Add", nullptr);
  button(RemoveToolBtn, "RemoveToolBtn", "Remove ", Remove, "Remove", nullptr);
  button(EditToolBtn, "EditToolBtn", "Edit", Edit, "Edit", nullptr);
  auto* divider = new Ui::TToolButton(ToolBar, "ToolButton2");
  divider->makeSeparator(8);
  button(NewFolderToolBtn, "NewFolderToolBtn", "Create new folder", nullptr, "New Folder",
         &TOrgStructForm::NewFolderToolBtnClick);
  button(AddDocToolBtn, "AddDocToolBtn", "Add template document", nullptr, "Add Document",
         &TOrgStructForm::AddDocToolBtnClick);
  button(ImportToolBtn, "ImportToolBtn", "Import template task", nullptr, "Import", &TOrgStructForm::ImportToolBtnClick);
  button(ExportToolBtn, "ExportToolBtn", "Export template task", nullptr, "E&xport", &TOrgStructForm::ExportToolBtnClick);
  // The Close button at the right end of the panel.
  BitBtn1 = new Ui::TBitBtn(ToolbarPanel, "BitBtn1");
  BitBtn1->setText(QStringLiteral("Close"));
  QObject::connect(BitBtn1, &QPushButton::clicked, this, [this] { guarded([this] { CloseBtnClick(); }); });
  // The cast is not checked: the panel's layout must exist and be a box layout. Adding at its end
  // puts the button to the right of what is already there.
  static_cast<QBoxLayout*>(ToolbarPanel->layout())->addWidget(BitBtn1);
}

// Builds the list of one page and wires it the same way for all pages, so the shared handlers
// learn which list is meant through fDragList, the Tag or the active page. Columns are left to the
// caller.
Ui::TListView* TOrgStructForm::makeList(Ui::TTabSheet* page, const char* name, int pageIndex) {
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* list = new Ui::TListView(page, name);
  list->setProperty("Tag", listNumberOfPage(pageIndex));
  list->setViewStyle(Ui::TListView::Report);
  list->setDragAutomatic(true);
  layout->addWidget(list);
  list->OnDblClick = [this](int) { guarded([this] { PListViewDblClick(); }); };
  list->OnSelectionChanged = [this, list] {
    if (list == TempTaskLV) TempTaskLVChange();
    // A negative fDragItem means that no drag is under way. During a drag the selection may change
    // without replacing the list the drag started from.
    if (fDragItem < 0 && list->selectedIndex() >= 0) fDragList = list;
  };
  list->OnDragDrop = [this, list](Ui::TListView* source, int sourceRow, int targetRow) {
    // A drop from list to list brings its own source and row. They are stored in the drag fields
    // first, because PListViewDragDrop() is given only the target list and row.
    guarded([&] {
      fDragList = source;
      fDragItem = sourceRow;
      PListViewDragDrop(list, targetRow);
      PListViewEndDrag();
    });
  };
  // Key presses go to the inner view that has the focus, so the filter for Enter and Backspace
  // sits there and not on the list.
  list->currentView()->installEventFilter(this);
  list->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(list, &QWidget::customContextMenuRequested, this, [this](const QPoint&) {
    // Brings the menu items in line with the current list and selection before the menu is opened.
    PopupMenu2Popup();
    const QPoint at = QCursor::pos();
    PopupMenu2->popup(at.x(), at.y());
  });
  return list;
}

void TOrgStructForm::buildPages() {
  const char* captions[] = {" Projects ", " Users ", "Project Templates", "Task Templates", "Document Templates"};
  const char* names[] = {"TabSheet1", "TabSheet2", "TabSheet3", "TabSheet4", "TabSheet5"};
  // Both arrays have five entries, so kPageCount must not grow without them. Their order is the
  // tab order, which the page constants used below have to match.
  for (int i = 0; i < kPageCount; ++i) {
    Pages[std::size_t(i)] = new Ui::TTabSheet(PageControl1, names[i]);
    Pages[std::size_t(i)]->setCaption(QString::fromUtf8(captions[i]));
  }
  PListView = makeList(Pages[0], "PListView", kProjectsPage);
  PListView->addColumn(QStringLiteral("Project"), 200);
  PListView->addColumn(QStringLiteral("Description"), 240);
  ListView = makeList(Pages[1], "ListView", kUsersPage);
  ListView->addColumn(QStringLiteral("User ID"), 120);
  ListView->addColumn(QStringLiteral("Name"), 150);
  ListView->addColumn(QStringLiteral("e-mail"), 150);
  TempProjLV = makeList(Pages[2], "TempProjLV", kProjectTemplatesPage);
  TempProjLV->addColumn(QStringLiteral("Project"), 200);
  TempProjLV->addColumn(QStringLiteral("Description"), 240);
  TempTaskLV = makeList(Pages[3], "TempTaskLV", kTaskTemplatesPage);
  TempTaskLV->addColumn(QStringLiteral("Task"), 200);
  TempTaskLV->addColumn(QStringLiteral("Description"), 240);
  TempDocLV = makeList(Pages[4], "TempDocLV", kDocumentTemplatesPage);
  TempDocLV->addColumn(QStringLiteral("Document"), 200);
  TempDocLV->addColumn(QStringLiteral("Description"), 240);
}

void TOrgStructForm::buildMenus() {
  // An item gets its work either from a bound action or from a click method. Items with an action
  // are given an empty caption here, because the action has one.
  auto item = [this](const char* name, const char* caption, Ui::Action* bound, void (TOrgStructForm::*click)()) {
    auto* mi = new Ui::TMenuItem(this, name, QString::fromUtf8(caption));
    if (bound) mi->setBoundAction(bound);
    if (click) mi->OnClick = [this, click](Ui::TMenuItem&) { guarded([this, click] { (this->*click)(); }); };
    return mi;
  };
  PopupMenu1 = new Ui::TPopupMenu(this, "PopupMenu1");
  PopupMenu1->add(add1 = item("add1", "", Add, nullptr));
  PopupMenu1->add(NewFloder = item("NewFloder", "&New Floder", nullptr, &TOrgStructForm::NewFolderToolBtnClick));
  PopupMenu1->add(edit1 = item("edit1", "", Edit, nullptr));
  PopupMenu1->add(Remove1 = item("Remove1", "", Remove, nullptr));

  PopupMenu2 = new Ui::TPopupMenu(this, "PopupMenu2");
  PopupMenu2->add(NewFolder1 = item("NewFolder1", "New &Folder", nullptr, &TOrgStructForm::NewFolderToolBtnClick));
  PopupMenu2->add(Edit2 = item("Edit2", "", Edit, nullptr));
  PopupMenu2->add(Remove2 = item("Remove2", "", Remove, nullptr));
  PopupMenu2->add(Addtemplatedocument = item("Addtemplatedocument", "&Add template document", nullptr,
                                             &TOrgStructForm::AddDocToolBtnClick));
  PopupMenu2->add(Importtemplatetask =
                      item("Importtemplatetask", "Import template task", nullptr, &TOrgStructForm::ImportToolBtnClick));
  PopupMenu2->add(Exporttemplatetask =
                      item("Exporttemplatetask", "Export template task", nullptr, &TOrgStructForm::ExportToolBtnClick));
  PopupMenu2->add(ViewMI = item("ViewMI", "View", nullptr, nullptr));
  // The position in this table is the number handed to setListViewStyle(): 0 large images, 1 small
  // images, 2 list, 3 details. Reordering the rows would change what the items do.
  const struct {
    Ui::TMenuItem** field;
    const char* name;
    const char* caption;
  } styles[] = {{&LargeImages1, "LargeImages1", "Large Images"},
                {&SmallImages1, "SmallImages1", "Small Images"},
                {&List1, "List1", "List"},
                {&Report1, "Report1", "Details"}};
  int style = 0;
  for (const auto& s : styles) {
    auto* mi = new Ui::TMenuItem(this, s.name, QString::fromUtf8(s.caption));
    mi->setRadioItem(true);
    // The number is captured by value, so each item keeps its own although the counter goes on.
    mi->OnClick = [this, style](Ui::TMenuItem&) { guarded([this, style] { setListViewStyle(style); }); };
    ViewMI->add(mi);
    *s.field = mi;
    ++style;
  }
  // Covers openings that do not come through a list's context-menu signal; PopupMenu2Popup() may
  // therefore run twice for one opening.
  PopupMenu2->OnPopup = [this](Ui::TPopupMenu&) { PopupMenu2Popup(); };
}

// Matches the tool bar to the active page: Add Document on document templates, Import and Export
// on task templates, New Folder everywhere but on users. It must run after each page change.
void TOrgStructForm::setToolButtonsForPage() {
  const int page = activePage();
  // A tool bar shows or hides its widgets through their actions.
  auto show = [this](QWidget* button, bool on) {
    // The bar holds one action per widget, so the button's action is found by comparing widgets. A
    // button not on the bar matches nothing.
    for (QAction* a : ToolBar->actions())
      if (ToolBar->widgetForAction(a) == button) a->setVisible(on);
  };
  show(AddDocToolBtn, page == kDocumentTemplatesPage);
  show(ImportToolBtn, page == kTaskTemplatesPage);
  show(ExportToolBtn, page == kTaskTemplatesPage);
  show(NewFolderToolBtn, page != kUsersPage);
  // Records the wanted state on the button itself, since isVisible() would also be false while the
  // whole window is hidden.
  AddDocToolBtn->setProperty("shown", page == kDocumentTemplatesPage);
  ImportToolBtn->setProperty("shown", page == kTaskTemplatesPage);
  ExportToolBtn->setProperty("shown", page == kTaskTemplatesPage);
  NewFolderToolBtn->setProperty("shown", page != kUsersPage);
  // Laid out at once, not at the next pass of the event loop.
  if (QLayout* layout = ToolBar->layout()) layout->activate();
  if (QLayout* layout = ToolbarPanel->layout()) layout->activate();
}

// Serves two kinds of watched objects: the tree's viewport, where list entries are dropped on
// nodes, and the inner views of the lists, where Enter and Backspace are caught. Returning true
// keeps the widget's own handling from running as well.
bool TOrgStructForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == TreeView->viewport()) {
    switch (event->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both event types.
        auto* drag = static_cast<QDragMoveEvent*>(event);
        // Begins the drag on the first event that comes from one of the lists; the test of
        // fDragItem keeps later moves from starting it again.
        if (Ui::TListView* source = Ui::TListView::fromView(drag->source()); source && fDragItem < 0)
          PListViewStartDrag(source);
        // Asked anew for every move, so the cursor shows for each node whether a drop is possible.
        // Over empty space the node is null.
        if (TreeViewDragOver(TreeView->itemAt(drag->position().toPoint()))) {
          drag->setDropAction(Qt::MoveAction);
          drag->accept();
        } else {
          drag->ignore();
        }
        return true;
      }
      // Leaving the tree does not end the drag: the pointer may come back, and the drag fields are
      // still needed then.
      case QEvent::DragLeave: return true;
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        // Repeats the start in case no earlier enter or move event has recorded the source.
        if (Ui::TListView* source = Ui::TListView::fromView(drop->source()); source && fDragItem < 0)
          PListViewStartDrag(source);
        drop->setDropAction(Qt::MoveAction);
        drop->accept();
        QTreeWidgetItem* target = TreeView->itemAt(drop->position().toPoint());
        guarded([&] { TreeViewDragDrop(target); });
        // Comes after the drop handler, which still needs the drag fields that this call ends.
        PListViewEndDrag();
        return true;
      }
      default: break;
    }
  } else if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Return and the keypad's Enter are different keys in Qt; both are passed on as character code
    // 13, Backspace as 8.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      guarded([this] { PListViewKeyPress(13); });
      return true;
    }
    if (key->key() == Qt::Key_Backspace) {
      guarded([this] { PListViewKeyPress(8); });
      return true;
    }
  }
  // Other keys and events take their normal course.
  return Ui::MdiChild::eventFilter(watched, event);
}
