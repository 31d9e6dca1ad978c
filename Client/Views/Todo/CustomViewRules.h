// The shared custom views without widgets: the two lists of the common root
// (to-do list views, owned and deleted with their list entry; project views,
// only referenced), their default names, and the fields the to-do list view
// editor shows and stores. Model changes run inside the caller's client
// transaction block.
//
// The main window's submenus of custom views hold "<None>" and then one
// entry per view in list order; the profile keeps the marked entry as its
// position (0 for "<None>", view index + 1 otherwise).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "CombiGrid.h"

class CommonRoot;
class CustomViewList;
class ProjectView;
class TodoCustomView;
class TodoCustomViewList;

namespace CustomViewRules {

// The dialog's viewKind: 1 the to-do list views, any other value the
// project views.
enum class ViewKind { Project, Todo };
constexpr ViewKind kindOf(std::int32_t viewKind) { return viewKind == 1 ? ViewKind::Todo : ViewKind::Project; }

// "Todo List Custom View n" or "Project List Custom View n", n the number of
// views once the new one is in the list. Numbers may repeat after a removal.
std::string defaultName(ViewKind kind, std::size_t countAfterAppend);

// The views of one list, in list order, by name ("" for a view without
// one) and object id.
struct ViewEntry {
  std::string name;
  std::uint32_t id = 0;
};
std::vector<ViewEntry> views(const CommonRoot& common, ViewKind kind);
// The view's position in its list now; -1 when it left the list.
int indexOfView(const CommonRoot& common, ViewKind kind, std::uint32_t id);

// A new view appended to its list (and its group) under its default name.
TodoCustomView* createTodoView(TodoCustomViewList& list);
ProjectView* createProjectView(CustomViewList& list);

// A new view the editor did not store leaves its list again: a to-do view
// is deleted, a project view stays in the storage outside the list.
void dropTodoView(TodoCustomViewList& list, const TodoCustomView* view);
void dropProjectView(CustomViewList& list, const ProjectView* view);

// Removes view `index` of one list (a to-do view is deleted).
void removeView(CommonRoot& common, ViewKind kind, std::uint32_t index);

// The stored marked position once view `removed` left its list: it stays on
// its view, and becomes "<None>" (0) when its own view went.
std::int32_t markAfterRemoval(std::int32_t storedPosition, std::uint32_t removed);

// ---- the to-do list view editor ----

struct TodoViewFields {
  std::string name;
  int filter = 1;                  // 0 "All" .. 6 "Archive"
  std::int16_t sortColumnId = -1;  // -1: none
  bool descending = false;
  // The columns in stored order and the four grid switches.
  CombiGridColumnsExchange columns;
};

TodoViewFields fieldsOf(const TodoCustomView& view);
// Name, filter, sort column, direction, the columns (each keeps the flag
// bits the editor does not show) and the switches. The column count stays
// the view's: extra column states are ignored.
void storeFields(TodoCustomView& view, const TodoViewFields& fields);

// The sort list offers "<None>" and then the columns in stored order, hidden
// ones included. The item of a stored column id (0 when none is sorted or
// the id is not among the columns), and the column id of an item (-1 for
// "<None>").
int sortItemOf(const std::vector<CombiGrid::ColState>& columns, std::int16_t sortColumnId);
std::int16_t sortColumnIdOf(const std::vector<CombiGrid::ColState>& columns, int item);

}  // namespace CustomViewRules
