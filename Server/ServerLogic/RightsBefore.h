// An account's rights on projects and tasks as they were before a put:
// what a put changes (a task's parent or extra, an extra's or a project's
// list, a list's entries) is read from the state noted before the first
// image overwrote anything, so a put is never judged by the rights it
// brings itself. Walks up a task's parents are bounded.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace Vexil::Odb {
class OdbStorage;
}
namespace Vexil::Sync {
class SyncObject;
}
class Project;
class TaskTreeNode;

namespace TolmServer {

class RightsRead;

class RightsBefore {
public:
  // Where the stored values a right is read from are noted, for the commit
  // to read again (none: not noted). Kept by clear().
  void noteReadsIn(RightsRead* read) { fRead = read; }
  void clear();
  // A stored object the put names, before any image is read.
  void note(Vexil::Sync::SyncObject* stored);
  // An object the put creates: no list it holds gave a right before.
  void noteNew(std::uint32_t id) {
    fNew[id] = true;
    fTaskRights.clear();
  }
  bool isNew(std::uint32_t id) const { return fNew.count(id) != 0; }

  // The right on the project (2, 3 or 4); 2 for a project new in the put.
  std::uint32_t projectRight(Vexil::Odb::OdbStorage& storage, const Project* project, std::uint32_t accountId) const;
  // The right on the task: its nearest entry upwards, else the project's;
  // a task new in the put has its parent's. Each task's right is worked
  // out once per put, so a deep tree costs no more per task than a flat one.
  std::uint32_t taskRight(Vexil::Odb::OdbStorage& storage, const TaskTreeNode* task, std::uint32_t accountId) const;
  // The entries of a list as they were (empty for a list new in the put).
  std::vector<std::pair<std::uint32_t, std::uint32_t>> entries(Vexil::Sync::SyncObject* list) const;
  // The list a project's options or a task's extra named before the put.
  std::uint32_t listBefore(const Vexil::Sync::SyncObject* holder) const;
  // A task's parent before the put.
  TaskTreeNode* parentBefore(Vexil::Odb::OdbStorage& storage, const TaskTreeNode* task) const;

private:
  std::uint32_t listRight(Vexil::Odb::OdbStorage& storage, std::uint32_t listId, std::uint32_t accountId) const;
  template <class T>
  T* objectOf(Vexil::Odb::OdbStorage& storage, std::uint32_t id) const;

  RightsRead* fRead = nullptr;
  std::map<std::uint32_t, bool> fStored, fNew;  // named stored objects, new ones
  std::map<std::uint32_t, std::uint32_t> fParent, fExtra;     // task -> its parent, its extra
  std::map<std::uint32_t, std::uint32_t> fListOf;             // extra or options -> its list
  std::map<std::uint32_t, std::uint32_t> fOptionsOf;          // project -> options
  std::map<std::uint32_t, std::vector<std::pair<std::uint32_t, std::uint32_t>>> fEntries;  // list
  // (account, task) -> its right, as worked out in this put.
  mutable std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> fTaskRights;
};

}  // namespace TolmServer
