// The account levels: the accounts of the database or of an organisation
// node, the accounts with entries on a project, and an account's to-do
// entries (all of them, per project, or on the current project).
#include "DbAccounts.h"
#include "DbOrgStruct.h"
#include "DbTask.h"
#include "DbTodo.h"
#include "DbTodoList.h"
#include "IconsEditor.h"
#include "ProjectModel.h"
#include "ReportColumns.h"
#include "ReportLevelWalk.h"
#include "ReportLevels.h"
#include "ReportRowValues.h"
#include "TableOutputModel.h"
#include "Ui/Bitmap.h"
#include "_OdbStorage.h"

namespace W = ReportLevelWalk;
using ReportValues::TodoRow;

namespace {

// Without an icon editor the cell is left untouched.
void drawAccount(RepIterClass::Object* object, TblCellValue& cell) {
  if (IconsEdit) IconsEdit->getAccountBitmap(cell.bitmap(true)->image(), dynamic_cast<const Account*>(object));
}

// Objects kept by id in a position, given out in order.
struct IdListIp : RepIterClass::IterPos {
  // Ids are kept instead of pointers: each object is looked up in the step that returns it.
  std::vector<std::uint32_t> fIds;
  std::uint32_t fNextIndex = 0;
  // Null only for a list without an owner; such a list must be empty, because next() uses the
  // storage for each id.
  Vexil::Odb::OdbStorage* fStorage = nullptr;

  template <class T>
  bool next(RepIterClass::Object*& out) {
    // The index moves on before the object is checked, so an id that finds nothing, or an object
    // of another class, is passed over once and not tried again. With ids 5, 8 and 9 where 8 finds
    // nothing, the calls return 5, then 9, then false.
    while (fNextIndex < fIds.size()) {
      auto* object = dynamic_cast<T*>(fStorage->findObject(fIds[fNextIndex++]));
      if (!object) continue;
      fObject = out = object;
      return true;
    }
    return false;
  }
};

IdListIp* idList(const Vexil::Odb::OdbObject* owner, std::vector<std::uint32_t> ids) {
  auto* ip = new IdListIp;
  ip->fStorage = owner ? owner->storage() : nullptr;
  ip->fIds = std::move(ids);
  return ip;
}

// The entries of the account's group on the project (none when either is
// missing or the account has no entries there).
std::vector<std::uint32_t> groupEntries(Account* account, Project* project) {
  const ProjectTodos* group = account && project ? ReportValues::projectGroup(*account, *project) : nullptr;
  // The walk gets its own copy of the ids, so a change to the group meanwhile does not shift its
  // index.
  return group ? group->todos : std::vector<std::uint32_t>();
}

// Serves the three to-do levels below, whose rows all sit under an account. An object that is not
// a to-do entry gives false, which leaves the cell empty.
bool todoRowValue(RepIterClass::Object* object, const ReportValueDescr& descr, PrintableValue& value) {
  auto* todo = dynamic_cast<TodoElem*>(object);
  return todo && ReportValues::todoValue(*todo, TodoRow::BelowAccount, descr, value);
}

}  // namespace

// ---- accounts ----

namespace {
struct AccountIp : RepIterClass::IterPos {
  // Zero walks the whole directory; set, it limits the walk to the accounts of fNode.
  std::uint8_t fHasNode = 0;
  std::uint32_t fNextIndex = 0;
  OrgStructNode* fNode = nullptr;
};
}  // namespace

AccountIter::AccountIter() : CatalogueLevel(ReportIterIndex::AccountIter) {}

// A null context starts a root walk over the directory, while another context has to be an
// organisation node. The position is freed before the assertion, since a failure hands none back
// to the caller.
RepIterClass::IterPos* AccountIter::createIterPos(Object* context, std::int32_t) {
  auto* ip = new AccountIp;
  if (context) {
    ip->fNode = dynamic_cast<OrgStructNode*>(context);
    if (!ip->fNode) {
      delete ip;
      Vexil::Debug::failAssertion(__FILE__, __LINE__, "ip->node", W::kInternal);
    }
    ip->fHasNode = 1;
  }
  return ip;
}

