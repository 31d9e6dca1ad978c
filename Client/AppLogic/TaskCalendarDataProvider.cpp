/*
 * Feeds a Gantt chart from a project's task tree and turns edits made on the chart back into
 * changes of tasks and links. A chart line is answered through the grid's row id and the storage
 * object with that id (lookUp); link ends go the opposite way, from object id to line (rowOf).
 * rowHeights opens a paint: it drops the remembered lookup and checks the row index against the
 * grid. Edits, received data, storage events and changed rows move fLinkRevision on, which marks
 * links read earlier as out of date.
 */
#include "TaskCalendarDataProvider.h"

#include <typeinfo>

#include "AccessRights.h"
#include "AppHost.h"
#include "AppMessages.h"
#include "CalendarGraph.h"
#include "DbTaskLink.h"
#include "DbTaskLists.h"
#include "DbTodo.h"
#include "OperationController.h"
#include "PeopleSeam.h"
#include "PlanningSetters.h"
#include "ProjectModel.h"
#include "TreeGrid.h"
#include "WorkingTime.h"
#include "_OdbStorage.h"
#include "_OdbTree.h"
#include "_SyncAbort.h"
#include "_SyncClntTrnsMngr.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;
using Vexil::Odb::OdbObject;
using Vexil::Sync::SyncClientTransactMngr;

namespace {

constexpr int kCalendarEventRemoved = Vexil::Odb::ODB_EVENT_SUBNODE_REMOVED;  // 4097
constexpr int kCalendarEventModified = TaskTreeNode::kEventModified;          // 4098
constexpr std::uint32_t kWrite = 2;

// Relies on StartToStart being the lowest and EndToEnd the highest link type, with no gap between
// them.
bool isLinkType(int type) { return type >= TaskLink::StartToStart && type <= TaskLink::EndToEnd; }

// A client transaction that is rolled back unless committed: no way out of
// a link edit leaves it open, whatever is thrown.
class ClientTransaction {
public:
  ClientTransaction() { SyncClientTransactMngr::instance().beginTransaction(); }
  ~ClientTransaction() {
    if (fDone) return;
    SyncClientTransactMngr& manager = SyncClientTransactMngr::instance();
    try {
      // A transaction that has already ended is left alone. A std::exception from the rollback is
      // only traced, because one leaving a destructor would end the program.
      if (manager.isInTransaction()) manager.rollback();
    } catch (const std::exception& e) {
      VTRACE(1, "TaskCalendarDataProvider: rollback failed: %s", e.what());
    }
  }
  ClientTransaction(const ClientTransaction&) = delete;
  ClientTransaction& operator=(const ClientTransaction&) = delete;
  void commit() {
    SyncClientTransactMngr::instance().commit();
    // Set after commit returns, so a commit that throws still leaves the rollback to the
    // destructor.
    fDone = true;
  }

private:
  bool fDone = false;
};

// Yes to All on the check-out prompt and a fresh answer to the
// outside-the-project-dates prompt, for one chart edit.
class ChartEditAnswers {
public:
  ChartEditAnswers() {
    AppLogic::OperationController::instance().clearProjectRangeAnswer();
    AppLogic::OperationController::instance().enableYesToAll();
  }
  ~ChartEditAnswers() { AppLogic::OperationController::instance().disableYesToAll(); }
  ChartEditAnswers(const ChartEditAnswers&) = delete;
  ChartEditAnswers& operator=(const ChartEditAnswers&) = delete;
};

// Moves a link revision on when an edit ends, however it ends: a prompt
// during the edit may paint, and what it read is then out of date.
class RevisionOnExit {
public:
  explicit RevisionOnExit(std::uint64_t& revision) : fRevision(revision) {}
  ~RevisionOnExit() { ++fRevision; }
  RevisionOnExit(const RevisionOnExit&) = delete;
  RevisionOnExit& operator=(const RevisionOnExit&) = delete;

private:
  std::uint64_t& fRevision;
};

void inform(int number, const std::string& text) {
  AppLogic::AppHost::current().message(number, text, AppLogic::BoxKind::Information, AppLogic::btOk);
}

}  // namespace

