/*
 * Shows one item model through two stacked Qt views: a tree view for the Report style and a list
 * view for the others. A model row is an item; its column 0 carries the caption, object pointer,
 * image index, number and check state, and the further columns hold sub-items. The selection
 * methods go through fReport's selection model, which both views share, whichever view is visible.
 * Drag events reach eventFilter() before the views and end in OnDragDrop.
 */
#include "ListView.h"

#include <QDropEvent>
#include <algorithm>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QStackedLayout>
#include <QStandardItemModel>
#include <QTreeView>

#include "Components.h"
#include "ItemDataRoles.h"
#include "NamedPoints.h"

namespace Ui {

TListView::TListView(QWidget* parent, std::string_view name, const char* className)
    : QWidget(parent),
      fModel(new QStandardItemModel(this)),
      fReport(new QTreeView(this)),
      fIcons(new QListView(this)),
      fStack(new QStackedLayout(this)) {
  fReport->setModel(fModel);
  fReport->setRootIsDecorated(false);
  fReport->setUniformRowHeights(true);
  // Both views need the model before they can share a selection: setModel() gives a view a new
  // selection model, and Qt refuses one that belongs to another model.
  fIcons->setModel(fModel);
  // One selection for both views, so switching the style keeps it.
  fIcons->setSelectionModel(fReport->selectionModel());
  // Whole rows in every style: the icon and list styles show column 0 only,
  // yet an item is its row with all its sub-items.
  fReport->setSelectionBehavior(QAbstractItemView::SelectRows);
  fIcons->setSelectionBehavior(QAbstractItemView::SelectRows);
  fStack->addWidget(fIcons);
  fStack->addWidget(fReport);
  registerComponent(this, name, className);
  setViewStyle(Icon);
  connect(fReport->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    if (OnSelectionChanged) OnSelectionChanged();
  });
  // Caption edits and check box clicks both arrive here; changes to sub-items are passed over.
  connect(fModel, &QStandardItemModel::itemChanged, this, [this](QStandardItem* item) {
    if (!fSignalsQuiet && item->column() == 0 && OnItemChanged) OnItemChanged(item->row());
  });
  // Scripts click an item by its caption: the middle of where the current
  // style shows it, in its view's viewport.
  setNamedPoints(this, [this](std::string_view name, int& x, int& y) {
    // The first row with the caption wins, so later items with an equal caption can't be reached
    // by name.
    for (int row = 0; row < itemCount(); ++row) {
      if (itemCaption(row).toStdString() != name) continue;
      QAbstractItemView* view = currentView();
      const QModelIndex index = fModel->index(row, 0);
      // Scrolling comes first because the rectangle read next depends on the scroll position.
      view->scrollTo(index);
      const QRect r = view->visualRect(index);
      if (r.isEmpty()) return false;
      x = r.center().x();
      y = r.center().y();
      return true;
    }
    return false;
  });
  for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(fReport), static_cast<QAbstractItemView*>(fIcons)}) {
    connect(view, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
      if (OnDblClick) OnDblClick(index.row());
    });
    // Drag events are delivered to a view's viewport, not to the view itself.
    view->viewport()->installEventFilter(this);
  }
}

void TListView::setCheckBoxes(bool on) {
  // addItem() reads this flag too, so later items get a box as well. Switching off erases the
  // check states; switching on again starts with all boxes unchecked.
  fCheckBoxes = on;
  // Each change below would otherwise reach OnItemChanged as if the user had clicked a box.
  fSignalsQuiet = true;
  for (int row = 0; row < itemCount(); ++row) {
    QStandardItem* item = fModel->item(row, 0);
    item->setCheckable(on);
    // The views draw a box for any check state: off leaves none behind.
    if (!on) item->setData(QVariant(), Qt::CheckStateRole);
    else if (!item->data(Qt::CheckStateRole).isValid()) item->setCheckState(Qt::Unchecked);
  }
  fSignalsQuiet = false;
}

bool TListView::itemChecked(int row) const {
  QStandardItem* item = fModel->item(row, 0);
  return item && item->checkState() == Qt::Checked;
}

