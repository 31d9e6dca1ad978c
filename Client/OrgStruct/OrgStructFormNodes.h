// What a node of the organisation trees holds: the object it shows and
// whether it is a folder node (by its picture).
#pragma once

#include "OrgStructWindowRules.h"
#include "Ui/TreeView.h"

class QTreeWidgetItem;
namespace Vexil::Sync {
class SyncObject;
}

namespace OrgStructWindow {

inline Vexil::Sync::SyncObject* objectOf(const QTreeWidgetItem* node) {
  return node ? static_cast<Vexil::Sync::SyncObject*>(Ui::TTreeView::nodeObject(node)) : nullptr;
}

inline bool isFolderNode(const QTreeWidgetItem* node) {
  return node && Ui::TTreeView::nodeImageIndex(node) == kFolderNodeImage;
}

}  // namespace OrgStructWindow
