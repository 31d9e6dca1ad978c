// A tree of captioned nodes, each carrying an object and an image index.
#pragma once

#include <QTreeWidget>
#include <string_view>

namespace Ui {

class TTreeView : public QTreeWidget {
public:
  TTreeView(QWidget* parent, std::string_view name, const char* className = "TTreeView");

  // Adds a node under parent (null: a top-level node).
  QTreeWidgetItem* addNode(QTreeWidgetItem* parent, const QString& caption, void* object = nullptr,
                           int imageIndex = -1);
  static void* nodeObject(const QTreeWidgetItem* node);
  static int nodeImageIndex(const QTreeWidgetItem* node);
  void fullExpand() { expandAll(); }
  void fullCollapse() { collapseAll(); }
};

}  // namespace Ui