// Scans the directory from the position's index, which counts directory places and not rows
// returned. If place 1 is empty and place 2 belongs to another node, the calls return place 0,
// then place 3. Without a directory the walk ends at once.
bool AccountIter::nextNatural(Object*& out, IterPos* pos, std::int32_t&) {
  auto* ip = static_cast<AccountIp*>(pos);
  Accounts* directory = W::accounts();
  while (directory && ip->fNextIndex < directory->count()) {
    Account* account = directory->at(ip->fNextIndex++);
    if (!account) continue;
    // A node's own members only, not those of its sub-nodes.
    if (ip->fHasNode && account->orgStruct() != ip->fNode) continue;
    ip->fObject = out = account;
    return true;
  }
  return false;
}

bool AccountIter::getFieldValue(Object* object, const ValueDescr& descr, PrintableValue& value) {
  auto* account = dynamic_cast<Account*>(object);
  if (!account) return false;
  // A timesheet value is a total over the account's entries rather than a property of the account,
  // so it takes its own path and counts as an available field whatever the total.
  if (descr.fAttrib != ReportAttrib::TimesheetValue) return ReportValues::accountValue(*account, descr, value);
  ReportValues::accountTimesheetTotal(*account, descr, value);
  return true;
}

void AccountIter::getImage(Object* object, TblCellValue& cell) { drawAccount(object, cell); }

// ---- the accounts with entries on a project ----

AccountsByProjectIter::AccountsByProjectIter() : CatalogueLevel(ReportIterIndex::AccountsByProjectIter) {}

// Leaves the project in fCurrentProject, which getFieldValue and the to-do level below both read,
// so this must run before that level creates its position. A folder sets it to null, which clears
// the project of an earlier walk.
RepIterClass::IterPos* AccountsByProjectIter::createIterPos(Object* context, std::int32_t) {
  W::requireContext(context);
  fCurrentProject = dynamic_cast<Project*>(context);
  if (fCurrentProject) {
    // The set holds each account once and in ascending id order, which becomes the row order.
    const std::set<std::uint32_t>& participants = fCurrentProject->transientFields().accountsWithTodos;
    return idList(fCurrentProject, std::vector<std::uint32_t>(participants.begin(), participants.end()));
  }
  // A folder row has no accounts.
  if (!dynamic_cast<SyncObjectFolder*>(context)) Vexil::Debug::failAssertion(__FILE__, __LINE__, "0", W::kInternal);
  return idList(context, {});
}

bool AccountsByProjectIter::nextNatural(Object*& out, IterPos* pos, std::int32_t&) {
  return static_cast<IdListIp*>(pos)->next<Account>(out);
}

bool AccountsByProjectIter::getFieldValue(Object* object, const ValueDescr& descr, PrintableValue& value) {
  auto* account = dynamic_cast<Account*>(object);
  if (!account) return false;
  // A member's row on a project shows the member's share of its efforts.
  if (fCurrentProject && ReportValues::groupEffortTotal(*account, *fCurrentProject, descr, value)) return true;
  if (descr.fAttrib != ReportAttrib::TimesheetValue) return ReportValues::accountValue(*account, descr, value);
  if (fCurrentProject) ReportValues::groupTimesheetTotal(*account, *fCurrentProject, descr, value);
  return true;
}

void AccountsByProjectIter::getImage(Object* object, TblCellValue& cell) { drawAccount(object, cell); }

// ---- an account's entries on the current project ----

TodosOfAccountByProjectIter::TodosOfAccountByProjectIter()
    : CatalogueLevel(ReportIterIndex::TodosOfAccountByProjectIter) {}

// The context supplies only the account; the project is the one the accounts level above stored
// last. If that is null, or the context is not an account, the list is empty and the level shows
// no rows.
RepIterClass::IterPos* TodosOfAccountByProjectIter::createIterPos(Object* context, std::int32_t) {
  W::requireContext(context);
  return idList(context, groupEntries(dynamic_cast<Account*>(context), accountsByProjectLevel().fCurrentProject));
}

bool TodosOfAccountByProjectIter::nextNatural(Object*& out, IterPos* pos, std::int32_t&) {
  return static_cast<IdListIp*>(pos)->next<TodoElem>(out);
}

bool TodosOfAccountByProjectIter::getFieldValue(Object* object, const ValueDescr& descr, PrintableValue& value) {
  return todoRowValue(object, descr, value);
}

// ---- all of an account's entries ----