// Moves the link revision on at each receive, whatever objects came, since links may be among
// them. It writes through a reference to the provider's own counter, so it must not outlive the
// provider.
class TaskCalendarDataProvider::ReceiveWatch : public SyncClientTransactMngr::AfterReceiveHandler {
public:
  explicit ReceiveWatch(std::uint64_t& revision) : fRevision(revision) {
    SyncClientTransactMngr::instance().afterReceiveEvent().attach(this);
  }
  void onAfterReceive(const std::vector<OdbObject*>&) override { ++fRevision; }

private:
  std::uint64_t& fRevision;
};

// The project must have a task tree root, as the storage is taken from it without a test. The
// provider then listens to that storage, and onOdbEvent picks out this project's events by the
// root id.
TaskCalendarDataProvider::TaskCalendarDataProvider(TreeGrid* grid, Project* project)
    : fGrid(grid), fRoot(project->taskTreeRoot()), fProject(project), fStorage(fRoot->storage()),
      fReceiveWatch(std::make_unique<ReceiveWatch>(fLinkRevision)) {
  fStorage->addEventHandler(this);
}

// Defined here, where ReceiveWatch is complete, because the unique_ptr holding it needs the full
// type to delete it.
TaskCalendarDataProvider::~TaskCalendarDataProvider() = default;

void TaskCalendarDataProvider::setLabelOptions(bool showName, bool showUsers) {
  fShowName = showName;
  fShowUsers = showUsers;
}

void TaskCalendarDataProvider::labelOptions(bool& showName, bool& showUsers) const {
  showName = fShowName;
  showUsers = fShowUsers;
}

// ---- lookups ----

void TaskCalendarDataProvider::reportOnce(std::uint32_t id, const char* what) {
  // Paints ask for the same rows again and again, so an id is logged once. The id alone is the
  // key: a second, different trouble with the same object stays unlogged.
  if (!fReported.insert(id).second) return;
  // Logged whatever the trace level: the chart goes on without it.
  Vexil::Debug::DebugTracer& tracer = Vexil::Debug::currentTracer();
  tracer.location(__FILE__, __LINE__);
  tracer.message("Gantt chart: object %u %s", unsigned(id), what);
  tracer.endLine();
}

// Returns a reference to the single remembered lookup, which a call for another line overwrites,
// so callers take the pointer out at once. Repeated questions about one line skip findObject and
// the type test.
const TaskCalendarDataProvider::RowLookup& TaskCalendarDataProvider::lookUp(int line) {
  const std::uint32_t id = fGrid->getRowId(line);
  // The id is tested even for a remembered object, so one whose id has been freed is not handed
  // out.
  const bool shown = id != TreeGrid::kNoId && id != 0 && fStorage->isAllocated(id);
  if (shown && fLast.object && fLast.id == id) return fLast;
  fLast = RowLookup();
  OdbObject* o = shown ? fStorage->findObject(id) : nullptr;
  if (!o) {
    // A remote delete may remove a row's object before the grid follows.
    reportOnce(id, "of a chart line is gone; the line is drawn empty");
    return fLast;
  }
  fLast.id = id;
  fLast.object = o;
  // The exact class first: most rows are tasks, and a cast across the
  // hierarchy costs more than the rest of the lookup.
  fLast.exactTask = typeid(*o) == typeid(TaskTreeNode);
  fLast.task = fLast.exactTask ? static_cast<TaskTreeNode*>(o) : dynamic_cast<TaskTreeNode*>(o);
  return fLast;
}

OdbObject* TaskCalendarDataProvider::nodeOfLine(int line) { return lookUp(line).object; }

TaskTreeNode* TaskCalendarDataProvider::taskOfLine(int line) { return lookUp(line).task; }

