// What the task-tree providers show in a cell: texts, images and colours.
#include <cmath>
#include <cstdio>

#include "AccessRights.h"
#include "CustomDetails.h"
#include "DbTaskDocument.h"
#include "DbTaskLink.h"
#include "DurationText.h"
#include "DurationTexts.h"
#include "PeopleSeam.h"
#include "ProjectModel.h"
#include "ProjectTreeDataProvider.h"
#include "DurationText.h"
#include "Ui/DateFormat.h"
#include "_OdbStorage.h"
#include "_SyncAbort.h"

using Vexil::DateTime::GDateTime;
using Vexil::Odb::OdbObject;

namespace {

// These numbers are the grid's column ids. The enum is unscoped so that they compare directly with
// the int columnId. setFieldValue and setTaskValue use the same values as bare literals (0, 2, 3,
// 4, 5, 11, 19), so a column renumbered here must be renumbered there too.
enum Column {
  cName = 0, cPbs = 1, cRef = 2, cDuration = 3, cStart = 4, cEnd = 5, cStatus = 6, cUser = 7,
  cPlanned = 8, cActual = 9, cEtc = 10, cEstimate = 11, cEdc = 12, cActualStart = 13,
  cActualEnd = 14, cAssignments = 15, cManagers = 16, cPredecessors = 17, cSuccessors = 18, cDetail = 19,
};
constexpr Ui::Color kRed = 255;
// A check-box detail cell carries one of these two numbers as its text, written in fillTaskText.
constexpr int kUncheckedBox = 21;
constexpr int kCheckedBox = 22;

// A date never set shows empty rather than as the first day of year 1.
std::string shortDate(const GDateTime& d) {
  return d == GDateTime() ? std::string() : Ui::formatDateTime("ddddd", d.toTDateTime());
}

// Days first, then milliseconds.
bool before(const GDateTime& a, const GDateTime& b) {
  // The comparison is strict: equal moments give false, so a task planned to start exactly now is
  // not yet late in progressColourClass.
  return a.dayNumber() != b.dayNumber() ? a.dayNumber() < b.dayNumber() : a.msOfDay() < b.msOfDay();
}

// The unit words and the lengths of a working day and week come from the project's options.
// durationUnitsOf takes a null project or missing options and then keeps its default units.
std::string effort(const Project* p, const DurationValue& v) { return formatDurationString(v, durationUnitsOf(p)).c_str(); }

std::string userIdOf(Vexil::Sync::SyncObject* account) {
  // Without an account or an installed people model the id is empty, so callers can pass a null
  // account straight in.
  if (!account || !PeopleModel::installed()) return "";
  return PeopleModel::current().accountUserId(account);
}

void join(std::string& list, const std::string& item) {
  if (!list.empty()) list += ", ";
  list += item;
}

// Accounts with right 2 (manager) in an access-right list.
std::string managersOf(Vexil::Odb::OdbStorage* storage, Vexil::Sync::SyncObject* rights) {
  std::string list;
  if (!rights || !PeopleModel::installed()) return list;
  PeopleModel& people = PeopleModel::current();
  for (std::uint32_t i = 0; i < people.accessRightCount(rights); ++i) {
    std::uint32_t accountId = 0, right = 0;
    people.accessRightAt(rights, i, accountId, right);
    // The id is tested with isAllocated before it is looked up, so an entry whose account is not
    // in this storage is passed over.
    if (right != 2 || !storage->isAllocated(accountId)) continue;
    join(list, userIdOf(dynamic_cast<Vexil::Sync::SyncObject*>(storage->findObject(accountId))));
  }
  return list;
}

// "0.00" without the C library's locale.
std::string twoDecimals(double v) {
  char buffer[64];
  const double rounded = std::round(v * 100.0) / 100.0;
  const long long cents = std::llround(std::fabs(rounded) * 100.0);
  // The sign is written apart from the digits because -0.5 has a whole part of 0, which would lose
  // its minus. It is taken from the rounded value, so -0.001 gives "0.00" and -2.5 gives "-2.50".
  std::snprintf(buffer, sizeof buffer, "%s%lld.%02lld", rounded < 0 ? "-" : "", cents / 100, cents % 100);
  return buffer;
}

}  // namespace

