// The chooser of a folder on the server machine: one level of folders per
// request, asked for when a node is first expanded.
#include <QHBoxLayout>
#include <algorithm>
#include <QPainter>
#include <QVBoxLayout>

#include "BackupDialogs.h"
#include "HandlerGuard.h"
#include "Pictures.h"
#include "Ui/ButtonControls.h"
#include "Ui/ImageList.h"
#include "Ui/TextControls.h"
#include "Ui/TreeView.h"
#include "WireIcon.h"

namespace Systems {

using Monitor::guard;

namespace {
// Item data under this role is the node's index in fRecords, where the folder id and path received
// from the server are kept.
constexpr int kRecordRole = Qt::UserRole + 7;
}

TChooseBackupDirForm::TChooseBackupDirForm(QWidget* parent)
    : Ui::Form("ChooseBackupDirForm", "TChooseBackupDirForm", parent), SystemImageList(new Ui::ImageList(16, 16)) {
  setWindowTitle(QStringLiteral("Choose Backup Folder"));
  TreeView1 = new Ui::TTreeView(this, "TreeView1");
  TreeView1->setHeaderHidden(true);
  TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Label1 = new Ui::TLabel(this, "Label1");
  Label1->setText(QStringLiteral("Full Path:"));
  NameEdit = new Ui::TEdit(this, "NameEdit");
  NameEdit->setReadOnly(true);
  Button1 = new Ui::TButton(this, "Button1");
  Button1->setText(QStringLiteral("OK"));
  Button1->setModalResult(Ui::ModalResult::Ok);
  Button1->setDefault(true);
  Button2 = new Ui::TButton(this, "Button2");
  Button2->setText(QStringLiteral("Cancel"));
  Button2->setModalResult(Ui::ModalResult::Cancel);
  Button2->setCancel(true);

  auto* column = new QVBoxLayout(this);
  column->addWidget(TreeView1, 1);
  column->addWidget(Label1);
  column->addWidget(NameEdit);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  column->addLayout(buttons);
  resize(360, 420);

  QObject::connect(TreeView1, &QTreeWidget::itemExpanded, this,
                   [this](QTreeWidgetItem* node) { Monitor::guarded([&] { TreeView1Expanding(node); }); });
  QObject::connect(TreeView1, &QTreeWidget::currentItemChanged, this,
                   [this](QTreeWidgetItem* node) { Monitor::guarded([&] { TreeView1Change(node); }); });
}

// The image list is made without a parent, so the form has to free it; the child widgets go with
// the form.
TChooseBackupDirForm::~TChooseBackupDirForm() { delete SystemImageList; }

void TChooseBackupDirForm::formShow() {
  Ui::Form::formShow();
  // While this is set, TreeView1Change ignores changes of the current item, so filling the tree
  // writes nothing into NameEdit.
  fRefreshing = true;
  loadFolder(nullptr);
  fRefreshing = false;
}

void TChooseBackupDirForm::formClose(Ui::CloseAction& action) {
  // Set before clear(), which can move the current item while nodes are being deleted. The next
  // formShow resets it after loading.
  fRefreshing = true;
  TreeView1->clear();
  Ui::Form::formClose(action);
}

void TChooseBackupDirForm::TreeView1Expanding(QTreeWidgetItem* node) {
  // A node that has children was loaded before and is not asked for again. A folder that came back
  // empty still has none, so each new expansion asks the server once more.
  if (node && node->childCount() == 0) loadFolder(node);
}

void TChooseBackupDirForm::TreeView1Change(QTreeWidgetItem* node) {
  if (fRefreshing || !node) return;
  const int record = node->data(0, kRecordRole).toInt();
  if (record >= 0 && std::size_t(record) < fRecords.size()) NameEdit->setText(QString::fromStdString(fRecords[std::size_t(record)].path));
}

// Adds one level of folders below parent, or starts the tree anew from the top folder when parent
// is null. Records are only appended while the tree stands, so the indexes stored in its nodes
// stay right.
void TChooseBackupDirForm::loadFolder(QTreeWidgetItem* parent) {
  if (!fClient) return;
  std::uint32_t folderId = Monitor::kTopFolder;
  if (!parent) {
    fRecords.clear();
    TreeView1->clear();
  } else {
    const int record = parent->data(0, kRecordRole).toInt();
    if (record < 0 || std::size_t(record) >= fRecords.size()) return;
    folderId = fRecords[std::size_t(record)].folderId;
  }
  if (!fClient->listFolder(folderId)) return;
  TreeView1->setUpdatesEnabled(false);
  Monitor::FolderEntry entry;
  // Two things end the list: a failed read, or an entry with an empty name.
  while (fClient->readFolderEntry(entry) && !entry.name.empty()) {
    // The list grows with copies of the program's picture up to the index
    // the server names; an icon sent with the entry replaces that image.
    const QImage program = Monitor::programPicture(16);
    // The cap bounds what the loop below can add: an index of 4096 or more leaves at most 4097
    // pictures in a list that began empty.
    const int index = int(std::min<std::uint32_t>(entry.imageIndex, 4096));
    while (SystemImageList->count() <= index) SystemImageList->add(program);
    if (entry.icon) {
      const QImage image = wireIconImage(*entry.icon);
      if (!image.isNull()) SystemImageList->replace(index, image);
    }
    QTreeWidgetItem* node = TreeView1->addNode(parent, QString::fromStdString(entry.name), nullptr, index);
    fRecords.push_back({entry.folderId, entry.path});
    node->setData(0, kRecordRole, int(fRecords.size() - 1));
    node->setIcon(0, QIcon(QPixmap::fromImage(SystemImageList->image(index))));
    // The arrow has to show before any child exists, because expanding the node is what requests
    // its children.
    node->setChildIndicatorPolicy(entry.hasChildren ? QTreeWidgetItem::ShowIndicator
                                                    : QTreeWidgetItem::DontShowIndicatorWhenChildless);
  }
  TreeView1->setUpdatesEnabled(true);
}

}  // namespace Systems
