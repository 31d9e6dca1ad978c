/*
 * Turns the words of a command into objects of the client's profile, turns objects into one line
 * of text, and brackets model changes with check-outs and check-ins. openProfile() comes first,
 * since object() throws without a storage; findAccount() then needs the root made there and the
 * login name. An id goes through object() to a pointer, which is changed inside whileHeld() or
 * asTheWindow(), or handed to show(), which refreshes it from the server before reading. Both
 * brackets undo their check-outs and rethrow when the change fails.
 */
#include "SessionState.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "AccessRights.h"
#include "DbAccounts.h"
#include "DbOrgStruct.h"
#include "DbTaskDocument.h"
#include "DbTemplate.h"
#include "DocumentContent.h"
#include "OperationController.h"
#include "PlanningSetters.h"
#include "ProjectModel.h"
#include "SyncBlobContent.h"
#include "_OdbStream.h"
#include "_SyncCheckoutable.h"
#include "_SyncClntManager.h"

namespace SynchroClient {

// Writes no leading zeros: 255 gives "FF" and 0 gives "0", which show() uses for "none".
std::string hex(std::uint32_t id) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", unsigned(id));
  return text;
}

// The rest of a minute is cut off: 90 seconds are 90000 ms and give "1".
std::string minutesOf(const DurationValue& value) {
  return std::to_string(value.getDuration().toMilliseconds() / 60000);
}

// Reading stops at the first character that is no hexadecimal digit, and stoul throws when there
// is none at the front. "1F" gives 31.
std::uint32_t idOf(const std::string& word) { return std::uint32_t(std::stoul(word, nullptr, 16)); }

// A day from "yyyy-mm-dd".
Vexil::DateTime::GDateTime dateOf(const std::string& text) {
  int y = 0, m = 0, d = 0;
  // %d reads decimal even with leading zeros, so "2024-03-08" gives 2024, 3 and 8. Only the
  // presence of three numbers is checked here, not their range.
  if (std::sscanf(text.c_str(), "%d-%d-%d", &y, &m, &d) != 3) throw std::runtime_error("not a date: " + text);
  return Vexil::DateTime::GDateTime(y, m, d);
}

// A document's whole content: the text's bytes.
void writeContent(Vexil::Odb::OdbBlob& blob, const std::string& text) {
  Vexil::Odb::OdbBlobStream stream(blob);
  stream.writeExact(text.data(), unsigned(text.size()));
}

// Planned as the real client plans a new task saved from its untouched
// dialog: on the day it would start, one working day long.
void planAsNew(TaskTreeNode* task) {
  // The start is derived from the parent, so the task must already hang under it. Only the day
  // number is taken over below; a time of day in the proposal is dropped.
  const Vexil::DateTime::GDateTime start = AppLogic::newTaskStart(task->parent());
  AppLogic::setStartAndDuration(task, Vexil::DateTime::GDateTime::fromParts(start.dayNumber(), 1), "1d");
}

std::string SessionState::eachServerTodo(const std::string& accountWord, const std::function<std::string(TodoElem*)>& describe) {
  auto* account = dynamic_cast<Account*>(object(accountWord));
  if (!account) throw std::runtime_error("not an account");
  logic.refreshObject(account);
  AccountTodoList* list = account->todoList();
  if (!list) throw std::runtime_error("no to-do list");
  logic.refreshObject(list);
  std::string text;
  for (std::uint32_t i = 0; i < list->count(); ++i)
    if (auto* todo = dynamic_cast<TodoElem*>(list->at(i))) {
      logic.refreshObject(todo);
      text += " " + hex(SynchroLogic::serverIdOf(todo)) + ":" + describe(todo);
    }
  return text;
}

