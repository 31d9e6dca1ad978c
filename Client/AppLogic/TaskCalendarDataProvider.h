// The project window's Gantt chart over the model: chart line n is the object
// on data row n of the task tree grid beside it. Reads a task's planned and
// actual dates, state, milestones and links; turns bar drags into planning
// edits and link drags into task links; widens and repaints the chart when
// the project's tasks change. Nothing per line is cached: every call reads
// the model.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>

#include "CalendarGraphDataProvider.h"
#include "ProjectTreeDataProviderLooks.h"
#include "_OdbEvents.h"

class Project;
class TaskLink;
class TaskTreeNode;
class TaskTreeRoot;
class TreeGrid;
namespace Vexil::Odb {
class OdbStorage;
}

class TaskCalendarDataProvider : public CalendarGraphDataProvider, public Vexil::Odb::OdbEventHandler {
public:
  // The link colours.
  static constexpr Ui::Color kLinkBlue = 0xFF0000;
  static constexpr Ui::Color kLinkOrange = 0x55AAFF;
  static constexpr Ui::Color kLinkRed = 255;

  // Registers with the storage that holds the project's task tree.
  TaskCalendarDataProvider(TreeGrid* grid, Project* project);
  // Leaves the storage's handlers (the handler base does); owns nothing.
  ~TaskCalendarDataProvider() override;
  TaskCalendarDataProvider(const TaskCalendarDataProvider&) = delete;
  TaskCalendarDataProvider& operator=(const TaskCalendarDataProvider&) = delete;

  // The label right of a bar: the task's name, its users, or both.
  void setLabelOptions(bool showName, bool showUsers);
  void labelOptions(bool& showName, bool& showUsers) const;

  // Access and "now": AccessRights and the clock unless replaced (the window
  // may hand over its tree provider's services; tests pin them).
  TaskRowServices& services() { return fServices; }

  // ---- CalendarGraph::DataProvider ----
  int lineCount() override;
  GDateTime plannedStart(int line) override;
  GDateTime plannedEnd(int line) override;
  bool setStart(int line, GDateTime start, bool move) override;
  bool setEnd(int line, GDateTime end) override;
  GDateTime actualStart(int line) override;
  GDateTime actualEnd(int line) override;
  GDateTime completionEstimate(int line) override;
  int isSummary(int line) override;
  int milestoneKind(int line) override;
  int barState(int line) override;
  int progress(int line) override;
  int predecessorCount(int line) override;
  int successorCount(int line) override;
  int predecessorLine(int line, int k) override;
  int linkType(int line, int k) override;
  Ui::Color linkColor(int line, int k) override;
  void addLink(int successorLine, int predecessorLine, int type) override;
  void setGraph(CalendarGraph* graph) override;
  bool isTaskLine(int line) override;
  Vexil::String::String labelText(int line, bool nameOnly) override;
  GDateTime projectStart() override;
  GDateTime projectEnd() override;
  void findWorkingInterval(GDateTime at, GDateTime& start, GDateTime& end, bool forward) override;
  GTimeDuration workingTime(GDateTime from, GDateTime to) override;
  void assignFrom(CalendarGraphDataProvider* other) override;
  Vexil::Odb::OdbObject* lineObject(int line) override;
  void rowHeights(IntVector& heights, IntVector& tops) override;
  // Moves on with every storage event, every change of the grid's rows,
  // every chart edit and every receipt from the server.
  std::uint64_t linkRevision() override { return fLinkRevision; }

  // ---- storage events: always -1 (the next handler gets the event) ----
  int onOdbEvent(std::uint32_t rootId, int code, std::intptr_t objectId, std::intptr_t extra) override;

  CalendarGraph* graph() const { return fGraph; }
  Project* project() const { return fProject; }

private:
  // The object on a data row; null (logged once) when it is gone.
  Vexil::Odb::OdbObject* nodeOfLine(int line);
  // The chart asks about one line several times in a row (count, dates,
  // links), and every model read is tracked for the synchronisation: the
  // last row's lookup is kept while the grid shows the same id there, the
  // id is still allocated and the storage has reported no change.
  struct RowLookup {
    std::uint32_t id = 0;
    Vexil::Odb::OdbObject* object = nullptr;
    TaskTreeNode* task = nullptr;
    bool exactTask = false;  // a task row, not a document's or the root's
  };
  const RowLookup& lookUp(int line);
  // The task on a data row; null for other rows and gone objects.
  TaskTreeNode* taskOfLine(int line);
  // The k-th predecessor link; null (logged once) when it is gone or its
  // stored type is no link type: such a link is not drawn.
  TaskLink* drawableLink(TaskTreeNode* task, int k);
  // The data row that shows an object, -1 when none does.
  int rowOf(std::uint32_t id);
  void indexRows();
  std::uint32_t accessOf(Vexil::Odb::OdbObject* object);
  GDateTime now();
  int progressOf(const TaskTreeNode* task) const;
  GDateTime actualEndOf(const TaskTreeNode* task);
  void reportOnce(std::uint32_t id, const char* what);

  TreeGrid* fGrid;
  TaskTreeRoot* fRoot;
  CalendarGraph* fGraph = nullptr;
  Project* fProject;
  Vexil::Odb::OdbStorage* fStorage;
  bool fShowName = false;
  bool fShowUsers = false;
  TaskRowServices fServices;
  // Rows and links already logged as broken: a paint asks many times.
  std::set<std::uint32_t> fReported;
  // Where each id was on the grid at the last paint: the chart routes every
  // link at every paint, and the grid's own search goes row by row. An
  // answer is checked against the grid before it is given.
  std::unordered_map<std::uint32_t, int> fRowIndex;
  std::vector<std::uint32_t> fRowIds;  // the ids fRowIndex was made from, by row
  RowLookup fLast;
  std::uint64_t fLinkRevision = 1;
  // Moves the link revision when the server's objects arrive.
  class ReceiveWatch;
  std::unique_ptr<ReceiveWatch> fReceiveWatch;
};
