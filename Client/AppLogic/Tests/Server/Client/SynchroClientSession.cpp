#include "SynchroClientSession.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "AccessRights.h"
#include "DbAccessRight.h"
#include "AppHost.h"
#include "CustomDetails.h"
#include "ConnectionIdentity.h"
#include "DataModelInit.h"
#include "DbAccounts.h"
#include "DbNotify.h"
#include "DbOrgStruct.h"
#include "DbReport.h"
#include "DbRoot.h"
#include "DbTask.h"
#include "DbTaskDocument.h"
#include "DbTaskLink.h"
#include "DbTaskDocument.h"
#include "DbTaskLists.h"
#include "DbTemplate.h"
#include "SyncBlobContent.h"
#include "DocumentContent.h"
#include "DbTodo.h"
#include "DbTodoList.h"
#include "ModelErrors.h"
#include "ModelHost.h"
#include "OperationController.h"
#include "PlanningSetters.h"
#include "ProjectArchive.h"
#include "ProjectModel.h"
#include "ProjectRemoval.h"
#include "ProjectViews.h"
#include "SynchroLogic.h"
#include "TaskCopyParams.h"
#include "TimesheetAccessManager.h"
#include "TimesheetCsvExport.h"
#include "TimesheetModelAccess.h"
#include "DbTimesheet.h"
#include "DbTimesheetDescr.h"
#include "TaskClipboard.h"
#include "_OdbAllocators.h"
#include "_OdbContainers.h"
#include "_OdbTransfer.h"
#include "_OdbTransferStream.h"
#include "_OdbStorage.h"
#include "_OdbStream.h"
#include "_SyncCheckoutable.h"
#include "_SyncClntManager.h"
#include "_SyncClntTrnsMngr.h"
#include "_SyncConnectionStream.h"
#include "_SyncServerConnection.h"
#include "_SyncSleeper.h"
#include "_SyncTransactBlock.h"

VEXIL_TRACE_GROUP()

namespace SynchroClient {

using AppLogic::SynchroLogic;
using Vexil::Sync::SyncClientManager;
using Vexil::Sync::SyncObject;

namespace session_parts {

// A frame nobody sits at: every box and dialog is answered at once and
// remembered by number.
class Host final : public AppLogic::AppHost {
public:
  AppLogic::Answer message(int number, const std::string& text, AppLogic::BoxKind, unsigned) override {
    shown = number;
    if (number == -1) notice = text;
    return AppLogic::Answer::Yes;
  }
  bool workOfflineNotice(int number, const std::string&) override {
    shown = number;
    return true;
  }
  bool askPassword(std::string&) override {
    passwordAsked = true;
    return false;
  }
  bool profileOpen() const override { return root != nullptr; }
  DatabaseRoot* databaseRoot() const override { return root; }
  Account* currentAccount() const override { return account; }
  SyncObject* chooseProjectFolder(Project*) override {
    if (projectFolder) return projectFolder;
    auto* org = root && root->common() ? dynamic_cast<OrgStructNode*>(root->common()->orgStructRoot()) : nullptr;
    return org ? org->getProjectFolder() : nullptr;
  }

  DatabaseRoot* root = nullptr;
  Account* account = nullptr;
  SyncObject* projectFolder = nullptr;  // picked for new projects; null: the organisation's
  int shown = 0;
  bool passwordAsked = false;
  std::string notice;  // the text of the last message of its own (number -1)
};

class Model final : public ModelHost {
public:
  std::uint32_t currentAccountId() const override { return SyncClientManager::instance().currentAccountId(); }
  Vexil::Odb::OdbObject* databaseRoot() const override { return root; }
  Vexil::Odb::OdbStorage* dataStorage() const override { return storage; }
  Vexil::Odb::OdbObject* root = nullptr;
  Vexil::Odb::OdbStorage* storage = nullptr;
};

// A transaction run again waits at most a second: the short pauses after a
// busy server's answer are kept (they let the other clients get on), the
// long waits after a lost connection are cut short. A pause is a run of
// slices called back to back.
class NoWait final : public Vexil::Sync::SyncSleeper {
public:
  void sleepMs(std::uint32_t ms) override {
    const auto now = std::chrono::steady_clock::now();
    if (now - fLastSlice > std::chrono::milliseconds(20)) fSlept = 0;
    if (fSlept < kLongestPauseMs) {
      std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      fSlept += ms;
    }
    fLastSlice = std::chrono::steady_clock::now();
  }

private:
  static constexpr std::uint32_t kLongestPauseMs = 1000;
  std::chrono::steady_clock::time_point fLastSlice;
  std::uint32_t fSlept = 0;
};

std::string hex(std::uint32_t id) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", unsigned(id));
  return text;
}

std::string minutesOf(const DurationValue& value) {
  return std::to_string(value.getDuration().toMilliseconds() / 60000);
}

std::uint32_t idOf(const std::string& word) { return std::uint32_t(std::stoul(word, nullptr, 16)); }


// A day from "yyyy-mm-dd".
Vexil::DateTime::GDateTime dateOf(const std::string& text) {
  int y = 0, m = 0, d = 0;
  if (std::sscanf(text.c_str(), "%d-%d-%d", &y, &m, &d) != 3) throw std::runtime_error("not a date: " + text);
  return Vexil::DateTime::GDateTime(y, m, d);
}

void inBlock(const std::function<void()>& body) { Vexil::Sync::runTransactBlock(vexilDbgGroup, body); }

// A document's whole content: the text's bytes.
void writeContent(Vexil::Odb::OdbBlob& blob, const std::string& text) {
  Vexil::Odb::OdbBlobStream stream(blob);
  stream.writeExact(text.data(), unsigned(text.size()));
}

// Planned as the real client plans a new task saved from its untouched
// dialog: on the day it would start, one working day long.
void planAsNew(TaskTreeNode* task) {
  const Vexil::DateTime::GDateTime start = AppLogic::newTaskStart(task->parent());
  AppLogic::setStartAndDuration(task, Vexil::DateTime::GDateTime::fromParts(start.dayNumber(), 1), "1d");
}

}  // namespace session_parts
using namespace session_parts;

// An object's image, as the wire carries it.
class ImageOut : public Vexil::Odb::OdbObjectOutStream {
public:
  void write(const void* data, std::uint32_t n) override {
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + n);
  }
  std::vector<std::uint8_t> bytes;
};

// A client's id for an object the server has not seen.
constexpr std::uint32_t kCopyId = 0x07FFFF01;

// What a put written by hand names in its first phase and sends.
struct Put {
  std::vector<std::uint32_t> named;
  std::vector<std::vector<std::uint8_t>> images;
  std::vector<std::uint32_t> moreGroups;  // locked beside the first object's
};

struct ClientSession::State {
  std::string folder;
  Transport::ConnectionSettings settings;
  Host host;
  Model model;
  NoWait noWait;
  // As the client program's: an approved day's time moves into the to-date.
  AppLogic::TimesheetModelAccess timesheetAccess;
  AppLogic::MemoryIdentity identity;
  SynchroLogic& logic = SynchroLogic::instance();
  std::unique_ptr<Vexil::Odb::OdbStorage> storage;
  std::string login;
  bool firstRoot = false;
  bool inWindow = false;

