// What the logged-in account may do in each project and task. Rights live
// in access-right lists on a project's options and on task extras; a task
// without an entry inherits its parent's right, the task-tree root the
// project's. A project's rights are worked out once per project and kept
// until something changes them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "ProjectRights.h"
#include "_SyncClntTrnsMngr.h"

class Account;
class Project;
class ProjectOptions;
class TaskTreeNode;
class TaskTreeNodeExtra;
namespace Vexil::Odb {
class OdbObject;
}

namespace AppLogic {

class AccessRights : public Vexil::Sync::SyncClientTransactMngr::AfterReceiveHandler {
public:
  // The rights' values are the shared computation's.
  using Right = ProjectRights::Right;
  static constexpr Right oarWrite = ProjectRights::oarWrite;
  static constexpr Right oarSomeTasks = ProjectRights::oarSomeTasks;
  static constexpr Right oarNoEntry = ProjectRights::oarNoEntry;

  static AccessRights& instance();
  AccessRights() = default;
  ~AccessRights() override;

  // ---- queries ----
  // The current account's right on a Project, TaskTreeNode or TaskTreeRoot.
  std::uint32_t getAccess(Vexil::Odb::OdbObject* object);
  std::uint32_t getAccessListCount(Vexil::Odb::OdbObject* object) const;
  // Null (right untouched) for an index out of range.
  Account* getAccessListEntry(Vexil::Odb::OdbObject* object, int index, std::uint32_t& right) const;
  bool hasTaskRights(TaskTreeNode* node, const Account* account) const;

  // ---- login and cache ----
  void setAccount(Account* account);
  Account* account() const { return fAccount; }
  void dropProject(Project* project);
  void clearCache() { fCached.clear(); }
  bool isCached(const Project* project) const;
  void onAfterReceive(const std::vector<Vexil::Odb::OdbObject*>& received) override;
  void addNodeRights(TaskTreeNode* node);

  // ---- changes (inside the caller's transaction block) ----
  void setAccess(Vexil::Odb::OdbObject* object, Account* account, std::uint32_t right);
  void removeAccess(Vexil::Odb::OdbObject* object, Account* account);
  void raiseAccess(Vexil::Odb::OdbObject* object, Account* account, std::uint32_t right);
  void clearAccess(Vexil::Odb::OdbObject* object);

private:
  struct ProjectRights {
    std::map<std::uint32_t, std::uint8_t> nodes;  // node id -> right
  };
  void compute(Project* project, ProjectRights& rights) const;
  void computeSubtree(TaskTreeNode* node, std::uint32_t right, ProjectRights& rights) const;
  static Project* projectOf(Vexil::Odb::OdbObject* object);
  void dropUnusedProjectRights(Project* project);

  std::map<std::uint32_t, ProjectRights> fCached;  // by project id
  Account* fAccount = nullptr;
  bool fRegistered = false;
};

// The list operations the model uses as well: 4 when there is no entry.
std::uint32_t getProjectRight(const ProjectOptions* options, std::uint32_t accountId);
std::uint32_t getNodeRight(const TaskTreeNodeExtra* extra, std::uint32_t accountId);
std::uint32_t getNodeRightCount(const TaskTreeNodeExtra* extra);
void getNodeRightAt(const TaskTreeNodeExtra* extra, std::uint32_t index, std::uint32_t& accountId,
                    std::uint32_t& right);
void setProjectRight(ProjectOptions* options, std::uint32_t accountId, std::uint32_t right);
void setNodeRight(TaskTreeNodeExtra* extra, std::uint32_t accountId, std::uint32_t right);
inline void removeProjectRight(ProjectOptions* options, std::uint32_t accountId) {
  setProjectRight(options, accountId, 4);
}

}  // namespace AppLogic
