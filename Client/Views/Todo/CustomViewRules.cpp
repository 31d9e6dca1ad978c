#include "CustomViewRules.h"

#include <algorithm>

#include "DbRoot.h"
#include "ProjectViews.h"

namespace CustomViewRules {

namespace {

// The switches and the direction among the view's option bits; bits 5-7
// are not the editor's and stay.
constexpr std::uint8_t kEditedOptions = TodoCustomView::kSortDescending | TodoCustomView::kShowTreeLines |
                                        TodoCustomView::kShowLineNumbers | TodoCustomView::kShowImages |
                                        TodoCustomView::kBoldSelectedHeader;
// Any other bit in a column's options is carried over by storeFields.
constexpr std::uint8_t kEditedColumnFlags = DBCombiGridColState::kVisible | DBCombiGridColState::kSelectable;

std::uint8_t bit(bool on, std::uint8_t mask) { return on ? mask : 0; }

}  // namespace

std::string defaultName(ViewKind kind, std::size_t countAfterAppend) {
  return std::string(kind == ViewKind::Todo ? "Todo List Custom View " : "Project List Custom View ") +
         std::to_string(countAfterAppend);
}

std::vector<ViewEntry> views(const CommonRoot& common, ViewKind kind) {
  std::vector<ViewEntry> out;
  // A null list entry still yields an empty ViewEntry, so positions in the result match those in
  // the list.
  const auto add = [&out](const auto* view) {
    out.push_back(view ? ViewEntry{view->getName().c_str(), view->getId()} : ViewEntry{});
  };
  if (kind == ViewKind::Todo) {
    if (const TodoCustomViewList* list = common.todoCustomViews())
      for (std::uint32_t i = 0; i < list->size(); ++i) add(list->at(i));
  } else if (const CustomViewList* list = common.customViews()) {
    for (std::uint32_t i = 0; i < list->size(); ++i) add(list->at(i));
  }
  return out;
}

int indexOfView(const CommonRoot& common, ViewKind kind, std::uint32_t id) {
  const std::vector<ViewEntry> all = views(common, kind);
  // Id 0 never matches, because the placeholder of a null entry carries it too.
  for (std::size_t i = 0; i < all.size(); ++i)
    if (id && all[i].id == id) return int(i);
  return -1;
}

TodoCustomView* createTodoView(TodoCustomViewList& list) {
  auto* view = new (list.storage()) TodoCustomView();
  // Append before naming: the default name takes its number from the list size, so with two views
  // present the new one becomes number 3.
  list.append(view, true);
  view->setName(defaultName(ViewKind::Todo, list.size()).c_str());
  return view;
}

ProjectView* createProjectView(CustomViewList& list) {
  auto* view = new (list.storage()) ProjectView();
  list.append(view, true);
  view->setName(defaultName(ViewKind::Project, list.size()).c_str());
  return view;
}

void dropTodoView(TodoCustomViewList& list, const TodoCustomView* view) {
  // The test runs before the decrement, so the unsigned index stops at 0 and an empty list skips
  // the loop. The return ends the search at the first match; a view that is not found changes
  // nothing.
  for (std::uint32_t i = list.size(); i-- > 0;)
    if (list.at(i) == view) return list.removeAt(i);
}

void dropProjectView(CustomViewList& list, const ProjectView* view) {
  for (std::uint32_t i = list.size(); i-- > 0;)
    if (list.at(i) == view) return list.removeAt(i, false);
}

void removeView(CommonRoot& common, ViewKind kind, std::uint32_t index) {
  if (kind == ViewKind::Todo) {
    if (TodoCustomViewList* list = common.todoCustomViews()) list->removeAt(index);
  } else if (CustomViewList* list = common.customViews()) {
    list->removeAt(index, false);
  }
}

std::int32_t markAfterRemoval(std::int32_t storedPosition, std::uint32_t removed) {
  // Stored positions count from 1 because 0 is "<None>". Removing index 1 means position 2: a
  // stored 2 becomes 0, 3 becomes 2, and 0 or 1 stay. The 64-bit sum cannot wrap for the largest
  // index.
  const std::int64_t removedPosition = std::int64_t(removed) + 1;
  if (storedPosition == removedPosition) return 0;
  if (storedPosition > removedPosition) return storedPosition - 1;
  return storedPosition;
}

TodoViewFields fieldsOf(const TodoCustomView& view) {
  TodoViewFields f;
  f.name = view.getName().c_str();
  f.filter = view.taskFilter();
  f.sortColumnId = view.sortColumn();
  const std::uint8_t o = view.options();
  f.descending = o & TodoCustomView::kSortDescending;
  f.columns.treeLines = o & TodoCustomView::kShowTreeLines;
  f.columns.lineNumbers = o & TodoCustomView::kShowLineNumbers;
  f.columns.images = o & TodoCustomView::kShowImages;
  f.columns.boldHeader = o & TodoCustomView::kBoldSelectedHeader;
  for (std::uint32_t i = 0; i < view.columnCount(); ++i) {
    const DBCombiGridColState& stored = view.column(i);
    CombiGrid::ColState c;
    c.field = stored.columnId;
    c.width = stored.width;
    c.visible = stored.options & DBCombiGridColState::kVisible;
    c.sortMark = stored.sortMark;
    c.caption = stored.captionText().c_str();
    c.readOnly = stored.readOnly != 0;
    c.selectable = stored.options & DBCombiGridColState::kSelectable;
    f.columns.columns.push_back(std::move(c));
  }
  return f;
}

void storeFields(TodoCustomView& view, const TodoViewFields& f) {
  view.setName(f.name.c_str());
  view.setTaskFilter(std::int16_t(f.filter));
  view.setSortColumn(f.sortColumnId);
  // With five columns in the view and three states given, columns 0 to 2 are rewritten and the
  // last two stay untouched.
  const std::uint32_t count = std::min<std::uint32_t>(view.columnCount(), std::uint32_t(f.columns.columns.size()));
  for (std::uint32_t i = 0; i < count; ++i) {
    const CombiGrid::ColState& c = f.columns.columns[i];
    // Read before setColumn replaces the whole options byte, otherwise the other flags would be
    // lost.
    const std::uint8_t kept = view.column(i).options & std::uint8_t(~kEditedColumnFlags);
    view.setColumn(i, std::uint16_t(c.field), std::uint16_t(c.width), std::uint8_t(c.sortMark), c.caption.c_str(),
                   c.readOnly,
                   std::uint8_t(kept | bit(c.visible, DBCombiGridColState::kVisible) |
                                bit(c.selectable, DBCombiGridColState::kSelectable)));
  }
  // The sort direction shares this byte with the grid switches, so the edited bits are cleared
  // together and then set from the fields.
  view.setOptions(std::uint8_t((view.options() & ~kEditedOptions) | bit(f.descending, TodoCustomView::kSortDescending) |
                               bit(f.columns.treeLines, TodoCustomView::kShowTreeLines) |
                               bit(f.columns.images, TodoCustomView::kShowImages) |
                               bit(f.columns.boldHeader, TodoCustomView::kBoldSelectedHeader) |
                               bit(f.columns.lineNumbers, TodoCustomView::kShowLineNumbers)));
}

// For columns with fields 4, 7 and 9, id 7 gives item 2, and sortColumnIdOf turns item 2 back into
// 7. If a field occurs twice, the first column wins.
int sortItemOf(const std::vector<CombiGrid::ColState>& columns, std::int16_t sortColumnId) {
  if (sortColumnId < 0) return 0;
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (columns[i].field == sortColumnId) return int(i) + 1;
  return 0;
}

std::int16_t sortColumnIdOf(const std::vector<CombiGrid::ColState>& columns, int item) {
  // Items outside the list also count as no sorting: with three columns, item 4 gives -1, as does
  // a negative item.
  if (item <= 0 || item > int(columns.size())) return -1;
  return std::int16_t(columns[std::size_t(item - 1)].field);
}

}  // namespace CustomViewRules
