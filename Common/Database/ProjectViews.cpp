/*
 * Keeps saved window layouts as synchronised objects and supplies the default columns for new
 * ones. A to-do view holds its column states as plain elements, filled from the default table or
 * converted from an older project view, while a project view refers to separate descriptor
 * objects. Setters of plain fields make their change between beginModify and markModified, whereas
 * constructors and the copy methods write fields directly. copyFrom and copyTo mirror each other,
 * so a new field has to be added to both.
 */
#include "ProjectViews.h"

#include "CustomDetails.h"
#include "_OdbStorage.h"
#include "_assert.h"

// ProjectView is registered with an upgrade hook because views stored at version 0 need their
// columns rebuilt.
ODB_REGISTER_CLASS_EX(ProjectView, "ProjectView", "SyncObject", 1, nullptr, &ProjectView::postUpgrade,
                      ::Vexil::Odb::OdbClassDescriptor::kDefaultPostUpgradeOrder, 0)
ODB_REGISTER_CLASS(CustomViewList, SyncObjPtrVectorBase, 0)
ODB_REGISTER_CLASS(TodoCustomView, SyncObject, 0)
ODB_REGISTER_CLASS(TodoCustomViewList, SyncObject, 0)
ODB_REGISTER_CLASS(DBTGColumnDescr, SyncObject, 0)

namespace DefaultColumns {

namespace {
struct TodoColumn {
  const char* caption;
  std::uint16_t width;
  bool readOnly;
};
// The row index is the column id: id 2 is "Task", 120 wide and editable. Views store these ids, so
// moving a row or inserting one in the middle would change what stored columns mean. The array
// size is fixed by kTodoColumnCount, so a forgotten row would still compile and leave a null
// caption.
const TodoColumn kTodoColumns[kTodoColumnCount] = {
    {"Project", 150, true},     {"PBS", 48, true},       {"Task", 120, false},     {"Start Date", 60, true},
    {"End Date", 60, true},     {"", 24, true},          {"User", 60, true},       {"Assigned To", 60, true},
    {"Status", 80, false},      {"Planned", 46, true},   {"To Date", 46, true},    {"Booked", 46, false},
    {"ETC", 46, false},         {"EDC", 65, false},      {"Actual Start", 60, true}, {"Actual End", 60, true},
    {"Assigned By", 65, true},
};
// Indexed by column id as well, but with a numbering of its own: id 2 is "Ref" here and "Task" in
// the to-do table. An id therefore has a meaning only together with the view type.
const char* const kTaskTreeCaptions[kTaskTreeColumnCount] = {
    "Name",     "PBS/WBS",          "Ref", "Duration",     "Start Date", "End Date",    "Status",
    "User",     "Planned",          "Actual", "ETC",       "Estimated Effort", "EDC",   "Actual Start",
    "Actual End", "Assignments",    "Managers", "Predecessors", "Successors",
};
// Valid ids are 0 to 16. Because the parameter is a signed int, a negative id is rejected here
// rather than turned into a large index.
bool inTodoTable(int id) { return id >= 0 && id < kTodoColumnCount; }
}  // namespace

// An id outside the table gets an empty caption, never null, so callers can use the result as a
// string without a test.
const char* todoCaption(int id) { return inTodoTable(id) ? kTodoColumns[id].caption : ""; }
std::uint16_t todoWidth(int id) { return inTodoTable(id) ? kTodoColumns[id].width : 0; }
bool todoReadOnly(int id) { return inTodoTable(id) ? kTodoColumns[id].readOnly : true; }
const char* taskTreeCaption(int id) { return id >= 0 && id < kTaskTreeColumnCount ? kTaskTreeCaptions[id] : ""; }

}  // namespace DefaultColumns

// ---- DBTGColumnDescr ----

DBTGColumnDescr::DBTGColumnDescr() : fFlags(kShown) {}

// Caption and custom detail first, then the plain values.
void DBTGColumnDescr::copyFrom(OdbObject* source) {
  SyncObject::copyFrom(source);
  auto* s = static_cast<DBTGColumnDescr*>(source);
  fCaption = s->fCaption;
  fCustomDetail = s->fCustomDetail;
  fColumnId = s->fColumnId;
  fWidth = s->fWidth;
  fFlags = s->fFlags;
}