// k counts all stored predecessors, including those that cannot be drawn. Null comes back for an
// index out of range, a link without its predecessor task and an unknown type. The last two are
// logged once, under the link's id or, with nothing stored at k, the task's.
TaskLink* TaskCalendarDataProvider::drawableLink(TaskTreeNode* task, int k) {
  if (!task || k < 0 || std::uint32_t(k) >= task->predecessorCount()) return nullptr;
  Vexil::Sync::SyncObject* stored = task->predecessor(std::uint32_t(k));
  auto* link = stored && typeid(*stored) == typeid(TaskLink) ? static_cast<TaskLink*>(stored)
                                                              : dynamic_cast<TaskLink*>(stored);
  if (!link || !link->fromTask()) {
    reportOnce(stored ? stored->getId() : task->getId(), "is a predecessor link without its task; not drawn");
    return nullptr;
  }
  if (!isLinkType(link->linkType())) {
    reportOnce(link->getId(), "is a link of no known type; not drawn");
    return nullptr;
  }
  return link;
}

void TaskCalendarDataProvider::indexRows() {
  const int n = lineCount();
  const std::size_t count = std::size_t(n > 0 ? n : 0);
  bool same = fRowIds.size() == count;
  for (std::size_t i = 0; same && i < count; ++i) same = fRowIds[i] == fGrid->getRowId(int(i));
  if (same) return;
  // Other rows: the chart's lines and their links are read again.
  ++fLinkRevision;
  fRowIds.resize(count);
  fRowIndex.clear();
  fRowIndex.reserve(count);
  for (int i = 0; i < n; ++i) {
    fRowIds[std::size_t(i)] = fGrid->getRowId(i);
    fRowIndex.emplace(fRowIds[std::size_t(i)], i);
  }
}

// Tries the index first and believes it only if the grid still has that id on that line. With the
// index filled, an id in neither the index nor the grid costs one findRow and no rebuild, which
// suits events about objects that are not shown.
int TaskCalendarDataProvider::rowOf(std::uint32_t id) {
  if (fRowIndex.empty() && lineCount() > 0) indexRows();
  const auto it = fRowIndex.find(id);
  if (it != fRowIndex.end() && fGrid->getRowId(it->second) == id && it->second < lineCount()) return it->second;
  // Not where it was, or not shown at the last paint: the grid decides, and
  // the index follows the grid when it had gone stale.
  const int row = fGrid->findRow(id);
  if (row >= 0 || it != fRowIndex.end()) indexRows();
  return row;
}

std::uint32_t TaskCalendarDataProvider::accessOf(OdbObject* object) {
  if (fServices.accessOf) return fServices.accessOf(object);
  return AppLogic::AccessRights::instance().getAccess(object);
}

GDateTime TaskCalendarDataProvider::now() { return fServices.now ? fServices.now() : GDateTime::now(); }

// Gives 0 for not started, 1 for running and 2 for closed. A result other than 0 guarantees that
// getExtra() is not null, and linkColor and onOdbEvent dereference it on that ground.
int TaskCalendarDataProvider::progressOf(const TaskTreeNode* task) const {
  const TaskTreeNodeExtra* extra = task->getExtra();
  if (!extra) return 0;
  if (extra->isActive()) return 1;
  return extra->isClosed() ? 2 : 0;
}

// A task that is not closed counts as ending now, so its end moves with the clock; this holds for
// a task without extra data too.
GDateTime TaskCalendarDataProvider::actualEndOf(const TaskTreeNode* task) {
  const TaskTreeNodeExtra* extra = task->getExtra();
  return extra && extra->isClosed() ? extra->actualEnd() : now();
}

// ---- lines ----

int TaskCalendarDataProvider::lineCount() { return fGrid->rowCount() - 1; }

GDateTime TaskCalendarDataProvider::plannedStart(int line) {
  const TaskTreeNode* task = taskOfLine(line);
  return task ? task->plannedStart() : GDateTime();
}

