// Whose an object of a put is: the project, the task, the to-do or the
// account whose right decides. Objects that name their holder are followed
// by their references (checked for their class first); records that do not
// (a project's calendar and log, a document's content, an account's to-do
// list) are found through the objects of the put that hold them, the
// sender's own account, and the groups of the filed projects. A stored
// object's holder is read as stored, before any image of the put: the
// images received only name the holders of records new in the put.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

namespace Vexil::Odb {
class OdbStorage;
}
namespace Vexil::Sync {
class SyncObject;
}
class Account;
class Project;
class TaskTreeNode;
class TodoElem;

namespace TolmServer {

struct WriteSubject {
  Project* project = nullptr;
  TaskTreeNode* task = nullptr;  // the task whose write right decides
  TodoElem* todo = nullptr;
  Account* account = nullptr;    // the account whose record it is
  bool found() const { return project || task || todo || account; }
};

class ReachableObjects;

class WriteSubjects {
public:
  // `referrers` (may be null) finds the stored holder of a record that
  // comes without it.
  WriteSubjects(Vexil::Odb::OdbStorage& storage, const ReachableObjects* referrers)
      : fStorage(storage), fReferrers(referrers) {}
  // Forgets the holders learnt; `own` is the sender's account.
  void reset(Account* own);
  // The records this stored object holds get it as their holder.
  void learn(Vexil::Sync::SyncObject* object);
  // A received object: the records new in the put that it names get it as
  // their holder; a stored record keeps the holder it had.
  void learnNew(Vexil::Sync::SyncObject* object, const std::function<bool(std::uint32_t)>& isNew);
  // The object's subject as it is now, kept: asked later, it answers this,
  // whatever its image then names.
  WriteSubject fix(Vexil::Sync::SyncObject* object);
  WriteSubject of(Vexil::Sync::SyncObject* object);
  // A stored object of the group whose subject is known: what a new record
  // of that group whose holder is not in the put (a new revision's content
  // comes before its checked-out document) is judged by.
  WriteSubject ofGroup(std::uint32_t group) const;
  // Whether a stored object other than `holder` holds the record (names it
  // in a field that holds what it names, or lists it in a list of
  // records); without a way to find referrers, every stored record counts
  // as another's.
  bool heldElsewhere(std::uint32_t record, const Vexil::Sync::SyncObject* holder) const;
  // The task belongs to a template filed in an organisation unit's project
  // or task templates (its top task is in one of those folders).
  bool isTemplate(TaskTreeNode* task) const;

  // The filed project whose records or task tree lie in the group.
  Project* projectOfGroup(std::uint32_t group);

private:
  WriteSubject direct(Vexil::Sync::SyncObject* object) const;
  // The stored object whose record field names the record (a document's
  // content sent without its document); null when none.
  Vexil::Sync::SyncObject* storedHolder(Vexil::Sync::SyncObject* record) const;
  void hold(const void* record, Vexil::Sync::SyncObject* holder);

  Vexil::Odb::OdbStorage& fStorage;
  const ReachableObjects* fReferrers;
  std::map<std::uint32_t, WriteSubject> fGroups;  // group -> a stored member's subject
  std::map<std::uint32_t, Vexil::Sync::SyncObject*> fHolders;  // record -> holder
  std::map<std::uint32_t, WriteSubject> fFixed;                 // object -> its subject before the put
  const std::function<bool(std::uint32_t)>* fOnlyNew = nullptr;  // while learnNew runs
  std::map<std::uint32_t, Project*> fProjectGroups;             // filled on first need
  bool fProjectGroupsRead = false;
};

}  // namespace TolmServer
