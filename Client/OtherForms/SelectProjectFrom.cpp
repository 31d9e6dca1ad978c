/*
 * Runs the modal dialog that picks one project or several, from a local list or from the folders
 * of the organisation structure. Both entry points call prepare, show the form and turn the modal
 * result into an answer. Showing the form or changing the page refills the active page; on the
 * server page the selected tree node decides which folder's projects are listed. fTree and
 * fTreeItems match index for index, and fFillingTree and fFillingList hold the change handlers
 * back while rows are built. Ticked projects are kept by id in fSelectedProjects, apart from the
 * rows, which come and go with each fill.
 */
#include "SelectProjectFrom.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QScreen>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStyle>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include "AppHost.h"
#include "ClientDatabaseRoot.h"
#include "DbOrgStruct.h"
#include "ProjectModel.h"
#include "DbRoot.h"
#include "DesktopLayouts.h"
#include "GuardedCall.h"
#include "Messages.h"
#include "SelectProjectRows.h"
#include "SynchroLogic.h"
#include "Ui/ButtonControls.h"
#include "Ui/Components.h"
#include "OrgTreePictures.h"
#include "Ui/ImageList.h"
#include "Ui/ListView.h"
#include "Ui/Menus.h"
#include "Ui/PanelControls.h"
#include "Ui/TextControls.h"
#include "Ui/TreeView.h"
#include "_OdbStorage.h"
#include "_SyncClntTrnsMngr.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

QPointer<TSelectProjectFrom> SelectProjectFrom;

namespace {

using namespace SelectProject;

constexpr int kFullPanelHeight = 65;
// What is left once prepare hides the name row: 31 for Panel5 and 2 for the panel's top margin.
constexpr int kButtonsOnlyHeight = 33;
// The property under which each list carries its list number in the profile; applyListViewStyles
// reads it back.
constexpr const char* kSelectionTagProperty = "Tag";

QImage selectionImage(QStyle::StandardPixmap which, int size) {
  return QApplication::style()->standardIcon(which).pixmap(size, size).toImage();
}

// The caption the dialog had before it asked for several projects; put back
// on every way out.
class CaptionSwap {
public:
  // The initialisers run before the body, so fKept holds the old title by the time the new one is
  // set.
  CaptionSwap(QWidget* form, const QString& caption) : fForm(form), fKept(form->windowTitle()) {
    form->setWindowTitle(caption);
  }
  ~CaptionSwap() { fForm->setWindowTitle(fKept); }
  // A copy would put the old caption back a second time, whenever its own life ended.
  CaptionSwap(const CaptionSwap&) = delete;
  CaptionSwap& operator=(const CaptionSwap&) = delete;

private:
  QWidget* fForm;
  QString fKept;
};

Ui::TButton* selectionButton(QWidget* parent, std::string_view name, const char* caption) {
  auto* b = new Ui::TButton(parent, name);
  b->setText(QString::fromUtf8(caption));
  b->setMinimumWidth(75);
  return b;
}

}  // namespace

