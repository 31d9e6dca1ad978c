// The server build's organisation upgrades migrate the master database.
#ifdef VEXIL_SERVER_BUILD

#include <type_traits>

#include "DbOrgStructUpgrade.h"
#include "_OdbStorage.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

using Vexil::Odb::OdbObject;
using Vexil::Sync::SyncObject;
using Vexil::Sync::SyncObjPtrVectorBase;

namespace {

// Id 0 means the node has no such folder, so the storage is not searched.
OdbObject* targetOf(OrgStructNode* node, std::uint32_t id) { return id ? node->storage()->findObject(id) : nullptr; }

// A new folder in the node's group with the old folder's objects, in order;
// the old folder goes.
template <class Folder>
void replaceFolder(OrgStructNode* node, Vexil::Odb::OdbObjPtr<Folder, 1>& field) {
  OdbObject* old = targetOf(node, field.getId());
  auto* folder = new (node->storage()) Folder(node->groupId());
  // If the old object is absent or is no such list, the cast gives null, nothing is moved and the
  // new folder stays empty.
  if (auto* list = dynamic_cast<SyncObjPtrVectorBase*>(old)) {
    while (list->size() > 0) {
      SyncObject* object = list->at(0);
      if (object) {
        // A project refers back to its folder, so it goes through addProject; a bare append would
        // leave that reference on the old folder, which is deleted below.
        if constexpr (std::is_same_v<Folder, ProjectFolder>)
          folder->addProject(object);
        else
          folder->append(object, false);
      }
      list->removeAt(0, false);
    }
  }
  node->beginModify();
  // The old id is cleared before the new folder is assigned, and the old folder is deleted only
  // once the node no longer refers to it.
  field.setId(0);
  field = folder;
  node->markModified();
  delete old;
}

}  // namespace

// The steps add up: version 6 replaces all four folders, 7 the project folder and project
// templates, 8 only the project templates, and 9 or later nothing.
void OrgStructNode::postUpgrade(OdbObject* object, std::uint32_t storedVersion) {
  auto* node = static_cast<OrgStructNode*>(object);
  if (storedVersion <= 6) {
    replaceFolder(node, OrgStructUpgrade::taskTemplates(node));
    replaceFolder(node, OrgStructUpgrade::documentTemplates(node));
  }
  if (storedVersion <= 7) replaceFolder(node, OrgStructUpgrade::projectFolder(node));
  if (storedVersion <= 8) {
    // Unlike replaceFolder, this carries nothing over: the new project templates folder starts
    // empty.
    auto& field = OrgStructUpgrade::projectTemplates(node);
    OdbObject* old = targetOf(node, field.getId());
    node->beginModify();
    field.setId(0);
    field = new (node->storage()) SyncObjectFolder(node->groupId());
    node->markModified();
    delete old;
  }
}

void OrgStructRoot::postUpgrade(OdbObject* object, std::uint32_t storedVersion) {
  if (storedVersion > 2) return;
  auto* root = static_cast<OrgStructRoot*>(object);
  // The id of a newly created SyncGroupId object serves as the number of the new template group.
  const std::uint32_t g = (new (root->storage()) Vexil::Sync::SyncGroupId())->getId();
  VTRACE(1, "DB: changing OrgStruct template stuff from group %X to %X.", unsigned(root->groupId()), unsigned(g));
  root->applyTemplateGroup(g);
}

#endif  // VEXIL_SERVER_BUILD
