#include "ListView.h"

#include <QHeaderView>
#include <QListView>
#include <QStackedLayout>
#include <QStandardItemModel>
#include <QTreeView>

#include "Components.h"
#include "ItemDataRoles.h"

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
  fIcons->setModel(fModel);
  // One selection for both views, so switching the style keeps it.
  fIcons->setSelectionModel(fReport->selectionModel());
  fReport->setSelectionBehavior(QAbstractItemView::SelectRows);
  fStack->addWidget(fIcons);
  fStack->addWidget(fReport);
  registerComponent(this, name, className);
  setViewStyle(Icon);
}

void TListView::setViewStyle(int style) {
  fStyle = style >= Icon && style <= Report ? static_cast<ViewStyle>(style) : Report;
  switch (fStyle) {
    case Icon:
      fIcons->setViewMode(QListView::IconMode);
      fIcons->setIconSize(QSize(32, 32));
      fStack->setCurrentWidget(fIcons);
      break;
    case SmallIcon:
      fIcons->setViewMode(QListView::ListMode);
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
  auto* item = new QStandardItem(caption);
  item->setData(QVariant::fromValue(object), kItemObjectRole);
  item->setData(imageIndex, kItemImageRole);
  item->setEditable(false);
  fModel->appendRow(item);
  return fModel->rowCount() - 1;
}

int TListView::itemCount() const { return fModel->rowCount(); }

QString TListView::itemCaption(int row) const { return subItem(row, 0); }

void TListView::setSubItem(int row, int subItem, const QString& text) {
  if (row < 0 || row >= itemCount() || subItem < 0) return;
  if (subItem >= fModel->columnCount()) fModel->setColumnCount(subItem + 1);
  auto* item = new QStandardItem(text);
  item->setEditable(false);
  if (subItem == 0) {
    QStandardItem* old = fModel->item(row, 0);
    item->setData(old->data(kItemObjectRole), kItemObjectRole);
    item->setData(old->data(kItemImageRole), kItemImageRole);
  }
  fModel->setItem(row, subItem, item);
}

QString TListView::subItem(int row, int subItem) const {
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

void TListView::clear() { fModel->removeRows(0, fModel->rowCount()); }

int TListView::selectedIndex() const {
  const QModelIndexList rows = fReport->selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.first().row();
}

void TListView::setSelectedIndex(int row) {
  QItemSelectionModel* sel = fReport->selectionModel();
  if (row < 0 || row >= itemCount()) {
    sel->clearSelection();
    return;
  }
  sel->setCurrentIndex(fModel->index(row, 0),
                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QAbstractItemView* TListView::currentView() const {
  return fStyle == Report ? static_cast<QAbstractItemView*>(fReport) : fIcons;
}

}  // namespace Ui