// The order of the steps matters: buildBottomPanel takes its picture from ImageList2, so the image
// lists come first, and buildPopupMenu hooks up both lists, so it comes after the pages.
TSelectProjectFrom::TSelectProjectFrom(QWidget* parent)
    : Ui::Form("SelectProjectFrom", "TSelectProjectFrom", parent) {
  setWindowTitle(QStringLiteral("Open Project"));
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowContextHelpButtonHint | Qt::WindowCloseButtonHint);
  resize(549, 392);
  // The size grip in the corner.
  setSizeGripEnabled(true);

  ImageList1 = std::make_unique<Ui::ImageList>(32, 32);
  ImageList1->add(selectionImage(QStyle::SP_FileIcon, 32));
  ImageList2 = std::make_unique<Ui::ImageList>(16, 16);
  ImageList2->add(selectionImage(QStyle::SP_FileIcon, 16));
  // The organisation node and folder look as in the organisation-structure
  // dialog.
  Ui::ImageList orgPictures(16, 16);
  OrgStructPicker::addOrgTreePictures(orgPictures);
  // The image numbers of the tree nodes index ImageList2 directly, so the positions here have to
  // agree with them: project, organisation node, folder.
  ImageList2->add(orgPictures.image(kOrgNodeImage));
  ImageList2->add(orgPictures.image(kFolderImage));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  PageControl = new Ui::TPageControl(this, "PageControl");
  layout->addWidget(PageControl, 1);
  buildLocalPage();
  buildServerPage();
  buildBottomPanel();
  layout->addWidget(UprPanel);
  buildPopupMenu();

  // The first use shows the server page; later uses the page last shown.
  PageControl->setCurrentIndex(1);
  // Connected after the first setCurrentIndex, so that call fills nothing. A page change while the
  // form is hidden is passed over too, because formShow fills the current page anyway.
  QObject::connect(PageControl, &QTabWidget::currentChanged, this, [this] {
    if (isVisible()) ClientProgram::guarded([this] { PageControlChange(); });
  });

  // RefreshBtnClick hands this on to refreshFromServer, which thereby needs to know nothing of the
  // connection. The connection is ensured before the object is asked for.
  FetchFromServer = [](std::uint32_t masterId) -> Vexil::Odb::OdbObject* {
    AppLogic::SynchroLogic::instance().ensureConnected();
    return Vexil::Sync::SyncClientTransactMngr::instance().getObjectSync(masterId, false);
  };
}

TSelectProjectFrom::~TSelectProjectFrom() = default;

void TSelectProjectFrom::buildLocalPage() {
  TabSheet1 = new Ui::TTabSheet(PageControl, "TabSheet1");
  TabSheet1->setCaption(QStringLiteral(" Local "));
  auto* page = new QVBoxLayout(TabSheet1);
  page->setContentsMargins(4, 4, 4, 4);
  page->setSpacing(0);
  StPanel = new Ui::TPanel(TabSheet1, "StPanel");
  StPanel->setFixedHeight(4);
  StPanel->setFrameShape(QFrame::NoFrame);
  page->addWidget(StPanel);
  ListView = new Ui::TListView(TabSheet1, "ListView");
  ListView->setProperty(kSelectionTagProperty, kLocalListTag);
  ListView->setViewStyle(Ui::TListView::Report);
  ListView->addColumn(QStringLiteral("Project Name"), 150);
  ListView->addColumn(QStringLiteral("Managers"), 130);
  ListView->addColumn(QStringLiteral("Company"), 100);
  ListView->addColumn(QStringLiteral("Details"), 100);
  page->addWidget(ListView, 1);
  // Selection and item changes lead to the same handler, since Open depends on the ticks of the
  // rows as well as on the selection.
  ListView->OnSelectionChanged = [this] { ClientProgram::guarded([this] { ListViewChange(); }); };
  ListView->OnItemChanged = [this](int) { ClientProgram::guarded([this] { ListViewChange(); }); };
  ListView->OnDblClick = [this](int) { ClientProgram::guarded([this] { ListViewDblClick(); }); };
}

