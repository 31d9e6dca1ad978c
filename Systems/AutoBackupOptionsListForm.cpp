// The automatic backup list: read from the server at every show and after
// every change; Add, Edit and Remove go out as commands 27, 29 and 28.
#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "AutoBackupRules.h"
#include "BackupDialogs.h"
#include "HandlerGuard.h"
#include "MonitorMessages.h"
#include "Pictures.h"
#include "Ui/ButtonControls.h"
#include "Ui/ListView.h"
#include "Ui/Prompts.h"

namespace Systems {

using Monitor::guard;

// The editor is borrowed, not owned, and may be null; Add and Edit then do nothing.
TAutoBackupOptionsListForm::TAutoBackupOptionsListForm(TAutoBackupOptionsForm* editor, QWidget* parent)
    : Ui::Form("AutoBackupOptionsListForm", "TAutoBackupOptionsListForm", parent), fEditor(editor) {
  setWindowTitle(QStringLiteral("Auto Backup Options List"));
  ListView = new Ui::TListView(this, "ListView");
  ListView->setViewStyle(Ui::TListView::Report);
  ListView->addColumn(QStringLiteral("Backup"), 240);
  ListView->addColumn(QStringLiteral("Folder"), 200);
  QAbstractItemView* view = ListView->currentView();
  // Editing inside a cell is off, so a double click is free to open the item editor.
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Edit and Remove work on one row number, so no more than one row may be selected.
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  auto makeButton = [this](std::string_view name, const char* caption) {
    auto* b = new Ui::TButton(this, name);
    b->setText(QString::fromUtf8(caption));
    return b;
  };
  AddBtn = makeButton("AddBtn", "&Add");
  RemoveBtn = makeButton("RemoveBtn", "&Remove");
  EditBtn = makeButton("EditBtn", "&Edit");
  CloseBtn = makeButton("CloseBtn", "&Close");
  CloseBtn->setModalResult(Ui::ModalResult::Cancel);
  CloseBtn->setCancel(true);

  auto* row = new QHBoxLayout(this);
  row->addWidget(ListView, 1);
  auto* buttons = new QVBoxLayout;
  for (QWidget* b : {AddBtn, RemoveBtn, EditBtn}) buttons->addWidget(b);
  buttons->addStretch(1);
  buttons->addWidget(CloseBtn);
  row->addLayout(buttons);
  resize(560, 260);

  QObject::connect(AddBtn, &QPushButton::clicked, this, guard([this] { AddBtnClick(); }));
  QObject::connect(EditBtn, &QPushButton::clicked, this, guard([this] { EditBtnClick(); }));
  QObject::connect(RemoveBtn, &QPushButton::clicked, this, guard([this] { RemoveBtnClick(); }));
  QObject::connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                   guard([this] { ListViewChange(); }));
  QObject::connect(view, &QAbstractItemView::doubleClicked, this, guard([this] {
                     if (ListView->selectedIndex() >= 0) EditBtnClick();
                   }));
  // Nothing is selected yet, so this starts with Edit and Remove disabled.
  ListViewChange();
}

// The list is read from the server here, so the client has to be set before the show; without one
// the list comes up empty.
void TAutoBackupOptionsListForm::formShow() {
  Ui::Form::formShow();
  refreshList();
}

void TAutoBackupOptionsListForm::ListViewChange() {
  const bool selected = ListView->selectedIndex() >= 0;
  EditBtn->setEnabled(selected);
  RemoveBtn->setEnabled(selected);
}

// Asks for the count, then reads that many items one after another. The read takes no index, so
// the items count on arriving in the server's order. A failed read ends the loop and keeps the
// items already received.
std::vector<Monitor::AutoBackupItem> TAutoBackupOptionsListForm::readItems() {
  std::vector<Monitor::AutoBackupItem> items;
  if (!fClient) return items;
  const std::uint32_t count = fClient->getAutoBackupCount();
  for (std::uint32_t i = 0; i < count; ++i) {
    Monitor::AutoBackupItem item;
    if (!fClient->readAutoBackupItem(item)) break;
    items.push_back(item);
  }
  return items;
}

// Rebuilds the rows in the order of readItems(). Row numbers are sent as item indexes by Edit and
// Remove, so the list must not be sorted or filtered here.
void TAutoBackupOptionsListForm::refreshList() {
  // Painting is held back until all rows are in, so the half-filled list is not drawn.
  ListView->setUpdatesEnabled(false);
  ListView->clear();
  for (const Monitor::AutoBackupItem& item : readItems()) {
    const int row = ListView->addItem(QString::fromStdString(autoBackupCaption(item)), nullptr, item.kind);
    ListView->setSubItem(row, 1, QString::fromStdString(item.path));
    if (QStandardItem* cell = ListView->model()->item(row, 0)) cell->setIcon(Monitor::rowIcon(item.kind));
  }
  ListView->setUpdatesEnabled(true);
  // Clearing took the old selection away, so the buttons are set here without relying on a
  // selection signal.
  ListViewChange();
}

void TAutoBackupOptionsListForm::AddBtnClick() {
  if (!fEditor || !fClient) return;
  fEditor->reset();
  if (fEditor->showModal() != Ui::ModalResult::Ok) return;
  // item() runs before the command goes out: if the minutes are no number it throws, and neither
  // the command nor the refresh happens.
  fClient->addAutoBackupItem(fEditor->item());
  refreshList();
}

// Reads the items anew for the editor, since the rows keep only a caption and a path and not the
// separate fields.
void TAutoBackupOptionsListForm::EditBtnClick() {
  const int row = ListView->selectedIndex();
  if (!fEditor || !fClient || row < 0) return;
  fEditor->reset();
  const std::vector<Monitor::AutoBackupItem> items = readItems();
  // The fresh list may be shorter than the one on screen, so the row is checked before it is used
  // as an index.
  if (std::size_t(row) < items.size()) fEditor->fill(items[std::size_t(row)]);
  fEditor->DurCBChange();
  if (fEditor->showModal() != Ui::ModalResult::Ok) return;
  fClient->editAutoBackupItem(std::uint32_t(row), fEditor->item());
  refreshList();
  // The refresh dropped the selection; the edited row is selected again if the list still reaches
  // that far.
  if (row < ListView->itemCount()) ListView->setSelectedIndex(row);
}

// The row is taken before the question, and any answer but Yes leaves the server's list untouched.
void TAutoBackupOptionsListForm::RemoveBtnClick() {
  const int row = ListView->selectedIndex();
  if (!fClient || row < 0) return;
  if (Ui::prompts().message(Monitor::getMessage(Monitor::msgConfirmDeleteBackupItem), Ui::MessageKind::Confirmation,
                            Ui::mbYesNo) != Ui::ModalResult::Yes)
    return;
  fClient->removeAutoBackupItem(std::uint32_t(row));
  refreshList();
}

}  // namespace Systems