// Does not return null: an unknown id, a failed lookup or an unknown login throws. The result is
// only known to be a SyncObject, so callers cast and check. An object already in the profile is
// returned as it stands, without a refresh.
SyncObject* SessionState::object(const std::string& word) {
  if (!storage) throw std::runtime_error("no profile");
  // login:<name> is an account found through the directory, as the
  // rights dialogs find the accounts they list.
  if (word.rfind("login:", 0) == 0) {
    auto* accounts = host.root && host.root->common() ? dynamic_cast<Accounts*>(host.root->common()->accounts())
                                                      : nullptr;
    // Skips the six characters of "login:". A missing root or account directory ends in the same
    // error as an unknown name.
    Account* account = accounts ? accounts->findAccountByLogin(word.substr(6).c_str()) : nullptr;
    if (!account) throw std::runtime_error("no account " + word);
    return account;
  }
  const std::uint32_t id = idOf(word);
  if (!storage->findObject(storage->toObjectId(id))) {
    // A fetch by server id refreshes an object this profile has seen;
    // one it never received is a wrong id here, not a fetch.
    if (!storage->hasMasterId(id)) throw std::runtime_error("object " + word + " not known here");
    logic.getObjectRecursive(id);
  }
  // Looked up afresh, since the fetch may only just have put it there. The cast also turns away a
  // stored object that is not a SyncObject.
  auto* found = dynamic_cast<SyncObject*>(storage->findObject(storage->toObjectId(id)));
  if (!found) throw std::runtime_error("no object " + word);
  return found;
}

void SessionState::openProfile() {
  storage = std::make_unique<Vexil::Odb::OdbStorage>(Vexil::String::String((folder + "/main").c_str()), 0x1400000,
                                                     true, 8);
  // ClientSession::close() shuts the manager down before it closes and frees the storage, so that
  // the manager does not work on a storage that is gone.
  SyncClientManager::instance().init(storage.get());
  if (!storage->open()) throw std::runtime_error("profile not opened");
  // Allocated through the operator new that takes the storage. Each call makes a new root and sets
  // it, whatever root the storage had.
  auto* root = new (storage.get()) DatabaseRoot();
  storage->setRoot(root);
  storage->commit();
  // The model and the host get plain pointers, valid only as long as the storage lives.
  model.root = root;
  model.storage = storage.get();
  host.root = root;
}

// For clean-up while another error is being handled: swallowing a failure here keeps that first
// error intact and lets a loop go on to the next object.
void SessionState::undoQuietly(SyncObject* object) {
  try {
    logic.undoCheckout(object);
  } catch (...) {
  }
}

// Reads the local list without a refresh and returns the first match, or null when the account has
// no list or no to-do for the task.
TodoElem* SessionState::todoOf(Account* account, TaskTreeNode* task) const {
  AccountTodoList* list = account->todoList();
  for (std::uint32_t i = 0; list && i < list->count(); ++i)
    if (auto* todo = dynamic_cast<TodoElem*>(list->at(i)); todo && todo->getTask() == task) return todo;
  return nullptr;
}

std::string SessionState::accessText(Vexil::Odb::OdbObject* object) {
  std::string text;
  auto& rights = AppLogic::AccessRights::instance();
  for (std::uint32_t i = 0; i < rights.getAccessListCount(object); ++i) {
    // Set again for each entry, so that an entry which leaves it untouched shows 4 and not the
    // right of the one before.
    std::uint32_t right = 4;
    if (Account* account = rights.getAccessListEntry(object, int(i), right))
      text += " " + std::string(account->userId().c_str()) + ":" + std::to_string(right);
  }
  return "access=[" + text + "]";
}

