/*
 * Carries out the window's changes to nodes, folders, projects, templates and accounts, each
 * inside a transaction block. Deleting and moving first turn a list position into object ids, then
 * look those ids up again inside the block and act on what is found there. Results travel out
 * through a captured variable that is set as the last step, so the caller gets null or false when
 * the block's body returns early. Reading functions such as fieldsOf() and pickObject() open no
 * block.
 */
#include "OrgStructCommands.h"

#include "AppMessages.h"
#include "ClientSettingsPlatform.h"
#include "DbOrgStruct.h"
#include "DbTemplate.h"
#include "DesktopLayouts.h"
#include "InProjCheckoutable.h"
#include "OrgStructWindowRules.h"
#include "ProjectModel.h"
#include "_OdbStorage.h"
#include "_SyncTransactBlock.h"
#include "_debug.h"

VEXIL_TRACE_GROUP()

namespace OrgStructWindow {

using Vexil::Sync::SyncObject;

namespace {

// The body may run more than once, so it must not rely on what an earlier run left in its captured
// variables; that is why bodies reset their result first or overwrite it.
template <class Body>
void inBlock(Body&& body) {
  Vexil::Sync::runTransactBlock(vexilDbgGroup, body);
}

// Another user's change removed the node from the local database.
void requireLive(const OrgStructNode* node) {
  // A null node and a node without storage count as removed too. The node pointer itself must
  // still be readable, since its storage and id are asked here.
  Vexil::Odb::OdbStorage* storage = node ? node->storage() : nullptr;
  if (!storage || storage->checkId(node->getId()) != Vexil::Odb::OdbStorage::isAllocatedId)
    throw Vexil::Exceptions::UserException(AppLogic::appMessage(60).c_str());
}

// Changes the model, so it must be called from within a block, as addNode() and storeNode() do.
void writeFields(OrgStructNode* node, const NodeFields& f) {
  node->setName(f.name.c_str());
  node->setDescription(f.description.c_str());
  node->setInChargePhone(f.phone.c_str());
  node->setInChargeEmail(f.email.c_str());
  node->setInChargeName(f.inChargeName.c_str());
}

// Sub folders are referred to, not owned: they go first, then the folder
// with the objects it owns.
void deleteFolderTree(SyncObjectFolder* folder, int depth) {
  // Bounds the recursion: deleteSubFolder() starts at depth 0, so levels 0 to 1000 are worked on
  // and deeper ones are not entered.
  if (!folder || depth > 1000) return;
  // Index 0 is taken each time because the list shrinks with every removal; counting upwards would
  // skip entries.
  while (folder->getSubFolderCount() > 0) {
    SyncObjectFolder* sub = folder->getSubFolder(0);
    folder->removeSubFolder(0);
    // A sub folder that names another folder as its parent is only unlinked here, not deleted.
    if (sub && sub->getParent() == folder) deleteFolderTree(sub, depth + 1);
  }
  auto* projects = dynamic_cast<ProjectFolder*>(folder);
  // Projects leave a project folder through removeProject(); null entries and the contents of
  // other folders go through removeAt(). Both take an entry off the list, which ends the loop.
  while (folder->size() > 0) {
    if (projects && folder->at(0))
      projects->removeProject(folder->at(0), true);
    else
      folder->removeAt(0, true);
  }
  delete folder;
}

// Position of the sub folder with this id, or -1, which callers take as "gone". Null entries are
// skipped.
int subFolderIndexOf(const SyncObjectFolder* folder, std::uint32_t id) {
  for (std::uint32_t i = 0; i < folder->getSubFolderCount(); ++i)
    if (const SyncObjectFolder* sub = folder->getSubFolder(int(i)); sub && sub->getId() == id) return int(i);
  return -1;
}

int objectIndexOf(const SyncObjectFolder* folder, std::uint32_t id) {
  for (std::uint32_t i = 0; i < folder->size(); ++i)
    if (const SyncObject* o = folder->at(i); o && o->getId() == id) return int(i);
  return -1;
}

// Takes an object out of one folder into another, keeping a project's own
// reference to its folder right.
void fileObject(SyncObjectFolder* source, std::uint32_t index, SyncObjectFolder* target) {
  // Fetched before the removal, after which the index no longer refers to this object.
  SyncObject* object = source->at(index);
  auto* from = dynamic_cast<ProjectFolder*>(source);
  auto* to = dynamic_cast<ProjectFolder*>(target);
  // The project route needs all three: two project folders and a Project. Any other combination is
  // moved as a plain list entry.
  if (from && to && dynamic_cast<Project*>(object)) {
    from->removeProject(object, false);
    to->addProject(object);
    return;
  }
  // False keeps the object alive while it is in neither list; the deleting callers pass true.
  source->removeAt(index, false);
  target->append(object, true);
}

}  // namespace

NodeFields fieldsOf(const OrgStructNode* node) {
  if (!node) return {};
  // Filled by position, so the order must match the members of NodeFields: name, description,
  // phone, email, inChargeName.
  return {node->getName().c_str(), node->getDescription().c_str(), node->getInChargePhone().c_str(),
          node->getInChargeEmail().c_str(), node->getInChargeName().c_str()};
}

OrgStructNode* addNode(OrgStructNode* parent, const NodeFields& fields) {
  OrgStructNode* made = nullptr;
  inBlock([&] {
    made = nullptr;
    // Checked before the parent's storage is used to allocate the new node.
    requireLive(parent);
    auto* node = new (parent->storage()) OrgStructNode();
    parent->addSubNode(node);
    writeFields(node, fields);
    made = node;
  });
  return made;
}

void storeNode(OrgStructNode* node, const NodeFields& fields) {
  if (!node) return;
  inBlock([&] { writeFields(node, fields); });
}

void removeNode(OrgStructNode* node) {
  inBlock([&] {
    requireLive(node);
    OrgStructNode* parent = node->parent();
    // A node without a parent, such as the top of the tree, is left alone without a message.
    if (!parent) return;
    for (int i = 0; i < parent->getSubNodeCount(); ++i)
      if (parent->getSubNode(i) == node) {
        // The loop ends at once, since the remaining positions have shifted.
        parent->removeSubNode(i);
        return;
      }
  });
}

void renameFolder(SyncObjectFolder* folder, const std::string& name) {
  if (!folder) return;
  inBlock([&] { folder->setName(name.c_str()); });
}

// Each type has its own setName(), so the cast picks the branch. Null or an object of another type
// matches none and nothing is changed.
void renameObject(SyncObject* object, const std::string& name) {
  inBlock([&] {
    if (auto* project = dynamic_cast<Project*>(object))
      project->setName(name.c_str());
    else if (auto* task = dynamic_cast<InProjCheckoutable*>(object))
      task->setName(name.c_str());
    else if (auto* doc = dynamic_cast<DocTemplate*>(object))
      doc->setName(name.c_str());
  });
}

SyncObjectFolder* newFolder(SyncObjectFolder* parent, int page, const std::string& name) {
  if (!parent || page == kUsersPage) return nullptr;
  SyncObjectFolder* made = nullptr;
  inBlock([&] {
    Vexil::Odb::OdbStorage* storage = parent->storage();
    // The class chosen here matters later: deleting and moving recognise a project folder by its
    // type and then use removeProject() and addProject().
    SyncObjectFolder* folder = page == kProjectsPage ? new (storage) ProjectFolder(parent->groupId())
                                                     : new (storage) SyncObjectFolder(parent->groupId());
    folder->setName(name.c_str());
    parent->addSubFolder(folder);
    made = folder;
  });
  return made;
}

Picked pickSubFolder(SyncObjectFolder* parent, int index) {
  // The negative test comes first, because -1 cast to unsigned would become a huge index.
  if (!parent || index < 0 || std::uint32_t(index) >= parent->getSubFolderCount()) return {};
  const SyncObjectFolder* picked = parent->getSubFolder(index);
  return picked ? Picked{parent->storage(), parent->getId(), picked->getId(), 0} : Picked{};
}

Picked pickObject(SyncObjectFolder* folder, int index) {
  if (!folder || index < 0 || std::uint32_t(index) >= folder->size()) return {};
  const SyncObject* picked = folder->at(std::uint32_t(index));
  return picked ? Picked{folder->storage(), folder->getId(), picked->getId(), 0} : Picked{};
}

bool deleteSubFolder(SyncObjectFolder* parent, int index) { return deleteSubFolder(pickSubFolder(parent, index)); }

bool deleteSubFolder(const Picked& p) {
  if (!p.entry) return false;
  bool done = false;
  inBlock([&] {
    done = false;
    auto* from = p.live<SyncObjectFolder>(p.folder);
    // The position may differ from the one picked: if the entry stood at 2 and entry 0 has since
    // been removed, it is found at 1. A folder that is gone gives -1.
    const int at = from ? subFolderIndexOf(from, p.entry) : -1;
    if (at < 0) return;
    SyncObjectFolder* sub = from->getSubFolder(at);
    from->removeSubFolder(at);
    // Unlinked first, then deleted with its contents only if it really belongs to this folder. An
    // entry that belongs elsewhere is just taken off the list, and that counts as done.
    if (sub->getParent() == from) deleteFolderTree(sub, 0);
    done = true;
  });
  return done;
}

bool deleteObject(SyncObjectFolder* folder, int index) { return deleteObject(pickObject(folder, index)); }

bool deleteObject(const Picked& p) {
  if (!p.entry) return false;
  bool done = false;
  inBlock([&] {
    done = false;
    auto* from = p.live<SyncObjectFolder>(p.folder);
    const int at = from ? objectIndexOf(from, p.entry) : -1;
    if (at < 0) return;
    SyncObject* object = from->at(std::uint32_t(at));
    auto* projects = dynamic_cast<ProjectFolder*>(from);
    if (projects && dynamic_cast<Project*>(object))
      projects->removeProject(object, true);
    else
      from->removeAt(std::uint32_t(at), true);
    done = true;
  });
  return done;
}

bool moveSubFolder(SyncObjectFolder* source, int index, SyncObjectFolder* target) {
  if (!source || !target || source == target || index < 0 || std::uint32_t(index) >= source->getSubFolderCount())
    return false;
  const SyncObjectFolder* picked = source->getSubFolder(index);
  // Refuses a target inside the moved folder, which would cut the branch off from the tree as a
  // ring. The block tests again, because the tree may have changed by then.
  if (!picked || isSameOrAncestor(picked, target)) return false;
  const Picked p{source->storage(), source->getId(), picked->getId(), target->getId()};
  bool done = false;
  inBlock([&] {
    done = false;
    auto* from = p.live<SyncObjectFolder>(p.folder);
    auto* into = p.live<SyncObjectFolder>(p.target);
    const int at = from && into ? subFolderIndexOf(from, p.entry) : -1;
    if (at < 0) return;
    SyncObjectFolder* moving = from->getSubFolder(at);
    if (isSameOrAncestor(moving, into)) return;
    // Linked into the target before it leaves the source, so the folder is listed somewhere
    // throughout.
    into->addSubFolder(moving);
    from->removeSubFolder(at);
    done = true;
  });
  return done;
}

bool moveObject(SyncObjectFolder* source, int index, SyncObjectFolder* target) {
  if (!source || !target || source == target || index < 0 || std::uint32_t(index) >= source->size()) return false;
  const SyncObject* picked = source->at(std::uint32_t(index));
  if (!picked) return false;
  const Picked p{source->storage(), source->getId(), picked->getId(), target->getId()};
  bool done = false;
  inBlock([&] {
    done = false;
    auto* from = p.live<SyncObjectFolder>(p.folder);
    auto* into = p.live<SyncObjectFolder>(p.target);
    const int at = from && into ? objectIndexOf(from, p.entry) : -1;
    if (at < 0) return;
    fileObject(from, std::uint32_t(at), into);
    done = true;
  });
  return done;
}

void moveAccount(Account* account, OrgStructNode* node) {
  if (!account || !node) return;
  inBlock([&] { setAccountOrgStruct(account, node); });
}

std::string fileExtension(const std::string& name) {
  const std::string leaf = templateNameOfPath(name.c_str());
  // Searching the leaf alone keeps a dot in a directory name out. The last dot counts: "x.tar.gz"
  // gives ".gz".
  const std::size_t dot = leaf.find_last_of('.');
  return dot == std::string::npos ? std::string() : leaf.substr(dot);
}

DocTemplate* addDocTemplate(SyncObjectFolder* folder, const std::string& path, const std::string& typeName) {
  if (!folder) return nullptr;
  DocTemplate* made = nullptr;
  inBlock([&] {
    made = nullptr;
    auto* doc = new (folder->storage())
        DocTemplate(folder->groupId(), path.c_str(), typeName.c_str(), fileExtension(path).c_str(), true);
    folder->append(doc, true);
    made = doc;
  });
  return made;
}

void saveViewState(ProfileDesktop* desktop, const std::vector<std::uint32_t>& expanded, std::uint32_t selected,
                   int page) {
  OrgStructViewState* state = desktop ? desktop->orgStructState() : nullptr;
  if (!state) return;
  inBlock([&] {
    auto& ids = state->expanded();
    // The stored ids are replaced as a whole, so running the block again gives the same list.
    ids.clear();
    for (std::uint32_t id : expanded) ids.pushBack(id);
    state->setSelectedId(selected);
    state->setActivePage(static_cast<std::uint16_t>(page));
  });
}

void saveDisplayOptions(ProfileDesktop* desktop, const FormBounds& bounds, int page) {
  if (!desktop) return;
  inBlock([&] {
    // Each call adds a further entry; those already saved are not touched here.
    auto* entry = new (desktop->storage()) OrgStructFormDisplayOptions(bounds, page);
    desktop->savedForms().append(entry);
  });
}

}  // namespace OrgStructWindow
