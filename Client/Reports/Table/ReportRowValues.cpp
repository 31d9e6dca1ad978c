/*
 * Reads one field of one report object into a printable value. Each kind of row has a function
 * that switches on the descriptor's attribute; false means the row has no such field, while a
 * known field without data can leave the value empty and still give true. To-do rows borrow the
 * fields of their task or their account. Timesheet totals pass through setTotal, which checks the
 * value kind and builds the query before the model adds up. Two static caches, one of value kinds
 * and one of a project's task tree, hold only while the change stamp and the storage stay the
 * same.
 */
#include "ReportRowValues.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "CustomDetails.h"
#include "DbAccounts.h"
#include "DbCustomDetails.h"
#include "DbOrgStruct.h"
#include "DbRoot.h"
#include "DbStateModel.h"
#include "DbTask.h"
#include "DbTaskDocument.h"
#include "DbTaskLists.h"
#include "DbTemplate.h"
#include "DbTimesheetDescr.h"
#include "DbTodo.h"
#include "DbTodoList.h"
#include "PolyVarSum.h"
#include "ProjectModel.h"
#include "ReportFieldValue.h"
#include "TimesheetAccessManager.h"
#include "_OdbStorage.h"
#include "_SyncClntTrnsMngr.h"

using Vexil::Containers::PolyVar;
using Vexil::DateTime::GDateTime;
using Vexil::DateTime::GTimeDuration;
namespace A = ReportAttrib;

namespace ReportValues {

namespace {

void setTextValue(PrintableValue& value, const std::string& text) { value.fValue = PolyVar(text.c_str()); }

// A date shown as a text value (to-do rows below accounts).
void setDateText(PrintableValue& value, const GDateTime& date) { setTextValue(value, reportDateText(date)); }

void setEffort(PrintableValue& value, const DurationValue& effort, const Project* project, std::uint8_t format) {
  value.setProjectDuration(PolyVar(effort.getDuration()), project, format);
}

CommonRoot* commonOf(const Vexil::Odb::OdbObject& object) { return DatabaseRoot::commonOf(object.storage()); }

// A custom detail of an account, project or task: empty when its
// descriptor is gone or deleted.
void setDetail(PrintableValue& value, AccountExtraParamDescrList* descriptors, const AccountParams* params,
               const DbCustomDetails* details, std::uint32_t id) {
  // A null list and an unknown id end the same way: the value stays untouched and the cell is
  // empty.
  const AccountExtraParamDescr* descr = descriptors ? descriptors->findById(id) : nullptr;
  if (!descr || descr->isDeleted()) return;
  // Set even when no value follows; the row provider turns it into the cell's word wrap.
  value.fSimpleText = descr->type() == AccountExtraParamDescr::ptSimpleText;
  // Callers pass one source and null for the other: accounts and projects bring params, tasks
  // bring details.
  if (params)
    value.fValue = params->getValue(descr);
  else if (details)
    value.fValue = details->getValue(descr);
}

AccountExtraParamDescrList* accountDetails(const Vexil::Odb::OdbObject& object) {
  CommonRoot* common = commonOf(object);
  auto* accounts = common ? dynamic_cast<Accounts*>(common->accounts()) : nullptr;
  return accounts ? accounts->extraParamDescrs() : nullptr;
}

TimesheetValueDescr* findTimesheetKind(const Vexil::Odb::OdbObject& object, std::uint32_t id) {
  CommonRoot* common = commonOf(object);
  TimesheetValueDescrList* kinds = common ? common->timesheetValueDescrs() : nullptr;
  // The descriptor's id has 32 bits but kinds are numbered in 16. Without this test 65537 would be
  // cut to 1 and find a different kind.
  if (!kinds || id > 0xFFFF) return nullptr;
  return kinds->findById(static_cast<std::uint16_t>(id));
}

// Every timesheet cell asks for its kind: the kinds found are kept while the
// client's objects stay as they were.
TimesheetValueDescr* timesheetKind(const Vexil::Odb::OdbObject& object, std::uint32_t id) {
  struct Kept {
    std::uint64_t stamp = 0;
    Vexil::Odb::OdbStorage* storage = nullptr;
    std::unordered_map<std::uint32_t, TimesheetValueDescr*> byId;
  };
  static Kept kept;
  const std::uint64_t stamp = Vexil::Sync::SyncClientTransactMngr::instance().changeStamp();
  // The map holds bare pointers, so it is emptied as soon as the stamp or the storage differs; an
  // older pointer might belong to an object that has gone.
  if (kept.stamp != stamp || kept.storage != object.storage()) {
    kept.byId.clear();
    kept.stamp = stamp;
    kept.storage = object.storage();
  }
  // A kind that was not found is kept as null too, so the search for it is not repeated for each
  // cell.
  if (auto it = kept.byId.find(id); it != kept.byId.end()) return it->second;
  TimesheetValueDescr* kind = findTimesheetKind(object, id);
  // If the search itself moved the stamp, the result is returned but not kept, since the map is
  // labelled with the older stamp.
  if (Vexil::Sync::SyncClientTransactMngr::instance().changeStamp() == stamp) kept.byId.emplace(id, kind);
  return kind;
}

// A project's task tree as its timesheet totals walk it: each node's own
// to-dos and then its sub-tasks, both last first, as the tree sums itself. A
// project row asks for it in every timesheet column; it is read once while
// the client's objects stay as they were, and the totals add up in the
// tree's own order.
class KeptTaskTree {
public:
  // Keeps one tree at a time: asking for another project's root replaces it. Only the structure is
  // kept; the to-dos' values are asked for again on each call, as they depend on the query and the
  // value kind.
  PolyVar sum(TaskTreeNode& root, const TimesheetValueQuery& query, std::uint16_t valueId) {
    const std::uint64_t stamp = Vexil::Sync::SyncClientTransactMngr::instance().changeStamp();
    if (&root != fRoot || stamp != fStamp || root.storage() != fStorage) {
      fNodes.clear();
      fRoot = &root;
      // The stamp was read before the walk, so a change that happens during it makes the next call
      // read the tree again.
      fStamp = stamp;
      fStorage = root.storage();
      add(root);
    }
    // The root is node 0, because add numbers a node before its sub-tasks.
    return sumOf(0, query, valueId);
  }

private:
  struct Entry {
    TodoElem* todo;
    std::uint32_t account;
  };
  struct Node {
    bool hasList = false;
    std::vector<Entry> todos;
    std::vector<std::size_t> subs;
  };

