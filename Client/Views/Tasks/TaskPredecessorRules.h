// The predecessors dialog's rules apart from its widgets: the rows of a
// task's predecessor links with their pictures, the tasks a predecessor may
// be picked from, and the add or replace of one link.
#pragma once

#include <QImage>
#include <string>
#include <vector>

#include "Ui/Color.h"
#include "_datetime.h"

class DisplayOptions;
class TaskLink;
class TaskTreeNode;

namespace TaskDialogs {

// The list's text of link type 0 to 3; empty for another.
std::string linkTypeListText(int type);

struct LinkRow {
  TaskLink* link = nullptr;
  std::string predecessor, type, lag;
};
// The task's predecessor links in order.
std::vector<LinkRow> linkRows(const TaskTreeNode* task);

// Every task of the task's project, depth first in child order, with its
// depth below the root (0 for a top-level task).
struct TreeTask {
  TaskTreeNode* task = nullptr;
  int depth = 0;
};
std::vector<TreeTask> projectTasksInOrder(const TaskTreeNode* task);

// The index of a predecessor link of `task` from `predecessor`, other than
// link `except`; -1 when there is none.
int linkIndexFrom(const TaskTreeNode* task, const TaskTreeNode* predecessor, int except = -1);

enum class LinkChange { Done, Duplicate, InvalidLag };
// Adds a link (index < 0) or replaces link `index`, in one client
// transaction block. A second link from the same predecessor (Duplicate)
// and a lag that is no duration (InvalidLag; empty is none) are refused
// before anything changes; a model error (a circular link, an
// approved task) rolls the block back and goes on to the caller.
LinkChange applyLink(TaskTreeNode* task, int index, TaskTreeNode* predecessor, int type, const std::string& lag);

// Deletes link `index` in one client transaction block.
void deleteLink(TaskTreeNode* task, int index);

// ---- link pictures ----
// 23 by 16 pixels: the predecessor's bar in the upper half (rows 0 to 7),
// the successor's in the lower half, and the arrow of the link type between
// them. Pictures 0 to 3 show the four types between plain tasks, 4 to 7 the
// same between summary tasks. Each bar's inside is pure blue (0xFF0000), the
// surface a status colour fills: the predecessor's around (7, 3), the
// successor's around (15, 11). The background is transparent.
constexpr int kLinkPictureWidth = 23;
constexpr int kLinkPictureHeight = 16;
constexpr Ui::Color kLinkFillSurface = 0xFF0000;
QImage linkBasePicture(int index);
// A row's picture: the type's picture, its upper half from the summary
// picture when the predecessor has subtasks and its lower half when the
// successor has; then both blue surfaces filled.
QImage linkPicture(int type, bool predecessorHasSubtasks, bool taskHasSubtasks, Ui::Color predecessorColour,
                   Ui::Color taskColour);
// The task's status colour: its progress class (planning 0, inactive 1 or
// 2, active 3 or 4, closed 5 or 6) in the display options' Gantt state
// colours, the built-in ones without options.
Ui::Color taskStatusColour(const TaskTreeNode* task, const Vexil::DateTime::GDateTime& now,
                           const DisplayOptions* options);
// The picture of a predecessor link's row.
QImage linkRowPicture(const TaskLink* link, const Vexil::DateTime::GDateTime& now, const DisplayOptions* options);

}  // namespace TaskDialogs
