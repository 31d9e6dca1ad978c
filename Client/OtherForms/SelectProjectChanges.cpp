/*
 * Moves projects between folders and fetches the organisation structure, each in one client
 * transaction block, and answers two small questions for the dialog without changing anything.
 */
#include "SelectProjectChanges.h"

#include "DbOrgStruct.h"
#include "ProjectModel.h"
#include "DesktopLayouts.h"
#include "SelectProjectRows.h"
#include "_OdbStorage.h"
#include "_SyncTransactBlock.h"
#include "_assert.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace SelectProject {

bool moveProjectToFolder(ProjectFolder* source, long long dataIndex, ProjectFolder* target) {
  if (!source || !target || source == target) return false;
  bool moved = false;
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    moved = false;
    Project* project = folderProjectAt(source, dataIndex);
    if (!project) return;
    source->removeProject(project, false);
    target->addProject(project);
    moved = true;
  });
  return moved;
}

// The nodes are compared only as addresses and never looked into.
bool dropMovesProject(bool dragging, const void* selectedNode, const void* targetNode) {
  return dragging && selectedNode && targetNode && selectedNode != targetNode;
}

void refreshFromServer(OrgStructRoot* root, const ServerFetch& fetch) {
  if (!root || !fetch) return;
  Vexil::Sync::runTransactBlock(vexilDbgGroup, [&] {
    Vexil::Odb::OdbStorage* storage = root->storage();
    // The server knows the root by its master id; without a storage the root's own id is used.
    const std::uint32_t id = storage ? storage->getMasterId(root->getId()) : root->getId();
    Vexil::Odb::OdbObject* got = fetch(id);
    VEXIL_ASSERT(got == root, "obj==orgStructRoot");
  });
}

// Page 0 gives 9, and any other number, not just 1, gives 8.
int listTagOfPage(int page) { return page == 0 ? kLocalListTag : kServerListTag; }

}  // namespace SelectProject