namespace {
// Holds a live list iterator instead of ids, which always stands on the next entry to examine.
struct AccountTodosIp : RepIterClass::IterPos {
  AccountTodoList::Iterator fTodoIterator;
};
}  // namespace

TodosByAccountIter::TodosByAccountIter() : CatalogueLevel(ReportIterIndex::TodosByAccountIter) {}

RepIterClass::IterPos* TodosByAccountIter::createIterPos(Object* context, std::int32_t) {
  auto* account = W::contextAs<Account>(context);
  auto* ip = new AccountTodosIp;
  // Open and closed entries alike.
  ip->fTodoIterator.begin(account->todoList(), 7);
  return ip;
}

bool TodosByAccountIter::nextNatural(Object*& out, IterPos* pos, std::int32_t&) {
  auto* ip = static_cast<AccountTodosIp*>(pos);
  const ReportSelection& projects = reportSelections().projects;
  for (; ip->fTodoIterator.isValid(); ip->fTodoIterator.next()) {
    auto* todo = dynamic_cast<TodoElem*>(ip->fTodoIterator.current());
    if (!todo) continue;
    TaskTreeNode* task = todo->getTask();
    // An entry without a task is looked up as null, so it drops out once projects are selected,
    // but it is kept when there is no selection.
    if (!projects.empty() && !passesSelection(&projects, task ? task->getProject() : nullptr)) continue;
    // Returning skips the loop's own step, so the iterator moves on here; otherwise the next call
    // would return the same entry again.
    ip->fTodoIterator.next();
    ip->fObject = out = todo;
    return true;
  }
  return false;
}

bool TodosByAccountIter::getFieldValue(Object* object, const ValueDescr& descr, PrintableValue& value) {
  return todoRowValue(object, descr, value);
}

// ---- the projects of an account's entries ----

ProjectsOfAccountTodosIter::ProjectsOfAccountTodosIter()
    : CatalogueLevel(ReportIterIndex::ProjectsOfAccountTodosIter) {}

// Makes one row for each project key in the account's grouped entries, or none without a to-do
// list. The account stays in fCurrentAccount, because the rows are plain projects and do not tell
// whose entries they stand for.
RepIterClass::IterPos* ProjectsOfAccountTodosIter::createIterPos(Object* context, std::int32_t) {
  fCurrentAccount = W::contextAs<Account>(context);
  std::vector<std::uint32_t> projects;
  if (AccountTodoList* todos = fCurrentAccount->todoList())
    for (const auto& [project, group] : todos->transientFields().byProject) projects.push_back(project);
  return idList(fCurrentAccount, std::move(projects));
}

bool ProjectsOfAccountTodosIter::nextNatural(Object*& out, IterPos* pos, std::int32_t&) {
  auto* ip = static_cast<IdListIp*>(pos);
  if (!ip->next<Project>(out)) return false;
  // A project selection matches the group by its project.
  ip->fKey = out;
  return true;
}

bool ProjectsOfAccountTodosIter::getFieldValue(Object* object, const ValueDescr& descr, PrintableValue& value) {
  auto* project = dynamic_cast<Project*>(object);
  if (!project) return false;
  // Other fields describe the project as a whole; only the timesheet value is limited to the
  // current account's entries on it.
  if (descr.fAttrib != ReportAttrib::TimesheetValue) return ReportValues::projectValue(*project, descr, value);
  if (fCurrentAccount) ReportValues::groupTimesheetTotal(*fCurrentAccount, *project, descr, value);
  return true;
}

// ---- the entries of one per-project group ----

TodosGrouppedByProjectsIter::TodosGrouppedByProjectsIter()
    : CatalogueLevel(ReportIterIndex::TodosGrouppedByProjectsIter) {}

RepIterClass::IterPos* TodosGrouppedByProjectsIter::createIterPos(Object* context, std::int32_t) {
  W::requireContext(context);
  return idList(context,
                groupEntries(projectsOfAccountTodosLevel().fCurrentAccount, dynamic_cast<Project*>(context)));
}

bool TodosGrouppedByProjectsIter::nextNatural(Object*& out, IterPos* pos, std::int32_t&) {
  return static_cast<IdListIp*>(pos)->next<TodoElem>(out);
}

bool TodosGrouppedByProjectsIter::getFieldValue(Object* object, const ValueDescr& descr, PrintableValue& value) {
  return todoRowValue(object, descr, value);
}