GDateTime TaskCalendarDataProvider::plannedEnd(int line) {
  const TaskTreeNode* task = taskOfLine(line);
  return task ? task->plannedEnd() : GDateTime();
}

// True is returned even when there is no task or no write access and nothing changed. What
// safeSetStartTime throws goes on to the caller, unlike in addLink, after the guards have switched
// off Yes to All and moved the revision on.
bool TaskCalendarDataProvider::setStart(int line, GDateTime start, bool move) {
  ChartEditAnswers answers;
  TaskTreeNode* task = taskOfLine(line);
  RevisionOnExit revision(fLinkRevision);
  if (task && accessOf(task) == kWrite) AppLogic::safeSetStartTime(task, start, move ? 1 : 0);
  return true;
}

bool TaskCalendarDataProvider::setEnd(int line, GDateTime end) {
  ChartEditAnswers answers;
  TaskTreeNode* task = taskOfLine(line);
  RevisionOnExit revision(fLinkRevision);
  if (task && accessOf(task) == kWrite) AppLogic::safeSetEndTime(task, end, 0);
  return true;
}

GDateTime TaskCalendarDataProvider::actualStart(int line) {
  const TaskTreeNode* task = taskOfLine(line);
  return task && task->getExtra() ? task->getExtra()->actualStart() : GDateTime();
}

GDateTime TaskCalendarDataProvider::actualEnd(int line) {
  const TaskTreeNode* task = taskOfLine(line);
  return task ? actualEndOf(task) : now();
}

GDateTime TaskCalendarDataProvider::completionEstimate(int line) {
  const TaskTreeNode* task = taskOfLine(line);
  return task && task->todoList() ? task->todoList()->edc() : GDateTime();
}

int TaskCalendarDataProvider::isSummary(int line) {
  const TaskTreeNode* task = taskOfLine(line);
  if (!task) return 0;
  return task->subNodeCount() > 0 || task->hasFlag(TaskTreeNode::tfSummary) ? 1 : 0;
}

int TaskCalendarDataProvider::milestoneKind(int line) {
  const TaskTreeNode* task = taskOfLine(line);
  if (!task) return 0;
  const bool start = task->hasFlag(TaskTreeNode::tfStartMilestone);
  const bool end = task->hasFlag(TaskTreeNode::tfEndMilestone);
  if (start && end) return 1;
  if (start) return 2;
  return end ? 3 : 0;
}

// The same classes as the task tree's progress colours: 0 planning, 1/2
// inactive before/after the planned start, 3/4 active in time/late, 5/6
// finished in time/late.
int TaskCalendarDataProvider::barState(int line) {
  const TaskTreeNode* task = taskOfLine(line);
  return task ? progressColourClass(task, now()) : 0;
}

int TaskCalendarDataProvider::progress(int line) {
  const TaskTreeNode* task = taskOfLine(line);
  return task ? progressOf(task) : 0;
}

int TaskCalendarDataProvider::predecessorCount(int line) {
  const TaskTreeNode* task = taskOfLine(line);
  return task ? int(task->predecessorCount()) : 0;
}

int TaskCalendarDataProvider::successorCount(int line) {
  const TaskTreeNode* task = taskOfLine(line);
  return task ? int(task->successorCount()) : 0;
}

// -1 is the answer for a link that cannot be drawn. predecessorCount still counts such links, so a
// caller must expect -1 for a k within the count.
int TaskCalendarDataProvider::predecessorLine(int line, int k) {
  const TaskLink* link = drawableLink(taskOfLine(line), k);
  return link ? rowOf(link->fromTask()->getId()) : -1;
}

int TaskCalendarDataProvider::linkType(int line, int k) {
  const TaskLink* link = drawableLink(taskOfLine(line), k);
  return link ? int(link->linkType()) : int(TaskLink::EndToStart);
}

