/*
 * Provides a one-column tree whose nodes keep an object pointer and image index in item data
 * roles, and lets scripts find a node by caption.
 */
#include "TreeView.h"

#include "Components.h"
#include "ItemDataRoles.h"
#include "NamedPoints.h"

namespace Ui {

TTreeView::TTreeView(QWidget* parent, std::string_view name, const char* className)
    : QTreeWidget(parent) {
  setHeaderHidden(true);
  setColumnCount(1);
  registerComponent(this, name, className);
  // Scripts point at a node by its caption: its middle, in the viewport
  // (where mouse input to the tree goes), as the tree is scrolled now.
  setNamedPoints(this, [this](std::string_view caption, int& x, int& y) {
    // The search covers all levels; when several nodes share a caption, the first one found is
    // used.
    const QList<QTreeWidgetItem*> found =
        findItems(QString::fromUtf8(caption.data(), qsizetype(caption.size())), Qt::MatchExactly | Qt::MatchRecursive);
    if (found.isEmpty()) return false;
    // Must come before the rectangle is read: scrolling also expands collapsed parents, and a node
    // inside a collapsed one has no visible rectangle.
    scrollToItem(found.first());
    const QRect r = visualItemRect(found.first());
    if (r.isEmpty()) return false;
    x = r.center().x();
    y = r.center().y();
    return true;
  });
}

QTreeWidgetItem* TTreeView::addNode(QTreeWidgetItem* parent, const QString& caption, void* object,
                                    int imageIndex) {
  auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
  node->setText(0, caption);
  // Only the pointer is stored, so deleting the node leaves the object alone.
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
