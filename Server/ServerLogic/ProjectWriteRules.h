// The rights on what a put changes: the same rights the client asks before
// it lets an account edit, so that a connection speaking the protocol
// directly gets no further than the client would. Every class has its rule
// (WriteRuleTable); rights are those before the put (RightsBefore). Stored
// objects are judged first as they are before the put; what arrives once
// the whole put is in (a new task's parent or a new project may come later
// in the same put).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "DurationValue.h"
#include "RightsBefore.h"
#include "WriteSubjects.h"

namespace Vexil::Odb {
class OdbObject;
}
namespace Vexil::Sync {
class SyncObject;
}

namespace TolmServer {

struct WriteSession;

class ProjectWriteRules {
public:
  // Starts a put: forgets what the previous one noted.
  void beginPut();
  // A stored object the put names, before any image is read; null when
  // allowed so far.
  const char* mayReplace(const WriteSession& session, Vexil::Sync::SyncObject* stored);
  // A change-log entry's refusal, kept until every other object named
  // passed: the user sees the change refused, not its log entry.
  const char* mayReplaceLog(std::uint32_t& objectId) const;
  // Before an image overwrites `stored`: what the exceptions compare.
  void noteBefore(Vexil::Odb::OdbObject* stored);
  void noteReceived(Vexil::Sync::SyncObject* received, bool isNew);
  // Every received object; on a refusal `objectId` names the object.
  const char* mayFinish(const WriteSession& session, std::uint32_t& objectId);
  // Whether the sender may change the access list of a project's options
  // or of a task's extra (judged by the rights before the put).
  bool mayEditListOf(const WriteSession& session, Vexil::Sync::SyncObject* holder);
  // Whether the sender writes the task (rights before the put).
  bool writesTask(const WriteSession& session, TaskTreeNode* task);

private:
  struct TodoBefore {
    std::uint32_t account = 0;
    std::uint32_t list = 0;
    std::uint32_t assignedBy = 0;
    std::uint8_t type = 0;
    DurationValue planned;
  };
  // A task's state and dates as they were before the put.
  struct ExtraBefore {
    std::uint8_t state = 0;
    std::int64_t start = 0, end = 0;  // ms since day 0
    std::uint32_t task = 0, rights = 0;
  };
  const char* judge(const WriteSession& session, Vexil::Sync::SyncObject* object, bool isNew, bool received);
  const char* judgeList(const WriteSession& session, Vexil::Sync::SyncObject* list, bool isNew);
  const char* judgeFolder(const WriteSession& session, Vexil::Sync::SyncObject* folder);
  std::uint32_t groupBefore(Vexil::Sync::SyncObject* object) const;
  bool ownTodoUnchanged(const WriteSession& session, TodoElem* todo) const;
  // A booking of the sender's own to-do on a day before its task's actual
  // start moves that start back; nothing else of the task changes.
  bool isOwnBookingStart(const WriteSession& session, Vexil::Sync::SyncObject* object) const;
  bool carriesTodoOf(const WriteSession& session, Account* account);
  // A booking of the sender's own to-do updates its task's to-do list
  // totals; the list's entries stay as they were.
  bool isOwnBookingTotals(const WriteSession& session, Vexil::Sync::SyncObject* object) const;
  WriteSubjects& subjects(const WriteSession& session);
  std::uint32_t projectRight(const WriteSession& session, Project* project) const;

  RightsBefore fRights;
  std::optional<WriteSubjects> fSubjects;
  std::map<std::uint32_t, bool> fReceived;  // id -> new
  std::map<std::uint32_t, TodoBefore> fTodos;
  std::map<std::uint32_t, ExtraBefore> fExtras;
  std::map<std::uint32_t, std::uint32_t> fGroups;  // named object -> its group before
  std::map<std::uint32_t, std::vector<std::uint32_t>> fTodoLists;  // task to-do list -> its entries before
  std::map<std::uint32_t, std::set<std::uint32_t>> fNotesBefore;   // account notifications -> entries before
  std::map<std::uint32_t, std::vector<std::uint32_t>> fSubFolders;  // folder -> its sub-folders before
  std::set<std::uint32_t> fNewProjects;
  std::set<std::uint32_t> fFiledBefore;  // projects in the folders the put changes
  std::uint32_t fLogRefusedId = 0;
  const char* fLogRefusal = nullptr;
};

}  // namespace TolmServer
