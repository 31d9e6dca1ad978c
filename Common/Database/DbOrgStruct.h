// The organisation structure: one tree per database of units (departments
// and the like), each with five texts, its member accounts and four owned
// folders (its projects and three template folders). Nodes and project
// folders live in the root's group (the structure group); every template
// folder, its sub-folders and what they hold live in one other group (the
// template group). The tree also totals timesheet values per unit.
#pragma once

#include <cstdint>
#include <set>

#include "DatabaseBase.h"
#include "DbAccounts.h"
#include "DbTemplate.h"
#include "_OdbTree.h"
#include "_polyvar.h"

class Account;
class OrgStructNode;
class OrgStructRoot;
struct TimesheetValueQuery;

namespace Vexil::Odb {
class OdbStorage;
}

// What filing a project needs of the projects-and-tasks half: the project's
// reference to its folder and the removal of its links. That half installs
// it at start; without it the folder keeps only its own list.
class ProjectFilingHooks {
public:
  virtual ~ProjectFilingHooks() = default;
  virtual void setProjectFolder(Vexil::Sync::SyncObject* project, Vexil::Sync::SyncObject* folder) = 0;
  virtual void removeProjectLinks(Vexil::Sync::SyncObject* project) = 0;

  // Null when none is installed.
  static ProjectFilingHooks* current();
  static void install(ProjectFilingHooks* hooks);
};

#pragma pack(push, 1)

// A folder of projects; each project refers back to the folder it is in.
class ProjectFolder : public SyncObjectFolder {
  ODB_DECLARE_CLASS(ProjectFolder)

public:
  ProjectFolder() = default;
  explicit ProjectFolder(std::uint32_t g) : SyncObjectFolder(g) {}
  explicit ProjectFolder(Vexil::Odb::OdbVtblTag tag) : SyncObjectFolder(tag) {}
  ~ProjectFolder() override = default;

  void addProject(Vexil::Sync::SyncObject* project);
  void removeProject(Vexil::Sync::SyncObject* project, bool removeLinks);
};

using OrgStructNodeBase = Vexil::Odb::TreeNodeT<MutableSyncObject, OrgStructNode, OrgStructRoot>;

class OrgStructNode : public OrgStructNodeBase {
  ODB_DECLARE_CLASS(OrgStructNode)

public:
  static constexpr std::uint32_t kClassVersion = 10;

  // Texts empty, no accounts, four new folders without a group.
  OrgStructNode();
  explicit OrgStructNode(Vexil::Odb::OdbVtblTag tag);
  // Destroys the folders and the subtree; member accounts keep existing
  // without a node.
  ~OrgStructNode() override;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  Vexil::String::String getName() const { return fName.c_str(); }
  Vexil::String::String getDescription() const { return fDescription.c_str(); }
  Vexil::String::String getInChargePhone() const { return fInChargePhone.c_str(); }
  Vexil::String::String getInChargeEmail() const { return fInChargeEmail.c_str(); }
  Vexil::String::String getInChargeName() const { return fInChargeName.c_str(); }
  void setName(const char* text);
  void setDescription(const char* text);
  void setInChargePhone(const char* text);
  void setInChargeEmail(const char* text);
  void setInChargeName(const char* text);

  // "fid!=0" when the folder is missing.
  ProjectFolder* getProjectFolder() const;
  SyncObjectFolder* getProjectTemplatesFolder() const;
  SyncObjectFolder* getTaskTemplatesFolder() const;
  SyncObjectFolder* getDocumentTemplatesFolder() const;
  std::uint32_t projectFolderId() const { return fProjectFolder.getId(); }
  std::uint32_t projectTemplatesFolderId() const { return fProjectTemplates.getId(); }
  std::uint32_t taskTemplatesFolderId() const { return fTaskTemplates.getId(); }
  std::uint32_t documentTemplatesFolderId() const { return fDocumentTemplates.getId(); }

  std::uint32_t accountCount() const { return fAccounts.size(); }
  Account* accountAt(std::uint32_t index) const;

  int getSubNodeCount() const { return subNodeCount(); }
  OrgStructNode* getSubNode(int index) const { return subNode(index); }

  // The unit's total: over its projects (byAccounts 0) or its member
  // accounts; the empty value when nothing matches.
  Vexil::Containers::PolyVar sumTimesheetValues(const TimesheetValueQuery& query, std::uint16_t valueId,
                                                std::uint8_t byAccounts) const;
  // The node's own total and, for each child the node set admits, its
  // subtree's; the node itself always counts.
  Vexil::Containers::PolyVar sumSubtreeTimesheetValues(const TimesheetValueQuery& query, std::uint16_t valueId,
                                                       std::uint8_t byAccounts) const;
  // Empties the set, then adds the ids of every project of the project
  // folder and its sub-folders (child nodes are not visited).
  void collectProjects(std::set<std::uint32_t>& projects) const;

  // Moves the three template folders (and everything in them) of the node
  // and of every node below it into g.
  void applyTemplateGroup(std::uint32_t g);

  static void postUpgrade(OdbObject* object, std::uint32_t storedVersion);

protected:
  void beforeSubNodesChange() override;
  void subNodeAdded(OrgStructNode* node) override;

private:
  friend struct OrgStructLayout;
  friend struct OrgStructUpgrade;
  friend void setAccountOrgStruct(Account* account, OrgStructNode* node);

  Vexil::Odb::OdbString fName;
  Vexil::Odb::OdbString fDescription;
  Vexil::Odb::OdbString fInChargePhone;
  Vexil::Odb::OdbString fInChargeEmail;
  Vexil::Odb::OdbString fInChargeName;
  Vexil::Odb::OdbObjPtrVector<Account> fAccounts;
  Vexil::Odb::OdbObjPtr<ProjectFolder, 1> fProjectFolder;
  Vexil::Odb::OdbObjPtr<SyncObjectFolder, 1> fProjectTemplates;
  Vexil::Odb::OdbObjPtr<SyncObjectFolder, 1> fTaskTemplates;
  Vexil::Odb::OdbObjPtr<SyncObjectFolder, 1> fDocumentTemplates;
};

using OrgStructRootBase = Vexil::Odb::TreeRootT<MutableSyncObject, OrgStructNode, OrgStructRoot>;

class OrgStructRoot : public OrgStructRootBase {
  ODB_DECLARE_CLASS(OrgStructRoot)

public:
  static constexpr std::uint32_t kClassVersion = 3;

  // A root of its own (no groups yet); see create for a new database's.
  OrgStructRoot();
  explicit OrgStructRoot(Vexil::Odb::OdbVtblTag tag) : OrgStructRootBase(tag) {}
  ~OrgStructRoot() override = default;

  void copyFrom(OdbObject* source) override;
  void copyTo(OdbObject* destination) override;

  // A new database's root: its structure group, "Organization Structure",
  // its project folder in that group and a template group for the rest.
  static OrgStructRoot* create(Vexil::Odb::OdbStorage* storage);

  static void postUpgrade(OdbObject* object, std::uint32_t storedVersion);

private:
  friend struct OrgStructLayout;
  std::uint32_t fReserved;
};

#pragma pack(pop)

static_assert(sizeof(ProjectFolder) == 65);
static_assert(sizeof(OrgStructNodeBase) == 57);
static_assert(sizeof(OrgStructNode) == 106);
static_assert(sizeof(OrgStructRoot) == 110);

// The account end of the relation: leaves its old node's list, refers to
// the new node and joins the end of its list (null: no node).
void setAccountOrgStruct(Account* account, OrgStructNode* node);