void TSelectProjectFrom::buildServerPage() {
  TabSheet2 = new Ui::TTabSheet(PageControl, "TabSheet2");
  TabSheet2->setCaption(QStringLiteral(" On Server "));
  auto* page = new QVBoxLayout(TabSheet2);
  page->setContentsMargins(4, 4, 4, 4);
  Splitter1 = new QSplitter(Qt::Horizontal, TabSheet2);
  Ui::registerComponent(Splitter1, "Splitter1", "TSplitter");
  page->addWidget(Splitter1, 1);

  auto* left = new QWidget(Splitter1);
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  leftLayout->setSpacing(2);
  Label1 = new Ui::TLabel(left, "Label1");
  Label1->setText(QStringLiteral("&Structure"));
  TreeView1 = new Ui::TTreeView(left, "TreeView1");
  TreeView1->setIndentation(19);
  // Long names scroll sideways instead of being cut short.
  TreeView1->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  TreeView1->header()->setStretchLastSection(false);
  TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TreeView1->setAcceptDrops(true);
  TreeView1->viewport()->setAcceptDrops(true);
  // Drag and drop events of a scroll area arrive at its viewport, so the filter sits there and not
  // on the tree itself; eventFilter turns them into project moves.
  TreeView1->viewport()->installEventFilter(this);
  Label1->setBuddy(TreeView1);
  leftLayout->addWidget(Label1);
  leftLayout->addWidget(TreeView1, 1);

  auto* right = new QWidget(Splitter1);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  rightLayout->setSpacing(2);
  Label2 = new Ui::TLabel(right, "Label2");
  Label2->setText(QStringLiteral("&Projects"));
  ListView1 = new Ui::TListView(right, "ListView1");
  ListView1->setProperty(kSelectionTagProperty, kServerListTag);
  ListView1->setViewStyle(Ui::TListView::Report);
  ListView1->addColumn(QStringLiteral("Project Name"), 300);
  ListView1->setDragAutomatic(true);
  Label2->setBuddy(ListView1->currentView());
  rightLayout->addWidget(Label2);
  rightLayout->addWidget(ListView1, 1);

  Splitter1->addWidget(left);
  Splitter1->addWidget(right);
  // Only the projects side stretches, so widening the dialog leaves the tree at its width.
  Splitter1->setStretchFactor(1, 1);
  Splitter1->setSizes({174, 360});
  QObject::connect(TreeView1, &QTreeWidget::currentItemChanged, this,
                   [this] { ClientProgram::guarded([this] { TreeView1Change(); }); });
  ListView1->OnSelectionChanged = [this] { ClientProgram::guarded([this] { ListView1Change(); }); };
  ListView1->OnItemChanged = [this](int) { ClientProgram::guarded([this] { ListView1Change(); }); };
  ListView1->OnDblClick = [this](int) { ClientProgram::guarded([this] { ListView1DblClick(); }); };
}

void TSelectProjectFrom::buildBottomPanel() {
  UprPanel = new Ui::TPanel(this, "UprPanel");
  UprPanel->setFrameShape(QFrame::NoFrame);
  UprPanel->setFixedHeight(kFullPanelHeight);
  auto* panel = new QVBoxLayout(UprPanel);
  panel->setContentsMargins(8, 2, 8, 0);
  panel->setSpacing(0);

  // A widget of its own, so that prepare can hide the picture, label and edit in one call.
  NameRow = new QWidget(UprPanel);
  auto* name = new QHBoxLayout(NameRow);
  name->setContentsMargins(0, 0, 0, 0);
  Image1 = new Ui::TImage(NameRow, "Image1");
  Image1->setPicture(ImageList2->image(kProjectImage));
  Image1->setFixedSize(16, 16);
  Label3 = new Ui::TLabel(NameRow, "Label3");
  Label3->setText(QStringLiteral("Project Name:"));
  NameEdit = new Ui::TEdit(NameRow, "NameEdit");
  NameEdit->setReadOnly(true);
  Label3->setBuddy(NameEdit);
  name->addWidget(Image1);
  name->addWidget(Label3);
  name->addWidget(NameEdit, 1);
  panel->addWidget(NameRow);

  Panel5 = new Ui::TPanel(UprPanel, "Panel5");
  Panel5->setFrameShape(QFrame::NoFrame);
  Panel5->setFixedHeight(31);
  auto* buttons = new QHBoxLayout(Panel5);
  buttons->setContentsMargins(0, 0, 12, 4);
  RefreshBtn = selectionButton(Panel5, "RefreshBtn", "&Refresh from Server");
  OpenBtn = selectionButton(Panel5, "OpenBtn", "&Open");
  CancelBtn = selectionButton(Panel5, "CancelBtn", "&Cancel");
  // Shown by PageControlChange when the server page is active.
  RefreshBtn->hide();
  OpenBtn->setDefault(true);
  OpenBtn->setAutoDefault(true);
  CancelBtn->setCancel(true);
  CancelBtn->setModalResult(Ui::ModalResult::Cancel);
  setButtonResult(CancelBtn, Ui::ModalResult::Cancel);
  QObject::connect(OpenBtn, &QPushButton::clicked, this, [this] { OpenBtnClick(); });
  QObject::connect(RefreshBtn, &QPushButton::clicked, this, [this] { RefreshBtnClick(); });
  buttons->addWidget(RefreshBtn);
  buttons->addStretch(1);
  buttons->addWidget(OpenBtn);
  buttons->addWidget(CancelBtn);
  panel->addStretch(1);
  panel->addWidget(Panel5);
}