// Weighs the predecessor's real date against the successor's planned one, each at the end the link
// type names. An unstarted predecessor gives blue; a running one whose to-do estimate lies past
// the successor's date gives orange, before red is considered.
Ui::Color TaskCalendarDataProvider::linkColor(int line, int k) {
  const TaskTreeNode* successor = taskOfLine(line);
  const TaskLink* link = drawableLink(taskOfLine(line), k);
  if (!link) return kLinkBlue;
  const TaskTreeNode* predecessor = link->fromTask();
  const int started = progressOf(predecessor);
  if (started == 0) return kLinkBlue;
  const int type = link->linkType();
  const bool fromEnd = type == TaskLink::EndToStart || type == TaskLink::EndToEnd;
  const bool toStart = type == TaskLink::StartToStart || type == TaskLink::EndToStart;
  const GDateTime a = fromEnd ? actualEndOf(predecessor) : predecessor->getExtra()->actualStart();
  const GDateTime b = toStart ? successor->plannedStart() : successor->plannedEnd();
  // The estimate of a running predecessor tells of a violation to come.
  if (fromEnd && started == 1 && predecessor->todoList() && predecessor->todoList()->edc() > b) return kLinkOrange;
  // Equal dates are no violation. For EndToStart, a predecessor closed on the 10th gives red if
  // the successor is planned from the 8th, and blue if it is planned from the 12th.
  return a > b ? kLinkRed : kLinkBlue;
}

void TaskCalendarDataProvider::addLink(int successorLine, int predecessorLine, int type) {
  DTRACE_SCOPE();
  DTRACE("addLinkLine(%d,%d,%d)", successorLine, predecessorLine, type);
  AppLogic::OperationController::BusySection busy(AppLogic::OperationController::bfHourglass);
  ChartEditAnswers answers;
  TaskTreeNode* successor = taskOfLine(successorLine);
  if (!successor) return;
  // Declared outside the try, so the revision moves on after a message box in the handlers has
  // closed, and what a paint behind the box read counts as out of date too.
  RevisionOnExit revision(fLinkRevision);
  try {
    // Declared inside the try, so unwinding attempts the rollback before a handler runs and puts
    // up its box.
    ClientTransaction transaction;
    if (accessOf(successor) == kWrite) {
      TaskTreeNode* predecessor = taskOfLine(predecessorLine);
      // The chart links bars of task lines only; anything else is no link.
      if (predecessor && isLinkType(type))
        TaskLinks::addPredecessor(successor, predecessor, std::uint8_t(type), "");
    }
    transaction.commit();
  } catch (const TaskTreeNode::CantChangeApprovedTask&) {
    inform(61, AppLogic::appMessage(61));
  } catch (const TaskTreeNode::CircularLinkError&) {
    inform(62, AppLogic::appMessage(62));
  } catch (const UserAbort&) {
    // The user said no; nothing to tell.
  } catch (const Vexil::Exceptions::ExceptionBase& e) {
    inform(-1, e.message());
  }
}

void TaskCalendarDataProvider::setGraph(CalendarGraph* graph) { fGraph = graph; }

bool TaskCalendarDataProvider::isTaskLine(int line) {
  if (line < 0 || line >= lineCount()) return false;
  // Exactly a task: document, to-do and assignment rows get no bar.
  return lookUp(line).exactTask;
}

Vexil::String::String TaskCalendarDataProvider::labelText(int line, bool nameOnly) {
  const TaskTreeNode* task = taskOfLine(line);
  if (!task) return Vexil::String::String();
  if (nameOnly) return task->name();
  std::string text;
  if (fShowName) text = task->name().c_str();
  const TaskTodoList* todos = task->todoList();
  const std::uint32_t n = todos ? todos->size() : 0;
  if (fShowUsers) {
    // With both options on, a task Design with users ann and bob reads "Design", a line break,
    // then "ann, bob". Without to-do elements no empty second line is left.
    if (fShowName && n > 0) text += "\r\n";
    for (std::uint32_t i = 0; i < n; ++i) {
      if (i > 0) text += ", ";
      Vexil::Sync::SyncObject* account = todos->at(i) ? todos->at(i)->account() : nullptr;
      if (account) text += PeopleModel::current().accountUserId(account);
    }
  }
  return Vexil::String::String(text.c_str());
}

