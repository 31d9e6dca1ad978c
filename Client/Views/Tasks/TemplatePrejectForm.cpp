/*
 * Runs the modal dialog that picks a template to create from, or a folder and name to save one
 * under. setMode and executeSave both reset the form through open, which fills the tree and then
 * the list of the current folder. From there a tree change refills the list, a list change updates
 * the name and the OK button, and OK closes the dialog, when saving only after asking about each
 * template of the same name. templateKind and saveMode, set by open, steer these steps.
 */
#include "TemplatePrejectForm.h"

#include "ProjectModel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QSplitter>
#include <QStyle>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include "AppHost.h"
#include "AppMessages.h"
#include "ClientDatabaseRoot.h"
#include "DbOrgStruct.h"
#include "DbTemplate.h"
#include "GuardedCall.h"
#include "ListViewStyles.h"
#include "OrgNodeTree.h"
#include "SmallDialogControls.h"
#include "TemplateFolders.h"
#include "Ui/ButtonControls.h"
#include "Ui/ListView.h"
#include "Ui/Menus.h"
#include "Ui/PanelControls.h"
#include "Ui/StatusBar.h"
#include "Ui/TextControls.h"
#include "Ui/TreeView.h"

// A QPointer turns null by itself once the form is deleted.
QPointer<TTemplatePrejectForm> TemplatePrejectForm;

using SmallDialogControls::button;
using SmallDialogControls::label;
using AppLogic::AppHost;

namespace {

// Storing and reading the list style must use the same tag, or open would not find what
// setListStyle kept.
constexpr int kListTag = 10;

ProfileDesktop* profileDesktop() {
  ClientDatabaseRoot* root = SmallDialogControls::profileRoot();
  return root ? root->profileDesktop() : nullptr;
}

}  // namespace