// Odd classes are on time and even ones late: group 1 gives 1 or 2, group 2 gives 3 or 4, higher
// groups 5 or 6. Groups 1 and 2 are measured against now, higher ones compare the planned end with
// the actual end. A node without extra data counts as group 0. The result indexes the eight-entry
// colour arrays of TaskRowLooks, so a new class must stay below 8.
int progressColourClass(const TaskTreeNode* task, const GDateTime& now) {
  const TaskTreeNodeExtra* extra = task->getExtra();
  const int group = extra ? extra->group() : 0;
  if (group == 0) return 0;
  if (group == 1) return before(task->plannedStart(), now) ? 2 : 1;
  if (group == 2) return before(task->plannedEnd(), now) ? 4 : 3;
  return before(task->plannedEnd(), task->actualEnd()) ? 6 : 5;
}

std::uint32_t ProjectTreeDataProvider::accessOf(OdbObject* object) {
  if (fServices.accessOf) return fServices.accessOf(object);
  return AppLogic::AccessRights::instance().getAccess(object);
}

GDateTime ProjectTreeDataProvider::now() { return fServices.now ? fServices.now() : GDateTime::now(); }

int ProjectTreeDataProvider::getImageIndex(std::uint32_t id, bool collapsed) {
  // The flag is cleared first because an account row drawn earlier may have left it on, and a
  // plain index would then be looked up among the account icons.
  if (fSink) fSink->setUseAltImages(false);
  OdbObject* o = findObject(id);
  if (auto* d = dynamic_cast<TaskDocument*>(o)) {
    // An open document shows as such whether or not it is checked out.
    if (fServices.isWatched && fServices.isWatched(d)) return 20;
    return d->isCheckedOut() ? 13 : 12;
  }
  Vexil::Sync::SyncObject* account = nullptr;
  int variant = 0;
  if (auto* t = dynamic_cast<TodoElem*>(o)) account = t->account();
  else if (auto* a = dynamic_cast<TaskAssignment*>(o)) account = a->account(), variant = 1;
  if (account) {
    // The index from accountImage refers to the alternative image list, so the flag and the
    // returned number belong together.
    if (fSink) fSink->setUseAltImages(true);
    return fServices.accountImage ? fServices.accountImage(account, variant) : -1;
  }
  TaskTreeNode* task = rowKind(id) == RowKind::Task ? findTask(id) : nullptr;
  // Rows that lead neither to a document, an account nor a task end here with the plain leaf
  // image.
  if (!task) return 10;
  const bool out = task->isCheckedOut();
  if (isTopRow(id) && topRowShowsProject()) return out ? 1 : 0;
  // Each pair of images is collapsed, then expanded: a checked-out task with sub-tasks gives 4
  // collapsed and 5 expanded. Sub-tasks are tested before extra rows, so a task with both takes
  // its image from this line.
  if (task->subNodeCount() > 0) return (out ? 4 : 2) + (collapsed ? 0 : 1);
  if (extraRowCount(task) > 0) return (out ? 8 : 6) + (collapsed ? 0 : 1);
  return out ? 11 : 10;
}

void ProjectTreeDataProvider::getFieldData(std::uint32_t id, int columnId, bool collapsed, FieldData& data,
                                           std::uintptr_t param) {
  // Kept in a member because fillTaskText finds the custom detail of the column through it;
  // setTaskValue reads the same member.
  fColumnParam = param;
  data = FieldData();
  if (fSink) fSink->setUseAltImages(false);
  OdbObject* o = findObject(id);
  TaskTreeNode* task = taskOfRow(id);
  if (!o || !task) return;
  // Reading the model can throw WorkingOffline. The handler empties the text alone, so an image or
  // colour set before the throw stays in the cell.
  try {
    Project* p = projectOfTask(task);
    if (auto* d = dynamic_cast<TaskDocument*>(o)) {
      if (columnId == cName) {
        data.fText = d->name();
        data.fImageIndex = getImageIndex(id, collapsed);
      } else if (columnId == cStatus && p->docStateModel() && d->stateIndex() < p->docStateModel()->count()) {
        data.fText = p->docStateModel()->at(d->stateIndex())->name();
      } else if (columnId == cUser && d->isCheckedOut()) {
        data.fText = d->getCheckoutOwnerName().c_str();
      }
      // Write access is asked of the row's task, not of the document itself.
      data.fReadOnly = accessOf(task) != 2;
    } else if (auto* t = dynamic_cast<TodoElem*>(o)) {
      // The image is fetched for the name column alone, and getImageIndex then also switches the
      // grid to the account icons.
      if (columnId == cName) data.fText = userIdOf(t->account()).c_str(), data.fImageIndex = getImageIndex(id, collapsed);
      else if (columnId == cPlanned) data.fText = effort(p, t->plannedEffort()).c_str();
      else if (columnId == cActual) data.fText = effort(p, t->getToDateEffort()).c_str();
      else if (columnId == cEtc) data.fText = effort(p, t->getEstimatedEffort()).c_str();
      // To-do and assignment rows are read-only whatever the access; setFieldValue turns them away
      // as well.
      data.fReadOnly = true;
    } else if (auto* a = dynamic_cast<TaskAssignment*>(o)) {
      if (columnId == cName) data.fText = userIdOf(a->account()).c_str(), data.fImageIndex = getImageIndex(id, collapsed);
      data.fReadOnly = true;
    } else {
      fillTaskCell(id, task, columnId, collapsed, data);
    }
  } catch (const Vexil::Sync::WorkingOffline&) {
    // Off-line, a cell that needs the server stays empty.
    data.fText = "";
  }
}

