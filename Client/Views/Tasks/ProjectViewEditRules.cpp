/*
 * Translates between a stored project view and the plain switches and column list that editing
 * code works with. switchesOf and columnsOf read a view, and storeView writes both back, replacing
 * all columns. The flag bits used for reading and writing must stay the same on both sides.
 */
#include "ProjectViewEditRules.h"

#include "DbCustomDetails.h"
#include "ProjectViews.h"
#include "_OdbStorage.h"

namespace ProjectDialogs {

// In the tree flags 1 is documents and 2 is assignments; in the Gantt flags 4 is task names and 2
// is assignments. Tree flags of 3 therefore switch on both row kinds.
ProjectViewSwitches switchesOf(const ProjectView& view) {
  ProjectViewSwitches s;
  s.name = view.getName().c_str();
  s.projectTasks = view.showProjectTasks();
  s.documents = view.treeGridFlags() & 1u;
  s.assignments = view.treeGridFlags() & 2u;
  s.gantt = view.showGantt();
  s.taskNames = view.ganttFlags() & 4u;
  s.ganttAssignments = view.ganttFlags() & 2u;
  return s;
}

// Type and read-only state are fixed here, not read from the view.
std::vector<TreeGridColumn> columnsOf(const ProjectView& view) {
  std::vector<TreeGridColumn> out;
  for (std::uint32_t i = 0; i < view.columnCount(); ++i) {
    const DBTGColumnDescr* c = view.column(i);
    if (!c) continue;
    TreeGridColumn col;
    col.fId = c->columnId();
    col.fWidth = c->width();
    col.fType = tgcText;
    col.fReadOnly = false;
    col.fCaption = c->getCaption();
    col.fVisible = c->isShown();
    col.fParam = c->customDetailId();
    out.push_back(col);
  }
  return out;
}

ViewStore storeView(ProjectView& view, const ProjectViewSwitches& s, const std::vector<TreeGridColumn>& columns) {
  // Both refusals come before the first write, so a refused view stays unchanged.
  if (!s.projectTasks && !s.gantt) return ViewStore::NothingShown;
  if (columns.empty()) return ViewStore::NoColumns;
  view.setName(s.name.c_str());
  view.setShowProjectTasks(s.projectTasks);
  view.setTreeGridFlags((s.documents ? 1u : 0u) | (s.assignments ? 2u : 0u));
  view.setShowGantt(s.gantt);
  view.setGanttFlags((s.taskNames ? 4u : 0u) | (s.ganttAssignments ? 2u : 0u));
  Vexil::Odb::OdbStorage* store = view.storage();
  view.beginModify();
  // The old columns go first; the new ones are then added in list order, which columnsOf later
  // returns.
  view.clearColumns();
  view.markModified();
  for (const TreeGridColumn& col : columns) {
    auto* c = new (store) DBTGColumnDescr();
    c->beginModify();
    c->setGroupId(view.groupId());
    c->markModified();
    view.beginModify();
    view.addColumn(c);
    view.markModified();
    c->setColumnId(col.fId);
    c->setWidth(col.fWidth);
    c->setCaption(col.fCaption.c_str());
    c->setFlags(col.fVisible ? DBTGColumnDescr::kShown : 0);
    // A column's parameter is its descriptor's id; anything else names none.
    const auto id = static_cast<std::uint32_t>(col.fParam);
    // The id is looked up only if the parameter survives the cast to 32 bits: 0x100000005 would be
    // cut to 5 and name a wrong object. An unallocated id or an object of another type also gives
    // null, and the column is stored without a custom detail.
    auto* descr = col.fParam != 0 && std::uintptr_t(id) == col.fParam &&
                          store->checkId(id) == Vexil::Odb::OdbStorage::isAllocatedId
                      ? dynamic_cast<AccountExtraParamDescr*>(store->findObject(id))
                      : nullptr;
    c->setCustomDetail(descr);
  }
  view.setSavedColumnCount(std::uint32_t(columns.size()));
  view.setViewType(0);
  return ViewStore::Stored;
}

}  // namespace ProjectDialogs