void TListView::setItemChecked(int row, bool on) {
  // fSignalsQuiet is not raised here, so a changed check state does reach OnItemChanged.
  if (QStandardItem* item = fModel->item(row, 0)) item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

void TListView::setItemData(int row, std::int64_t data) {
  QStandardItem* item = fModel->item(row, 0);
  if (!item) return;
  fSignalsQuiet = true;
  item->setData(QVariant::fromValue<qint64>(data), kItemDataRole);
  fSignalsQuiet = false;
}

// 0 stands for a missing row as well as for an item that was given no number.
std::int64_t TListView::itemData(int row) const {
  QStandardItem* item = fModel->item(row, 0);
  return item ? item->data(kItemDataRole).toLongLong() : 0;
}

void TListView::removeItem(int row) {
  if (row >= 0 && row < itemCount()) fModel->removeRow(row);
}

void TListView::moveItem(int from, int to) {
  if (from < 0 || from >= itemCount() || from == to) return;
  // The target is the item's row after the move: with A B C D, moving 0 to 2 gives B C A D. A
  // target of 9 is clamped to 3 and puts the item last.
  to = std::clamp(to, 0, itemCount() - 1);
  fSignalsQuiet = true;
  // takeRow() hands the items over and insertRow() gives them back to the model, so sub-items and
  // stored data move along. The row leaves the selection when it is taken out.
  QList<QStandardItem*> items = fModel->takeRow(from);
  fModel->insertRow(to, items);
  fSignalsQuiet = false;
}

void TListView::setReadOnly(bool on) {
  fReadOnly = on;
  // Column 0 is enough, since setSubItem() makes its cells non-editable; addItem() applies
  // fReadOnly to later items.
  for (int row = 0; row < itemCount(); ++row) fModel->item(row, 0)->setEditable(!on);
  fReport->setEditTriggers(on ? QAbstractItemView::NoEditTriggers : QAbstractItemView::EditKeyPressed);
}

void TListView::editCaption(int row) {
  if (fReadOnly || row < 0 || row >= itemCount()) return;
  QModelIndex index = fModel->index(row, 0);
  currentView()->setCurrentIndex(index);
  currentView()->edit(index);
}

bool TListView::isEditingCaption() const {
  // An open caption editor is a visible line edit inside the view.
  for (QLineEdit* e : currentView()->viewport()->findChildren<QLineEdit*>())
    if (e->isVisible()) return true;
  return false;
}

void TListView::setDragAutomatic(bool on) {
  // Both views are set, so a later change of style keeps the behaviour.
  for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(fReport), static_cast<QAbstractItemView*>(fIcons)}) {
    view->setDragEnabled(on);
    view->setAcceptDrops(on);
    view->viewport()->setAcceptDrops(on);
    view->setDropIndicatorShown(on);
    view->setDragDropMode(on ? QAbstractItemView::DragDrop : QAbstractItemView::NoDragDrop);
  }
}

TListView* TListView::fromView(QObject* view) {
  // A drag's source is the inner view, so the list is found among its parents. A drag from another
  // program has no source and gives null.
  for (QObject* o = view; o; o = o->parent())
    if (auto* lv = dynamic_cast<TListView*>(o)) return lv;
  return nullptr;
}

bool TListView::eventFilter(QObject* watched, QEvent* event) {
  // Drops are the owner's: nothing moves unless OnDragDrop moves it.
  auto type = event->type();
  if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
    return QWidget::eventFilter(watched, event);
  auto* drop = static_cast<QDropEvent*>(event);
  TListView* source = fromView(drop->source());
  // Drags that don't start in a TListView are refused, as are those that arrive while no handler
  // is set. Returning true keeps the event from the view.
  if (!source || !OnDragDrop) {
    drop->ignore();
    return true;
  }
  // With a move action the source view would delete its dragged rows after the drop; a copy leaves
  // both lists to the handler.
  drop->setDropAction(Qt::CopyAction);
  drop->accept();
  if (type == QEvent::Drop) {
    QModelIndex target = currentView()->indexAt(drop->position().toPoint());
    int sourceRow = source->selectedIndex();
    // The handler gets the topmost selected row of the source, even when several are selected, and
    // -1 as target for a drop on empty space.
    if (sourceRow >= 0) OnDragDrop(source, sourceRow, target.isValid() ? target.row() : -1);
  }
  return true;
}

void TListView::setViewStyle(int style) {
  // Numbers outside the styles become Report; the test relies on Icon being the lowest value and
  // Report the highest.
  fStyle = style >= Icon && style <= Report ? static_cast<ViewStyle>(style) : Report;
  switch (fStyle) {
    case Icon:
      fIcons->setViewMode(QListView::IconMode);
      fIcons->setIconSize(QSize(32, 32));
      fStack->setCurrentWidget(fIcons);
      break;
    case SmallIcon:
      fIcons->setViewMode(QListView::ListMode);
      // SmallIcon and List differ in the flow alone: items fill rows from left to right here and
      // columns from top to bottom there.
      fIcons->setFlow(QListView::LeftToRight);
      fIcons->setWrapping(true);
      fIcons->setIconSize(QSize(16, 16));
      fStack->setCurrentWidget(fIcons);
      break;
    case List:
      fIcons->setViewMode(QListView::ListMode);
      fIcons->setFlow(QListView::TopToBottom);
      fIcons->setWrapping(true);
      fIcons->setIconSize(QSize(16, 16));
      fStack->setCurrentWidget(fIcons);
      break;
    case Report: fStack->setCurrentWidget(fReport); break;
  }
}

int TListView::addColumn(const QString& caption, int width) {
  // Items may have made model columns already; the column list is ours.
  const int column = fColumns++;
  if (fModel->columnCount() < fColumns) fModel->setColumnCount(fColumns);
  fModel->setHeaderData(column, Qt::Horizontal, caption);
  fReport->setColumnWidth(column, width);
  return column;
}

int TListView::columnCount() const { return fColumns; }

QString TListView::columnCaption(int column) const {
  return fModel->headerData(column, Qt::Horizontal).toString();
}

