// The task tree of one project for the tree grid: a hidden root (the
// project), one top row (the task-tree root) and the tasks under it, with
// their to-do entries, assignments and documents when the window shows them.
// The subtree and project-group providers reuse this machinery through the
// protected hooks: a list of top nodes under a hidden root.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "ProjectTreeDataProviderLooks.h"
#include "RegularDataProvider.h"
#include "_OdbEvents.h"
#include "_SyncClntTrnsMngr.h"

class AccountExtraParamDescr;
class Project;
class TaskTreeNode;
namespace Vexil::Odb {
class OdbStorage;
class OdbObject;
}

class ProjectTreeDataProvider : public RegularDataProvider,
                                public Vexil::Odb::OdbEventHandler,
                                public Vexil::Sync::SyncClientTransactMngr::SyncEventHandler {
public:
  // A node of the filtered display tree.
  struct FTNode {
    TaskTreeNode* fObject = nullptr;  // null for a top row's own node
    FTNode* fParent = nullptr;
    bool fKeep = false;
    std::vector<std::unique_ptr<FTNode>> fChildren;
  };
  enum class RowKind { None, Task, Document, Todo, Assignment };

  explicit ProjectTreeDataProvider(Project* project);
  ~ProjectTreeDataProvider() override;

  // ---- TreeGrid::DataProvider ----
  std::uint32_t getParent(std::uint32_t id) override;
  int getLevel(std::uint32_t id) override;
  std::uint32_t getRoot() override;
  bool isReadOnly(std::uint32_t id) override;
  int getCount() override;
  int getChildCount(std::uint32_t id) override;
  std::uint32_t getChild(std::uint32_t id, int index) override;
  bool isValidId(std::uint32_t id) override;
  int getImageIndex(std::uint32_t id, bool collapsed) override;
  void getFieldData(std::uint32_t id, int columnId, bool collapsed, FieldData& data,
                    std::uintptr_t param) override;
  void setFieldValue(std::uint32_t id, int columnId, const Ui::Variant& value, std::uintptr_t param) override;
  void setGrid(TreeGrid* grid) override;
  void setFilter(bool showDocuments, bool showAssignments) override;
  void toggleCheck(std::uint32_t id, int columnId, std::uintptr_t param) override;

  // ---- RegularDataProvider ----
  void rebuild() override;
  void getFilter(bool& showDocuments, bool& showAssignments) override;
  std::int32_t indexInParent(std::uint32_t id) override;

  virtual bool isCheckedOut(std::uint32_t id);
  virtual bool isTopRow(std::uint32_t id);
  void onSyncEvent(std::uint8_t code) override;
  int onOdbEvent(std::uint32_t rootId, int code, std::intptr_t objectId, std::intptr_t extra) override;

  // Tests and windows without a real grid plug a sink in directly (not owned).
  void setGridSink(RegularDataProviderGrid* sink);
  RegularDataProviderGrid* gridSink() const { return fSink; }
  Project* project() const { return fProject; }
  void setLooks(const TaskRowLooks& looks) { fLooks = looks; }
  TaskRowServices& services() { return fServices; }
  Vexil::Odb::OdbStorage* storage() const { return fStorage; }

  RowKind rowKind(std::uint32_t id);
  // The task of a task row, or of a document, to-do or assignment row; null
  // for an id outside the shown trees.
  TaskTreeNode* taskOfRow(std::uint32_t id);
  // The project whose tree holds the task.
  Project* projectOfTask(const TaskTreeNode* task) const;
  // A custom-detail column's parameter is its descriptor's object id; the
  // descriptor it names, null when there is none or it was deleted.
  AccountExtraParamDescr* customDetail(std::uintptr_t param) const;

protected:
  struct NoSetUp {};
  // For subclasses that name their own tops, then call finishSetUp.
  ProjectTreeDataProvider(NoSetUp, Vexil::Odb::OdbStorage* storage);
  void finishSetUp();

  // ---- hooks ----
  virtual std::uint32_t hiddenRootId() const;
  virtual int topCount() const { return 1; }
  virtual TaskTreeNode* topNode(int index) const;
  // The filter mode the display tree follows.
  virtual std::int32_t effectiveFilterMode() const { return fFilterMode; }
  // Whether the top rows stand for their projects (name, dates, image 0/1).
  virtual bool topRowShowsProject() const { return true; }
  virtual bool topRowShowsProjectDates() const { return true; }
  // Custom-detail columns can be typed into and clicked.
  virtual bool customDetailsEditable() const { return true; }
  // Whether an event's tree root concerns this provider.
  virtual bool acceptsRoot(std::uint32_t rootId) const;

  // Index of the top whose subtree holds the task, -1 when none does.
  int topIndexOf(const TaskTreeNode* task) const;
  TaskTreeNode* findTask(std::uint32_t id) const;
  Vexil::Odb::OdbObject* findObject(std::uint32_t id) const;

  // Rows a task adds under itself besides its sub-tasks.
  int extraRowCount(const TaskTreeNode* task) const;
  int todoRowCount(const TaskTreeNode* task) const;
  int assignmentRowCount(const TaskTreeNode* task) const;
  int documentRowCount(const TaskTreeNode* task) const;
  bool hasSubRows(std::uint32_t id, const TaskTreeNode* task);

  Project* fProject = nullptr;
  TreeGrid* fGrid = nullptr;
  Vexil::Odb::OdbStorage* fStorage = nullptr;
  std::int32_t fRowCount = -1;
  std::unique_ptr<FTNode> fFilterRoot;
  std::map<std::uint32_t, FTNode*> filterMap;
  // The custom-detail descriptor's id of the column last read, else 0.
  std::uintptr_t fColumnParam = 0;

  // A client transaction block around a change.
  static void runInBlock(const std::function<void()>& body);

  TaskRowLooks fLooks;
  TaskRowServices fServices;

private:
  int countRows();
  void fillTaskCell(std::uint32_t id, TaskTreeNode* task, int columnId, bool collapsed, FieldData& data);
  void fillTaskText(TaskTreeNode* task, bool top, int columnId, FieldData& data);
  void fillTaskLooks(std::uint32_t id, TaskTreeNode* task, int columnId, FieldData& data);
  std::uint32_t accessOf(Vexil::Odb::OdbObject* object);
  Vexil::DateTime::GDateTime now();
  void setTaskValue(TaskTreeNode* task, int columnId, const std::string& text);
  int countSubtreeRows(const TaskTreeNode* task) const;
  int countDisplayRows(const FTNode* node) const;
  void clearDisplayTree();
  void buildDisplayTree(std::int32_t mode);
  void walkInto(FTNode* node, TaskTreeNode* task, std::int32_t mode);
  void prune(FTNode* node);
  void forget(const FTNode* node);
  FTNode* displayNodeOf(std::uint32_t id);
  // Sub-tasks as shown: every child node, or the kept ones under a filter.
  int subTaskCount(std::uint32_t id, TaskTreeNode* task);
  TaskTreeNode* subTaskAt(std::uint32_t id, TaskTreeNode* task, int index);

  std::unique_ptr<RegularDataProviderGrid> fOwnSink;
  RegularDataProviderGrid* fSink = nullptr;
};