// The reverse of copyFrom; the destination must be a DBTGColumnDescr, as the cast does not check
// it.
void DBTGColumnDescr::copyTo(OdbObject* destination) {
  SyncObject::copyTo(destination);
  auto* d = static_cast<DBTGColumnDescr*>(destination);
  d->fCaption = fCaption;
  d->fCustomDetail = fCustomDetail;
  d->fColumnId = fColumnId;
  d->fWidth = fWidth;
  d->fFlags = fFlags;
}

void DBTGColumnDescr::setColumnId(std::int32_t id) {
  beginModify();
  fColumnId = id;
  markModified();
}

void DBTGColumnDescr::setWidth(std::int32_t width) {
  beginModify();
  fWidth = width;
  markModified();
}

// Null text is stored as an empty caption.
void DBTGColumnDescr::setCaption(const char* text) {
  beginModify();
  fCaption = text ? text : "";
  markModified();
}

void DBTGColumnDescr::setFlags(std::uint8_t flags) {
  beginModify();
  fFlags = flags;
  markModified();
}

void DBTGColumnDescr::setCustomDetail(AccountExtraParamDescr* descr) { fCustomDetail = descr; }

// ---- ProjectView ----

ProjectView::ProjectView() : fShowProjectTasks(1), fTreeGridFlags(0), fShowGantt(1), fGanttFlags(0), fColumnCount(0),
                             fViewType(0), fReserved(0) {}

// Creates new descriptors instead of sharing the source's, so later changes to the columns of one
// view leave the other alone. The view must itself live in a storage, since storage() is where the
// descriptors are created.
ProjectView::ProjectView(const ProjectView& source, std::uint32_t g) : SyncObject(g) {
  fName = source.fName.c_str();
  fShowProjectTasks = source.fShowProjectTasks;
  fShowGantt = source.fShowGantt;
  fTreeGridFlags = source.fTreeGridFlags;
  fGanttFlags = source.fGanttFlags;
  fColumnCount = source.fColumnCount;
  for (std::uint32_t i = 0; i < source.fColumns.size(); ++i) {
    const DBTGColumnDescr* from = source.fColumns.at(i);
    auto* copy = new (storage()) DBTGColumnDescr();
    copy->setGroupId(g);
    copy->fColumnId = from->fColumnId;
    copy->fWidth = from->fWidth;
    copy->fCaption = from->fCaption.c_str();
    copy->fFlags = from->fFlags;
    // Copies the reference as an id: both columns refer to the same custom detail, which is not
    // duplicated.
    copy->fCustomDetail.setId(from->fCustomDetail.getId());
    // The fields above are written directly rather than through setters, so this one mark after
    // the last write covers them all.
    copy->markModified();
    fColumns.append(copy, true);
  }
  fViewType = source.fViewType;
  fReserved = source.fReserved;
}

ProjectView::ProjectView(const ProjectViewSettings& settings) { applySettings(settings); }

// Writes the fields without beginModify and markModified, which fits its use inside a constructor.
// A call on an existing view would need that pair around it.
void ProjectView::applySettings(const ProjectViewSettings& settings) {
  fName = settings.name.c_str();
  fShowProjectTasks = settings.showProjectTasks ? 1 : 0;
  fShowGantt = settings.showGantt ? 1 : 0;
  fTreeGridFlags = settings.treeGridFlags;
  fGanttFlags = settings.ganttFlags;
  // Only the number is taken over. Settings with a columnCount of 12 give a view whose
  // savedColumnCount() is 12 while columnCount() is 0.
  fColumnCount = settings.columnCount;
  fViewType = settings.viewType;
  fReserved = settings.reserved;
}

void ProjectView::copyFrom(OdbObject* source) {
  SyncObject::copyFrom(source);
  auto* s = static_cast<ProjectView*>(source);
  fName = s->fName;
  // Assigns the vector as a whole; unlike the constructor that takes a group, this method creates
  // no descriptors itself.
  fColumns = s->fColumns;
  fShowProjectTasks = s->fShowProjectTasks;
  fTreeGridFlags = s->fTreeGridFlags;
  fShowGantt = s->fShowGantt;
  fGanttFlags = s->fGanttFlags;
  fColumnCount = s->fColumnCount;
  fViewType = s->fViewType;
  fReserved = s->fReserved;
}

void ProjectView::copyTo(OdbObject* destination) {
  SyncObject::copyTo(destination);
  auto* d = static_cast<ProjectView*>(destination);
  d->fName = fName;
  d->fColumns = fColumns;
  d->fShowProjectTasks = fShowProjectTasks;
  d->fTreeGridFlags = fTreeGridFlags;
  d->fShowGantt = fShowGantt;
  d->fGanttFlags = fGanttFlags;
  d->fColumnCount = fColumnCount;
  d->fViewType = fViewType;
  d->fReserved = fReserved;
}

