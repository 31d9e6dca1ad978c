// What the organisation-structure window changes in the model. Each
// function runs one client transaction block after every question has been
// answered; a refusal inside it (a node another user removed) is thrown as
// a user error with its message, and the block rolls back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "_OdbStorage.h"

class Account;
class DocTemplate;
class OrgStructNode;
class ProfileDesktop;
class SyncObjectFolder;
struct FormBounds;
namespace Vexil::Sync {
class SyncObject;
}

namespace OrgStructWindow {

// The five texts of the node dialog.
struct NodeFields {
  std::string name;
  std::string description;
  std::string phone;
  std::string email;
  std::string inChargeName;
};
NodeFields fieldsOf(const OrgStructNode* node);

// A new node at the end of parent's sub nodes; message 60 when parent is
// gone from the database.
OrgStructNode* addNode(OrgStructNode* parent, const NodeFields& fields);
void storeNode(OrgStructNode* node, const NodeFields& fields);
// Removes the node with its branch and what it owns; message 60 when it is
// gone. The caller has checked firstNodeHoldingProjects.
void removeNode(OrgStructNode* node);

void renameFolder(SyncObjectFolder* folder, const std::string& name);
// A project template, task template or document template.
void renameObject(Vexil::Sync::SyncObject* object, const std::string& name);

// A new folder (a project folder on the Projects page) at the end of the
// parent's sub folders, in the parent's group.
SyncObjectFolder* newFolder(SyncObjectFolder* parent, int page, const std::string& name);

// What the user picked, by object id: every run of a block finds the
// folders and the entry again, since a question's event loop or a retry's
// refresh may have moved, reordered or removed them.
struct Picked {
  Vexil::Odb::OdbStorage* storage = nullptr;
  std::uint32_t folder = 0, entry = 0, target = 0;

  template <class T>
  T* live(std::uint32_t id) const {
    if (!storage || id == 0 || !storage->isAllocated(id)) return nullptr;
    return dynamic_cast<T*>(storage->findObject(id));
  }
};
// The list entry at a position of the list the user saw; empty for none.
Picked pickSubFolder(SyncObjectFolder* parent, int index);
Picked pickObject(SyncObjectFolder* folder, int index);

// The user's removal of a list entry. A sub folder leaves its parent and is
// deleted with all it holds (its own sub folders too), so nothing is left
// unreachable; an object is deleted. The entry is found again by identity
// inside the block. False when there is no such entry, or it is gone by then.
bool deleteSubFolder(const Picked& picked);
bool deleteObject(const Picked& picked);
bool deleteSubFolder(SyncObjectFolder* parent, int index);
bool deleteObject(SyncObjectFolder* folder, int index);

// Moves in one block, so a failure leaves the folder or object where it was.
// False (nothing changed) for a missing entry, the same folder, or a folder
// that would go into itself or below itself. The block finds the folders and
// the entry again by identity on every run.
bool moveSubFolder(SyncObjectFolder* source, int index, SyncObjectFolder* target);
bool moveObject(SyncObjectFolder* source, int index, SyncObjectFolder* target);

// The account joins the node's members (and leaves its former node's).
void moveAccount(Account* account, OrgStructNode* node);

// A document template made from the file, appended to the folder: named
// after the file, the given type text, the extension as its file-name text.
DocTemplate* addDocTemplate(SyncObjectFolder* folder, const std::string& path, const std::string& typeName);
// ".txt" for "a/b.txt"; "" without an extension.
std::string fileExtension(const std::string& name);

// The window's view state in the profile: expanded and selected object ids
// and the page.
void saveViewState(ProfileDesktop* desktop, const std::vector<std::uint32_t>& expanded, std::uint32_t selected,
                   int page);
// A saved-window entry for the desktop.
void saveDisplayOptions(ProfileDesktop* desktop, const FormBounds& bounds, int page);

}  // namespace OrgStructWindow