// The order matters: the level colour is a default that fillTaskLooks may replace, and the text
// comes last, so a WorkingOffline thrown while building it leaves the looks in place.
void ProjectTreeDataProvider::fillTaskCell(std::uint32_t id, TaskTreeNode* task, int columnId, bool collapsed,
                                           FieldData& data) {
  const bool top = isTopRow(id) && topRowShowsProject();
  // The level colour; the top row always takes the first one.
  const std::uint32_t level = top ? 0 : task->level();
  // Levels past the end of the list share the leaf colour: with two level colours, level 2 and
  // deeper get it.
  if (level < fLooks.levelColours.size()) {
    data.fColor = fLooks.levelColours[level];
    if (fSink && !top) fSink->setParentColor(data.fColor);
  } else {
    data.fColor = fSink ? fSink->leafColor() : 0xFFFFFF;
  }
  data.fHasColor = true;
  data.fImageIndex = getImageIndex(id, collapsed);
  const bool summed = task->hasFlag(TaskTreeNode::tfSummedEffort);
  // A summed estimate is locked even with write access, and setTaskValue refuses it again.
  data.fReadOnly = accessOf(task) != 2 || (columnId == cEstimate && summed);
  fillTaskLooks(id, task, columnId, data);
  fillTaskText(task, top, columnId, data);
}

void ProjectTreeDataProvider::fillTaskLooks(std::uint32_t id, TaskTreeNode* task, int columnId, FieldData& data) {
  Project* p = projectOfTask(task);
  TaskAttribute format;
  // A format found for the task wins outright; the progress colours are considered when there is
  // none.
  if (p->taskAttributes() && p->taskAttributes()->findAttribute(task, format)) {
    // The height is negative, and taking off 0.5 before the cast, which cuts towards zero, rounds
    // to the nearest pixel. At 96 pixels per inch and scale 1, 11 points give -14.67, then -15.17,
    // then -15.
    data.fFontHeight = int(-format.fontSize * fLooks.yScale * fLooks.pixelsPerInch / 72.0 - 0.5);
    data.fFontColor = format.fontColour;
    data.fFontStyle = format.fontStyle;
    data.fColor = format.backColour;
    data.fHasFont = data.fHasColor = true;
  } else if (fLooks.progressColouring) {
    const int cls = progressColourClass(task, now());
    if (cls > 0) {
      const Ui::Font& font = getChildCount(id) > 0 ? fLooks.parentFont : fLooks.leafFont;
      data.fFontHeight = font.height;
      data.fFontStyle = font.style;
      data.fFontColor = fLooks.taskStateColours[std::size_t(cls)];
      data.fColor = fLooks.ganttStateColours[std::size_t(cls)];
      data.fHasFont = data.fHasColor = true;
    }
  }
  // Tested after both branches so that red replaces the font colour either of them chose; height,
  // style and background stay as they were.
  if (columnId == cEstimate && task->hasFlag(TaskTreeNode::tfSummedEffort)) {
    data.fFontColor = kRed;
    data.fHasFont = true;
  }
}