void TSelectProjectFrom::buildPopupMenu() {
  PopupMenu1 = new Ui::TPopupMenu(this, "PopupMenu1");
  // `field` is the address of the form's member that receives the created item.
  struct Item {
    Ui::TMenuItem** field;
    const char* name;
    const char* caption;
  };
  const Item items[] = {{&LargeImages1, "LargeImages1", "Large Images"},
                        {&SmallImages1, "SmallImages1", "Small Images"},
                        {&List1, "List1", "List"},
                        {&Report1, "Report1", "Details"}};
  // The position in the table is the style number: Large Images 0, Small Images 1, List 2, Details
  // 3. PopupMenu1Popup counts the same way, so a new entry has to be added in both places.
  int style = 0;
  for (const Item& item : items) {
    auto* menuItem = new Ui::TMenuItem(this, item.name, QString::fromUtf8(item.caption));
    menuItem->setRadioItem(true);
    // `style` is captured by value, so each item keeps its own number while the loop counts on.
    menuItem->OnClick = [this, style](Ui::TMenuItem&) {
      ClientProgram::guarded([this, style] { setListViewStyle(style); });
    };
    PopupMenu1->add(menuItem);
    *item.field = menuItem;
    ++style;
  }
  PopupMenu1->OnPopup = [this](Ui::TPopupMenu&) { PopupMenu1Popup(); };
  // Both lists open the menu; it acts on the active page's list.
  for (Ui::TListView* list : {ListView, ListView1}) {
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(list, &QWidget::customContextMenuRequested, this, [this](const QPoint&) {
      PopupMenu1Popup();
      // The point in the signal is relative to the widget, while the cursor's position is already
      // in screen coordinates.
      const QPoint at = QCursor::pos();
      PopupMenu1->popup(at.x(), at.y());
    });
  }
}

// Null when there is no database root or it is of another type; the callers test for that.
ClientDatabaseRoot* TSelectProjectFrom::profileRoot() const {
  return dynamic_cast<ClientDatabaseRoot*>(AppLogic::AppHost::current().databaseRoot());
}

// ---- entry points ----

void TSelectProjectFrom::prepare(bool several) {
  // Switching the check boxes below can raise list events, and the flag keeps listChanged from
  // acting on them. It stays up until the fill of the shown page ends, whose Restore lowers it.
  fFillingList = true;
  NameRow->setVisible(!several);
  UprPanel->setFixedHeight(several ? kButtonsOnlyHeight : kFullPanelHeight);
  ListView->setCheckBoxes(several);
  ListView1->setCheckBoxes(several);
  fSelectedProjects.clear();
}

int TSelectProjectFrom::selectProjects(std::vector<Project*>& picked) {
  VTRACE(1, "TSelectProjectFrom::selectProjects()");
  prepare(true);
  // Done before the swap, so that the translation can't replace the caption set for this showing.
  translateCaptions();
  const CaptionSwap caption(this, QString::fromStdString(Texts::getMessage(230)));
  const int result = static_cast<int>(showModal());
  ClientDatabaseRoot* root = profileRoot();
  return selectProjectsResult(result, fSelectedProjects, root ? root->storage() : nullptr, picked);
}

// The selections of both lists are handed over together with the page number, and
// selectProjectResult makes the answer from them. A list without a selected row gives -1, so
// itemData is never asked about row -1.
Project* TSelectProjectFrom::selectProject() {
  VTRACE(1, "TSelectProjectFrom::selectProject()");
  prepare(false);
  const int result = static_cast<int>(showModal());
  ClientDatabaseRoot* root = profileRoot();
  const int localRow = ListView->selectedIndex();
  const int serverRow = ListView1->selectedIndex();
  return selectProjectResult(result, PageControl->currentIndex(), root ? root->localProjectList() : nullptr,
                             localRow < 0 ? -1 : ListView->itemData(localRow), selectedFolder(),
                             serverRow < 0 ? -1 : ListView1->itemData(serverRow));
}

