// Whose an object of a put is: the project, the task, the to-do or the
// account whose right decides. Objects that name their holder are followed
// by their references (checked for their class first); records that do not
// (a project's calendar and log, a document's content, an account's to-do
// list) are found through the objects of the put that hold them, the
// sender's own account, and the groups of the filed projects.
#pragma once

#include <cstdint>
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

class WriteSubjects {
public:
  explicit WriteSubjects(Vexil::Odb::OdbStorage& storage) : fStorage(storage) {}
  // Forgets the holders learnt; `own` is the sender's account.
  void reset(Account* own);
  // The records this object holds get it as their holder.
  void learn(Vexil::Sync::SyncObject* object);
  WriteSubject of(Vexil::Sync::SyncObject* object);
  // The task belongs to a template filed in an organisation unit's project
  // or task templates (its top task is in one of those folders).
  bool isTemplate(TaskTreeNode* task) const;

private:
  WriteSubject direct(Vexil::Sync::SyncObject* object) const;
  void hold(const void* record, Vexil::Sync::SyncObject* holder);
  Project* projectOfGroup(std::uint32_t group);

  Vexil::Odb::OdbStorage& fStorage;
  std::map<std::uint32_t, Vexil::Sync::SyncObject*> fHolders;  // record -> holder
  std::map<std::uint32_t, Project*> fProjectGroups;             // filled on first need
  bool fProjectGroupsRead = false;
};

}  // namespace TolmServer