// Only builds and connects the controls; tree and list stay empty until open knows the kind of
// template.
TTemplatePrejectForm::TTemplatePrejectForm(QWidget* parent)
    : Ui::Form("TemplatePrejectForm", "TTemplatePrejectForm", parent) {
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  Splitter1 = new QSplitter(Qt::Horizontal, this);
  Splitter1->setObjectName(QStringLiteral("Splitter1"));
  TreeView1 = new Ui::TTreeView(Splitter1, "TreeView1");
  TreeView1->setHeaderHidden(true);
  ListView = new Ui::TListView(Splitter1, "ListView");
  ListView->setReadOnly(true);
  ListView->addColumn(QStringLiteral("Task"), 250);
  // Only the list has a stretch factor, so a wider window widens the list and not the tree.
  Splitter1->setStretchFactor(1, 1);
  Splitter1->setSizes({180, 300});

  Panel1 = new Ui::TPanel(this, "Panel1");
  IncDocCB = new Ui::TCheckBox(Panel1, "IncDocCB");
  IncDocCB->setText(QStringLiteral("Include &Documents."));
  IncLinkCB = new Ui::TCheckBox(Panel1, "IncLinkCB");
  IncLinkCB->setText(QStringLiteral("Include &Task Dependencies."));
  IncAssCB = new Ui::TCheckBox(Panel1, "IncAssCB");
  IncAssCB->setText(QStringLiteral("Include &Assignments."));
  GroupRB = new Ui::TRadioButton(Panel1, "GroupRB");
  GroupRB->setText(QStringLiteral("As Groups Only."));
  IndivRB = new Ui::TRadioButton(Panel1, "IndivRB");
  IndivRB->setText(QStringLiteral("As Specific Individuals."));
  auto* options = new QHBoxLayout(Panel1);
  options->setContentsMargins(4, 2, 4, 2);
  auto* boxes = new QVBoxLayout;
  for (QWidget* w : {static_cast<QWidget*>(IncDocCB), static_cast<QWidget*>(IncLinkCB),
                     static_cast<QWidget*>(IncAssCB)})
    boxes->addWidget(w);
  auto* radios = new QVBoxLayout;
  radios->addStretch(1);
  radios->addWidget(GroupRB);
  radios->addWidget(IndivRB);
  options->addLayout(boxes);
  options->addSpacing(20);
  options->addLayout(radios);
  options->addStretch(1);

  Panel3 = new Ui::TPanel(this, "Panel3");
  Label1 = label(Panel3, "Label1", "Name:");
  NameEdit = new Ui::TEdit(Panel3, "NameEdit");
  Image1 = new Ui::TImage(Panel3, "Image1");
  Image1->setPicture(QApplication::style()->standardIcon(QStyle::SP_DialogSaveButton).pixmap(24, 24).toImage());
  Image1->setFixedSize(24, 24);
  OKButton = button(Panel3, "OKButton", "OK");
  OKButton->setDefault(true);
  CancelButton = button(Panel3, "CancelButton", "Cancel");
  CancelButton->setCancel(true);
  CancelButton->setModalResult(Ui::ModalResult::Cancel);
  auto* bottom = new QHBoxLayout(Panel3);
  bottom->setContentsMargins(4, 4, 4, 4);
  bottom->addWidget(Image1);
  bottom->addWidget(Label1);
  bottom->addWidget(NameEdit, 1);
  bottom->addWidget(OKButton);
  bottom->addWidget(CancelButton);

  StatusBar1 = new Ui::TStatusBar(this, "StatusBar1");
  StatusBar1->setSizeGripEnabled(false);

  PopupMenu2 = new Ui::TPopupMenu(this, "PopupMenu2");
  LargeImages1 = new Ui::TMenuItem(this, "LargeImages1", QStringLiteral("Large Images"));
  SmallImages1 = new Ui::TMenuItem(this, "SmallImages1", QStringLiteral("Small Images"));
  List1 = new Ui::TMenuItem(this, "List1", QStringLiteral("List"));
  Report1 = new Ui::TMenuItem(this, "Report1", QStringLiteral("Details"));
  // An item's place in this list is its style number: LargeImages1 is 0 and Report1 is 3.
  // PopupMenu2Popup counts through the same order, so the two lists must change together. Each
  // lambda captures style by value and keeps its own number.
  int style = 0;
  for (Ui::TMenuItem* item : {LargeImages1, SmallImages1, List1, Report1}) {
    item->setRadioItem(true);
    item->OnClick = [this, style](Ui::TMenuItem&) { ClientProgram::guarded([this, style] { setListStyle(style); }); };
    PopupMenu2->add(item);
    ++style;
  }
  PopupMenu2->OnPopup = [this](Ui::TPopupMenu&) { PopupMenu2Popup(); };
  // Qt emits customContextMenuRequested only under this policy.
  ListView->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(ListView, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    const QPoint global = ListView->mapToGlobal(at);
    PopupMenu2->popup(global.x(), global.y());
  });

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(Splitter1, 1);
  column->addWidget(Panel1);
  column->addWidget(Panel3);
  column->addWidget(StatusBar1);
  resize(520, 380);

  // Connected last, when the controls these handlers use exist.
  QObject::connect(TreeView1, &QTreeWidget::currentItemChanged, this,
                   ClientProgram::guard([this] { TreeView1Change(); }));
  ListView->OnSelectionChanged = [this] { ClientProgram::guarded([this] { ListViewChange(); }); };
  ListView->OnDblClick = [this](int) { ClientProgram::guarded([this] { ListViewDblClick(); }); };
  QObject::connect(OKButton, &QPushButton::clicked, this, ClientProgram::guard([this] { OKButtonClick(); }));
  QObject::connect(CancelButton, &QPushButton::clicked, this,
                   ClientProgram::guard([this] { setModalResult(Ui::ModalResult::Cancel); }));
  // clicked comes from the user's clicks and not from setChecked, so open has to disable the radio
  // buttons itself when it clears the boxes.
  QObject::connect(IncAssCB, &QCheckBox::clicked, this, ClientProgram::guard([this] { IncAssCBClick(); }));
}