GDateTime TaskCalendarDataProvider::projectStart() {
  const ProjectOptions* options = fProject->options();
  return options ? options->startDate() : GDateTime();
}

GDateTime TaskCalendarDataProvider::projectEnd() {
  const ProjectOptions* options = fProject->options();
  return options ? options->finishDate() : GDateTime();
}

void TaskCalendarDataProvider::findWorkingInterval(GDateTime at, GDateTime& start, GDateTime& end, bool forward) {
  const WorkingTime* calendar = fProject->workingTime();
  if (!calendar) {
    // Without a calendar the interval is empty, both ends at the given time, whichever direction
    // was asked.
    start = end = at;
    return;
  }
  if (forward) calendar->findWorkingIntervalForward(at, start, end);
  else calendar->findWorkingIntervalBackward(at, start, end);
}

GTimeDuration TaskCalendarDataProvider::workingTime(GDateTime from, GDateTime to) {
  // Without a calendar every hour counts.
  return fProject->workingTime() ? fProject->workingDuration(from, to) : to - from;
}

void TaskCalendarDataProvider::assignFrom(CalendarGraphDataProvider* other) {
  auto* source = dynamic_cast<TaskCalendarDataProvider*>(other);
  if (!source) return;
  fShowName = source->fShowName;
  fShowUsers = source->fShowUsers;
}

OdbObject* TaskCalendarDataProvider::lineObject(int line) { return nodeOfLine(line); }

void TaskCalendarDataProvider::rowHeights(IntVector& heights, IntVector& tops) {
  // Every paint starts here: the rows as they are now.
  fLast = RowLookup();
  indexRows();
  const int n = lineCount();
  const unsigned count = n > 0 ? unsigned(n) : 0u;
  heights.resize(count);
  tops.resize(count);
  int top = 0;
  for (int i = 0; i < n; ++i) {
    // Line i is the grid's row i + 1 here, as lineCount leaves one row out, while getRowId takes
    // the line number as it is.
    const int h = fGrid->rowHeight(i + 1);
    heights[unsigned(i)] = h;
    tops[unsigned(i)] = top;
    // A gap of 1 lies between lines: heights 20, 30, 20 give tops 0, 21, 52.
    top += h + 1;
  }
}

// ---- storage events ----

int TaskCalendarDataProvider::onOdbEvent(std::uint32_t rootId, int code, std::intptr_t objectId, std::intptr_t) {
  // Done before the filters, for events of other trees and codes too: the remembered object may be
  // the one just removed, and its pointer must not be used again.
  fLast = RowLookup();
  ++fLinkRevision;
  if (rootId != fRoot->getId()) return -1;
  if (code != kCalendarEventRemoved && code != kCalendarEventModified) return -1;
  const auto id = std::uint32_t(objectId);
  const int line = rowOf(id);
  if (code == kCalendarEventModified && fGraph) {
    OdbObject* o = id && fStorage->isAllocated(id) ? fStorage->findObject(id) : nullptr;
    auto* task = dynamic_cast<TaskTreeNode*>(o);
    // A task not shown still widens the period, so scrolling reaches it.
    if (task && task->parent() && task->plannedStart() != GDateTime()) {
      fGraph->extendPeriod(task->plannedStart(), task->plannedEnd());
      // The actual dates of a started task may lie outside the planned ones; for a running task
      // the period then reaches to the present moment.
      if (progressOf(task) != 0) fGraph->extendPeriod(task->getExtra()->actualStart(), actualEndOf(task));
    }
  }
  if (line >= 0 && fGraph) fGraph->repaint();
  return -1;
}