// The top row shows the project's name and leaves most task columns blank. Check-out owner,
// efforts, estimate and managers are filled for it too, and start and end take the project's dates
// when those are to be shown. The to-do list and the extra data may be null, so each case that
// uses them tests first.
void ProjectTreeDataProvider::fillTaskText(TaskTreeNode* task, bool top, int columnId, FieldData& data) {
  Project* p = projectOfTask(task);
  TaskTodoList* todos = task->todoList();
  const TaskTreeNodeExtra* extra = task->getExtra();
  const int group = extra ? extra->group() : 0;
  std::string text;
  switch (columnId) {
    case cName: text = top ? p->name().c_str() : task->name().c_str(); break;
    case cPbs: if (!top) text = task->getFullPbsCode(); break;
    case cRef: if (!top) text = task->ref().c_str(); break;
    case cDuration: if (!top) text = AppLogic::getPlannedDurationString(task); break;
    case cStart:
      if (!top) text = shortDate(task->plannedStart());
      else if (topRowShowsProjectDates() && p->options()) text = shortDate(p->options()->startDate());
      break;
    case cEnd:
      if (!top) text = shortDate(task->plannedEnd());
      else if (topRowShowsProjectDates() && p->options()) text = shortDate(p->options()->finishDate());
      break;
    case cStatus: if (!top) text = task->getStateName(); break;
    case cUser: text = task->getCheckoutOwnerName(); break;
    case cPlanned: if (todos) text = effort(p, todos->plannedEffort()); break;
    case cActual: if (todos) text = effort(p, todos->actualEffort()); break;
    case cEtc: if (todos) text = effort(p, todos->etcEffort()); break;
    case cEstimate: text = effort(p, task->estimatedEffort()); break;
    case cEdc: if (!top && todos) text = shortDate(todos->edc()); break;
    // The actual start appears from group 2 on, the actual end from group 3 on; a task in group 2
    // shows a start date and " --" for its end.
    case cActualStart: if (!top) text = group >= 2 ? shortDate(task->actualStart()) : " --"; break;
    case cActualEnd: if (!top) text = group > 2 ? shortDate(task->actualEnd()) : " --"; break;
    case cAssignments:
      if (top) break;
      // To-do accounts come first, then assignments, with no check for repeats.
      for (std::uint32_t i = 0; todos && i < todos->size(); ++i) join(text, userIdOf(todos->at(i)->account()));
      for (std::uint32_t i = 0; i < task->assignmentCount(); ++i) join(text, userIdOf(task->assignment(i)->account()));
      break;
    case cManagers:
      // The top row reads the rights from the project's options, other rows from the task's own
      // extra data. Either may be null, which managersOf turns into an empty text.
      text = managersOf(fStorage, top ? (p->options() ? p->options()->accessRights() : nullptr) : (extra ? extra->accessRights() : nullptr));
      break;
    case cPredecessors:
      // A link whose other end is missing adds nothing to the list.
      for (std::uint32_t i = 0; !top && i < task->predecessorCount(); ++i)
        if (auto* link = dynamic_cast<TaskLink*>(task->predecessor(i)); link && link->fromTask())
          join(text, link->fromTask()->getFullPbsCode());
      break;
    case cSuccessors:
      for (std::uint32_t i = 0; !top && i < task->successorCount(); ++i)
        if (auto* link = dynamic_cast<TaskLink*>(task->successor(i)); link && link->toTask())
          join(text, link->toTask()->getFullPbsCode());
      break;
    case cDetail: {
      if (top) break;
      AccountExtraParamDescr* descr = customDetail(fColumnParam);
      if (!descr) break;
      const auto value = task->detailValues().getValue(descr);
      // An unset value is noted before the type is looked at, because an unset check box must
      // still draw a box while other unset details stay blank.
      const bool none = value.getType() == Vexil::Containers::PolyVarType::Empty;
      const int type = descr->type();
      if (type == AccountExtraParamDescr::ptCheckBox) {
        text = std::to_string(!none && value.toInt64() != 0 ? kCheckedBox : kUncheckedBox);
      } else if (none) {
      } else if (type <= AccountExtraParamDescr::ptPopupList) {
        text = value.toString().c_str();
        // A cell has one line, so text is cut at the first CR LF: "a\r\nb" shows as "a".
        if (auto cut = text.find("\r\n"); cut != std::string::npos) text.resize(cut);
      } else if (type == 4 || type == 5) {
        text = shortDate(value.toGDateTime());
      } else {
        text = twoDecimals(value.toDouble());
      }
      break;
    }
    default: break;
  }
  data.fText = text.c_str();
}

void ProjectTreeDataProvider::toggleCheck(std::uint32_t id, int columnId, std::uintptr_t param) {
  if (columnId != cDetail || !customDetailsEditable()) return;
  AccountExtraParamDescr* descr = customDetail(param);
  TaskTreeNode* task = rowKind(id) == RowKind::Task ? findTask(id) : nullptr;
  if (!task || !descr || descr->type() != AccountExtraParamDescr::ptCheckBox) return;
  const auto value = task->detailValues().getValue(descr);
  // An unset value counts as unchecked, as in fillTaskText, so the first toggle stores true.
  const bool on = value.getType() == Vexil::Containers::PolyVarType::Empty || value.toInt64() == 0;
  // The new value is worked out before the block, so a block that is run again writes the same
  // value instead of flipping it back.
  runInBlock([&] { task->detailValues().setValue(descr, Vexil::Containers::PolyVar(on)); });
}
