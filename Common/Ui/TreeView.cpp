#include "TreeView.h"

#include "Components.h"

namespace Ui {

namespace {
constexpr int kObjectRole = Qt::UserRole + 1;
constexpr int kImageRole = Qt::UserRole + 2;
}  // namespace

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
  node->setData(0, kObjectRole, QVariant::fromValue(object));
  node->setData(0, kImageRole, imageIndex);
  return node;
}

void* TTreeView::nodeObject(const QTreeWidgetItem* node) {
  return node ? node->data(0, kObjectRole).value<void*>() : nullptr;
}

int TTreeView::nodeImageIndex(const QTreeWidgetItem* node) {
  return node ? node->data(0, kImageRole).toInt() : -1;
}

}  // namespace Ui