  // Appends the task and everything below it and returns the task's index. For a root with
  // sub-tasks X and then Y, both without children, Y becomes node 1 and X node 2, and the root's
  // subs read 1, 2.
  std::size_t add(const TaskTreeNode& task) {
    // Nodes are addressed by index rather than by reference, because the recursive call grows the
    // vector and may move its elements.
    const std::size_t index = fNodes.size();
    fNodes.emplace_back();
    if (TaskTodoList* list = task.todoList()) {
      fNodes[index].hasList = true;
      // The test comes before the decrement, so the unsigned counter runs from size - 1 down to 0
      // and an empty list is skipped.
      for (std::uint32_t i = list->size(); i-- > 0;)
        if (TodoElem* todo = list->at(i))
          fNodes[index].todos.push_back({todo, todo->account() ? todo->account()->getId() : 0});
    }
    for (int i = task.subNodeCount(); i-- > 0;) {
      const TaskTreeNode* sub = task.subNode(i);
      if (!sub) continue;
      const std::size_t child = add(*sub);
      fNodes[index].subs.push_back(child);
    }
    return index;
  }

  PolyVar sumOf(std::size_t index, const TimesheetValueQuery& query, std::uint16_t valueId) const {
    const Node& node = fNodes[index];
    PolyVar sum;
    if (node.hasList)
      for (const Entry& e : node.todos) {
        // An empty set places no limit on accounts. A to-do without an account carries 0, so it
        // drops out of a non-empty set that does not hold 0.
        if (!query.accounts.empty() && !query.accounts.count(e.account)) continue;
        sum = addPolyVars(sum, e.todo->getTimesheetValue(query, valueId));
      }
    for (std::size_t sub : node.subs) sum = addPolyVars(sum, sumOf(sub, query, valueId));
    return sum;
  }