// ---- showing and pages ----

void TSelectProjectFrom::formShow() {
  Ui::Form::formShow();
  // Subtracting the form's own centre gives its top left corner. On a free area of 1920×1040 at
  // 0,0, a form of 549×392 goes to 959 - 274 = 685 and 519 - 195 = 324.
  if (QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
  ClientProgram::guarded([this] {
    // Each showing fills the page anew, since the projects may have changed while the dialog was
    // closed.
    PageControlChange();
    applyListViewStyles();
  });
}

// The form is reused, so the boxes are taken off again here. selectProjects reads its answer
// afterwards from fSelectedProjects and doesn't need them.
void TSelectProjectFrom::formClose(Ui::CloseAction& action) {
  ListView->setCheckBoxes(false);
  ListView1->setCheckBoxes(false);
  Ui::Form::formClose(action);
}

void TSelectProjectFrom::PageControlChange() {
  // A fill that selects a row writes the name again; with an empty list the old name could
  // otherwise stay.
  NameEdit->clear();
  if (PageControl->currentIndex() == 0) {
    RefreshBtn->hide();
    fillLocalProjects();
  } else {
    RefreshBtn->show();
    fillStructureTree();
  }
}

Ui::TListView* TSelectProjectFrom::activeList() const {
  return PageControl->currentIndex() == 0 ? ListView : ListView1;
}

// ---- the tree ----

void TSelectProjectFrom::fillStructureTree(std::uint32_t selectId) {
  ClientDatabaseRoot* root = profileRoot();
  auto* orgRoot = root ? dynamic_cast<OrgStructRoot*>(root->getOrgStructRoot()) : nullptr;
  // Clearing and adding nodes can change the current item; while the flag is up TreeView1Change
  // returns at once and lists nothing for a half-built tree.
  fFillingTree = true;
  TreeView1->setUpdatesEnabled(false);
  TreeView1->clear();
  // clear deletes the items, so the pointers to them have to go too.
  fTreeItems.clear();
  fTree = SelectProject::fillStructureTree(orgRoot);
  for (const StructureTreeNode& node : fTree) {
    // Parents have to come before their children in fTree, because the parent's item is looked up
    // among those already made. With parents -1, 0, 0 the first node stands at the top and the
    // other two hang below it.
    QTreeWidgetItem* parent = node.parent >= 0 ? fTreeItems[static_cast<std::size_t>(node.parent)] : nullptr;
    QTreeWidgetItem* item =
        TreeView1->addNode(parent, QString::fromStdString(node.caption), node.object, node.image);
    item->setIcon(0, QIcon(QPixmap::fromImage(ImageList2->image(node.image))));
    fTreeItems.push_back(item);
  }
  // The root opens one level; its children stay closed.
  if (!fTreeItems.empty()) fTreeItems.front()->setExpanded(true);
  TreeView1->setUpdatesEnabled(true);
  // Lowered before the selection below, so that setCurrentItem reaches TreeView1Change and the
  // folder's projects are listed.
  fFillingTree = false;
  int select = findTreeNode(fTree, selectId);
  // An id that isn't in the tree falls back to entry 0, the root.
  if (select < 0) select = 0;
  if (!fTreeItems.empty()) {
    QTreeWidgetItem* item = fTreeItems[static_cast<std::size_t>(select)];
    // The fill opened the root only, so every ancestor is opened to bring a deeper node into view.
    for (QTreeWidgetItem* p = item->parent(); p; p = p->parent()) p->setExpanded(true);
    TreeView1->setCurrentItem(item);
  } else {
    // Without nodes no selection change will come, so the project list is emptied directly.
    fillFolderProjects(nullptr);
  }
}

// Relies on fTree and fTreeItems matching index for index. The first match counts, and an object
// that isn't in the tree gives null.
QTreeWidgetItem* TSelectProjectFrom::treeNodeOf(const Vexil::Sync::SyncObject* object) const {
  for (std::size_t i = 0; i < fTree.size() && i < fTreeItems.size(); ++i)
    if (fTree[i].object == object) return fTreeItems[i];
  return nullptr;
}

ProjectFolder* TSelectProjectFrom::selectedFolder() const {
  QTreeWidgetItem* node = TreeView1->currentItem();
  if (!node) return nullptr;
  // The node's image number is passed along with its object, so it is more than decoration: a node
  // has to keep the number it got from fTree.
  return folderOfTreeNode(Ui::TTreeView::nodeImageIndex(node),
                          static_cast<Vexil::Sync::SyncObject*>(Ui::TTreeView::nodeObject(node)));
}

void TSelectProjectFrom::TreeView1Change() {
  if (fFillingTree) return;
  fillFolderProjects(selectedFolder());
  // fillFolderProjects ends by giving the focus to the list; it is taken back so that the arrow
  // keys go on moving through the tree.
  TreeView1->setFocus();
}

// ---- the lists ----

void TSelectProjectFrom::addRowIcon(Ui::TListView* list, int row) {
  QIcon icon(QPixmap::fromImage(ImageList2->image(kProjectImage)));
  // One icon holds both sizes, 16 and 32, so the same row serves the small and the large styles.
  icon.addPixmap(QPixmap::fromImage(ImageList1->image(0)));
  if (QStandardItem* item = list->model()->item(row, 0)) item->setIcon(icon);
}

void TSelectProjectFrom::fillFolderProjects(ProjectFolder* folder) {
  // Open stays off unless the fill finds a row to select.
  OpenBtn->setEnabled(false);
  fFillingList = true;
  ListView1->setUpdatesEnabled(false);
  // Undoes both settings on every way out. Were they left after an exception, listChanged would go
  // on skipping its work and the list would no longer repaint.
  struct Restore {
    TSelectProjectFrom* form;
    ~Restore() {
      form->fFillingList = false;
      form->ListView1->setUpdatesEnabled(true);
    }
  } restore{this};
  ListView1->clear();
  const std::vector<ProjectRow> rows = folderProjectRows(folder);
  for (const ProjectRow& row : rows) {
    const int at = ListView1->addItem(QString::fromStdString(row.caption), nullptr, kProjectImage);
    // The row keeps the index by which folderProjectAt finds the project again, so it has a
    // meaning only together with the folder it was filled from.
    ListView1->setItemData(at, row.data);
    addRowIcon(ListView1, at);
    // The old rows are gone, so ticks are put back by project id. fFillingList is still up, so
    // this doesn't write back to the set.
    if (ListView1->checkBoxes() && fSelectedProjects.contains(row.project->getId()))
      ListView1->setItemChecked(at, true);
  }
  if (!rows.empty()) {
    // The selection change also brings the project's name into NameEdit, since listChanged does
    // that part even during a fill; Open has to be switched on here.
    ListView1->setSelectedIndex(0);
    OpenBtn->setEnabled(true);
  }
  ListView1->currentView()->setFocus();
}

void TSelectProjectFrom::fillLocalProjects() {
  OpenBtn->setEnabled(false);
  fFillingList = true;
  ListView->setUpdatesEnabled(false);
  // The same protection as in fillFolderProjects, for the local list.
  struct Restore {
    TSelectProjectFrom* form;
    ~Restore() {
      form->fFillingList = false;
      form->ListView->setUpdatesEnabled(true);
    }
  } restore{this};
  ListView->clear();
  ClientDatabaseRoot* root = profileRoot();
  const std::vector<ProjectRow> rows =
      localProjectRows(root ? root->localProjectList() : nullptr, root ? root->storage() : nullptr);
  for (const ProjectRow& row : rows) {
    const int at = ListView->addItem(QString::fromStdString(row.caption), nullptr, kProjectImage);
    ListView->setItemData(at, row.data);
    // Column 0 is the caption, so 1, 2 and 3 are Managers, Company and Details, in the order
    // buildLocalPage added them.
    ListView->setSubItem(at, 1, QString::fromStdString(row.managers));
    ListView->setSubItem(at, 2, QString::fromStdString(row.company));
    ListView->setSubItem(at, 3, QString::fromStdString(row.details));
    addRowIcon(ListView, at);
    if (ListView->checkBoxes() && fSelectedProjects.contains(row.project->getId()))
      ListView->setItemChecked(at, true);
  }
  if (!rows.empty()) {
    ListView->setSelectedIndex(0);
    OpenBtn->setEnabled(true);
  }
  ListView->currentView()->setFocus();
}

// A row's data is looked up in the local project list or in the folder now selected in the tree,
// so `local` has to fit the list, and a server row is read against the current tree node.
Project* TSelectProjectFrom::rowProject(Ui::TListView* list, bool local, int row) const {
  const long long data = list->itemData(row);
  if (local) {
    ClientDatabaseRoot* root = profileRoot();
    return localProjectAt(root ? root->localProjectList() : nullptr, data);
  }
  return folderProjectAt(selectedFolder(), data);
}

// Serves both lists. The name follows the selection even during a fill, while the set of picked
// projects and Open are left alone until the fill is over.
void TSelectProjectFrom::listChanged(Ui::TListView* list, bool local) {
  const int selected = list->selectedIndex();
  NameEdit->setText(selected >= 0 ? list->itemCaption(selected) : QString());
  // A fill sets Open itself when it is done.
  if (fFillingList) return;
  if (list->checkBoxes()) {
    // Each listed row is reported with its tick, so the set also learns of ticks taken away. Rows
    // with ids 7, 9 and 12, of which only 9 is ticked, give (7, false), (9, true), (12, false); a
    // row whose project isn't found goes in under id 0.
    std::vector<std::pair<std::uint32_t, bool>> rows;
    for (int row = 0; row < list->itemCount(); ++row) {
      Project* project = rowProject(list, local, row);
      rows.emplace_back(project ? project->getId() : 0, list->itemChecked(row));
    }
    fSelectedProjects.synchronise(rows);
  }
  // For a single pick the set is empty, as prepare cleared it and nothing above fills it, so the
  // selection is all that openEnabled has to go by.
  OpenBtn->setEnabled(openEnabled(selected >= 0, fSelectedProjects));
}

void TSelectProjectFrom::ListViewChange() { listChanged(ListView, true); }
void TSelectProjectFrom::ListView1Change() { listChanged(ListView1, false); }

// Goes through the button, so a double click can't close the dialog while Open is off.
void TSelectProjectFrom::ListViewDblClick() {
  if (OpenBtn->isEnabled()) OpenBtn->click();
}

void TSelectProjectFrom::ListView1DblClick() {
  if (OpenBtn->isEnabled()) OpenBtn->click();
}

// Only the result is set here; the entry point waiting in showModal works out the project.
void TSelectProjectFrom::OpenBtnClick() { setModalResult(Ui::ModalResult::Ok); }

// ---- refresh and moves ----

void TSelectProjectFrom::RefreshBtnClick() {
  ClientDatabaseRoot* root = profileRoot();
  auto* orgRoot = root ? dynamic_cast<OrgStructRoot*>(root->getOrgStructRoot()) : nullptr;
  if (!orgRoot) return;
  QTreeWidgetItem* node = TreeView1->currentItem();
  // A node that isn't among the items gives the size of the list, for example 5 with five items,
  // and the range check below turns that into id 0.
  const int index = node ? static_cast<int>(std::find(fTreeItems.begin(), fTreeItems.end(), node) - fTreeItems.begin())
                         : -1;
  const std::uint32_t selectedId =
      index >= 0 && index < static_cast<int>(fTree.size()) ? fTree[static_cast<std::size_t>(index)].objectId : 0;
  // Set only at the end of the guarded call, so a fetch that throws leaves the tree as it is.
  bool fetched = false;
  ClientProgram::guarded([&] {
    refreshFromServer(orgRoot, FetchFromServer);
    fetched = true;
  });
  // The refresh may have removed what the tree refers to: the tree is
  // built again and the same node selected by its id, else the root.
  if (fetched) fillStructureTree(selectedId);
}

// eventFilter calls this on every enter and move event, so it may run many times in one drag; it
// then just notes the selected row again.
void TSelectProjectFrom::ListView1StartDrag() {
  const int row = ListView1->selectedIndex();
  if (row >= 0) fDragItem = row;
}

// -1 stands for no drag, which is what TreeView1DragOver tests.
void TSelectProjectFrom::ListView1EndDrag() { fDragItem = -1; }

bool TSelectProjectFrom::TreeView1DragOver() const { return fDragItem >= 0; }

void TSelectProjectFrom::TreeView1DragDrop(QTreeWidgetItem* target) {
  QTreeWidgetItem* selected = TreeView1->currentItem();
  if (!dropMovesProject(fDragItem >= 0, selected, target)) return;
  ProjectFolder* source = selectedFolder();
  ProjectFolder* destination = folderOfTreeNode(
      Ui::TTreeView::nodeImageIndex(target), static_cast<Vexil::Sync::SyncObject*>(Ui::TTreeView::nodeObject(target)));
  // moveProjectToFolder wants the project's index in the folder, not the row number, so the row is
  // translated through its data.
  const long long data = ListView1->itemData(fDragItem);
  // Turns true when the call ran through without an exception. Selecting the target then fires the
  // tree's change event, which lists the target folder anew.
  bool done = false;
  ClientProgram::guarded([&] {
    moveProjectToFolder(source, data, destination);
    done = true;
  });
  if (done) TreeView1->setCurrentItem(target);
}

// Handles drags over the tree's viewport and passes everything else to the base class. Answering
// true keeps the tree from treating the same event in its own way.
bool TSelectProjectFrom::eventFilter(QObject* watched, QEvent* event) {
  if (watched != TreeView1->viewport()) return Ui::Form::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      // A drag enter event is a QDragMoveEvent too, so one cast serves both cases.
      auto* drag = static_cast<QDragMoveEvent*>(event);
      if (Ui::TListView::fromView(drag->source()) == ListView1) ListView1StartDrag();
      if (TreeView1DragOver()) {
        drag->setDropAction(Qt::MoveAction);
        drag->accept();
      } else {
        drag->ignore();
      }
      return true;
    }
    case QEvent::DragLeave: return true;
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      // Null when the drop lands on empty space beside the nodes; it is then ignored.
      QTreeWidgetItem* target = TreeView1->itemAt(drop->position().toPoint());
      if (TreeView1DragOver() && target) {
        drop->setDropAction(Qt::MoveAction);
        drop->accept();
        TreeView1DragDrop(target);
      } else {
        drop->ignore();
      }
      // Comes last, because TreeView1DragDrop still needs the noted row.
      ListView1EndDrag();
      return true;
    }
    default: return Ui::Form::eventFilter(watched, event);
  }
}