void ProjectView::setName(const char* text) {
  beginModify();
  fName = text ? text : "";
  markModified();
}

void ProjectView::setViewType(std::uint8_t type) {
  beginModify();
  fViewType = type;
  markModified();
}

void ProjectView::setShowProjectTasks(bool show) {
  beginModify();
  fShowProjectTasks = show ? 1 : 0;
  markModified();
}

void ProjectView::setTreeGridFlags(std::uint32_t flags) {
  beginModify();
  fTreeGridFlags = flags;
  markModified();
}

void ProjectView::setShowGantt(bool show) {
  beginModify();
  fShowGantt = show ? 1 : 0;
  markModified();
}

void ProjectView::setGanttFlags(std::uint32_t flags) {
  beginModify();
  fGanttFlags = flags;
  markModified();
}

// Records the number without growing or cutting fColumns.
void ProjectView::setSavedColumnCount(std::uint32_t count) {
  beginModify();
  fColumnCount = count;
  markModified();
}

DBTGColumnDescr* ProjectView::column(std::uint32_t index) const {
  VEXIL_ASSERT(index<fColumns.size(), "index<fSize");
  return fColumns.at(index);
}

void ProjectView::addColumn(DBTGColumnDescr* column) { fColumns.append(column, true); }

void ProjectView::clearColumns() { fColumns.clear(); }

// Views stored at a later version return at once, which keeps the columns their users arranged.
void ProjectView::postUpgrade(OdbObject* object, std::uint32_t storedVersion) {
  if (storedVersion != 0) return;
  auto* view = static_cast<ProjectView*>(object);
  // The stored ids are dropped; no object is deleted.
  view->beginModify();
  view->fColumns.resize(0, false);
  view->markModified();
  // A project view gets 19 columns and any other type 17. A type that is neither vtProject nor
  // vtTodo thus ends up with 17 columns, each captioned "...".
  const int n = view->fViewType == vtProject ? DefaultColumns::kTaskTreeColumnCount : DefaultColumns::kTodoColumnCount;
  for (int i = 0; i < n; ++i) {
    auto* column = new (view->storage()) DBTGColumnDescr();
    column->setGroupId(view->groupId());
    column->setColumnId(i);
    // The widths of the to-do table are not used here. The first column gets 180 and the others
    // 64, so a rebuilt to-do view is 180 + 16 * 64 = 1204 wide in total.
    column->setWidth(i == 0 ? 180 : 64);
    const char* caption = view->fViewType == vtProject ? DefaultColumns::taskTreeCaption(i)
                          : view->fViewType == vtTodo  ? DefaultColumns::todoCaption(i)
                                                       : "...";
    column->setCaption(caption);
    column->setFlags(DBTGColumnDescr::kShown);
    view->fColumns.append(column, true);
  }
}

// ---- CustomViewList ----

CustomViewList::CustomViewList(std::uint32_t g) { setGroupId(g); }

// ---- TodoCustomView ----

TodoCustomView::TodoCustomView() : fSortColumn(-1), fTaskFilter(tfCurrent), fOptions(kShowImages) {
  // Columns are added in id order, so at first a column's index equals its id. setColumn can
  // change that later, so code must read columnId rather than rely on the index.
  for (int id = 0; id < DefaultColumns::kTodoColumnCount; ++id)
    appendColumn(std::uint16_t(id), DefaultColumns::todoWidth(id), DefaultColumns::todoCaption(id),
                 DefaultColumns::todoReadOnly(id), DBCombiGridColState::kVisible | DBCombiGridColState::kSelectable);
}

// Converts name, column ids, widths, captions and visibility. The sort column, filter and options
// are not read from the older view and start at the same defaults as in a new one.
TodoCustomView::TodoCustomView(const ProjectView* legacy)
    : fSortColumn(-1), fTaskFilter(tfCurrent), fOptions(kShowImages) {
  VEXIL_ASSERT(legacy->viewType()==ProjectView::vtTodo, "r->viewType()==ProjectView::vtTodo");
  fName = legacy->getName().c_str();
  for (std::uint32_t i = 0; i < legacy->columnCount(); ++i) {
    const DBTGColumnDescr* c = legacy->column(i);
    // The id narrows to 16 bits before the table lookup. An id of -1 becomes 65535, which has no
    // row, so that column comes out read-only.
    const auto id = static_cast<std::uint16_t>(c->columnId());
    // Hidden columns stay in the list and remain selectable, so they can be shown again: a shown
    // column gets 0x03, a hidden one 0x02.
    std::uint8_t options = DBCombiGridColState::kSelectable;
    if (c->isShown()) options |= DBCombiGridColState::kVisible;
    appendColumn(id, static_cast<std::uint16_t>(c->width()), c->getCaption().c_str(), DefaultColumns::todoReadOnly(id),
                 options);
  }
}