  const TaskTreeNode* fRoot = nullptr;
  std::uint64_t fStamp = 0;
  Vexil::Odb::OdbStorage* fStorage = nullptr;
  std::vector<Node> fNodes;
};

PolyVar projectTreeTotal(TaskTreeNode& root, const TimesheetValueQuery& query, std::uint16_t valueId) {
  static KeptTaskTree kept;
  return kept.sum(root, query, valueId);
}

// Gives the user id of an account or the name of a group. A null holder fails both casts and
// yields an empty text.
std::string userIdOf(const Vexil::Sync::SyncObject* holder) {
  if (const auto* account = dynamic_cast<const Account*>(holder)) return account->userId().c_str();
  if (const auto* group = dynamic_cast<const AccountGroup*>(holder)) return group->name().c_str();
  return {};
}

// No selection and an empty one both give an empty set. Null entries are skipped and repeated
// objects collapse into one id.
std::set<std::uint32_t> idsOf(const ReportSelection* selection) {
  std::set<std::uint32_t> ids;
  if (selection)
    for (const Vexil::Odb::OdbObject* o : *selection)
      if (o) ids.insert(o->getId());
  return ids;
}

// A total from the model, when the value kind still exists.
template <class Sum>
void setTotal(const Vexil::Odb::OdbObject& object, const ReportValueDescr& descr, PrintableValue& value, Sum&& sum) {
  // A missing kind leaves the value empty and the sum is not run. The test also guards the cast
  // below: an id above 0xFFFF has no kind, so it is not cut down to 16 bits.
  if (!timesheetKind(object, descr.fIndex)) return;
  value.setDuration(sum(timesheetQuery(descr), static_cast<std::uint16_t>(descr.fIndex)), descr.fFormat);
}

// The fields a to-do row shares with its task (kinds 0 to 7); 8 and 9 as
// texts.
bool taskFieldOfTodo(TaskTreeNode& task, const ReportValueDescr& descr, PrintableValue& value) {
  switch (descr.fAttrib) {
    case A::ActualStart:
      // The actual dates are handled here rather than by taskValue, which would store them as
      // dates instead of texts.
      if (task.isStarted()) setDateText(value, task.actualStart());
      return true;
    case A::ActualEnd:
      if (task.isStarted() && !task.isActive()) setDateText(value, task.actualEnd());
      return true;
    default:
      // This depends on the numbering of the attributes: a field added at or below PlannedDuration
      // is passed on to taskValue without a case here.
      if (descr.fAttrib <= A::PlannedDuration) return taskValue(task, descr, value);
      return false;
  }
}

}  // namespace

// The column's format doubles as the query's option, so changing a column's format also changes
// what the model is asked for.
TimesheetValueQuery timesheetQuery(const ReportValueDescr& descr) {
  TimesheetValueQuery query;
  query.from = descr.fStart;
  query.to = descr.fEnd;
  query.option = descr.fFormat;
  query.projects = idsOf(descr.fProjectSelection);
  query.accounts = idsOf(descr.fAccountSelection);
  query.orgNodes = idsOf(descr.fOrgNodeSelection);
  return query;
}

// Task fields as typed values. The to-do list may be null, in which case efforts, EDC and
// timesheet values stay empty while the result is still true.
bool taskValue(TaskTreeNode& task, const ReportValueDescr& descr, PrintableValue& value) {
  const Project* project = task.getProject();
  TaskTodoList* todos = task.todoList();
  switch (descr.fAttrib) {
    case A::Name: setTextValue(value, task.name().c_str()); return true;
    case A::PBS: setTextValue(value, task.getFullPbsCode()); return true;
    case A::Reference: setTextValue(value, task.ref().c_str()); return true;
    case A::Status: setTextValue(value, task.getStateName()); return true;
    case A::User: setTextValue(value, task.getCheckoutOwnerName()); return true;
    case A::PlannedStart: value.setDate(task.plannedStart()); return true;
    case A::PlannedEnd: value.setDate(task.plannedEnd()); return true;
    case A::PlannedDuration: value.setProjectDuration(PolyVar(task.getPlannedSpan()), project, descr.fFormat); return true;
    case A::ActualStart:
      if (task.isStarted()) value.setDate(task.actualStart());
      return true;
    case A::ActualEnd:
      // An end exists only once the task has started and is no longer active; a running task shows
      // an empty cell.
      if (task.isStarted() && !task.isActive()) value.setDate(task.actualEnd());
      return true;
    case A::ETC:
      if (todos) setEffort(value, todos->etcEffort(), project, descr.fFormat);
      return true;
    case A::PlannedEffort:
      if (todos) setEffort(value, todos->plannedEffort(), project, descr.fFormat);
      return true;
    case A::ActualEffort:
      if (todos) setEffort(value, todos->actualEffort(), project, descr.fFormat);
      return true;
    case A::EDC:
      if (todos) value.setDate(todos->edc());
      return true;
    case A::TimesheetValue:
      // The task's own entries, not its sub-tasks'.
      if (todos)
        setTotal(task, descr, value, [&](const TimesheetValueQuery& q, std::uint16_t id) {
          return todos->sumTimesheetValues(q, id);
        });
      return true;
    case A::TaskDetail: {
      CommonRoot* common = commonOf(task);
      // The descriptors come from the common root, while the values lie on the task itself. A
      // missing root leaves the cell empty.
      setDetail(value, common ? common->taskExtraParamDescrs() : nullptr, nullptr, &task.detailValues(),
                descr.fIndex);
      return true;
    }
    default: return false;
  }
}

// The first switch answers what belongs to the to-do itself, whichever way the row is placed.
// Whatever is left describes the other side of the assignment: the task when the row lies below an
// account, the account otherwise. So Name is the task's name in one place and a user id in the
// other.
bool todoValue(TodoElem& todo, TodoRow row, const ReportValueDescr& descr, PrintableValue& value) {
  TaskTreeNode* task = todo.getTask();
  const Project* project = task ? task->getProject() : nullptr;
  // Null when the to-do has no holder or the holder is not an Account; FullName, Email and
  // AccountDetail then return false.
  auto* account = dynamic_cast<Account*>(todo.account());
  switch (descr.fAttrib) {
    case A::ETC: setEffort(value, todo.etc(), project, descr.fFormat); return true;
    case A::PlannedEffort: setEffort(value, todo.plannedEffort(), project, descr.fFormat); return true;
    case A::ActualEffort: setEffort(value, todo.getToDateEffort(), project, descr.fFormat); return true;
    case A::BookedEffort: setEffort(value, todo.bookedEffort(), project, descr.fFormat); return true;
    case A::AssignedBy: setTextValue(value, userIdOf(todo.assignedBy())); return true;
    case A::TimesheetValue: todoTimesheetValue(descr, value, todo); return true;
    case A::EDC:
      if (row == TodoRow::BelowAccount)
        setDateText(value, todo.edc());
      else
        value.setDate(todo.edc());
      return true;
    default: break;
  }
  // This must follow the first switch: ETC, efforts and EDC are the to-do's own figures here, not
  // those of the task's whole list.
  if (row == TodoRow::BelowAccount) return task && taskFieldOfTodo(*task, descr, value);
  switch (descr.fAttrib) {
    case A::Name: setTextValue(value, userIdOf(account)); return true;
    case A::FullName:
    case A::Email:
    case A::AccountDetail: return account && accountValue(*account, descr, value);
    default: return false;
  }
}

// Timesheet values are not answered here and give false; accountTimesheetTotal and
// groupTimesheetTotal supply them for account rows.
bool accountValue(Account& account, const ReportValueDescr& descr, PrintableValue& value) {
  switch (descr.fAttrib) {
    case A::Name: setTextValue(value, account.userId().c_str()); return true;
    case A::FullName: setTextValue(value, account.fullName().c_str()); return true;
    case A::Email: setTextValue(value, account.email().c_str()); return true;
    case A::AccountDetail:
      setDetail(value, accountDetails(account), account.customDetails(), nullptr, descr.fIndex);
      return true;
    default: return false;
  }
}

bool projectValue(Project& project, const ReportValueDescr& descr, PrintableValue& value) {
  ProjectOptions* options = project.options();
  TaskTreeNode* root = project.taskTreeRoot();
  // Efforts and EDC are read from the root task's to-do list as it reports them; only the
  // timesheet total walks the tree.
  TaskTodoList* todos = root ? root->todoList() : nullptr;
  switch (descr.fAttrib) {
    case A::Name: setTextValue(value, project.name().c_str()); return true;
    case A::PlannedStart:
      if (options) value.setDate(options->startDate());
      return true;
    case A::PlannedEnd:
      if (options) value.setDate(options->finishDate());
      return true;
    case A::ETC:
      if (todos) setEffort(value, todos->etcEffort(), &project, descr.fFormat);
      return true;
    case A::PlannedEffort:
      if (todos) setEffort(value, todos->plannedEffort(), &project, descr.fFormat);
      return true;
    case A::ActualEffort:
      if (todos) setEffort(value, todos->actualEffort(), &project, descr.fFormat);
      return true;
    case A::EDC:
      if (todos) value.setDate(todos->edc());
      return true;
    case A::ProjectDetail: {
      CommonRoot* common = commonOf(project);
      setDetail(value, common ? common->projectExtraParamDescrs() : nullptr,
                options ? dynamic_cast<const AccountParams*>(options->accountParams()) : nullptr, nullptr,
                descr.fIndex);
      return true;
    }
    case A::TimesheetValue:
      // Every node of the task tree, the root included.
      if (root)
        setTotal(project, descr, value, [&](const TimesheetValueQuery& q, std::uint16_t id) {
          // The root can be captured by reference because setTotal runs the sum before it returns.
          return projectTreeTotal(*root, q, id);
        });
      return true;
    default: return false;
  }
}

bool folderValue(SyncObjectFolder& folder, const ReportValueDescr& descr, PrintableValue& value) {
  if (descr.fAttrib != A::Name) return false;
  setTextValue(value, folder.getName().c_str());
  return true;
}

// accountsBelow is handed to the node's own subtree sum as a 1 or 0 flag; the other fields do not
// depend on it.
bool orgNodeValue(OrgStructNode& node, bool accountsBelow, const ReportValueDescr& descr, PrintableValue& value) {
  switch (descr.fAttrib) {
    case A::Name: setTextValue(value, node.getName().c_str()); return true;
    case A::TimesheetValue:
      setTotal(node, descr, value, [&](const TimesheetValueQuery& q, std::uint16_t id) {
        return node.sumSubtreeTimesheetValues(q, id, accountsBelow ? 1 : 0);
      });
      return true;
    default: return false;
  }
}

bool assignmentValue(TaskAssignment& assignment, const ReportValueDescr& descr, PrintableValue& value) {
  if (descr.fAttrib != A::Name) return false;
  setTextValue(value, userIdOf(assignment.account()));
  return true;
}

bool documentValue(TaskDocument& document, const ReportValueDescr& descr, PrintableValue& value) {
  switch (descr.fAttrib) {
    case A::Name: setTextValue(value, document.name().c_str()); return true;
    case A::Reference: setTextValue(value, document.reference()); return true;
    case A::Status: {
      Project* project = document.getProject();
      DocStateModel* model = project ? project->docStateModel() : nullptr;
      // The index is checked against the model's count before the entry is fetched. A document
      // without a project, model or matching state gets an empty text.
      const bool known = model && document.stateIndex() < model->count() && model->at(document.stateIndex());
      setTextValue(value, known ? model->at(document.stateIndex())->name().c_str() : "");
      return true;
    }
    case A::User: setTextValue(value, document.getCheckoutOwnerName()); return true;
    case A::DocumentType: setTextValue(value, document.typeName()); return true;
    default: return false;
  }
}

// An account without a to-do list leaves the value as it was, which is an empty cell rather than a
// zero.
void accountTimesheetTotal(Account& account, const ReportValueDescr& descr, PrintableValue& value) {
  AccountTodoList* todos = account.todoList();
  if (!todos) return;
  setTotal(account, descr, value,
           [&](const TimesheetValueQuery& q, std::uint16_t id) { return todos->sumTimesheetValues(q, id); });
}

// The pointer leads into the account's own map, so use it at once and do not keep it. The lookup
// uses find, which does not create an empty group for a project the account has no to-dos in.
const ProjectTodos* projectGroup(Account& account, Project& project) {
  AccountTodoList* todos = account.todoList();
  if (!todos) return nullptr;
  const auto& groups = todos->transientFields().byProject;
  const auto it = groups.find(project.getId());
  return it == groups.end() ? nullptr : &it->second;
}

void groupTimesheetTotal(Account& account, Project& project, const ReportValueDescr& descr, PrintableValue& value) {
  const ProjectTodos* group = projectGroup(account, project);
  if (!group) return;
  setTotal(account, descr, value, [&](const TimesheetValueQuery& q, std::uint16_t id) {
    // The storage is passed along because the group holds its to-dos as ids, not as objects.
    return group->sumTimesheetValues(account.storage(), q, id);
  });
}

bool groupEffortTotal(Account& account, Project& project, const ReportValueDescr& descr, PrintableValue& value) {
  // The lambdas capture nothing and so convert to a plain function pointer: the field is chosen
  // once and a single loop serves all four efforts.
  DurationValue (*effortOf)(const TodoElem&) = nullptr;
  switch (descr.fAttrib) {
    case A::ETC: effortOf = [](const TodoElem& t) { return t.etc(); }; break;
    case A::PlannedEffort: effortOf = [](const TodoElem& t) { return t.plannedEffort(); }; break;
    case A::ActualEffort: effortOf = [](const TodoElem& t) { return t.getToDateEffort(); }; break;
    case A::BookedEffort: effortOf = [](const TodoElem& t) { return t.bookedEffort(); }; break;
    default: return false;
  }
  const ProjectTodos* group = projectGroup(account, project);
  // The field is known, so the answer is true, but the value stays empty. A group that exists with
  // no to-dos to add gives a zero duration instead.
  if (!group) return true;
  GTimeDuration sum;
  // An id whose object is not found or is not a to-do is skipped and adds nothing.
  for (std::uint32_t id : group->todos)
    if (auto* todo = dynamic_cast<TodoElem*>(account.storage()->findObject(id))) sum = sum + effortOf(*todo).getDuration();
  value.setProjectDuration(PolyVar(sum), &project, descr.fFormat);
  return true;
}

// Numeric kinds are totalled over the column's period. A popup list kind stores the index of the
// chosen item, which cannot be summed, so its item text is shown for a single day only.
void todoTimesheetValue(const ReportValueDescr& descr, PrintableValue& value, TodoElem& todo) {
  const TimesheetValueDescr* kind = timesheetKind(todo, descr.fIndex);
  if (!kind) return;
  const auto id = static_cast<std::uint16_t>(descr.fIndex);
  if (kind->type() != TimesheetValueDescr::vtPopupList) {
    value.setDuration(todo.getTimesheetValue(timesheetQuery(descr), id), descr.fFormat);
    return;
  }
  // Widened to 64 bits before multiplying, as milliseconds over many days do not fit 32. From
  // 18:00 to 06:00 the next day is one day, 86400000, minus 43200000, which leaves 43200000.
  const std::int64_t period =
      (std::int64_t(descr.fEnd.dayNumber()) - descr.fStart.dayNumber()) * Vexil::DateTime::kMsPerDay +
      (descr.fEnd.msOfDay() - descr.fStart.msOfDay());
  // Exactly one day still passes. Anything longer would cover several choices, while only the one
  // at the start is read, so the cell stays empty.
  if (period > Vexil::DateTime::kMsPerDay) return;
  PolyVar stored;
  {
    using Manager = AppLogic::TimesheetAccessManager;
    const auto release = [](Manager* m) { Manager::release(m); };
    // What get returns goes back through release when the block ends, also when getValue throws; a
    // null manager is not released.
    std::unique_ptr<Manager, decltype(release)> manager(Manager::get(todo.account()), release);
    stored = manager->getValue(&todo, descr.fStart, id);
  }
  const std::uint16_t type = stored.getType();
  // Neither an empty cell nor a text is an item index.
  if (type == Vexil::Containers::PolyVarType::Empty || type == Vexil::Containers::PolyVarType::Text) return;
  const std::int32_t index = stored.toInt32();
  if (index < 0) return;
  // The items as a comma-separated list; an index past its end shows nothing.
  const std::string items = kind->items().c_str();
  std::vector<std::string> list;
  std::size_t start = 0;
  // The condition only keeps an empty text from yielding one empty item; the loop ends at the
  // break after the last item. "Low,,High" gives three items with the middle one empty, so later
  // items keep their index.
  while (!items.empty()) {
    const std::size_t comma = items.find(',', start);
    list.push_back(items.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // With "Low,Mid,High" a stored 1 shows "Mid" and a stored 3 leaves the cell empty.
  if (static_cast<std::size_t>(index) < list.size()) setTextValue(value, list[static_cast<std::size_t>(index)]);
}

}  // namespace ReportValues