  // " <to-do id>:<described>" for each to-do of the account, every one
  // fetched from the server first.
  std::string eachServerTodo(const std::string& accountWord, const std::function<std::string(TodoElem*)>& describe) {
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

  // The object by id, fetched from the server when it is not here yet.
  SyncObject* object(const std::string& word) {
    if (!storage) throw std::runtime_error("no profile");
    // login:<name> is an account found through the directory, as the
    // rights dialogs find the accounts they list.
    if (word.rfind("login:", 0) == 0) {
      auto* accounts = host.root && host.root->common() ? dynamic_cast<Accounts*>(host.root->common()->accounts())
                                                        : nullptr;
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
    auto* found = dynamic_cast<SyncObject*>(storage->findObject(storage->toObjectId(id)));
    if (!found) throw std::runtime_error("no object " + word);
    return found;
  }
  void openProfile() {
    storage = std::make_unique<Vexil::Odb::OdbStorage>(Vexil::String::String((folder + "/main").c_str()), 0x1400000,
                                                       true, 8);
    SyncClientManager::instance().init(storage.get());
    if (!storage->open()) throw std::runtime_error("profile not opened");
    auto* root = new (storage.get()) DatabaseRoot();
    storage->setRoot(root);
    storage->commit();
    model.root = root;
    model.storage = storage.get();
    host.root = root;
  }
  void undoQuietly(SyncObject* object) {
    try {
      logic.undoCheckout(object);
    } catch (...) {
    }
  }
  TodoElem* todoOf(Account* account, TaskTreeNode* task) const {
    AccountTodoList* list = account->todoList();
    for (std::uint32_t i = 0; list && i < list->count(); ++i)
      if (auto* todo = dynamic_cast<TodoElem*>(list->at(i)); todo && todo->getTask() == task) return todo;
    return nullptr;
  }
  static std::string accessText(Vexil::Odb::OdbObject* object) {
    std::string text;
    auto& rights = AppLogic::AccessRights::instance();
    for (std::uint32_t i = 0; i < rights.getAccessListCount(object); ++i) {
      std::uint32_t right = 4;
      if (Account* account = rights.getAccessListEntry(object, int(i), right))
        text += " " + std::string(account->userId().c_str()) + ":" + std::to_string(right);
    }
    return "access=[" + text + "]";
  }
  // Refreshed from the server first: a task's name, holder, sub-tasks and
  // access list; a to-do's estimate; a project's name, separator, access
  // list and the number of projects filed beside it.
  // Zeroes what an image carries of this profile alone or of the server's
  // bookkeeping rather than the model: the offsets of the object's raw-data
  // members in the local file, and a synchronised object's chain links.
  static void maskLocalWords(Vexil::Odb::OdbObject* object, std::vector<std::uint8_t>& image) {
    const Vexil::Odb::OdbClassDescriptor* descriptor = object->getClass();
    const std::size_t nameLength = std::strlen(descriptor->name);
    // str class name, u32 id, then the object's bytes from its image offset.
    const std::size_t imageStart = 4 + nameLength + 4;
    const auto zero = [&](std::size_t objectOffset) {
      if (objectOffset < Vexil::Odb::kOdbObjectImageOffset || objectOffset + 4 > descriptor->size) return;
      const std::size_t at = imageStart + objectOffset - Vexil::Odb::kOdbObjectImageOffset;
      if (at + 4 <= image.size()) std::fill(image.begin() + std::ptrdiff_t(at), image.begin() + std::ptrdiff_t(at + 4), 0);
    };
    std::vector<std::uint64_t> scratch((descriptor->size + 7) / 8 + 1, 0);
    descriptor->installTable(scratch.data());
    Vexil::Odb::OdbRawSlotList slots;
    {
      Vexil::Odb::TransferModeScope scope(Vexil::Odb::tmEnumRawData, &slots);
      object->copyTo(reinterpret_cast<Vexil::Odb::OdbObject*>(scratch.data()));
    }
    const auto* base = reinterpret_cast<const char*>(object);
    // Members of vector elements travel after the object's bytes, as the
    // element arrays: their offsets are found there by value.
    const std::size_t extrasStart = imageStart + descriptor->size - Vexil::Odb::kOdbObjectImageOffset;
    for (std::uint32_t i = 0; i < slots.size(); ++i) {
      const auto* slot = reinterpret_cast<const char*>(slots[i]);
      if (slot >= base && slot < base + descriptor->size) {
        zero(std::size_t(slot - base));
        continue;
      }
      const std::uint32_t offset = slots[i]->offset();
      if (!offset) continue;
      std::uint8_t word[4];
      std::memcpy(word, &offset, 4);
      for (std::size_t at = extrasStart; at + 4 <= image.size(); ++at)
        if (std::equal(word, word + 4, image.begin() + std::ptrdiff_t(at))) {
          std::fill(image.begin() + std::ptrdiff_t(at), image.begin() + std::ptrdiff_t(at + 4), 0);
          break;
        }
    }
    if (dynamic_cast<SyncObject*>(object)) {
      zero(Vexil::Sync::SyncObjectLayout::prev);
      zero(Vexil::Sync::SyncObjectLayout::next);
    }
  }
  // The objects reachable from the profile's root, each with its image.
  std::size_t dump(const std::string& path) {
    logic.refreshDatabase();
    Vexil::Odb::OdbObject* root = storage->getRoot();
    if (!root) throw std::runtime_error("no root");
    std::map<std::uint32_t, Vexil::Odb::OdbObject*> reached{{storage->getMasterId(root->getId()), root}};
    std::vector<Vexil::Odb::OdbObject*> work{root};
    while (!work.empty()) {
      Vexil::Odb::OdbObject* object = work.back();
      work.pop_back();
      Vexil::Odb::OdbIdSet refs;
      object->collectReferencedIds(refs, false);
      for (const auto& ref : refs) {
        Vexil::Odb::OdbObject* next = storage->findObject(storage->toObjectId(ref.key));
        if (!next || !reached.emplace(storage->getMasterId(next->getId()), next).second) continue;
        work.push_back(next);
      }
    }
    std::FILE* out = std::fopen(path.c_str(), "w");
    if (!out) throw std::runtime_error("cannot write " + path);
    for (const auto& [id, object] : reached) {
      ImageOut image;
      Vexil::Odb::writeObject(image, object, true);
      maskLocalWords(object, image.bytes);
      std::fprintf(out, "%08X %s ", unsigned(id), object->getClass()->name);
      for (const std::uint8_t byte : image.bytes) std::fprintf(out, "%02X", byte);
      std::fprintf(out, "\n");
    }
    std::fclose(out);
    return reached.size();
  }
  // A content in one line (line ends as \n): the file an archive holds as
  // "content", as the real client extracts it for its program, else the
  // bytes as they are.
  std::string shownContent(Vexil::Streams::SizedStream& blob) {
    std::string text;
    try {
      const std::string copy = folder + "/shown-content";
      DocumentContent::extractContentToFile(blob, copy);
      std::ifstream in(copy, std::ios::binary);
      text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      std::remove(copy.c_str());
    } catch (const std::exception&) {
      blob.seek(0, 0);
      text.resize(std::size_t(blob.getSize()));
      text.resize(std::size_t(std::max(0, blob.read(text.data(), int(text.size())))));
    }
    for (std::size_t at; (at = text.find('\n')) != std::string::npos;) text.replace(at, 1, "\\n");
    return text;
  }
  std::string show(SyncObject* object) {
    if (auto* project = dynamic_cast<Project*>(object)) {
      logic.refreshProjectFromServer(project);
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
      for (int i = 0; i < task->subNodeCount(); ++i)
        if (TaskTreeNode* sub = task->subNode(i)) order += " " + hex(SynchroLogic::serverIdOf(sub));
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
      return "name=" + std::string(account->fullName().c_str()) +
             " password#=" + hex(std::uint32_t(std::hash<std::string>()(account->password().c_str()))) +
             " rights=" + std::to_string(account->explicitRightIds().size()) +
             " todos=" + std::to_string(todos ? todos->count() : 0) +
             " approvals=" + std::to_string(account->todosToApproveCount());
    }
    throw std::runtime_error("nothing to show");
  }
  // The first reference to `from` among the object's own fields points at
  // `to` instead; the group's chain links before them are the server's.
  void swapReference(SyncObject* object, std::uint32_t from, std::uint32_t to) {
    const auto* descriptor = storage->classOf(object);
    auto* bytes = reinterpret_cast<unsigned char*>(static_cast<Vexil::Odb::OdbObject*>(object));
    for (std::uint32_t at = sizeof(SyncObject); at + 4 <= descriptor->size; ++at) {
      std::uint32_t v = 0;
      std::memcpy(&v, bytes + at, 4);
      if (v != from) continue;
      std::memcpy(bytes + at, &to, 4);
      return;
    }
    throw std::runtime_error("no reference to " + hex(from));
  }
  // Every id slot of the object, its own fields' and its lists' entries.
  static Vexil::Odb::OdbIdSlotList idSlots(SyncObject* object) {
    const auto* descriptor = object->getClass();
    std::vector<std::uint64_t> scratch((descriptor->size + 7) / 8 + 1, 0);
    descriptor->installTable(scratch.data());
    Vexil::Odb::OdbIdSlotList slots;
    Vexil::Odb::TransferModeScope scope(Vexil::Odb::tmEnumIds, &slots);
    object->copyTo(reinterpret_cast<Vexil::Odb::OdbObject*>(scratch.data()));
    return slots;
  }
  // The object's list members, by the block pointers inside its bytes.
  static std::vector<Vexil::Odb::OdbRawDataPtrBase*> listBlocks(SyncObject* object) {
    const auto* descriptor = object->getClass();
    std::vector<std::uint64_t> scratch((descriptor->size + 7) / 8 + 1, 0);
    descriptor->installTable(scratch.data());
    Vexil::Odb::OdbRawSlotList slots;
    {
      Vexil::Odb::TransferModeScope scope(Vexil::Odb::tmEnumRawData, &slots);
      object->copyTo(reinterpret_cast<Vexil::Odb::OdbObject*>(scratch.data()));
    }
    const auto* base = reinterpret_cast<const char*>(static_cast<Vexil::Odb::OdbObject*>(object));
    std::vector<Vexil::Odb::OdbRawDataPtrBase*> blocks;
    for (std::uint32_t i = 0; i < slots.size(); ++i) {
      const auto* at = reinterpret_cast<const char*>(slots[i]);
      if (at >= base && at + 4 <= base + descriptor->size) blocks.push_back(slots[i]);
    }
    return blocks;
  }
  // Id slot `index` (an own field's or a list entry's, in image order)
  // names `to` instead.
  void repoint(SyncObject* object, std::uint32_t index, std::uint32_t to) {
    const auto slots = idSlots(object);
    if (index >= slots.size()) throw std::runtime_error("no reference " + std::to_string(index));
    slots[index]->id = to;
  }
  // The holder without the object: out of its list, or its reference 0.
  void detach(SyncObject* holder, SyncObject* object) {
    if (auto* details = dynamic_cast<AccountExtraParamDescrList*>(holder))
      for (std::uint32_t i = 0; i < details->decorations().size(); ++i)
        if (details->decorations().at(i) == object) return details->decorations().removeAt(i, false);
    if (auto* view = dynamic_cast<ProjectView*>(holder); view && dynamic_cast<DBTGColumnDescr*>(object))
      return view->clearColumns();  // the views made here hold one column
    if (auto* views = dynamic_cast<TodoCustomViewList*>(holder))
      for (std::uint32_t i = 0; i < views->size(); ++i)
        if (views->at(i) == object) return views->removeAt(i);
    if (auto* list = dynamic_cast<Vexil::Sync::SyncObjPtrVectorBase*>(holder)) return list->remove(object, false);
    auto* todo = dynamic_cast<TodoElem*>(object);
    if (auto* list = dynamic_cast<TaskTodoList*>(holder); list && todo) return list->leave(todo);
    if (auto* list = dynamic_cast<TaskAssignments*>(holder))
      if (auto* assignment = dynamic_cast<TaskAssignment*>(object)) return list->leave(assignment);
    if (auto* list = dynamic_cast<AccountTodoList*>(holder); list && todo) {
      list->remove(todo);
      return;
    }
    if (auto* designs = dynamic_cast<IterReportDesignList*>(holder))
      for (std::uint32_t i = 0; i < designs->size(); ++i)
        if (designs->at(i) == object) return designs->removeAt(i);
    if (auto* designs = dynamic_cast<SummaryReportDesignList*>(holder))
      for (std::uint32_t i = 0; i < designs->size(); ++i)
        if (designs->at(i) == object) return designs->removeAt(i);
    if (auto* unit = dynamic_cast<OrgStructNode*>(holder))
      for (int i = 0; i < unit->getSubNodeCount(); ++i)
        if (unit->getSubNode(i) == object) return unit->removeSubNode(i);
    if (auto* directory = dynamic_cast<Accounts*>(holder)) {
      if (auto* account = dynamic_cast<Account*>(object)) return directory->deleteAccount(account->userId().c_str());
      if (auto* group = dynamic_cast<AccountGroup*>(object)) return directory->deleteGroup(group->name().c_str());
    }
    if (auto* parent = dynamic_cast<TaskTreeNode*>(holder)) {
      // Held for the removal only: the image goes as the server has it.
      using Layout = Vexil::Sync::SyncCheckoutableLayout;
      auto* bytes = reinterpret_cast<unsigned char*>(static_cast<Vexil::Odb::OdbObject*>(parent));
      unsigned char kept[Layout::value + 4 - Layout::checkedOut];
      std::memcpy(kept, bytes + Layout::checkedOut, sizeof kept);
      const std::uint32_t me = SyncClientManager::instance().currentAccountId();
      bytes[Layout::checkedOut] = 1;
      std::memcpy(bytes + Layout::owner, &me, 4);
      bool removed = true;
      if (auto* child = dynamic_cast<TaskTreeNode*>(object); child && child->parent() == parent)
        parent->removeSubNode(parent->indexOfSubNode(child->getId()));
      else if (dynamic_cast<TaskDocument*>(object))
        parent->removeDocumentById(object->getId());
      else if (dynamic_cast<TaskLink*>(object))
        parent->dropPredecessorEntry(object);
      else
        removed = false;
      std::memcpy(bytes + Layout::checkedOut, kept, sizeof kept);
      if (removed) return;
    }
    swapReference(holder, object->getId(), 0);
  }
  std::vector<std::uint8_t> image(SyncObject* object) {
    ImageOut out;
    Vexil::Odb::writeObject(out, object, true);
    return out.bytes;
  }
  // The object's image under the client's new id kCopyId: its chain links
  // are the server's to set. A new object of its class holds no records
  // of another (withoutRecords: its owning references are empty).
  std::vector<std::uint8_t> copyImage(SyncObject* object, bool withoutRecords = false) {
    std::vector<std::uint8_t> bytes = image(object);
    const std::size_t idAt = 4 + std::strlen(object->getClass()->name);
    std::memcpy(bytes.data() + idAt, &kCopyId, 4);
    const auto zero = [&](std::size_t objectOffset) {
      const std::size_t at = idAt + 4 + objectOffset - Vexil::Odb::kOdbObjectImageOffset;
      if (at + 4 <= bytes.size()) std::fill_n(bytes.begin() + std::ptrdiff_t(at), 4, 0);
    };
    for (std::size_t link : {Vexil::Sync::SyncObjectLayout::prev, Vexil::Sync::SyncObjectLayout::next}) zero(link);
    if (withoutRecords) {
      // What it owns, wherever its image names it (by this profile's id or
      // the server's; the ids also travel after the object's bytes).
      Vexil::Odb::OdbIdSet owned;
      object->collectReferencedIds(owned, true);
      for (const auto& entry : owned)
        for (const std::uint32_t id : {entry.key, storage->hasMasterId(entry.key) ? storage->getMasterId(entry.key) : 0u})
          for (std::size_t at = idAt + 4; id && at + 4 <= bytes.size(); ++at)
            if (std::memcmp(bytes.data() + at, &id, 4) == 0) std::fill_n(bytes.begin() + std::ptrdiff_t(at), 4, 0);
    }
    return bytes;
  }
  // A put written by hand in the group of `object`, inside a transaction
  // that is given up afterwards whatever the server answered:
  // " status=<hex>[ reason=<text>]".
  // Another account's put since the last fetch makes the lock ask for a
  // fresh copy first (as a transaction block would, once).
  std::string givenUpPut(SyncObject* object, const std::function<Put()>& build) {
    logic.refreshDatabase();
    try {
      return givenUpPutOnce(object, build);
    } catch (const Vexil::Sync::SyncClientTransactMngr::ErrorDetected&) {
      logic.refreshDatabase();
      return givenUpPutOnce(object, build);
    }
  }
  std::string givenUpPutOnce(SyncObject* object, const std::function<Put()>& build) {
    return givenUp([&] {
      Put put;
      try {
        put = build();
      } catch (const Vexil::Sync::SyncClientTransactMngr::Refused& refused) {
        // A lock the server refused while the put was made up: its answer.
        std::string reason = refused.message();
        const std::string prefix = Vexil::Sync::SyncClientTransactMngr::kRefusedText;
        if (reason.rfind(prefix, 0) == 0) reason.erase(0, prefix.size());
        if (!reason.empty() && reason.back() == '.') reason.pop_back();
        return " status=FFFD reason=" + reason;
      }
      auto& c = *logic.connection();
      c.writeU16(129);
      c.writeU32(std::uint32_t(1 + put.moreGroups.size()));
      c.writeU32(storage->getMasterId(object->groupId()));
      for (std::uint32_t group : put.moreGroups) c.writeU32(group);
      c.writeU32(std::uint32_t(put.named.size()));
      for (std::uint32_t id : put.named) c.writeU32(id);
      std::uint16_t status = c.readU16();
      if (status == 0) {
        c.readStamp();
        for (const auto& image : put.images) c.write(image.data(), std::uint32_t(image.size()));
        // The new objects' ids, then the end.
        while ((status = c.readU16()) == 1) {
          c.readU32();
          c.readU32();
        }
      }
      return statusAnswer(status);
    });
  }
  // " status=<hex>[ reason=<text>]" for a status just read.
  std::string statusAnswer(std::uint16_t status) {
    std::string answer = " status=" + hex(status);
    if (status == 0xFFFD) {
      auto& c = *logic.connection();
      std::string reason(c.readU32(), '\0');
      if (!reason.empty()) c.read(reason.data(), std::uint32_t(reason.size()));
      answer += " reason=" + reason;
    }
    return answer;
  }
  // Requests written by hand inside a client transaction that is given up
  // afterwards, on both sides, whatever the server answered.
  std::string givenUp(const std::function<std::string()>& exchange) {
    auto& manager = Vexil::Sync::SyncClientTransactMngr::instance();
    manager.beginTransaction();
    std::string answer;
    try {
      answer = exchange();
    } catch (...) {
      try {
        manager.rollback();
      } catch (...) {
      }
      throw;
    }
    // The server's transaction, when the client's would not give it up there.
    if (!manager.serverTouched()) {
      logic.connection()->writeU16(131);
      logic.connection()->readU16();
    }
    manager.rollback();
    return answer;
  }
  // A project window command: the model's questions (check out another
  // task the change reaches, ...) answered as the client frame answers them,
  // and what they checked out checked in again afterwards.
  void asTheWindow(const std::function<void()>& command) {
    auto& controller = AppLogic::OperationController::instance();
    controller.setStorage(storage.get());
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
    const std::vector<SyncObject*> taken = controller.autoCheckouts();
    controller.endOperation();
    for (SyncObject* object : taken) checkInHeld(object);
  }
  // The objects checked out for the change and checked in after it; on a
  // failure their check-outs are undone.
  void whileHeld(std::initializer_list<SyncObject*> held, const std::function<void()>& change) {
    try {
      for (SyncObject* object : held) logic.checkout(object);
      change();
      for (SyncObject* object : held) logic.checkin(object, false, false);
    } catch (...) {
      for (SyncObject* object : held) undoQuietly(object);
      throw;
    }
  }
  // The pasted copy and what it holds, checked in as the window's
  // recursive Check In does: a new task is held by its maker.
  void checkInHeld(SyncObject* object) {
    auto* held = dynamic_cast<Vexil::Sync::SyncCheckoutable*>(object);
    if (held && held->isCheckedOutByCurrentAccount()) logic.checkin(object, false, false);
    auto* task = dynamic_cast<TaskTreeNode*>(object);
    for (std::uint32_t i = 0; task && i < task->documentCount(); ++i) checkInHeld(task->document(i));
    for (int i = 0; task && i < task->subNodeCount(); ++i) checkInHeld(task->subNode(i));
  }
  void findAccount() {
    auto* accounts = host.root && host.root->common() ? dynamic_cast<Accounts*>(host.root->common()->accounts())
                                                      : nullptr;
    host.account = accounts ? accounts->findAccountByLogin(login.c_str()) : nullptr;
    AppLogic::AccessRights::instance().setAccount(host.account);
  }
};

ClientSession::ClientSession(const std::string& folder, const std::string& host, std::uint16_t port)
    : fState(std::make_unique<State>()) {
  initDataModel();
  fState->folder = folder;
  fState->settings.tcpHost = host;
  fState->settings.tcpPort = port;
  ModelHost::install(&fState->model);
  AppLogic::AppHost::install(&fState->host);
  TimesheetAccess::install(&fState->timesheetAccess);
  Vexil::Sync::SyncClientTransactMngr::instance().setSleeper(&fState->noWait);
  fState->logic.setLogObserver([this](const std::string& line) {
    if (line == "First time getting common root.") fState->firstRoot = true;
  });
}

ClientSession::~ClientSession() { close(); }

void ClientSession::close() {
  if (!fState) return;
  State& s = *fState;
  AppLogic::AccessRights::instance().setAccount(nullptr);
  s.logic.logout();
  s.logic.setLogObserver(nullptr);
  Vexil::Sync::SyncClientTransactMngr::instance().setSleeper(nullptr);
  if (s.storage) {
    SyncClientManager::instance().shutdown();
    s.storage->close();
    s.storage.reset();
  }
  TimesheetAccess::install(nullptr);
  AppLogic::AppHost::install(nullptr);
  ModelHost::install(nullptr);
  fState.reset();
}

std::string ClientSession::login(const std::string& login, const std::string& password) {
  return run("login " + login + " " + password);
}

std::string ClientSession::run(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  if (words.empty()) return "ERR empty command";
  // An empty password is the login's missing last word.
  if (words[0] == "login" && words.size() == 2) words.emplace_back();
  Host& host = fState->host;
  host.shown = 0;
  host.passwordAsked = false;
  const auto shown = [&] { return host.shown ? " msg=" + std::to_string(host.shown) : std::string(); };
  try {
    const std::string answer = dispatch(words);
    return "OK" + answer + shown();
  } catch (const SynchroLogic::Error& e) {
    return "ERR msg=" + std::to_string(e.message) + " " + e.what();
  } catch (const SynchroLogic::WorkingOffline&) {
    return "OFFLINE" + shown();
  } catch (const UserAbort&) {
    return std::string("ABORT") + shown() + (host.passwordAsked ? " password-refused" : "");
  } catch (const Vexil::Exceptions::ExceptionBase& e) {
    return "ERR" + shown() + " " + e.message();
  } catch (const std::exception& e) {
    return "ERR" + shown() + " " + e.what();
  }
}

std::string ClientSession::dispatch(const std::vector<std::string>& w) {
  State& s = *fState;
  const std::string& command = w[0];
  const auto arguments = [&](std::size_t n) {
    if (w.size() != n + 1) throw std::runtime_error("usage: " + command + " takes " + std::to_string(n));
  };
  // The project window's commands, with the frame's answers to the model.
  static const std::set<std::string> kWindowCommands = {"remove-task",       "move-task",   "copy-task",
                                                        "remove-document",   "move-document", "remove-link",
                                                        "remove-assignment", "delete-todo"};
  if (kWindowCommands.count(command) && !s.inWindow) {
    std::string answer;
    s.inWindow = true;
    struct Leave {
      bool& flag;
      ~Leave() { flag = false; }
    } leave{s.inWindow};
    s.asTheWindow([&] { answer = dispatch(w); });
    return answer;
  }
  if (command == "login") {
    arguments(2);
    s.login = w[1];
    // A new link must be bound to the open profile before it logs in.
    if (s.storage) {
      s.logic.offlineInit(s.storage.get(), s.settings, &s.identity, w[1], w[2]);
      s.logic.connect();
      s.findAccount();
    } else {
      s.logic.connectLogin(s.settings, &s.identity, w[1], w[2]);
    }
    return " account=" + hex(SyncClientManager::instance().currentAccountId());
  }
  if (command == "fetch") {
    arguments(0);
    s.firstRoot = false;
    if (!s.storage) s.openProfile();
    s.logic.getInitialDatabase(s.storage.get());
    s.findAccount();
    return std::string(" first=") + (s.firstRoot ? "1" : "0");
  }
  if (command == "add-account") {
    arguments(2);
    Account* account = nullptr;
    inBlock([&] {
      auto* accounts = dynamic_cast<Accounts*>(s.host.root->common()->accounts());
      account = Account::create(accounts, w[1].c_str());
      account->setPassword(w[2].c_str());
      account->setCanLogIn(Account::rsYes);
      accounts->addAccount(account);
    });
    return " id=" + hex(account->getId());
  }
  if (command == "add-project") {
    // add-project <name> <task> [<second task>]
    if (w.size() != 3 && w.size() != 4) throw std::runtime_error("usage: add-project takes 2 or 3");
    Project* project = nullptr;
    TaskTreeNode* task = nullptr;
    TaskTreeNode* second = nullptr;
    inBlock([&] {
      auto* group = new (s.storage.get()) Vexil::Sync::SyncGroupId();
      project = new (s.storage.get()) Project(group->getId());
      project->setName(w[1].c_str());
    });
    s.logic.addProjectToServer(project);
    inBlock([&] {
      task = new (s.storage.get()) TaskTreeNode();
      project->taskTreeRoot()->addSubNode(task);
      task->setName(w[2].c_str());
      if (w.size() == 4) {
        second = new (s.storage.get()) TaskTreeNode();
        project->taskTreeRoot()->addSubNode(second);
        second->setName(w[3].c_str());
      }
    });
    s.logic.checkin(task, false, false);
    if (second) s.logic.checkin(second, false, false);
    // A project added to the server stays checked out by its maker; its task
    // list reaches the other clients only when the tree root is checked in.
    s.logic.checkin(project->taskTreeRoot(), false, false);
    return " project=" + hex(SynchroLogic::serverIdOf(project)) + " task=" + hex(SynchroLogic::serverIdOf(task)) +
           (second ? " task2=" + hex(SynchroLogic::serverIdOf(second)) : std::string());
  }
  if (command == "grant") {
    // grant <project or task> <account> <right>; right 4 removes the entry.
    arguments(3);
    Vexil::Odb::OdbObject* target = s.object(w[1]);
    auto* account = dynamic_cast<Account*>(s.object(w[2]));
    if (!account) throw std::runtime_error("not an account");
    const auto right = std::uint32_t(std::stoul(w[3]));
    inBlock([&] { AppLogic::AccessRights::instance().setAccess(target, account, right); });
    return {};
  }
  if (command == "set-managers") {
    // set-managers <task> <account>...: the task's managers become these
    // accounts, each raised to 3 on the project, as the task dialog's
    // Managers page writes them.
    if (w.size() < 2) throw std::runtime_error("usage: set-managers <task> <account>...");
    auto* task = dynamic_cast<TaskTreeNode*>(s.object(w[1]));
    if (!task) throw std::runtime_error("not a task");
    std::vector<Account*> managers;
    for (std::size_t i = 2; i < w.size(); ++i) {
      auto* account = dynamic_cast<Account*>(s.object(w[i]));
      if (!account) throw std::runtime_error("not an account: " + w[i]);
      managers.push_back(account);
    }
    auto& rights = AppLogic::AccessRights::instance();
    inBlock([&] {
      rights.clearAccess(task);
      for (Account* account : managers) {
        rights.setAccess(task, account, AppLogic::AccessRights::oarWrite);
        if (Project* project = task->getProject()) rights.raiseAccess(project, account, AppLogic::AccessRights::oarSomeTasks);
      }
    });
    return {};
  }
  if (command == "checkout" || command == "checkin" || command == "force-checkin" || command == "undo") {
    arguments(1);
    SyncObject* object = s.object(w[1]);
    if (command == "checkout")
      s.logic.checkout(object);
    else if (command == "checkin" || command == "force-checkin")
      s.logic.checkin(object, false, command == "force-checkin");
    else
      s.logic.undoCheckout(object);
    return {};
  }
  if (command == "set-name") {
    arguments(2);
    auto* task = dynamic_cast<InProjCheckoutable*>(s.object(w[1]));
    if (!task) throw std::runtime_error("not a task");
    inBlock([&] { task->setName(w[2].c_str()); });
    return {};
  }
  if (command == "read") {
    arguments(1);
    SyncObject* object = s.object(w[1]);
    s.logic.refreshObject(object);
    auto* task = dynamic_cast<InProjCheckoutable*>(object);
    return " name=" + std::string(task ? task->name().c_str() : "") +
           " holder=" + hex(task && task->isCheckedOut() ? task->ownerId() : 0);
  }
  if (command == "refresh-project") {
    // refresh-project <project>: Refresh Project from Server.
    arguments(1);
    auto* project = dynamic_cast<Project*>(s.object(w[1]));
    if (!project) throw std::runtime_error("not a project");
    if (!s.logic.refreshProjectFromServer(project)) throw std::runtime_error("refresh failed");
    return {};
  }
  if (command == "rename-together") {
    // rename-together <id> <name> <id> <name>: two checked-out tasks renamed
    // in one transaction (one modification set).
    arguments(4);
    auto* first = dynamic_cast<InProjCheckoutable*>(s.object(w[1]));
    auto* second = dynamic_cast<InProjCheckoutable*>(s.object(w[3]));
    if (!first || !second) throw std::runtime_error("not two tasks");
    inBlock([&] {
      first->setName(w[2].c_str());
      second->setName(w[4].c_str());
    });
    return {};
  }
  if (command == "last-notice") {
    // last-notice: the text of the last message of the client's own.
    arguments(0);
    return " text=" + s.host.notice;
  }
  if (command == "held") {
    // held <id>: whether this profile holds a copy of the object, nothing fetched.
    arguments(1);
    const std::uint32_t id = s.storage ? s.storage->toObjectId(idOf(w[1])) : 0;
    return std::string(" held=") + (s.storage && s.storage->findObject(id) ? "1" : "0");
  }
  if (command == "clock") {
    // clock: this machine's monotonic time in microseconds, which orders
    // the answers of clients running side by side.
    arguments(0);
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return " t=" + std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
  }
  if (command == "local-todos") {
    // local-todos <todo> ...: each to-do as this profile holds it, nothing
    // fetched: "<id>:<planned>:<estimated>:<booked>" in minutes, "<id>:-"
    // when it holds none.
    std::string text;
    for (std::size_t i = 1; i < w.size(); ++i) {
      const std::uint32_t id = s.storage ? s.storage->toObjectId(idOf(w[i])) : 0;
      auto* todo = dynamic_cast<TodoElem*>(s.storage && id ? s.storage->findObject(id) : nullptr);
      text += " " + w[i] + ":" +
              (todo ? minutesOf(todo->plannedEffort()) + ":" + minutesOf(todo->getEstimatedEffort()) + ":" +
                          minutesOf(todo->bookedEffort())
                    : std::string("-"));
    }
    return " todos=[" + text + "]";
  }
  if (command == "local-name") {
    // local-name <id>: the task's name as this profile holds it, nothing fetched.
    arguments(1);
    const std::uint32_t id = s.storage ? s.storage->toObjectId(idOf(w[1])) : 0;
    auto* task = dynamic_cast<InProjCheckoutable*>(s.storage ? s.storage->findObject(id) : nullptr);
    if (!task) throw std::runtime_error("no task " + w[1] + " here");
    return " name=" + std::string(task->name().c_str());
  }
  if (command == "set-account") {
    // set-account <account> <manage projects 0|1> <create projects 0|1>
    arguments(3);
    auto* account = dynamic_cast<Account*>(s.object(w[1]));
    if (!account) throw std::runtime_error("not an account");
    inBlock([&] {
      account->setCanManageProjects(w[2] == "1" ? Account::rsYes : Account::rsNo);
      account->setCanCreateProjects(w[3] == "1" ? Account::rsYes : Account::rsNo);
    });
    return {};
  }
  if (command == "timesheet-user") {
    // timesheet-user <account>: books through the timesheet, keeps no to-do list.
    arguments(1);
    auto* account = dynamic_cast<Account*>(s.object(w[1]));
    if (!account) throw std::runtime_error("not an account");
    inBlock([&] {
      account->setTimesheetUser(Account::rsYes);
      account->setTodoListUser(Account::rsNo);
    });
    return {};
  }
  if (command == "todo-user") {
    // todo-user <account>: keeps a to-do list.
    arguments(1);
    auto* account = dynamic_cast<Account*>(s.object(w[1]));
    if (!account) throw std::runtime_error("not an account");
    inBlock([&] { account->setTodoListUser(Account::rsYes); });
    return {};
  }
  if (command == "rename-account" || command == "set-password") {
    // rename-account <account> <name>, set-password <account> <password>:
    // any account, as a peer speaking the protocol could send it.
    arguments(2);
    auto* account = dynamic_cast<Account*>(s.object(w[1]));
    if (!account) throw std::runtime_error("not an account");
    inBlock([&] {
      if (command == "rename-account")
        account->setFullName(w[2].c_str());
      else
        account->setPassword(w[2].c_str());
    });
    return {};
  }
  if (command == "add-task") {
    // add-task <parent task> <name> [unfiled|held]: under the parent, which
    // is checked out for it and checked in again; unfiled: the parent's
    // check-out is undone instead, so the server stores a task whose parent
    // does not list it (until a later put files it); held: the parent stays
    // checked out, its change that lists the task kept in this profile.
    if (w.size() != 3 && !(w.size() == 4 && (w[3] == "unfiled" || w[3] == "held")))
      throw std::runtime_error("usage: add-task <parent> <name> [unfiled|held]");
    auto* parent = dynamic_cast<TaskTreeNode*>(s.object(w[1]));
    if (!parent) throw std::runtime_error("not a task");
    s.logic.checkout(parent);
    TaskTreeNode* task = nullptr;
    try {
      inBlock([&] {
        task = new (s.storage.get()) TaskTreeNode();
        parent->addSubNode(task);
        task->setName(w[2].c_str());
      });
      s.logic.checkin(task, false, false);
      if (w.size() == 3)
        s.logic.checkin(parent, false, false);
      else if (w[3] == "unfiled")
        s.logic.undoCheckout(parent);
    } catch (...) {
      s.undoQuietly(parent);
      throw;
    }
    return " task=" + hex(SynchroLogic::serverIdOf(task));
  }
  if (command == "add-todo") {
    // add-todo <task> <account>: a work assignment with the account's to-do.
    arguments(2);
    auto* task = dynamic_cast<TaskTreeNode*>(s.object(w[1]));
    auto* account = dynamic_cast<Account*>(s.object(w[2]));
    if (!task || !account) throw std::runtime_error("not a task and an account");
    // A failed assignment (busy, say) leaves the task as it was, not held.
    s.whileHeld({task}, [&] { inBlock([&] { s.logic.addAssignment(account, task, 0); }); });
    TodoElem* todo = s.todoOf(account, task);
    return " todo=" + hex(todo ? SynchroLogic::serverIdOf(todo) : 0);
  }
  if (command == "plan-as-new") {
    // plan-as-new <task>: the planned dates the real client gives a new task
    // (the tasks made here have none).
    arguments(1);
    auto* task = dynamic_cast<TaskTreeNode*>(s.object(w[1]));
    if (!task) throw std::runtime_error("not a task");
    s.whileHeld({task}, [&] { inBlock([&] { planAsNew(task); }); });
    return {};
  }
  if (command == "approve-plan") {
    // approve-plan <task>: out of Planning, into its assignees' to-do lists.
    arguments(1);
    auto* task = dynamic_cast<TaskTreeNode*>(s.object(w[1]));
    if (!task) throw std::runtime_error("not a task");
    s.whileHeld({task}, [&] {
      bool approved = false;
      inBlock([&] { approved = task->getExtra()->approvePlan(); });
      if (!approved) throw std::runtime_error("the task is not in Planning");
    });
    return {};
  }
  if (command == "set-planned") {
    // set-planned <todo> <minutes>: the to-do's planned effort, in hours.
    arguments(2);
    auto* todo = dynamic_cast<TodoElem*>(s.object(w[1]));
    if (!todo) throw std::runtime_error("not a to-do");
    TaskTreeNode* task = todo->getTask();
    s.whileHeld({task}, [&] {
      inBlock([&] { todo->setPlannedEffort(DurationValue(Vexil::DateTime::GTimeDuration::minutes(std::stoi(w[2])), 1)); });
    });
    return {};
  }
  if (command == "set-estimate") {
    // set-estimate <todo> <days>: the to-do's estimated effort.
    arguments(2);
    auto* todo = dynamic_cast<TodoElem*>(s.object(w[1]));
    if (!todo) throw std::runtime_error("not a to-do");
    inBlock([&] { todo->setEstimatedEffort(DurationValue(std::stoi(w[2]), 0, 2)); });
    return {};
  }
  if (command == "start-task") {
    // start-task <task> <yyyy-mm-dd>: the task in progress since that day.
    arguments(2);
    auto* task = dynamic_cast<TaskTreeNode*>(s.object(w[1]));
    if (!task) throw std::runtime_error("not a task");
    const Vexil::DateTime::GDateTime day = dateOf(w[2]);
    s.whileHeld({task}, [&] {
      inBlock([&] {
        TaskTreeNodeExtra* extra = task->getExtra();
        extra->beginModify();
        extra->setUpgradedState(2, day, {});
        extra->markModified();
      });
    });
    return {};
  }
  if (command == "book") {
    // book <todo> <yyyy-mm-dd> <minutes> [<kind>]: time in the to-do's
    // timesheet, as the timesheet view stores a typed cell; of the default
    // kind, or of the kind with that code.
    if (w.size() != 5) arguments(3);
    auto* todo = dynamic_cast<TodoElem*>(s.object(w[1]));
    if (!todo) throw std::runtime_error("not a to-do");
    const Vexil::DateTime::GDateTime day = dateOf(w[2]);
    const auto time = Vexil::DateTime::GTimeDuration::minutes(std::stoi(w[3]));
    inBlock([&] {
      auto* common = DatabaseRoot::commonOf(s.storage.get());
      TimesheetValueDescrList* kinds = common ? common->timesheetValueDescrs() : nullptr;
      TimesheetValueDescr* kind = !kinds            ? nullptr
                                  : w.size() == 5 ? kinds->findById(std::uint16_t(std::stoi(w[4])))
                                                  : kinds->defaultDescr();
      if (!kind) throw std::runtime_error("no time value kind");
      AppLogic::TimesheetAccessManager* manager = AppLogic::TimesheetAccessManager::get(todo->account());
      struct Release {
        AppLogic::TimesheetAccessManager* m;
        ~Release() { AppLogic::TimesheetAccessManager::release(m); }
      } release{manager};
      manager->setValue(todo, day, kind->code(), Vexil::Containers::PolyVar(time));
    });
    return {};
  }
  if (command == "actual-start") {
    // actual-start <task>: the day the task started, as the server has it.
    arguments(1);
    auto* task = dynamic_cast<TaskTreeNode*>(s.object(w[1]));
    if (!task) throw std::runtime_error("not a task");
    s.logic.refreshObject(task->getExtra());
    const Vexil::DateTime::GDateTime start = task->getExtra()->actualStart();
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", start.year(), start.month(), start.day());
    return std::string(" start=") + text;
  }
  if (command == "todos") {
    // todos <account>: the account's to-dos as the server has them, each
    // with its task and its planned minutes.
    arguments(1);
    return " todos=[" + s.eachServerTodo(w[1], [](TodoElem* todo) {
             TaskTreeNode* task = todo->getTask();
             return hex(task ? SynchroLogic::serverIdOf(task) : 0) + ":" + minutesOf(todo->plannedEffort());
           }) + "]";
  }
  if (command == "figures") {
    // figures <account>: the account's to-dos as the server has them, each
    // with its approved (to-date) and booked minutes.
    arguments(1);
    return " figures=[" + s.eachServerTodo(w[1], [](TodoElem* todo) {
             return minutesOf(todo->getToDateEffort()) + ":" + minutesOf(todo->bookedEffort());
           }) + "]";
  }
  if (command == "days") {
    // days <account>: the account's to-dos as the server has them, each
    // with its booked minutes and its timesheet's days
    // ("<todo>:<booked>:<yyyy-mm-dd>=<minutes>,...").
    arguments(1);
    return " days=[" + s.eachServerTodo(w[1], [&](TodoElem* todo) {
             std::string text = minutesOf(todo->bookedEffort()) + ":";
             TaskTimesheet* sheet = todo->timesheet();
             if (!sheet) return text;
             s.logic.refreshObject(sheet);
             const Vexil::DateTime::GDateTime start = sheet->startTime();
             for (std::uint32_t i = 0; i < sheet->dayCount(); ++i) {
               const TaskTimesheet::TimesheetElem day = sheet->elementAt(i);
               if (day.isEmpty()) continue;
               const auto date = Vexil::DateTime::GDateTime::fromParts(start.dayNumber() + std::int32_t(i), 0);
               char when[32];
               std::snprintf(when, sizeof when, "%04d-%02d-%02d", date.year(), date.month(), date.day());
               const std::string minutes =
                   day.valueId == 0 ? std::string("records")
                                    : std::to_string(TaskTimesheet::decodeValue(s.storage.get(), day.valueId, day.value)
                                                         .toGTimeDuration()
                                                         .toMilliseconds() /
                                                     60000);
               text += std::string(text.back() == ':' ? "" : ",") + when + "=" + minutes;
             }
             return text;
           }) + "]";
  }
  if (command == "approvals") {
    // approvals: the to-dos waiting for this account's approval, as the
    // approvals view lists them, each with its booked minutes.
    arguments(0);
    Account* me = s.host.account;
    if (!me) throw std::runtime_error("no account");
    s.logic.refreshObject(me);
    std::string text;
    for (std::uint32_t i = 0; i < me->todosToApproveCount(); ++i)
      if (auto* todo = dynamic_cast<TodoElem*>(me->todoToApproveAt(i))) {
        s.logic.refreshObject(todo);
        text += " " + hex(SynchroLogic::serverIdOf(todo)) + ":" +
                std::to_string(todo->bookedEffort().getDuration().toMilliseconds() / 60000);
      }
    return " todos=[" + text + "]";
  }
  if (command == "export-ids") {
    // export-ids <yyyy-mm-dd>: this account's week exported to CSV as the
    // timesheet view does; the ID column of each data line.
    arguments(1);
    Account* me = s.host.account;
    if (!me) throw std::runtime_error("no account");
    const std::string file = s.folder + "/week.csv";
    const Vexil::DateTime::GDateTime day = dateOf(w[1]);
    AppLogic::exportTimesheetsToCsv({me}, day, day, file, false, true,
                                    [](const Vexil::DateTime::GDateTime&) { return std::string("-"); });
    std::ifstream in(file);
    std::string line, text;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) {
      const std::size_t first = line.find("\",\"");
      if (first != std::string::npos) text += " " + line.substr(first + 3, 5);
    }
    return " ids=[" + text + "]";
  }
  if (command == "unlist") {
    // unlist <todo>: the to-do leaves this account's approval list but stays
    // marked as listed, as a client that passed over this account left it.
    arguments(1);
    Account* me = s.host.account;
    auto* todo = dynamic_cast<TodoElem*>(s.object(w[1]));
    if (!me || !todo) throw std::runtime_error("no account or not a to-do");
    inBlock([&] { me->removeTodoToApprove(todo); });
    return {};
  }
  if (command == "set-option") {
    // set-option <project> <text>: the project's outline-number separator.
    arguments(2);
    auto* project = dynamic_cast<Project*>(s.object(w[1]));
    if (!project) throw std::runtime_error("not a project");
    inBlock([&] { project->options()->setPbsSeparator(w[2].c_str()); });
    return {};
  }
  if (command == "add-views") {
    // add-views <project>: a saved view of the company's and a copy of it
    // as the project's default view, each with a column as the view editor
    // adds it, and a to-do list view ("company=<id> project=<id>
    // companyColumn=<id> projectColumn=<id> todo=<id>").
    arguments(1);
    auto* project = dynamic_cast<Project*>(s.object(w[1]));
    CustomViewList* views = s.host.root->common()->customViews();
    TodoCustomViewList* todoViews = s.host.root->common()->todoCustomViews();
    if (!project || !views || !todoViews) throw std::runtime_error("no project or no saved views");
    ProjectView* company = nullptr;
    TodoCustomView* todo = nullptr;
    const auto addColumn = [&](ProjectView* view) {
      auto* column = new (s.storage.get()) DBTGColumnDescr();
      column->beginModify();
      column->setGroupId(view->groupId());
      column->markModified();
      view->beginModify();
      view->addColumn(column);
      view->markModified();
      column->setCaption("Name");
    };
    inBlock([&] {
      company = new (s.storage.get()) ProjectView();
      views->append(company, true);
      company->setName("Saved");
      addColumn(company);
      project->options()->beginModify();
      project->options()->setDefaultView(new (s.storage.get()) ProjectView(*company, project->groupId()));
      project->options()->markModified();
      todo = new (s.storage.get()) TodoCustomView();
      todoViews->append(todo, true);
      todo->setName("Mine");
    });
    ProjectView* own = project->options()->defaultView();
    const auto firstColumn = [&](ProjectView* view) {
      return hex(view->columnCount() ? SynchroLogic::serverIdOf(view->column(0)) : 0);
    };
    return " company=" + hex(SynchroLogic::serverIdOf(company)) + " project=" + hex(SynchroLogic::serverIdOf(own)) +
           " companyColumn=" + firstColumn(company) + " projectColumn=" + firstColumn(own) +
           " todo=" + hex(SynchroLogic::serverIdOf(todo));
  }
  if (command == "add-notification") {
    // add-notification <account> [<todo>]: a notification in the account's
    // list, about the to-do when one is named. Nothing in the client makes
    // one: this is a peer's put, for the rules that judge them
    // ("notification=<id>").
    if (w.size() != 2 && w.size() != 3) throw std::runtime_error("usage: add-notification takes 1 or 2");
    auto* account = dynamic_cast<Account*>(s.object(w[1]));
    AccountNotifications* notes = account ? account->notifications() : nullptr;
    if (!notes) throw std::runtime_error("no notifications list");
    SyncObject* todo = w.size() == 3 ? s.object(w[2]) : nullptr;
    Notification* made = nullptr;
    inBlock([&] {
      made = todo ? new (s.storage.get()) TodoNotification(notes->groupId(), todo, 0)
                  : new (s.storage.get()) Notification(notes->groupId());
      notes->append(made, true);
    });
    return " notification=" + hex(SynchroLogic::serverIdOf(made));
  }
  if (command == "add-decoration") {
    // add-decoration: a label on the accounts' custom details layout, as
    // the layout editor places it ("decoration=<id> list=<id>").
    arguments(0);
    auto* accounts = dynamic_cast<Accounts*>(s.host.root->common()->accounts());
    AccountExtraParamDescrList* list = accounts ? accounts->extraParamDescrs() : nullptr;
    if (!list) throw std::runtime_error("no custom details");
    CustomDetailDecoration* made = nullptr;
    inBlock([&] {
      made = new (s.storage.get()) CustomDetailDecoration(list->groupId());
      made->setWidth(150);
      made->setHeight(21);
      made->setCaption("Label");
      list->decorations().append(made, true);
    });
    return " decoration=" + hex(SynchroLogic::serverIdOf(made)) + " list=" + hex(SynchroLogic::serverIdOf(list));
  }
  if (command == "remove-project") {
    arguments(1);
    auto* project = dynamic_cast<Project*>(s.object(w[1]));
    auto* folder = project ? dynamic_cast<ProjectFolder*>(project->folder()) : nullptr;
    if (!folder) throw std::runtime_error("not a filed project");
    // As the main window's Remove Project does: the accounts first.
    AppLogic::ProjectRemoval().loadNamedAccounts(project);
    inBlock([&] { folder->removeProject(project, true); });
    return {};
  }
  if (command == "add-folder") {
    // add-folder <name>: a project folder at the end of the organisation's
    // project folder's sub folders, as the structure window's New Folder
    // makes it ("folder=<id>").
    arguments(1);
    auto* root = dynamic_cast<OrgStructNode*>(s.host.root->common()->orgStructRoot());
    ProjectFolder* parent = root ? root->getProjectFolder() : nullptr;
    if (!parent) throw std::runtime_error("no project folder");
    ProjectFolder* folder = nullptr;
    inBlock([&] {
      folder = new (s.storage.get()) ProjectFolder(parent->groupId());
      folder->setName(w[1].c_str());
      parent->addSubFolder(folder);
    });
    return " folder=" + hex(SynchroLogic::serverIdOf(folder));
  }
  if (command == "file-project") {
    // file-project <project> <folder>: the project moved into the project
    // folder, as the structure window's move does.
    arguments(2);
    auto* project = dynamic_cast<Project*>(s.object(w[1]));
    auto* from = project ? dynamic_cast<ProjectFolder*>(project->folder()) : nullptr;
    auto* into = dynamic_cast<ProjectFolder*>(s.object(w[2]));
    if (!from || !into) throw std::runtime_error("not a filed project and a project folder");
    inBlock([&] {
      from->removeProject(project, false);
      into->addProject(project);
    });
    return {};
  }
  if (command == "new-projects-in") {
    // new-projects-in <folder>: add-project files its projects in the
    // project folder, as when the user picks it in the folder dialog.
    arguments(1);
    auto* folder = dynamic_cast<ProjectFolder*>(s.object(w[1]));
    if (!folder) throw std::runtime_error("not a project folder");
    s.host.projectFolder = folder;
    return {};
  }
  if (command == "move-under") {
    // move-under <task> <new parent>: the task out of its parent's list and
    // into the new parent's, its parent reference changed, the three sent
    // as one change without check-outs (as a peer speaking the protocol
    // could send it).
    arguments(2);
    auto* task = dynamic_cast<TaskTreeNode*>(s.object(w[1]));
    auto* into = dynamic_cast<TaskTreeNode*>(s.object(w[2]));
    TaskTreeNode* from = task ? task->parent() : nullptr;
    if (!from || !into) throw std::runtime_error("not a sub-task and a task");
    // The tree's own links, reached as a derived class reaches them.
    struct Links : TaskTreeNode {
      static void move(TaskTreeNode* node, TaskTreeNode* from, TaskTreeNode* into) {
        static_cast<Links*>(from)->fSubNodes.remove(std::uint32_t(from->indexOfSubNode(node->getId())), false);
        static_cast<Links*>(into)->fSubNodes.append(node);
        static_cast<Links*>(node)->fParent = into;
      }
    };
    inBlock([&] {
      for (TaskTreeNode* changed : {from, into, task}) changed->SyncObject::beginModify();
      Links::move(task, from, into);
      for (TaskTreeNode* changed : {from, into, task}) changed->SyncObject::markModified();
    });
    return {};
  }
  if (command == "add-link") {
    // add-link <predecessor> <successor>: an end-to-start link, both tasks
    // checked out for it and checked in again.
    arguments(2);
    auto* predecessor = dynamic_cast<TaskTreeNode*>(s.object(w[1]));
    auto* successor = dynamic_cast<TaskTreeNode*>(s.object(w[2]));
    if (!predecessor || !successor) throw std::runtime_error("not two tasks");
    s.logic.checkout(predecessor);
    s.logic.checkout(successor);
    inBlock([&] { TaskLinks::addPredecessor(successor, predecessor, TaskLink::EndToStart, ""); });
    s.logic.checkin(successor, false, false);
    s.logic.checkin(predecessor, false, false);
    SyncObject* link = successor->predecessorCount() ? successor->predecessor(successor->predecessorCount() - 1) : nullptr;
    return " link=" + hex(link ? SynchroLogic::serverIdOf(link) : 0);
  }
  if (command == "remove-task") {
    // remove-task <task>: the task with its sub-tasks, links and to-dos, as
    // the project window's Remove does; the parent checked out and in.
    arguments(1);
    auto* task = dynamic_cast<TaskTreeNode*>(s.object(w[1]));
    TaskTreeNode* parent = task ? task->parent() : nullptr;
    if (!parent) throw std::runtime_error("not a sub-task");
    s.logic.checkout(parent);
    s.logic.checkout(task);
    inBlock([&] { task->deleteThis(); });
    s.logic.checkin(parent, false, false);
    return {};
  }
  if (command == "add-document") {
    // add-document <task> [<text>]: a file document of the task, holding
    // the text and named by it when given, the task checked out for it;
    // both checked in ("document=<id> extra=<id> content=<id>").
    if (w.size() != 2 && w.size() != 3) throw std::runtime_error("usage: add-document takes 1 or 2");
    auto* task = dynamic_cast<TaskTreeNode*>(s.object(w[1]));
    if (!task) throw std::runtime_error("not a task");
    const std::string text = w.size() == 3 ? w[2] : std::string();
    s.logic.checkout(task);
    TaskDocument* document = nullptr;
    try {
      inBlock([&] {
        document = new (s.storage.get()) TaskDocument(task, "", "Text", "txt", 1);
        task->addDocument(document);
        if (!text.empty()) writeContent(document->getContentBlob(), text);
        document->setName(text.empty() ? "Notes" : text.c_str());
      });
      s.logic.checkin(document, false, false);
      s.logic.checkin(task, false, false);
    } catch (...) {
      s.undoQuietly(task);
      throw;
    }
    return " document=" + hex(SynchroLogic::serverIdOf(document)) +
           " extra=" + hex(SynchroLogic::serverIdOf(document->extra())) +
           " content=" + hex(SynchroLogic::serverIdOf(document->contentObject()));
  }
  if (command == "add-file-document") {
    // add-file-document <task> <name> <text>: a file document <name>.txt
    // holding the text and a line end as the real client stores a file,
    // the task checked out for it; both checked in ("document=<id>").
    arguments(3);
    auto* task = dynamic_cast<TaskTreeNode*>(s.object(w[1]));
    if (!task) throw std::runtime_error("not a task");
    const std::string source = s.folder + "/file-document-source";
    std::ofstream(source, std::ios::binary) << w[3] << "\n";
    s.logic.checkout(task);
    TaskDocument* document = nullptr;
    try {
      inBlock([&] {
        document = new (s.storage.get()) TaskDocument(task, w[2].c_str(), "Text", (w[2] + ".txt").c_str(), 1);
        task->addDocument(document);
        DocumentContent::storeFileContent(&document->getContentBlob(), source);
      });
      s.logic.checkin(document, false, false);
      s.logic.checkin(task, false, false);
    } catch (...) {
      s.undoQuietly(task);
      throw;
    }
    return " document=" + hex(SynchroLogic::serverIdOf(document));
  }
  if (command == "add-org-unit") {
    // add-org-unit <name>: a unit under the organisation structure's root,
    // as the structure window's Add does ("unit=<id> templates=<id>": its
    // folder of document templates).
    arguments(1);
    auto* root = dynamic_cast<OrgStructNode*>(s.host.root->common()->orgStructRoot());
    if (!root) throw std::runtime_error("no organisation structure");
    OrgStructNode* unit = nullptr;
    inBlock([&] {
      unit = new (s.storage.get()) OrgStructNode();
      root->addSubNode(unit);
      unit->setName(w[1].c_str());
    });
    return " unit=" + hex(SynchroLogic::serverIdOf(unit)) +
           " templates=" + hex(SynchroLogic::serverIdOf(unit->getDocumentTemplatesFolder())) +
           " taskTemplates=" + hex(SynchroLogic::serverIdOf(unit->getTaskTemplatesFolder()));
  }
  if (command == "save-template") {
    // save-template <task> <folder>: the task saved as a template with its
    // assignments, as the project window's Save as Template does
    // ("template=<id> assignments=<id> assignment=<id>").
    arguments(2);
    auto* task = dynamic_cast<TaskTreeNode*>(s.object(w[1]));
    auto* folder = dynamic_cast<SyncObjectFolder*>(s.object(w[2]));
    if (!task || !folder) throw std::runtime_error("not a task and a folder");
    TaskTreeNode* copy = nullptr;
    inBlock([&] {
      Vexil::Odb::OdbObject::DuplicateParams params;
      fillTaskCopyParams(params, false, false);
      auto* group = new (s.storage.get()) Vexil::Sync::SyncGroupId();
      DuplicateOptions& options = copyOptions(params);
      options.instantiate = 0;
      options.includeAssignments = 1;
      options.asIndividuals = 1;
      options.targetGroupId = group->getId();
      copy = dynamic_cast<TaskTreeNode*>(task->duplicateObjectSet(params, group, s.storage.get()));
      if (!copy) throw std::runtime_error("not copied");
      copy->checkoutInProject(InProjCheckoutable::currentAccountId(), 0, true);
      copy->setGroupId(folder->groupId());
      folder->append(copy, true);
      copy->setName("Template");
    });
    TemplateAssignmentList* assignments = copy->todoList() ? copy->todoList()->templateAssignments() : nullptr;
    return " template=" + hex(SynchroLogic::serverIdOf(copy)) + " assignments=" +
           hex(assignments ? SynchroLogic::serverIdOf(assignments) : 0) + " assignment=" +
           hex(assignments && assignments->size() ? SynchroLogic::serverIdOf(assignments->at(0)) : 0);
  }
  if (command == "insert-template") {
    // insert-template <template's task> <task>: the template copied under
    // the task (checked out for it) with its documents and links, as the
    // project window's Insert Task From Template does; both checked in
    // ("task=<id>").
    arguments(2);
    auto* templateTop = dynamic_cast<TaskTreeNode*>(s.object(w[1]));
    auto* current = dynamic_cast<TaskTreeNode*>(s.object(w[2]));
    Project* project = current ? current->getProject() : nullptr;
    if (!templateTop || !project) throw std::runtime_error("not a template and a task");
    s.logic.checkout(current);
    TaskTreeNode* copy = nullptr;
    try {
      inBlock([&] {
        Vexil::Odb::OdbObject::DuplicateParams params;
        fillTaskCopyParams(params, true, true);
        DuplicateOptions& options = copyOptions(params);
        options.instantiate = 1;
        options.includeAssignments = 0;
        options.targetProjectId = project->getId();
        auto* group = dynamic_cast<Vexil::Sync::SyncGroupId*>(s.storage->findObject(current->groupId()));
        copy = dynamic_cast<TaskTreeNode*>(templateTop->duplicateObjectSet(params, group));
        if (!copy) throw std::runtime_error("not copied");
        current->addSubNode(copy);
        copy->setName("Inserted");
      });
      s.logic.checkin(copy, false, false);
      s.logic.checkin(current, false, false);
    } catch (...) {
      s.undoQuietly(current);
      throw;
    }
    return " task=" + hex(SynchroLogic::serverIdOf(copy));
  }
  if (command == "copy-project" || command == "import-project") {
    // copy-project <project>: a new project copied from it with its
    // documents and links, as New Project from a template does;
    // import-project <project>: the project written to a project file and
    // read back as a new project, as Export and Import do. Either is then
    // added to the server ("project=<id>").
    arguments(1);
    auto* source = dynamic_cast<Project*>(s.object(w[1]));
    if (!source) throw std::runtime_error("not a project");
    s.logic.refreshProjectFromServer(source);
    Project* copy = nullptr;
    const auto duplicate = [&](Project* from, bool asTemplate) {
      inBlock([&] {
        Vexil::Odb::OdbObject::DuplicateParams params;
        params.clearFlags();
        if (asTemplate)
          for (std::uint16_t id : {TaskAssignment::classDescriptor.classId(), DocRevision::classDescriptor.classId(),
                                   TodoElem::classDescriptor.classId(), AccessRightList::classDescriptor.classId()})
            params.excludedClasses.insert(id);
        copyOptions(params).instantiate = 1;
        auto* group = new (s.storage.get()) Vexil::Sync::SyncGroupId();
        copy = dynamic_cast<Project*>(from->duplicateObjectSet(params, group, s.storage.get()));
        if (!copy) throw std::runtime_error("not copied");
        copy->postTemplateCreate();
        copy->setName(asTemplate ? "Copy" : "Imported");
      });
    };
    if (command == "copy-project") {
      duplicate(source, true);
    } else {
      const std::string path = s.folder + "/export.tpf";
      const std::uint8_t uuid[16] = {};
      AppLogic::writeProjectFile(source, uuid, path);
      AppLogic::readProjectFile(path, [&](Project* exported) { duplicate(exported, false); });
    }
    s.logic.addProjectToServer(copy);
    s.logic.checkin(copy->taskTreeRoot(), false, false);
    return " project=" + hex(SynchroLogic::serverIdOf(copy));
  }
  if (command == "add-group") {
    // add-group <name>: a group of no rights, as the accounts dialog's New
    // Group makes it ("group=<id>").
    arguments(1);
    auto* accounts = dynamic_cast<Accounts*>(s.host.root->common()->accounts());
    AccountGroup* group = nullptr;
    inBlock([&] {
      group = new (s.storage.get()) AccountGroup(accounts, w[1].c_str());
      if (!accounts->addGroup(group)) throw std::runtime_error("group exists");
    });
    return " group=" + hex(SynchroLogic::serverIdOf(group));
  }
  if (command == "add-template") {
    // add-template <document> <folder>: the document saved as a template
    // into the folder, as the task window's Save as Template does
    // ("template=<id>").
    arguments(2);
    auto* document = dynamic_cast<TaskDocument*>(s.object(w[1]));
    auto* folder = dynamic_cast<SyncObjectFolder*>(s.object(w[2]));
    if (!document || !folder) throw std::runtime_error("not a document and a folder");
    DocTemplate* made = nullptr;
    inBlock([&] {
      made = new (s.storage.get()) DocTemplate(folder->groupId(), document->name().c_str(),
                                               document->typeName().c_str(), document->fileName().c_str(),
                                               document->isFileDocument(), document->getContentBlob());
      folder->append(made, true);
    });
    return " template=" + hex(SynchroLogic::serverIdOf(made));
  }
  if (command == "add-designs") {
    // add-designs: a table report design and a summary design, as their
    // lists' Create buttons make them ("table=<id> summary=<id>").
    arguments(0);
    auto* tables = dynamic_cast<IterReportDesignList*>(s.host.root->common()->iterReportDesigns());
    auto* summaries = dynamic_cast<SummaryReportDesignList*>(s.host.root->common()->summaryReportDesigns());
    if (!tables || !summaries) throw std::runtime_error("no design lists");
    IterReportDesign* table = nullptr;
    SummaryReportDesign* summary = nullptr;
    inBlock([&] {
      table = new (s.storage.get()) IterReportDesign(tables->groupId());
      table->setTitle("Report");
      tables->append(table);
      summary = new (s.storage.get()) SummaryReportDesign(summaries->groupId());
      summaries->append(summary);
      summary->setTitle("Summary");
    });
    return " table=" + hex(SynchroLogic::serverIdOf(table)) + " summary=" + hex(SynchroLogic::serverIdOf(summary));
  }
  if (command == "revise-document") {
    // revise-document <document> <text>: new content, the old one kept as
    // a revision, as saving a checked-out document does
    // ("revisions=<count>").
    arguments(2);
    auto* document = dynamic_cast<TaskDocument*>(s.object(w[1]));
    if (!document) throw std::runtime_error("not a document");
    s.logic.checkout(document);
    try {
      inBlock([&] {
        document->beginNewRevision();
        writeContent(document->getContentBlob(), w[2]);
      });
      s.logic.checkin(document, false, false);
    } catch (...) {
      s.undoQuietly(document);
      throw;
    }
    return " revisions=" + std::to_string(document->revisionCount());
  }
  if (command == "refresh") {
    arguments(0);
    s.logic.refreshDatabase();
    return {};
  }
  if (command == "subtasks") {
    // subtasks <task>: the ids of its sub-tasks as this profile has them.
    arguments(1);
    auto* task = dynamic_cast<TaskTreeNode*>(s.object(w[1]));
    if (!task) throw std::runtime_error("not a task");
    std::string text;
    for (int i = 0; i < task->subNodeCount(); ++i)
      if (auto* sub = dynamic_cast<TaskTreeNode*>(task->subNode(i))) text += " " + hex(SynchroLogic::serverIdOf(sub));
    return " subtasks=[" + text + "]";
  }
  if (command == "dump") {
    // dump <file>: every object this profile reaches from its root, one
    // line each: server id, class and its whole image (every field, the
    // references as server ids, blob contents included), in id order.
    arguments(1);
    return " objects=" + std::to_string(s.dump(w[1]));
  }
  // ---- hostile puts: changes the client's own rules never make, as a
  // peer speaking the protocol could send them ----
  if (command == "find") {
    // find <class>: the server ids of this profile's objects of the class.
    arguments(1);
    std::string text;
    // The local ids from 1, the server's from their first.
    for (std::uint32_t first : {1u, 0x08000001u})
      for (std::uint32_t id = first, misses = 0; misses < 4096; ++id) {
        if (s.storage->checkId(id) != Vexil::Odb::OdbStorage::isAllocatedId) {
          ++misses;
          continue;
        }
        misses = 0;
        Vexil::Odb::OdbObject* object = s.storage->findObject(id);
        const auto* descriptor = object ? s.storage->classOf(object) : nullptr;
        if (descriptor && w[1] == descriptor->name && s.storage->hasMasterId(id))
          text += (text.empty() ? "" : ",") + hex(s.storage->getMasterId(id));
      }
    return " ids=" + text;
  }
  if (command == "parts") {
    // parts <project, task, account, document or to-do>: the server ids of
    // what it holds.
    arguments(1);
    SyncObject* object = s.object(w[1]);
    const auto id = [&](const Vexil::Odb::OdbObject* o) {
      return hex(o && s.storage->hasMasterId(o->getId()) ? s.storage->getMasterId(o->getId()) : 0);
    };
    if (auto* project = dynamic_cast<Project*>(object)) {
      s.logic.refreshProjectFromServer(project);
      return " options=" + id(project->options()) + " list=" + id(project->options()->accessRights()) +
             " root=" + id(project->taskTreeRoot()) + " calendar=" + id(project->workingTime()) +
             " log=" + id(project->rawLog()) + " folder=" + id(project->folder()) +
             " attributes=" + id(project->taskAttributes()) + " details=" + id(project->options()->accountParams()) + " group=" + hex(s.storage->getMasterId(project->groupId()));
    }
    s.logic.refreshObject(object);
    if (auto* task = dynamic_cast<TaskTreeNode*>(object)) {
      TaskTreeNodeExtra* extra = task->getExtra();
      if (extra) s.logic.refreshObject(extra);
      return " extra=" + id(extra) + " list=" + id(extra ? extra->accessRights() : nullptr) +
             " todos=" + id(task->todoList()) + " root=" + id(task->root()) + " parent=" + id(task->parent()) +
             " assignments=" + id(task->assignments());
    }
    if (auto* account = dynamic_cast<Account*>(object))
      return " group=" + hex(s.storage->getMasterId(account->groupId())) + " todolist=" + id(account->todoList()) + " details=" + id(account->customDetails()) +
             " notes=" + id(account->notifications()) +
             " timesheet=" + id(account->todoList() ? account->todoList()->timesheetBlob() : nullptr);
    if (auto* document = dynamic_cast<TaskDocument*>(object))
      return " revision=" + id(document->revisionCount() ? document->revision(0) : nullptr) +
             " revisions=" + std::to_string(document->revisionCount()) + " content=" + id(document->contentObject()) +
             " extra=" + id(document->extra());
    if (auto* todo = dynamic_cast<TodoElem*>(object))
      return " register=" + id(todo->notifyRegister()) + " timesheet=" + id(todo->timesheet());
    throw std::runtime_error("no parts");
  }
  if (command == "disable") {
    // disable <account>: disabled, and no log-in right any more.
    arguments(1);
    auto* account = dynamic_cast<Account*>(s.object(w[1]));
    if (!account) throw std::runtime_error("not an account");
    inBlock([&] {
      account->setDisabled(true);
      account->setCanLogIn(Account::rsNo);
    });
    return {};
  }
  if (command == "touch") {
    // touch <id>: the object sent back as it is, a change of it; fetched
    // first when this profile never had it.
    arguments(1);
    if (w[1].rfind("login:", 0) != 0 && !s.storage->hasMasterId(idOf(w[1]))) s.logic.getObjectRecursive(idOf(w[1]));
    SyncObject* object = s.object(w[1]);
    inBlock([&] {
      object->SyncObject::beginModify();
      object->SyncObject::markModified();
    });
    return {};
  }
  if (command == "swap-ref" || command == "force-checkin-swap") {
    // swap-ref <id> <old target> <new target or 0>: the first reference to
    // the old target in the object's image points at the new one instead;
    // force-checkin-swap does so in an administrator's forced check-in.
    arguments(3);
    // A target this profile never read is fetched first.
    for (std::size_t i : {std::size_t(2), std::size_t(3)})
      if (w[i] != "0" && w[i].rfind("login:", 0) != 0 && !s.storage->hasMasterId(idOf(w[i])))
        s.logic.getObjectRecursive(idOf(w[i]));
    SyncObject* object = s.object(w[1]);
    const std::uint32_t from = s.object(w[2])->getId();
    const std::uint32_t to = w[3] == "0" ? 0 : s.object(w[3])->getId();
    inBlock([&] {
      object->SyncObject::beginModify();
      if (command == "force-checkin-swap") {
        auto* held = dynamic_cast<Vexil::Sync::SyncCheckoutable*>(object);
        if (!held || !held->overrideCheckin()) throw std::runtime_error("not held");
      }
      s.swapReference(object, from, to);
      object->SyncObject::markModified();
    });
    return {};
  }
  if (command == "repoint") {
    // repoint <id> <old target or #index> <new target or 0>: the first
    // reference to the old target (or reference <index> in image order),
    // an own field or a list entry, names the new one.
    arguments(3);
    for (std::size_t i : {std::size_t(2), std::size_t(3)})
      if (w[i] != "0" && w[i][0] != '#' && w[i].rfind("login:", 0) != 0 && !s.storage->hasMasterId(idOf(w[i])))
        s.logic.getObjectRecursive(idOf(w[i]));
    SyncObject* object = s.object(w[1]);
    const std::uint32_t to = w[3] == "0" ? 0 : s.object(w[3])->getId();
    std::uint32_t index = 0;
    if (w[2][0] == '#') {
      index = std::uint32_t(std::stoul(w[2].substr(1)));
    } else {
      const std::uint32_t from = s.object(w[2])->getId();
      const auto slots = s.idSlots(object);
      while (index < slots.size() && slots[index]->id != from) ++index;
    }
    inBlock([&] {
      object->SyncObject::beginModify();
      s.repoint(object, index, to);
      object->SyncObject::markModified();
    });
    return {};
  }
  if (command == "refs") {
    // refs <id>: what the object's fields and lists name, in image order:
    // "ids=<id>:<class>,..." (0 for none, "?" for a class not known here).
    arguments(1);
    if (w[1].rfind("login:", 0) != 0 && !s.storage->hasMasterId(idOf(w[1]))) s.logic.getObjectRecursive(idOf(w[1]));
    SyncObject* object = s.object(w[1]);
    s.logic.refreshObject(object);
    const auto slots = s.idSlots(object);
    std::string text;
    for (std::uint32_t i = 0; i < slots.size(); ++i) {
      const std::uint32_t id = slots[i]->id;
      const Vexil::Odb::OdbObject* target =
          id && s.storage->checkId(id) == Vexil::Odb::OdbStorage::isAllocatedId ? s.storage->findObject(id) : nullptr;
      text += std::string(i ? "," : "") + hex(id && s.storage->hasMasterId(id) ? s.storage->getMasterId(id) : 0) +
              ":" + (target ? s.storage->classOf(target)->name : id ? "?" : "-");
    }
    return " class=" + std::string(s.storage->classOf(object)->name) + " ids=" + text;
  }
  if (command == "add-entry") {
    // add-entry <holder> <list> <entry>: the entry appended to the holder's
    // list (0: its first list member, 1: its second), a list of ids, the
    // entry left in its own group and not sent.
    arguments(3);
    if (!s.storage->hasMasterId(idOf(w[3]))) s.logic.getObjectRecursive(idOf(w[3]));
    SyncObject* holder = s.object(w[1]);
    SyncObject* entry = s.object(w[3]);
    const auto blocks = s.listBlocks(holder);
    const std::size_t which = std::stoul(w[2]);
    if (which >= blocks.size()) throw std::runtime_error("no such list");
    inBlock([&] {
      holder->SyncObject::beginModify();
      // The id vector's bytes: capacity and size before its block pointer.
      auto* list = reinterpret_cast<Vexil::Odb::OdbPtrVectorBase*>(reinterpret_cast<char*>(blocks[which]) - 8);
      list->append(entry);
      holder->SyncObject::markModified();
    });
    return {};
  }
  if (command == "new-template-list") {
    // new-template-list <task's to-do list>: a new, empty template
    // assignment list in the list's group takes the place of its own.
    arguments(1);
    auto* todos = dynamic_cast<TaskTodoList*>(s.object(w[1]));
    if (!todos) throw std::runtime_error("not a task's to-do list");
    std::uint32_t made = 0;
    inBlock([&] {
      auto* list = new (s.storage.get()) TemplateAssignmentList(todos->groupId());
      made = list->getId();
      todos->beginModify();
      // The to-do list's template-assignment field (the stored layout).
      constexpr std::size_t kTemplateField = 93;
      std::memcpy(reinterpret_cast<char*>(static_cast<Vexil::Odb::OdbObject*>(todos)) + kTemplateField, &made, 4);
      todos->markModified();
    });
    return " list=" + hex(s.storage->hasMasterId(made) ? s.storage->getMasterId(made) : 0);
  }
  if (command == "hold-as") {
    // hold-as <id> <holder>: the object sent checked out in the holder's
    // name (any object: an account, a project).
    arguments(2);
    if (w[2].rfind("login:", 0) != 0 && !s.storage->hasMasterId(idOf(w[2]))) s.logic.getObjectRecursive(idOf(w[2]));
    auto* held = dynamic_cast<Vexil::Sync::SyncCheckoutable*>(s.object(w[1]));
    if (!held) throw std::runtime_error("not checkoutable");
    const std::uint32_t holder = s.object(w[2])->getId();
    inBlock([&] {
      held->SyncObject::beginModify();
      using Layout = Vexil::Sync::SyncCheckoutableLayout;
      auto* bytes = reinterpret_cast<unsigned char*>(static_cast<Vexil::Odb::OdbObject*>(held));
      bytes[Layout::checkedOut] = 1;
      std::memcpy(bytes + Layout::owner, &holder, 4);
      held->SyncObject::markModified();
    });
    return {};
  }
  if (command == "release") {
    // release <id>: the object sent with its check-out flag cleared, its
    // holder and check-out value as they are (another's hold let go).
    arguments(1);
    auto* held = dynamic_cast<Vexil::Sync::SyncCheckoutable*>(s.object(w[1]));
    if (!held) throw std::runtime_error("not checkoutable");
    inBlock([&] {
      held->SyncObject::beginModify();
      reinterpret_cast<unsigned char*>(static_cast<Vexil::Odb::OdbObject*>(held))[Vexil::Sync::SyncCheckoutableLayout::checkedOut] = 0;
      held->SyncObject::markModified();
    });
    return {};
  }
  if (command == "join-group") {
    // join-group <account> <group name>
    arguments(2);
    auto* account = dynamic_cast<Account*>(s.object(w[1]));
    auto* accounts = dynamic_cast<Accounts*>(s.host.root->common()->accounts());
    AccountGroup* group = accounts ? accounts->findGroup(w[2].c_str()) : nullptr;
    if (!account || !group) throw std::runtime_error("no account or group");
    inBlock([&] { account->addGroup(group); });
    return {};
  }
  if (command == "leave-group") {
    // leave-group <account> <group name>: out of the group, and of the
    // rights it gave
    arguments(2);
    auto* account = dynamic_cast<Account*>(s.object(w[1]));
    auto* accounts = dynamic_cast<Accounts*>(s.host.root->common()->accounts());
    AccountGroup* group = accounts ? accounts->findGroup(w[2].c_str()) : nullptr;
    if (!account || !group || !account->isInGroup(group)) throw std::runtime_error("no account in that group");
    inBlock([&] { account->removeGroup(group); });
    return {};
  }
  if (command == "list-approval") {
    // list-approval <account> <object>: the object joins the account's
    // list of to-dos to approve, whatever it is and however often.
    arguments(2);
    auto* account = dynamic_cast<Account*>(s.object(w[1]));
    SyncObject* object = s.object(w[2]);
    if (!account) throw std::runtime_error("not an account");
    inBlock([&] { account->appendTodoToApprove(object); });
    return {};
  }
  if (command == "approval-list") {
    // approval-list <account>: the ids in the account's list as stored.
    arguments(1);
    auto* account = dynamic_cast<Account*>(s.object(w[1]));
    if (!account) throw std::runtime_error("not an account");
    s.logic.refreshObject(account);
    std::string text;
    for (std::uint32_t id : account->todoToApproveIds())
      text += (text.empty() ? "" : ",") + hex(s.storage->getMasterId(id));
    return " ids=" + text;
  }
  if (command == "password-kind") {
    // password-kind <account>: what this profile received of the account's
    // password ("hash", "empty" or "other").
    arguments(1);
    auto* account = dynamic_cast<Account*>(s.object(w[1]));
    if (!account) throw std::runtime_error("not an account");
    s.logic.refreshObject(account);
    const std::string stored = account->password().c_str();
    return std::string(" password=") + (stored.rfind("$pbkdf2", 0) == 0 ? "hash" : stored.empty() ? "empty" : "other");
  }
  if (command == "put-twice") {
    // put-twice <id>: one put that names and sends the object twice.
    arguments(1);
    SyncObject* object = s.object(w[1]);
    return s.givenUpPut(object, [&] {
      object->SyncObject::beginModify();
      object->SyncObject::markModified();
      const std::uint32_t id = s.storage->getMasterId(object->getId());
      const std::vector<std::uint8_t> image = s.image(object);
      return Put{{id, id}, {image, image}, {}};
    });
  }
  if (command == "put-unsent") {
    // put-unsent <named> <sent> <copied>: a put that names <named> and
    // <sent> and sends <sent> and a new copy of <copied>, never <named>.
    arguments(3);
    SyncObject* named = s.object(w[1]);
    SyncObject* sent = s.object(w[2]);
    SyncObject* copied = s.object(w[3]);
    return s.givenUpPut(sent, [&] {
      sent->SyncObject::beginModify();
      sent->SyncObject::markModified();
      std::vector<std::uint32_t> groups;
      for (SyncObject* other : {named, copied})
        if (other->groupId() != sent->groupId()) groups.push_back(s.storage->getMasterId(other->groupId()));
      return Put{{s.storage->getMasterId(named->getId()), s.storage->getMasterId(sent->getId())},
                 {s.image(sent), s.copyImage(copied)},
                 groups};
    });
  }
  if (command == "try-put") {
    // try-put create <id>: a new object of its class, a copy of it under
    // an id of this client, in its group, without its records; try-put remove <id> <holder>:
    // the holder sent without its reference to the object (out of its list,
    // or the reference 0). The server's verdict, then given up on both sides.
    // try-put grant <list> <account> <right>: the access list alone, with
    // the account's entry set (given up like the others).
    if (w.size() == 5 && w[1] == "grant") {
      auto* list = dynamic_cast<AccessRightList*>(s.object(w[2]));
      const std::uint32_t account = s.object(w[3])->getId();
      if (!list) throw std::runtime_error("not an access list");
      return s.givenUpPut(list, [&] {
        // The account's record learns of it here too; only the list is sent.
        list->setRight(account, std::uint32_t(std::stoul(w[4])), list);
        return Put{{s.storage->getMasterId(list->getId())}, {s.image(list)}, {}};
      });
    }
    if (w.size() < 3 || (w[1] == "create") != (w.size() == 3) || (w[1] != "create" && w[1] != "remove"))
      throw std::runtime_error("usage: try-put create <id> | try-put remove <id> <holder> | try-put grant <list> <account> <right>");
    if (w[2].rfind("login:", 0) != 0 && !s.storage->hasMasterId(idOf(w[2]))) s.logic.getObjectRecursive(idOf(w[2]));
    SyncObject* object = s.object(w[2]);
    if (w[1] == "create")
      return s.givenUpPut(object, [&] { return Put{{kCopyId}, {s.copyImage(object, true)}, {}}; });
    SyncObject* holder = s.object(w[3]);
    return s.givenUpPut(holder, [&] {
      holder->SyncObject::beginModify();
      s.detach(holder, object);
      holder->SyncObject::markModified();
      return Put{{s.storage->getMasterId(holder->getId())}, {s.image(holder)}, {}};
    });
  }
  if (command == "together") {
    // together <command> ; <command> ...: the changing commands in one
    // client transaction, sent to the server as one put.
    std::vector<std::vector<std::string>> parts(1);
    for (std::size_t i = 1; i < w.size(); ++i) {
      if (w[i] == ";")
        parts.emplace_back();
      else
        parts.back().push_back(w[i]);
    }
    std::string answers;
    inBlock([&] {
      answers.clear();
      for (const auto& part : parts)
        if (!part.empty()) answers += dispatch(part);
    });
    return answers;
  }
  if (command == "raw-entries") {
    // raw-entries <list> <account>:<right>,...: the access list's entries
    // become these as they stand (an account may come twice); no account's
    // record learns of it.
    arguments(2);
    auto* list = dynamic_cast<AccessRightList*>(s.object(w[1]));
    if (!list) throw std::runtime_error("not an access list");
    std::vector<AccessRightList::TaskAccessItem> items;
    std::istringstream entries(w[2]);
    for (std::string entry; std::getline(entries, entry, ',');) {
      const std::size_t colon = entry.rfind(':');
      if (colon == std::string::npos) throw std::runtime_error("not <account>:<right>: " + entry);
      items.push_back({s.object(entry.substr(0, colon))->getId(), std::uint32_t(std::stoul(entry.substr(colon + 1)))});
    }
    static_assert(sizeof(AccessRightList) == sizeof(SyncObject) + 12, "the entries follow the base");
    inBlock([&] {
      list->beginModify();
      auto& vector = *reinterpret_cast<Vexil::Odb::OdbIdStructVector<AccessRightList::TaskAccessItem>*>(
          reinterpret_cast<unsigned char*>(static_cast<Vexil::Odb::OdbObject*>(list)) + sizeof(SyncObject));
      vector.clear();
      for (const auto& item : items) vector.pushBack(item);
      list->markModified();
    });
    return {};
  }
  if (command == "detach") {
    // detach <holder> <object>: the holder without its reference to the
    // object (out of its list, or the reference 0), sent as a change.
    arguments(2);
    SyncObject* holder = s.object(w[1]);
    SyncObject* object = s.object(w[2]);
    inBlock([&] {
      holder->SyncObject::beginModify();
      s.detach(holder, object);
      holder->SyncObject::markModified();
    });
    return {};
  }
  if (command == "adopt") {
    // adopt <task> <sub-task>: the sub-task added to the task's sub-tasks,
    // its own parent left as it is, sent as a change of the task.
    arguments(2);
    auto* task = dynamic_cast<TaskTreeNode*>(s.object(w[1]));
    auto* sub = dynamic_cast<TaskTreeNode*>(s.object(w[2]));
    if (!task || !sub) throw std::runtime_error("not two tasks");
    // The tree's own list, reached as a derived class reaches it.
    struct SubTasks : TaskTreeNode {
      static Vexil::Odb::OdbObjPtrVector<TaskTreeNode>& of(TaskTreeNode* node) {
        return static_cast<SubTasks*>(node)->fSubNodes;
      }
    };
    inBlock([&] {
      task->SyncObject::beginModify();
      SubTasks::of(task).append(sub);
      task->SyncObject::markModified();
    });
    return {};
  }
  if (command == "clear-day") {
    // clear-day <timesheet> <yyyy-mm-dd>: the day's value gone.
    arguments(2);
    auto* timesheet = dynamic_cast<TaskTimesheet*>(s.object(w[1]));
    if (!timesheet) throw std::runtime_error("not a timesheet");
    inBlock([&] {
      timesheet->beginModify();
      timesheet->clearDay(dateOf(w[2]));
      timesheet->markModified();
    });
    return {};
  }
  if (command == "add-kind") {
    // add-kind <name>: a timesheet value kind of time, as the administrator's
    // kinds dialog makes it, marked used ("kind=<code>").
    arguments(1);
    TimesheetValueDescr* kind = nullptr;
    inBlock([&] {
      auto* common = DatabaseRoot::commonOf(s.storage.get());
      kind = common ? common->timesheetValueDescrs()->createDescr() : nullptr;
      if (!kind) throw std::runtime_error("no kind made");
      kind->setName(w[1].c_str());
      kind->setType(TimesheetValueDescr::vtTime);
      kind->setIncludeInTotal(true);
      // Used already: a member's first booking of it need not mark it so.
      kind->setUsed(true);
    });
    return " kind=" + std::to_string(kind->code());
  }
  if (command == "set-record") {
    // set-record <todo> <yyyy-mm-dd> <minutes>: the day's first value
    // rewritten where it is kept (for a day of several kinds, a record of
    // the account's record table), nothing else changed.
    arguments(3);
    auto* todo = dynamic_cast<TodoElem*>(s.object(w[1]));
    if (!todo) throw std::runtime_error("not a to-do");
    const auto time = Vexil::DateTime::GTimeDuration::minutes(std::stoi(w[3]));
    inBlock([&] {
      AppLogic::TimesheetAccessManager* manager = AppLogic::TimesheetAccessManager::get(todo->account());
      struct Release {
        AppLogic::TimesheetAccessManager* m;
        ~Release() { AppLogic::TimesheetAccessManager::release(m); }
      } release{manager};
      AppLogic::TimesheetAccessManager::MultiValueIter values(manager, todo, dateOf(w[2]));
      if (!values.isValid()) throw std::runtime_error("no value that day");
      values.setValue(Vexil::Containers::PolyVar(time));
    });
    return {};
  }
  if (command == "set-day") {
    // set-day <todo> <yyyy-mm-dd> <minutes>: the day's time written straight
    // into the to-do's timesheet (made when it has none), the day left as
    // pending or approved as it was, as no command of the client writes it.
    arguments(3);
    auto* todo = dynamic_cast<TodoElem*>(s.object(w[1]));
    if (!todo) throw std::runtime_error("not a to-do");
    const auto time = Vexil::DateTime::GTimeDuration::minutes(std::stoi(w[3]));
    inBlock([&] {
      auto* common = DatabaseRoot::commonOf(s.storage.get());
      TimesheetValueDescr* kind = common ? common->timesheetValueDescrs()->defaultDescr() : nullptr;
      if (!kind) throw std::runtime_error("no time value kind");
      todo->ensureTimesheet();
      TaskTimesheet* sheet = todo->timesheet();
      sheet->beginModify();
      sheet->setValue(dateOf(w[2]), kind->code(),
                      TaskTimesheet::encodeValue(s.storage.get(), kind->code(), Vexil::Containers::PolyVar(time)));
      sheet->markModified();
    });
    return {};
  }
  if (command == "add-planned") {
    // add-planned <task's to-do list> <minutes>: its planned total and its
    // ancestors' grow, no to-do changing.
    arguments(2);
    auto* list = dynamic_cast<TaskTodoList*>(s.object(w[1]));
    if (!list) throw std::runtime_error("not a task's to-do list");
    inBlock([&] { list->addPlannedEffort(DurationValue(Vexil::DateTime::GTimeDuration::minutes(std::stoi(w[2])), 1)); });
    return {};
  }
  if (command == "approve-day") {
    // approve-day <todo> <yyyy-mm-dd>: the day's booked time moves into the
    // to-date effort, as the approvals view's Approve Day does.
    arguments(2);
    auto* todo = dynamic_cast<TodoElem*>(s.object(w[1]));
    if (!todo) throw std::runtime_error("not a to-do");
    inBlock([&] { todo->approveTimesheet(dateOf(w[2]).dayNumber()); });
    return {};
  }
  if (command == "project-on-list") {
    // project-on-list <list>: a new project, filed nowhere, whose options
    // take the stored list, and an entry 2 for the sender added to that list.
    arguments(1);
    auto* list = dynamic_cast<AccessRightList*>(s.object(w[1]));
    Account* me = s.host.account;
    if (!list || !me) throw std::runtime_error("not an access list, or no account");
    inBlock([&] {
      auto* group = new (s.storage.get()) Vexil::Sync::SyncGroupId();
      auto* project = new (s.storage.get()) Project(group->getId());
      project->setName("Taken");
      project->setOnServer();
      ProjectOptions* options = project->options();
      AppLogic::AccessRights::instance().setAccess(project, me, 2);
      SyncObject* own = options->accessRights();
      if (!own) throw std::runtime_error("no list made");
      options->beginModify();
      s.swapReference(options, own->getId(), list->getId());
      options->markModified();
      std::string entries;
      for (std::uint32_t i = 0; i < list->getCount(); ++i) {
        std::uint32_t account = 0, right = 0;
        list->getAt(i, account, right);
        entries += hex(account) + ":" + std::to_string(right) + ",";
      }
      dispatch({"raw-entries", w[1], entries + hex(me->getId()) + ":2"});
    });
    return {};
  }
  if (command == "try-lock") {
    // try-lock group|object|fetch|put <id>: request 133 for the group, 132
    // for the object, 128 for the object with its lock flag, or a put that
    // lists the group and changes only the sender's own account; each in a
    // transaction given up at once ("status=<hex> [reason=<text>]").
    arguments(2);
    const std::uint32_t id = idOf(w[2]);
    if (w[1] == "put") {
      SyncObject* own = s.host.account;
      if (!own) throw std::runtime_error("no account");
      return s.givenUpPut(own, [&] {
        own->SyncObject::beginModify();
        own->SyncObject::markModified();
        return Put{{s.storage->getMasterId(own->getId())}, {s.image(own)}, {id}};
      });
    }
    if (w[1] != "group" && w[1] != "object" && w[1] != "fetch")
      throw std::runtime_error("usage: try-lock group|object|fetch|put <id>");
    s.logic.refreshDatabase();
    return s.givenUp([&] {
      if (w[1] == "fetch") {
        try {
          Vexil::Sync::SyncClientTransactMngr::instance().getObjectSync(id, true);
          return std::string(" status=0");
        } catch (const Vexil::Sync::SyncClientTransactMngr::Refused& refused) {
          return std::string(" status=FFFD reason=") + refused.message();
        }
      }
      auto& c = *s.logic.connection();
      c.writeU16(w[1] == "group" ? 133 : 132);
      c.writeU32(id);
      // A stamp past every change: the lock itself is asked for.
      c.writeStamp(Vexil::Sync::SyncTimeStamp::of(~std::uint64_t(0)));
      c.writeU32(0);
      return s.statusAnswer(c.readU16());
    });
  }
  if (command == "hold-lock") {
    // hold-lock group|object <id>: request 133 or 132 outside the client's
    // transactions, left open on the server with what it locked; a second
    // one answers what the server says to that transaction now.
    arguments(2);
    if (w[1] != "group" && w[1] != "object") throw std::runtime_error("usage: hold-lock group|object <id>");
    auto& c = *s.logic.connection();
    c.writeU16(w[1] == "group" ? 133 : 132);
    c.writeU32(idOf(w[2]));
    c.writeStamp(Vexil::Sync::SyncTimeStamp::of(~std::uint64_t(0)));
    c.writeU32(0);
    return s.statusAnswer(c.readU16());
  }
  if (command == "hold-group" || command == "let-go") {
    // hold-group <object>: request 133 for the object's group, the server's
    // transaction left open after it ("status=<hex>"); let-go: request 131,
    // which ends it.
    arguments(command == "let-go" ? 0 : 1);
    auto& c = *s.logic.connection();
    if (command == "let-go") {
      c.writeU16(131);
      return s.statusAnswer(c.readU16());
    }
    SyncObject* object = s.object(w[1]);
    c.writeU16(133);
    c.writeU32(s.storage->getMasterId(object->groupId()));
    c.writeStamp(Vexil::Sync::SyncTimeStamp::of(~std::uint64_t(0)));
    c.writeU32(0);
    return s.statusAnswer(c.readU16());
  }
  if (command == "hold-rename" || command == "commit-held") {
    // hold-rename <task> <name>: the task, checked out here, renamed in a
    // put of its own whose transaction is left open on the server (here it
    // is rolled back: the copy keeps its name); commit-held: request 130,
    // which ends it ("status=<hex>").
    arguments(command == "commit-held" ? 0 : 2);
    auto& c = *s.logic.connection();
    if (command == "commit-held") {
      c.writeU16(130);
      return s.statusAnswer(c.readU16());
    }
    auto* task = dynamic_cast<InProjCheckoutable*>(s.object(w[1]));
    if (!task || !task->isCheckedOut()) throw std::runtime_error("not a task checked out here");
    auto& manager = Vexil::Sync::SyncClientTransactMngr::instance();
    manager.beginTransaction();
    std::string answer;
    try {
      task->setName(w[2].c_str());
      if (manager.serverTouched()) throw std::runtime_error("the rename asked the server for a lock");
      c.writeU16(129);
      c.writeU32(1);
      c.writeU32(s.storage->getMasterId(task->groupId()));
      c.writeU32(1);
      c.writeU32(s.storage->getMasterId(task->getId()));
      std::uint16_t status = c.readU16();
      if (status == 0) {
        c.readStamp();
        const std::vector<std::uint8_t> image = s.image(task);
        c.write(image.data(), std::uint32_t(image.size()));
        status = c.readU16();
      }
      answer = s.statusAnswer(status);
    } catch (...) {
      manager.rollback();
      throw;
    }
    // Nothing of it went through the client's transaction: the server's
    // stays open.
    manager.rollback();
    return answer;
  }
  if (command == "certificate") {
    // certificate <login>: request 153 on the logged-in connection
    // ("status=<hex> [id=<certificate>]").
    arguments(1);
    auto& c = *s.logic.connection();
    c.writeU16(153);
    c.writeString(w[1]);
    const std::uint16_t status = c.readU16();
    if (status != 0) return " status=" + hex(status);
    std::uint8_t uuid[16];
    c.read(uuid, sizeof uuid);
    return " status=0 id=" + hex(c.readU32());
  }
  if (command == "move-task") {
    // move-task <task> up|down: one place among its siblings, the parent
    // checked out for it and in again, as Move Up and Move Down do.
    arguments(2);
    auto* task = dynamic_cast<TaskTreeNode*>(s.object(w[1]));
    TaskTreeNode* parent = task ? task->parent() : nullptr;
    if (!parent) throw std::runtime_error("not a sub-task");
    const int index = parent->indexOfSubNode(task->getId());
    s.whileHeld({parent}, [&] { inBlock([&] { parent->moveSubTask(std::uint32_t(index), w[2] == "up"); }); });
    return {};
  }
  if (command == "copy-task") {
    // copy-task <task or document> <target task>: Copy, then Paste onto the
    // target (checked out for it); the copy and the target then checked in
    // ("copy=<id>").
    arguments(2);
    auto* source = dynamic_cast<InProjCheckoutable*>(s.object(w[1]));
    auto* target = dynamic_cast<TaskTreeNode*>(s.object(w[2]));
    if (!source || !target) throw std::runtime_error("not a task or document and a task");
    const int tasksBefore = target->subNodeCount();
    const std::uint32_t documentsBefore = target->documentCount();
    SyncObject* copy = nullptr;
    s.whileHeld({target}, [&] {
      TaskClipboard::instance().copy(source);
      TaskClipboard::instance().paste(target);
      if (target->subNodeCount() > tasksBefore)
        copy = target->subNode(target->subNodeCount() - 1);
      else if (target->documentCount() > documentsBefore)
        copy = target->document(target->documentCount() - 1);
      if (!copy) throw std::runtime_error("nothing pasted");
      s.checkInHeld(copy);
    });
    return " copy=" + hex(SynchroLogic::serverIdOf(copy));
  }
  if (command == "remove-document" || command == "move-document") {
    // remove-document <document>, move-document <document> up|down: as the
    // project window's Remove and Move Up or Down on a document row, its
    // task checked out for it and in again.
    arguments(command == "remove-document" ? 1 : 2);
    auto* document = dynamic_cast<TaskDocument*>(s.object(w[1]));
    TaskTreeNode* task = document ? document->task() : nullptr;
    if (!task) throw std::runtime_error("not a task's document");
    s.whileHeld({task}, [&] {
      inBlock([&] {
        if (command == "remove-document") return task->removeDocumentById(document->getId());
        std::uint32_t index = 0;
        while (index < task->documentCount() && task->document(index) != document) ++index;
        task->moveDocument(index, w[2] == "up");
      });
    });
    return {};
  }
  if (command == "remove-link") {
    // remove-link <successor>: its first predecessor link gone, both ends
    // checked out for it and in again, as the predecessors dialog's Delete.
    arguments(1);
    auto* successor = dynamic_cast<TaskTreeNode*>(s.object(w[1]));
    TaskLink* link = successor ? TaskLinks::predecessorLink(successor, 0) : nullptr;
    TaskTreeNode* predecessor = link ? link->fromTask() : nullptr;
    if (!predecessor) throw std::runtime_error("no predecessor");
    s.whileHeld({successor, predecessor}, [&] { inBlock([&] { TaskLinks::destroyPredecessor(successor, 0u); }); });
    return {};
  }
  if (command == "remove-assignment") {
    // remove-assignment <task> <account>: the account's work assignment and
    // its to-dos, as the assignments dialog's Remove does (its question
    // answered Yes), the task checked out for it and in again.
    arguments(2);
    auto* task = dynamic_cast<TaskTreeNode*>(s.object(w[1]));
    SyncObject* account = s.object(w[2]);
    TaskAssignments* assignments = task ? task->assignments() : nullptr;
    TaskAssignment* assignment = nullptr;
    for (std::uint32_t i = 0; assignments && i < assignments->size(); ++i)
      if (assignments->at(i) && assignments->at(i)->account() == account) assignment = assignments->at(i);
    if (!assignment) throw std::runtime_error("no assignment of the account");
    s.whileHeld({task}, [&] { s.logic.removeAssignment(assignment); });
    return {};
  }
  if (command == "delete-todo") {
    // delete-todo <todo>: the to-do row removed in the project window, its
    // task checked out for it and in again.
    arguments(1);
    auto* todo = dynamic_cast<TodoElem*>(s.object(w[1]));
    TaskTreeNode* task = todo ? todo->getTask() : nullptr;
    if (!task) throw std::runtime_error("not a task's to-do");
    s.whileHeld({task}, [&] { inBlock([&] { delete todo; }); });
    return {};
  }
  if (command == "show") {
    // show <id>: the fields the rights guard, as the server has them now.
    arguments(1);
    return " " + s.show(s.object(w[1]));
  }
  if (command == "password") {
    arguments(1);
    s.logic.changePassword(w[1]);
    return {};
  }
  if (command == "online") {
    arguments(0);
    s.logic.setOnline();
    return {};
  }
  if (command == "disconnect") {
    arguments(0);
    s.logic.disconnect();
    return {};
  }
  throw std::runtime_error("unknown command " + command);
}

}  // namespace SynchroClient