// Leaves sortMark at its default of 0, so neither constructor produces a column marked as sorted.
void TodoCustomView::appendColumn(std::uint16_t columnId, std::uint16_t width, const char* caption, bool readOnly,
                                  std::uint8_t options) {
  DBCombiGridColState state;
  state.columnId = columnId;
  state.width = width;
  state.readOnly = readOnly ? 1 : 0;
  state.options = options;
  // The element is built in place so its caption block lands in this storage.
  fColumns.append(state);
  // The reference is taken after the append, because growing the vector may move its elements.
  DBCombiGridColState& added = fColumns.at(fColumns.size() - 1);
  added.caption = caption;
}

void TodoCustomView::copyFrom(OdbObject* source) {
  SyncObject::copyFrom(source);
  auto* s = static_cast<TodoCustomView*>(source);
  fColumns = s->fColumns;
  fName = s->fName;
  fSortColumn = s->fSortColumn;
  fTaskFilter = s->fTaskFilter;
  fOptions = s->fOptions;
}

void TodoCustomView::copyTo(OdbObject* destination) {
  SyncObject::copyTo(destination);
  auto* d = static_cast<TodoCustomView*>(destination);
  d->fColumns = fColumns;
  d->fName = fName;
  d->fSortColumn = fSortColumn;
  d->fTaskFilter = fTaskFilter;
  d->fOptions = fOptions;
}

// Changes neither the sortMark in the column states nor kSortDescending in the options; a caller
// that changes the sorting sets those separately.
void TodoCustomView::setSortColumn(std::int16_t column) {
  beginModify();
  fSortColumn = column;
  markModified();
}

// Stores the value as given, so keeping it within TaskFilter is up to the caller.
void TodoCustomView::setTaskFilter(std::int16_t filter) {
  beginModify();
  fTaskFilter = filter;
  markModified();
}

void TodoCustomView::setName(const char* text) {
  beginModify();
  fName = text ? text : "";
  markModified();
}

void TodoCustomView::setOptions(std::uint8_t options) {
  beginModify();
  fOptions = options;
  markModified();
}

// Overwrites everything in the element except the reserved bytes, columnId included. An index thus
// stands for a place in the list and not for a fixed column. The index must be below
// columnCount().
void TodoCustomView::setColumn(std::uint32_t index, std::uint16_t columnId, std::uint16_t width, std::uint8_t sortMark,
                               const char* caption, bool readOnly, std::uint8_t options) {
  DBCombiGridColState* state = fColumns.modifyAt(index);
  state->columnId = columnId;
  state->width = width;
  state->sortMark = sortMark;
  state->caption = caption ? caption : "";
  state->readOnly = readOnly ? 1 : 0;
  state->options = options;
}

// ---- TodoCustomViewList ----

TodoCustomViewList::TodoCustomViewList(std::uint32_t g) { setGroupId(g); }

void TodoCustomViewList::copyFrom(OdbObject* source) {
  SyncObject::copyFrom(source);
  fViews = static_cast<TodoCustomViewList*>(source)->fViews;
}

void TodoCustomViewList::copyTo(OdbObject* destination) {
  SyncObject::copyTo(destination);
  static_cast<TodoCustomViewList*>(destination)->fViews = fViews;
}

void TodoCustomViewList::append(TodoCustomView* view, bool adoptGroup) {
  beginModify();
  fViews.append(view);
  if (adoptGroup && view) {
    // The view is a synchronised object of its own, so its change of group needs its own pair
    // inside the list's. Without adoptGroup the view keeps the group it had.
    view->beginModify();
    view->setGroupId(groupId());
    view->markModified();
  }
  markModified();
}

// Only the list is marked as modified, since the view itself goes away with the removal.
void TodoCustomViewList::removeAt(std::uint32_t index) {
  beginModify();
  fViews.remove(index, true);
  markModified();
}
