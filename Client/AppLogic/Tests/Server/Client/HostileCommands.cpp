// The test client's commands: puts written by hand, as a peer speaking the
// protocol could send them.
//
//   touch <id>                 the object sent back unchanged
//   swap-ref <id> <old> <new>  a reference of the object re-aimed (new 0: none)
//   force-checkin-swap <id> <old> <new>  the same in a forced check-in
//   repoint <id> <old>|#<n> <new>  the first reference to <old> (or the
//                              n-th), an own field or a list entry, names
//                              <new> (0: none)
//   add-entry <holder> <n> <entry>  the entry appended to the holder's n-th
//                              list of ids, not sent itself
//   new-template-list <task's to-do list>  a new, empty template
//                              assignment list in place of its own ("list=<id>")
//   hold-as <id> <holder>      the object sent checked out in the holder's name
//   release <id>               the object sent with its check-out flag
//                              cleared, holder and value kept
//   list-approval <account> <id>  any object into the account's approvals
//   put-twice <id>             one put naming and sending the object twice
//                              ("status=<hex> [reason=<text>]")
//   put-unsent <named> <sent> <copied>  a put naming <named> and <sent>
//                              that sends <sent> and a new copy of <copied>
//   try-put create <id>        a new copy of the object under a new id
//   try-put remove <id> <holder>  the holder without its reference to it
//   try-put grant <list> <account> <right>  the access list alone, the
//                              account's entry set
//                              (both answer as put-twice and are given up)
//   together <command> ; <command> ...  the changing commands sent as
//                              one put
//   raw-entries <list> <account>:<right>,...  the list's entries as given
//                              (an account may come twice), no account told
//   detach <holder> <object>   the holder without its reference, sent
//   adopt <task> <sub-task>    (hostile) the sub-task in the task's list, its
//                              own parent unchanged
//   project-on-list <list>     a new project, filed nowhere, whose options
//                              take the stored list, with the sender's
//                              entry 2 added to the list
//   set-pending <todo> <yyyy-mm-dd>[+<ms>],...  the to-do's pending days
//                              as given, in that order, each the day's
//                              start and the milliseconds after it
//   share-timesheet <task> <todo>  a new to-do of the to-do's account on
//                              the task naming its timesheet ("todo=<id>")
//   unlist-own <todo>, relist-own <todo>  the to-do out of (back into)
//                              this account's to-do list, itself unchanged
#include "SessionCommands.h"

#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "AccessRights.h"
#include "DbAccessRight.h"
#include "DbAccounts.h"
#include "ProjectModel.h"
#include "_OdbContainers.h"
#include "_SyncCheckoutable.h"
#include "SessionState.h"

// What no client command writes of a to-do: its pending days as they stand
// (any order, any time of day) and its timesheet's link.
struct TodoLayout {
  static auto& pendingDays(TodoElem* todo) { return todo->fPendingDays; }
  static auto& timesheet(TodoElem* todo) { return todo->fTimesheet; }
};