TTemplatePrejectForm::~TTemplatePrejectForm() {
  // The test keeps the end of one form from clearing the pointer to another.
  if (TemplatePrejectForm == this) TemplatePrejectForm = nullptr;
}

// Returns when the dialog is closed. selectedTemplate reads the selection left in the widgets, so
// it must be asked before the next open refills them.
Ui::ModalResult TTemplatePrejectForm::setMode(int kind) {
  open(kind, false);
  return showModal();
}

// After Ok, fReplace holds the templates the user agreed to replace; it is empty when none had the
// name.
Ui::ModalResult TTemplatePrejectForm::executeSave(int kind) {
  open(kind, true);
  return showModal();
}

// Kind and mode must be set first, since the caption, the tree and the list depend on them; the
// list comes after the tree because it shows the tree's current folder.
void TTemplatePrejectForm::open(int kind, bool save) {
  templateKind = kind;
  saveMode = save;
  // Without this a cancelled save would still carry the replacements agreed to in an earlier run.
  fReplace.clear();
  Image1->setVisible(save);
  GroupRB->setChecked(true);
  GroupRB->setEnabled(false);
  IndivRB->setEnabled(false);
  GroupRB->setVisible(save);
  IndivRB->setVisible(save);
  for (Ui::TCheckBox* box : {IncDocCB, IncLinkCB, IncAssCB}) box->setChecked(false);
  kindNoun = TemplateFolders::kindNoun(kind);
  setWindowTitle(QString::fromStdString(TemplateFolders::caption(kind, save)));
  ListView->setViewStyle(ListViewStyles::storedListStyle(profileDesktop(), kListTag));
  // For documents the panel is hidden, but its boxes were cleared above and read as unchecked.
  Panel1->setVisible(kind != TemplateFolders::kDocumentTemplates);
  fillTree();
  // Selecting the root in fillTree may have filled the list already. This call covers a tree
  // without nodes, where no change is signalled; fillList clears first, so nothing doubles.
  fillList();
  // When saving, text already in NameEdit is left alone here.
  if (!save) NameEdit->clear();
  ListViewChange();
}

void TTemplatePrejectForm::fillTree() {
  // Clearing and adding can change the current item. The flag makes TreeView1Change ignore that,
  // so the list is not filled from a half-built tree.
  rebuildingTree = true;
  TreeView1->clear();
  // A root set on the form takes precedence over the database's organisation.
  OrgStructNode* root = orgRoot;
  if (!root) root = OrgStructPicker::orgStructOf(AppHost::current().databaseRoot());
  const TemplateFolders::Node top = TemplateFolders::buildTree(root, templateKind);
  // The lambda calls itself, which needs a named std::function rather than auto.
  std::function<void(QTreeWidgetItem*, const TemplateFolders::Node&)> add = [&](QTreeWidgetItem* parent,
                                                                                const TemplateFolders::Node& n) {
    // The item keeps the object and the image because selectedObject needs both to find the
    // folder; the Node tree itself is gone when this method returns.
    QTreeWidgetItem* item = TreeView1->addNode(parent, QString::fromStdString(n.caption), n.object, n.image);
    for (const TemplateFolders::Node& child : n.children) add(item, child);
  };
  if (root) add(nullptr, top);
  TreeView1->fullCollapse();
  rebuildingTree = false;
  // Done after the flag is lowered, so that the change signal gets through and the root's
  // templates are listed.
  if (TreeView1->topLevelItemCount() > 0) TreeView1->setCurrentItem(TreeView1->topLevelItem(0));
}

void TTemplatePrejectForm::fillList() {
  ListView->clear();
  ListView->setColumnCaption(0, QString::fromStdString(kindNoun));
  int position = 0;
  for (Vexil::Sync::SyncObject* t : TemplateFolders::templatesOf(selectedFolder())) {
    const int r = ListView->addItem(QString::fromStdString(TemplateFolders::templateName(t)), nullptr, templateKind);
    ListView->setItemData(r, position++);
  }
}

