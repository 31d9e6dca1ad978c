// A task template's tree for the "Instantiate Assignment" dialog: a private
// copy of the tree's shape (the template assignments, sub-tasks and
// documents of each task), built once and rebuilt on request, without
// listening to the storage. The user chooses an account for each template
// assignment row; the dialog then asks which account each assignment gets.
// A rebuild forgets the choices.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TreeGridDataProvider.h"

class Project;
class TaskTreeNode;
class TaskTreeRoot;
namespace Vexil::Odb {
class OdbStorage;
}
namespace Vexil::Sync {
class SyncObject;
}

class TempTaskDataProvider : public TreeGridDataProvider {
public:
  using SyncObject = Vexil::Sync::SyncObject;

  enum NodeKind : std::uint8_t { nkRoot, nkTask, nkTemplateAssignment, nkDocument };

  struct IdTree {
    std::uint32_t id = 0;
    IdTree* parent = nullptr;
    SyncObject* account = nullptr;  // chosen by the user for a template assignment
    int level = 0;
    NodeKind kind = nkRoot;
    std::vector<std::unique_ptr<IdTree>> children;
  };

  // What the cells need of accounts and groups; the model's by default,
  // images -1 until the frame gives the shared image lists.
  struct Services {
    std::function<std::vector<SyncObject*>(const SyncObject* templateAssignment)> groups;
    std::function<std::string(const SyncObject* group)> groupName;
    std::function<bool(const SyncObject* account)> isDeleted;
    std::function<int(SyncObject* account, int variant)> accountImage;
    std::function<int(SyncObject* group, int variant)> groupImage;
    // The project of the active project window (null: none); its units format efforts.
    std::function<Project*()> activeProject;
  };

  explicit TempTaskDataProvider(TaskTreeNode* sourceTask);
  // A project template's whole tree: its top-level tasks side by side.
  explicit TempTaskDataProvider(TaskTreeRoot* sourceTree);
  virtual ~TempTaskDataProvider();

  void setAccountForRow(SyncObject* account, int row);
  bool allAssigned();
  // Null when the assignment has no node.
  SyncObject* accountFor(SyncObject* templateAssignment);
  Services& services() { return fServices; }

  // ---- TreeGridDataProvider ----
  std::uint32_t getParent(std::uint32_t id) override;
  int getLevel(std::uint32_t id) override;
  std::uint32_t getRoot() override { return 0; }
  bool isReadOnly(std::uint32_t id) override { return id == 0; }
  int getCount() override { return fNodeCount; }
  int getChildCount(std::uint32_t id) override;
  std::uint32_t getChild(std::uint32_t id, int index) override;
  bool isValidId(std::uint32_t id) override;
  int getImageIndex(std::uint32_t, bool) override { return -1; }
  void getFieldData(std::uint32_t id, int columnId, bool collapsed, FieldData& data, std::uintptr_t param) override;
  void setFieldValue(std::uint32_t, int, const Ui::Variant&, std::uintptr_t) override {}
  void setGrid(TreeGrid* grid) override { fGrid = grid; }
  void refresh() override;
  void setFilter(bool showDocuments, bool showAssignments) override;

private:
  void build();
  IdTree* add(IdTree* parent, std::uint32_t id, NodeKind kind);
  void addTask(IdTree* node, TaskTreeNode* task);
  IdTree* find(std::uint32_t id) const;
  bool unresolved(const IdTree* node) const;
  SyncObject* ownAccount(const SyncObject* templateAssignment) const;
  bool deleted(const SyncObject* account) const;
  void fillTask(TaskTreeNode* task, int columnId, bool collapsed, FieldData& data);
  void fillAssignment(const IdTree* node, SyncObject* assignment, int columnId, FieldData& data);

  bool fAllAssigned = false;
  std::unique_ptr<IdTree> fRoot;
  TaskTreeNode* fSourceTask = nullptr;
  TaskTreeRoot* fSourceTree = nullptr;
  TreeGrid* fGrid = nullptr;
  Vexil::Odb::OdbStorage* fStorage = nullptr;
  int fNodeCount = 0;
  Services fServices;
};