std::string SessionState::shownContent(Vexil::Streams::SizedStream& blob) {
  std::string text;
  // An exception from the extraction is taken as the sign that the bytes are to be shown as they
  // are.
  try {
    const std::string copy = folder + "/shown-content";
    DocumentContent::extractContentToFile(blob, copy);
    std::ifstream in(copy, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::remove(copy.c_str());
  } catch (const std::exception&) {
    // The failed extraction may have moved the read position, so reading starts over.
    blob.seek(0, 0);
    text.resize(std::size_t(blob.getSize()));
    // Cut to what was really read: 7 bytes of 10 leave 7 characters, and a negative result leaves
    // none.
    text.resize(std::size_t(std::max(0, blob.read(text.data(), int(text.size())))));
  }
  // The replacement is a backslash and the letter n, so each pass removes one line end and the
  // loop finishes. The client answers each command with one line, which a raw line end would
  // split.
  for (std::size_t at; (at = text.find('\n')) != std::string::npos;) text.replace(at, 1, "\\n");
  return text;
}

// A project returns before the general refresh because it has a refresh call of its own. For the
// other types the first cast that succeeds decides the text.
std::string SessionState::show(SyncObject* object) {
  if (auto* project = dynamic_cast<Project*>(object)) {
    logic.refreshProjectFromServer(project);
    // Within this branch `folder` is the project's folder and hides the member of that name, the
    // profile's path.
    auto* folder = dynamic_cast<ProjectFolder*>(project->folder());
    if (folder) logic.refreshObject(folder);
    return "name=" + std::string(project->name().c_str()) + " separator=" +
           project->options()->pbsSeparator().c_str() + " " + accessText(project) +
           " filed=" + std::to_string(folder ? folder->size() : 0) +
           " tasks=" + std::to_string(project->taskTreeRoot()->subNodeCount());
  }
  logic.refreshObject(object);
  if (auto* task = dynamic_cast<TaskTreeNode*>(object)) {
    std::string order;
    // Null sub-nodes are skipped, so the list can hold fewer ids than the subtasks count says.
    for (int i = 0; i < task->subNodeCount(); ++i)
      if (TaskTreeNode* sub = task->subNode(i)) order += " " + hex(SynchroLogic::serverIdOf(sub));
    // The owner id counts only while the task is checked out; otherwise the holder reads 0.
    return "name=" + std::string(task->name().c_str()) +
           " holder=" + hex(task->isCheckedOut() ? task->ownerId() : 0) +
           " subtasks=" + std::to_string(task->subNodeCount()) + " " + accessText(task) + " order=[" + order + "]";
  }
  if (auto* todo = dynamic_cast<TodoElem*>(object)) {
    // What its account's booking and an approver's approval change, and
    // where it belongs.
    std::string booked;
    if (TaskTimesheet* timesheet = todo->timesheet()) {
      logic.refreshObject(timesheet);
      // These are positions in the timesheet, not dates: with the first and third elements filled
      // the text ends in "days=[ 0 2]".
      for (std::uint32_t i = 0; i < timesheet->dayCount(); ++i)
        if (!timesheet->elementAt(i).isEmpty()) booked += " " + std::to_string(i);
    }
    return "estimate=" + std::to_string(todo->getEstimatedEffort().getDuration().dayCount()) +
           " task=" + hex(todo->getTask() ? SynchroLogic::serverIdOf(todo->getTask()) : 0) +
           " todate=" + minutesOf(todo->getToDateEffort()) +
           " booked=" + minutesOf(todo->bookedEffort()) +
           " pending=" + std::to_string(todo->pendingDayCount()) +
           " timesheet=" + hex(todo->timesheet() ? SynchroLogic::serverIdOf(todo->timesheet()) : 0) +
           " days=[" + booked + "]";
  }
  if (auto* list = dynamic_cast<TaskTodoList*>(object))
    return "todos=" + std::to_string(list->size()) + " planned=" + minutesOf(list->plannedEffort()) +
           " actual=" + minutesOf(list->actualEffort()) +
           " etc=" + minutesOf(list->etcEffort());
  if (auto* extra = dynamic_cast<TaskTreeNodeExtra*>(object))
    return "task=" + hex(extra->task() ? SynchroLogic::serverIdOf(extra->task()) : 0) +
           " list=" + hex(extra->accessRights() ? SynchroLogic::serverIdOf(extra->accessRights()) : 0);
  if (auto* document = dynamic_cast<TaskDocument*>(object)) {
    Vexil::Odb::OdbBlobStream blob(document->getContentBlob());
    return "name=" + std::string(document->name().c_str()) +
           " holder=" + hex(document->isCheckedOut() ? document->ownerId() : 0) +
           " revisions=" + std::to_string(document->revisionCount()) + " file=" + shownContent(blob);
  }
  if (auto* folder = dynamic_cast<SyncObjectFolder*>(object)) {
    std::string entries;
    for (std::uint32_t i = 0; i < folder->size(); ++i)
      if (SyncObject* entry = folder->at(i)) entries += " " + hex(SynchroLogic::serverIdOf(entry));
    return "name=" + std::string(folder->getName().c_str()) + " entries=[" + entries + "]";
  }
  if (auto* docTemplate = dynamic_cast<DocTemplate*>(object)) {
    const std::unique_ptr<Vexil::Streams::SizedStream> blob = openSyncBlobContent(docTemplate);
    return "name=" + std::string(docTemplate->getName().c_str()) + " content=" + shownContent(*blob);
  }
  // The stored password only as a digest: enough to see it change.
  if (auto* account = dynamic_cast<Account*>(object)) {
    AccountTodoList* todos = account->todoList();
    if (todos) logic.refreshObject(todos);
    // std::hash promises equal results only within one run of a program, so compare digests from
    // the same client process. The value is cut to its low 32 bits for hex().
    return "name=" + std::string(account->fullName().c_str()) +
           " password#=" + hex(std::uint32_t(std::hash<std::string>()(account->password().c_str()))) +
           " rights=" + std::to_string(account->explicitRightIds().size()) +
           " todos=" + std::to_string(todos ? todos->count() : 0) +
           " approvals=" + std::to_string(account->todosToApproveCount());
  }
  throw std::runtime_error("nothing to show");
}

void SessionState::asTheWindow(const std::function<void()>& command) {
  auto& controller = AppLogic::OperationController::instance();
  controller.setStorage(storage.get());
  // Lets go of the storage on every way out. The destructor runs after the check-ins or undos
  // below, so those still find the controller attached.
  struct Detach {
    AppLogic::OperationController& c;
    ~Detach() { c.setStorage(nullptr); }
  } detach{controller};
  controller.beginOperation(0);
  try {
    command();
  } catch (...) {
    controller.endOperation();
    for (SyncObject* object : controller.autoCheckouts()) undoQuietly(object);
    throw;
  }
  // A copy, so the loop below does not depend on what the controller does with its own list when
  // the operation ends.
  const std::vector<SyncObject*> taken = controller.autoCheckouts();
  controller.endOperation();
  for (SyncObject* object : taken) checkInHeld(object);
}

void SessionState::whileHeld(std::initializer_list<SyncObject*> held, const std::function<void()>& change) {
  try {
    for (SyncObject* object : held) logic.checkout(object);
    change();
    for (SyncObject* object : held) logic.checkin(object, false, false);
  } catch (...) {
    // Goes over the whole list, whichever step failed: when the second of two check-outs fails, an
    // undo is tried on both, and undoQuietly() swallows an error from the one that was not held.
    for (SyncObject* object : held) undoQuietly(object);
    throw;
  }
}

// Checks in a parent before its documents and sub-tasks, and goes on below a task that is not held
// itself. A null object fails both casts, so nothing happens.
void SessionState::checkInHeld(SyncObject* object) {
  auto* held = dynamic_cast<Vexil::Sync::SyncCheckoutable*>(object);
  if (held && held->isCheckedOutByCurrentAccount()) logic.checkin(object, false, false);
  auto* task = dynamic_cast<TaskTreeNode*>(object);
  for (std::uint32_t i = 0; task && i < task->documentCount(); ++i) checkInHeld(task->document(i));
  for (int i = 0; task && i < task->subNodeCount(); ++i) checkInHeld(task->subNode(i));
}

// Needs `login` filled in and the root from openProfile(). When the name is not found, the host
// and AccessRights both get null, so no earlier account stays behind and the two agree.
void SessionState::findAccount() {
  auto* accounts = host.root && host.root->common() ? dynamic_cast<Accounts*>(host.root->common()->accounts())
                                                    : nullptr;
  host.account = accounts ? accounts->findAccountByLogin(login.c_str()) : nullptr;
  AppLogic::AccessRights::instance().setAccount(host.account);
}

}  // namespace SynchroClient