// The cast relies on fillTree having stored SyncObject pointers in the items. Without a current
// node the result is null, which templatesOf reads as an empty folder.
SyncObjectFolder* TTemplatePrejectForm::selectedObject(QTreeWidgetItem* node) const {
  if (!node) return nullptr;
  return TemplateFolders::folderOf(Ui::TTreeView::nodeImageIndex(node),
                                   static_cast<Vexil::Sync::SyncObject*>(Ui::TTreeView::nodeObject(node)),
                                   templateKind);
}

SyncObjectFolder* TTemplatePrejectForm::selectedFolder() const { return selectedObject(TreeView1->currentItem()); }

Vexil::Sync::SyncObject* TTemplatePrejectForm::selectedTemplate() const {
  const int row = ListView->selectedIndex();
  SyncObjectFolder* folder = selectedFolder();
  if (row < 0 || !folder) return nullptr;
  const std::int64_t position = ListView->itemData(row);
  // The folder is live and may have shrunk since the list was filled, hence the check against its
  // present size.
  return position >= 0 && position < std::int64_t(folder->size()) ? folder->at(std::uint32_t(position)) : nullptr;
}

void TTemplatePrejectForm::TreeView1Change() {
  if (rebuildingTree) return;
  fillList();
  ListViewChange();
}

// When saving, OK needs no row: a selected row lends its name, and losing the selection keeps the
// typed text. When picking, OK and the name follow the selection, and the name goes blank without
// one.
void TTemplatePrejectForm::ListViewChange() {
  const int row = ListView->selectedIndex();
  if (saveMode) {
    OKButton->setEnabled(true);
    if (row >= 0) NameEdit->setText(ListView->itemCaption(row));
  } else {
    OKButton->setEnabled(row >= 0);
    NameEdit->setText(row >= 0 ? ListView->itemCaption(row) : QString());
  }
}

// OKButtonClick does not test the selection itself, so a double-click with no row selected must
// stop here. When saving, the selected row has already put its name into NameEdit, so this leads
// to the replace question unless the name was edited since.
void TTemplatePrejectForm::ListViewDblClick() {
  if (ListView->selectedIndex() >= 0) OKButtonClick();
}

void TTemplatePrejectForm::OKButtonClick() {
  if (!saveMode) {
    setModalResult(Ui::ModalResult::Ok);
    return;
  }
  const std::string name = NameEdit->text().toStdString();
  const std::string question = AppLogic::appMessage(197, {kindNoun + " " + name});
  // Gathered locally and handed to fReplace only after the last Yes. With two templates of the
  // name, Yes then No returns with fReplace still empty. Only the selected folder is searched, and
  // without a match no question is asked.
  std::vector<Vexil::Sync::SyncObject*> replace;
  for (Vexil::Sync::SyncObject* t : TemplateFolders::sameNamed(selectedFolder(), name)) {
    // A No keeps the dialog open with nothing replaced.
    if (AppHost::current().message(197, question, AppLogic::BoxKind::Information,
                                   AppLogic::btYes | AppLogic::btNo) != AppLogic::Answer::Yes)
      return;
    replace.push_back(t);
  }
  fReplace = std::move(replace);
  setModalResult(Ui::ModalResult::Ok);
}

void TTemplatePrejectForm::IncAssCBClick() {
  GroupRB->setEnabled(IncAssCB->isChecked());
  IndivRB->setEnabled(IncAssCB->isChecked());
}

// The marks are set at each opening because open can also change the style, from the stored one.
void TTemplatePrejectForm::PopupMenu2Popup() {
  int style = 0;
  for (Ui::TMenuItem* item : {LargeImages1, SmallImages1, List1, Report1})
    item->setChecked(style++ == int(ListView->viewStyle()));
}

void TTemplatePrejectForm::setListStyle(int style) {
  ListView->setViewStyle(style);
  // Stored at once, whether the dialog ends in OK or Cancel, and read back by the next open.
  ListViewStyles::storeListStyle(profileDesktop(), kListTag, style);
}