void TListView::setColumnCaption(int column, const QString& caption) {
  if (column >= 0 && column < columnCount()) fModel->setHeaderData(column, Qt::Horizontal, caption);
}

int TListView::addItem(const QString& caption, void* object, int imageIndex) {
  // The model takes ownership of the item on appendRow(), while object is stored as a bare pointer
  // and never deleted here.
  auto* item = new QStandardItem(caption);
  item->setData(QVariant::fromValue(object), kItemObjectRole);
  item->setData(imageIndex, kItemImageRole);
  item->setEditable(!fReadOnly);
  if (fCheckBoxes) {
    item->setCheckable(true);
    item->setCheckState(Qt::Unchecked);
  }
  fSignalsQuiet = true;
  fModel->appendRow(item);
  fSignalsQuiet = false;
  return fModel->rowCount() - 1;
}

int TListView::itemCount() const { return fModel->rowCount(); }

QString TListView::itemCaption(int row) const { return subItem(row, 0); }

void TListView::setSubItem(int row, int subItem, const QString& text) {
  if (row < 0 || row >= itemCount() || subItem < 0) return;
  if (subItem >= fModel->columnCount()) {
    // With 2 columns added and subItem 4, the model grows to 5 columns and columns 2 to 4 are
    // hidden.
    fModel->setColumnCount(subItem + 1);
    // Sub-items past the columns are kept, not shown.
    for (int c = fColumns; c <= subItem; ++c) fReport->setColumnHidden(c, true);
  }
  if (subItem == 0) {
    fSignalsQuiet = true;
    // The caption is changed in place, because a new item would lose the object pointer, image
    // index, number and check state.
    fModel->item(row, 0)->setText(text);
    fSignalsQuiet = false;
    return;
  }
  auto* item = new QStandardItem(text);
  item->setEditable(false);
  // The model owns the new item and deletes the one it replaces.
  fModel->setItem(row, subItem, item);
}

QString TListView::subItem(int row, int subItem) const {
  // There is no item for a bad row or for a sub-item that was never set; both read as empty text.
  QStandardItem* item = fModel->item(row, subItem);
  return item ? item->text() : QString();
}

void* TListView::itemObject(int row) const {
  QStandardItem* item = fModel->item(row, 0);
  return item ? item->data(kItemObjectRole).value<void*>() : nullptr;
}

int TListView::itemImageIndex(int row) const {
  QStandardItem* item = fModel->item(row, 0);
  return item ? item->data(kItemImageRole).toInt() : -1;
}

// Removes the rows alone; columns and their captions stay, which the model's own clear() would
// drop as well.
void TListView::clear() { fModel->removeRows(0, fModel->rowCount()); }


int TListView::selectedIndex() const {
  // The row of any selected cell: a selection made in part of a row still
  // selects its item.
  const QModelIndexList cells = fReport->selectionModel()->selectedIndexes();
  int row = -1;
  // Qt gives the cells in no promised order, so the lowest row is searched for: cells in rows 5
  // and 2 give 2.
  for (const QModelIndex& cell : cells)
    if (row < 0 || cell.row() < row) row = cell.row();
  return row;
}

void TListView::setSelectedIndex(int row) {
  QItemSelectionModel* sel = fReport->selectionModel();
  // A row out of range, such as -1, means no selection.
  if (row < 0 || row >= itemCount()) {
    sel->clearSelection();
    return;
  }
  sel->setCurrentIndex(fModel->index(row, 0),
                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TListView::setMultiSelect(bool on) {
  fMultiSelect = on;
  const auto mode = on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection;
  fReport->setSelectionMode(mode);
  fIcons->setSelectionMode(mode);
}

std::vector<int> TListView::selectedIndexes() const {
  std::vector<int> rows;
  // Every row with a selected cell, as selectedIndex counts them.
  for (const QModelIndex& cell : fReport->selectionModel()->selectedIndexes()) rows.push_back(cell.row());
  // A selected row yields one cell per column, so rows repeat: 3, 1, 3, 1 becomes 1, 3. Sorting
  // comes first because unique() drops only equal neighbours.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

void TListView::setSelectedIndexes(const std::vector<int>& rows) {
  QItemSelectionModel* sel = fReport->selectionModel();
  // Collected first and applied in one call, so OnSelectionChanged isn't raised once per row. Rows
  // out of range are skipped, and the Rows flag widens each cell to its whole row.
  QItemSelection selection;
  for (int row : rows)
    if (row >= 0 && row < itemCount()) selection.select(fModel->index(row, 0), fModel->index(row, 0));
  sel->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  // Makes the first valid row of the list current, without changing the selection just made.
  if (!selection.isEmpty()) sel->setCurrentIndex(selection.first().topLeft(), QItemSelectionModel::NoUpdate);
}

QAbstractItemView* TListView::currentView() const {
  // Must name the same view that setViewStyle() brings to the front for this style.
  return fStyle == Report ? static_cast<QAbstractItemView*>(fReport) : fIcons;
}

}  // namespace Ui