namespace SynchroClient {

void addHostileCommands(CommandTable& table) {
  table.add("touch", [](SessionState& s, const Words& w) -> std::string {
    // touch <id>: the object sent back as it is, a change of it; fetched
    // first when this profile never had it.
    arguments(w, 1);
    if (w[1].rfind("login:", 0) != 0 && !s.storage->hasMasterId(idOf(w[1]))) s.logic.getObjectRecursive(idOf(w[1]));
    SyncObject* object = s.object(w[1]);
    inBlock([&] {
      object->SyncObject::beginModify();
      object->SyncObject::markModified();
    });
    return {};
  });
  table.add({"swap-ref", "force-checkin-swap"}, [](SessionState& s, const Words& w) -> std::string {
    // swap-ref <id> <old target> <new target or 0>: the first reference to
    // the old target in the object's image points at the new one instead;
    // force-checkin-swap does so in an administrator's forced check-in.
    const std::string& command = w[0];
    arguments(w, 3);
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
  });
  table.add("repoint", [](SessionState& s, const Words& w) -> std::string {
    // repoint <id> <old target or #index> <new target or 0>: the first
    // reference to the old target (or reference <index> in image order),
    // an own field or a list entry, names the new one.
    arguments(w, 3);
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
  });
  table.add("add-entry", [](SessionState& s, const Words& w) -> std::string {
    // add-entry <holder> <list> <entry>: the entry appended to the holder's
    // list (0: its first list member, 1: its second), a list of ids, the
    // entry left in its own group and not sent.
    arguments(w, 3);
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
  });
  table.add("new-template-list", [](SessionState& s, const Words& w) -> std::string {
    // new-template-list <task's to-do list>: a new, empty template
    // assignment list in the list's group takes the place of its own.
    arguments(w, 1);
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
  });
  table.add("hold-as", [](SessionState& s, const Words& w) -> std::string {
    // hold-as <id> <holder>: the object sent checked out in the holder's
    // name (any object: an account, a project).
    arguments(w, 2);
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
  });
  table.add("release", [](SessionState& s, const Words& w) -> std::string {
    // release <id>: the object sent with its check-out flag cleared, its
    // holder and check-out value as they are (another's hold let go).
    arguments(w, 1);
    auto* held = dynamic_cast<Vexil::Sync::SyncCheckoutable*>(s.object(w[1]));
    if (!held) throw std::runtime_error("not checkoutable");
    inBlock([&] {
      held->SyncObject::beginModify();
      reinterpret_cast<unsigned char*>(static_cast<Vexil::Odb::OdbObject*>(held))[Vexil::Sync::SyncCheckoutableLayout::checkedOut] = 0;
      held->SyncObject::markModified();
    });
    return {};
  });
  table.add("list-approval", [](SessionState& s, const Words& w) -> std::string {
    // list-approval <account> <object>: the object joins the account's
    // list of to-dos to approve, whatever it is and however often.
    arguments(w, 2);
    auto* account = dynamic_cast<Account*>(s.object(w[1]));
    SyncObject* object = s.object(w[2]);
    if (!account) throw std::runtime_error("not an account");
    inBlock([&] { account->appendTodoToApprove(object); });
    return {};
  });
  table.add("put-twice", [](SessionState& s, const Words& w) -> std::string {
    // put-twice <id>: one put that names and sends the object twice.
    arguments(w, 1);
    SyncObject* object = s.object(w[1]);
    return s.givenUpPut(object, [&] {
      object->SyncObject::beginModify();
      object->SyncObject::markModified();
      const std::uint32_t id = s.storage->getMasterId(object->getId());
      const std::vector<std::uint8_t> image = s.image(object);
      return Put{{id, id}, {image, image}, {}};
    });
  });
  table.add("put-unsent", [](SessionState& s, const Words& w) -> std::string {
    // put-unsent <named> <sent> <copied>: a put that names <named> and
    // <sent> and sends <sent> and a new copy of <copied>, never <named>.
    arguments(w, 3);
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
  });
  table.add("try-put", [](SessionState& s, const Words& w) -> std::string {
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
  });
  table.add("together", [](SessionState& s, const Words& w) -> std::string {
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
        if (!part.empty()) answers += dispatch(s, part);
    });
    return answers;
  });
  table.add("raw-entries", [](SessionState& s, const Words& w) -> std::string {
    // raw-entries <list> <account>:<right>,...: the access list's entries
    // become these as they stand (an account may come twice); no account's
    // record learns of it.
    arguments(w, 2);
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
  });
  table.add("detach", [](SessionState& s, const Words& w) -> std::string {
    // detach <holder> <object>: the holder without its reference to the
    // object (out of its list, or the reference 0), sent as a change.
    arguments(w, 2);
    SyncObject* holder = s.object(w[1]);
    SyncObject* object = s.object(w[2]);
    inBlock([&] {
      holder->SyncObject::beginModify();
      s.detach(holder, object);
      holder->SyncObject::markModified();
    });
    return {};
  });
  table.add("adopt", [](SessionState& s, const Words& w) -> std::string {
    // adopt <task> <sub-task>: the sub-task added to the task's sub-tasks,
    // its own parent left as it is, sent as a change of the task.
    arguments(w, 2);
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
  });
  table.add("project-on-list", [](SessionState& s, const Words& w) -> std::string {
    // project-on-list <list>: a new project, filed nowhere, whose options
    // take the stored list, and an entry 2 for the sender added to that list.
    arguments(w, 1);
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
      dispatch(s, {"raw-entries", w[1], entries + hex(me->getId()) + ":2"});
    });
    return {};
  });
  table.add("set-pending", [](SessionState& s, const Words& w) -> std::string {
    // set-pending <todo> <yyyy-mm-dd>[+<ms>],...: the to-do's pending days
    // become these, in this order, each that day's start and the
    // milliseconds after it.
    arguments(w, 2);
    auto* todo = dynamic_cast<TodoElem*>(s.object(w[1]));
    if (!todo) throw std::runtime_error("not a to-do");
    std::vector<Vexil::DateTime::GDateTime> days;
    std::istringstream entries(w[2]);
    for (std::string entry; std::getline(entries, entry, ',');) {
      const std::size_t plus = entry.find('+');
      const std::int64_t ms = plus == std::string::npos ? 0 : std::stoll(entry.substr(plus + 1));
      days.push_back(dateOf(entry.substr(0, plus)) + Vexil::DateTime::GTimeDuration::milliseconds(ms));
    }
    inBlock([&] {
      todo->SyncObject::beginModify();
      auto& pending = TodoLayout::pendingDays(todo);
      pending.clear();
      for (const auto& day : days) pending.pushBack(day);
      todo->SyncObject::markModified();
    });
    return {};
  });
  table.add({"unlist-own", "relist-own"}, [](SessionState& s, const Words& w) -> std::string {
    const std::string& command = w[0];
    // unlist-own <todo>, relist-own <todo>: the to-do leaves this account's
    // own to-do list, or comes back to it, the to-do staying as it is.
    arguments(w, 1);
    Account* me = s.host.account;
    auto* todo = dynamic_cast<TodoElem*>(s.object(w[1]));
    AccountTodoList* list = me ? me->todoList() : nullptr;
    if (!list || !todo) throw std::runtime_error("no to-do list or not a to-do");
    inBlock([&] {
      if (command == "relist-own")
        list->add(todo);
      else if (!list->remove(todo))
        throw std::runtime_error("not in the list");
    });
    return {};
  });
  table.add("share-timesheet", [](SessionState& s, const Words& w) -> std::string {
    // share-timesheet <task> <todo>: a new to-do of the to-do's account on
    // the task (held for it), naming the to-do's timesheet ("todo=<id>").
    arguments(w, 2);
    auto* task = dynamic_cast<TaskTreeNode*>(s.object(w[1]));
    auto* todo = dynamic_cast<TodoElem*>(s.object(w[2]));
    if (!task || !todo || !todo->timesheet()) throw std::runtime_error("not a task and a to-do with a timesheet");
    TodoElem* made = nullptr;
    s.whileHeld({task}, [&] {
      inBlock([&] {
        made = new (s.storage.get()) TodoElem(todo->account(), task, 0, s.host.account);
        made->SyncObject::beginModify();
        TodoLayout::timesheet(made) = todo->timesheet();
        made->SyncObject::markModified();
      });
    });
    return " todo=" + hex(made ? SynchroLogic::serverIdOf(made) : 0);
  });
}

}  // namespace SynchroClient
