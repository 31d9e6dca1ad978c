#include "TreeView.h"

#include "Components.h"
#include "ItemDataRoles.h"

namespace Ui {

TTreeView::TTreeView(QWidget* parent, std::string_view name, const char* className)
    : QTreeWidget(parent) {
  setHeaderHidden(true);
  setColumnCount(1);
  registerComponent(this, name, className);
}

QTreeWidgetItem* TTreeView::addNode(QTreeWidgetItem* parent, const QString& caption, void* object,
                                    int imageIndex) {
  auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
  node->setText(0, caption);
  node->setData(0, kItemObjectRole, QVariant::fromValue(object));
  node->setData(0, kItemImageRole, imageIndex);
  return node;
}

void* TTreeView::nodeObject(const QTreeWidgetItem* node) {
  return node ? node->data(0, kItemObjectRole).value<void*>() : nullptr;
}

int TTreeView::nodeImageIndex(const QTreeWidgetItem* node) {
  return node ? node->data(0, kItemImageRole).toInt() : -1;
}

}  // namespace Ui
