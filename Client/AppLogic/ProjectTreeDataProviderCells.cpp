// What the task-tree providers show in a cell: texts, images and colours.
#include "ProjectTreeDataProvider.h"

#include "ProjectModel.h"
#include "DbTaskDocument.h"

int ProjectTreeDataProvider::getImageIndex(std::uint32_t id, bool collapsed) {
  if (fSink) fSink->setUseAltImages(false);
  TaskTreeNode* task = rowKind(id) == RowKind::Task ? findTask(id) : nullptr;
  if (!task) return 10;
  const bool out = task->isCheckedOut();
  if (isTopRow(id) && topRowShowsProject()) return out ? 1 : 0;
  if (task->subNodeCount() > 0) return (out ? 4 : 2) + (collapsed ? 0 : 1);
  if (extraRowCount(task) > 0) return (out ? 8 : 6) + (collapsed ? 0 : 1);
  return out ? 11 : 10;
}

void ProjectTreeDataProvider::getFieldData(std::uint32_t id, int columnId, bool collapsed, FieldData& data,
                                           std::uintptr_t param) {
  fColumnParam = param;
  data = FieldData();
  if (fSink) fSink->setUseAltImages(false);
  TaskTreeNode* task = taskOfRow(id);
  if (!task) return;
  if (columnId == 0) {
    if (rowKind(id) == RowKind::Task)
      data.fText = isTopRow(id) && topRowShowsProject() ? projectOfTask(task)->name() : task->name();
    else if (auto* d = dynamic_cast<TaskDocument*>(findObject(id)))
      data.fText = d->name();
  }
  data.fImageIndex = getImageIndex(id, collapsed);
}

void ProjectTreeDataProvider::setFieldValue(std::uint32_t, int, const Ui::Variant&, std::uintptr_t) {}

void ProjectTreeDataProvider::toggleCheck(std::uint32_t, int, std::uintptr_t) {}