// ---- view styles ----

void TSelectProjectFrom::PopupMenu1Popup() {
  const int style = activeList()->viewStyle();
  // Listed by style number, so item i stands for style i: with style 3 Report1 gets the tick and
  // the other three lose theirs.
  Ui::TMenuItem* items[] = {LargeImages1, SmallImages1, List1, Report1};
  for (int i = 0; i < 4; ++i) items[i]->setChecked(i == style);
}

void TSelectProjectFrom::setListViewStyle(int style) {
  const int page = PageControl->currentIndex();
  Ui::TListView* list = page == 0 ? ListView : ListView1;
  ClientDatabaseRoot* root = profileRoot();
  // The choice is stored under the number of the page's list, so each list keeps its own style. If
  // storing throws, the list keeps its present look.
  storeListStyle(root ? root->profileDesktop() : nullptr, listTagOfPage(page), style);
  list->setViewStyle(style);
}

void TSelectProjectFrom::applyListViewStyles() {
  ClientDatabaseRoot* root = profileRoot();
  const ProfileDesktop* desktop = root ? root->profileDesktop() : nullptr;
  for (QObject* component : Ui::components(this)) {
    if (Ui::componentClassName(component) != "TListView") continue;
    // A list view without the property reads as 0 and is left as it is. The cast below rests on
    // the class name tested above.
    const int tag = component->property(kSelectionTagProperty).toInt();
    if (tag != 0) static_cast<Ui::TListView*>(component)->setViewStyle(storedListStyle(desktop, tag));
  }
}
