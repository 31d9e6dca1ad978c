// The client build's organisation upgrades only drop stale parts of the
// working copy; the client fetches the structure again from the server.
#ifndef VEXIL_SERVER_BUILD

#include "DbOrgStructUpgrade.h"
#include "_OdbStorage.h"

namespace {

// Empties the folder tree (the objects stay), destroys the folder and
// clears the node's reference, so no destroyed folder is reached later.
void dropTemplateFolder(OrgStructNode* node, Vexil::Odb::OdbObjPtr<SyncObjectFolder, 1>& field) {
  const std::uint32_t id = field.getId();
  if (!id) return;
  auto* folder = dynamic_cast<SyncObjectFolder*>(node->storage()->findObject(id));
  node->beginModify();
  field.setId(0);
  node->markModified();
  if (!folder) return;
  folder->clearTree();
  delete folder;
}

void dropTemplateFolders(OrgStructNode* node) {
  dropTemplateFolder(node, OrgStructUpgrade::projectTemplates(node));
  dropTemplateFolder(node, OrgStructUpgrade::taskTemplates(node));
  dropTemplateFolder(node, OrgStructUpgrade::documentTemplates(node));
  for (int i = 0; i < node->getSubNodeCount(); ++i)
    if (OrgStructNode* child = node->getSubNode(i)) dropTemplateFolders(child);
}

}  // namespace

void OrgStructNode::postUpgrade(OdbObject* object, std::uint32_t storedVersion) {
  if (storedVersion != 8) return;
  auto* node = static_cast<OrgStructNode*>(object);
  node->beginModify();
  OrgStructUpgrade::projectTemplates(node).setId(0);
  node->markModified();
}

void OrgStructRoot::postUpgrade(OdbObject* object, std::uint32_t storedVersion) {
  if (storedVersion > 2) return;
  dropTemplateFolders(static_cast<OrgStructRoot*>(object));
}

#endif  // !VEXIL_SERVER_BUILD
