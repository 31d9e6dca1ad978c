// The organisation levels: the nodes of the organisation tree, the projects
// (and folders) of a node, and every project of the database.
#include <set>

#include "DbAccounts.h"
#include "DbOrgStruct.h"
#include "IconsEditor.h"
#include "ProjectModel.h"
#include "ReportColumns.h"
#include "ReportFieldTypes.h"
#include "ReportLevelWalk.h"
#include "ReportLevels.h"
#include "ReportRowValues.h"
#include "TableOutputModel.h"
#include "Ui/Bitmap.h"
#include "_OdbStorage.h"

namespace W = ReportLevelWalk;

namespace {

// Null counts as childless, because nextNatural advances the stack before it tests the node.
int nodeChildren(OrgStructNode* node) { return node ? node->getSubNodeCount() : 0; }
// Does not test the node: the index must be below the count that nodeChildren gave, which for null
// is 0.
OrgStructNode* nodeChild(OrgStructNode* node, int i) { return node->getSubNode(i); }
int folderChildren(SyncObjectFolder* folder) { return folder ? static_cast<int>(folder->getSubFolderCount()) : 0; }
SyncObjectFolder* folderChild(SyncObjectFolder* folder, int i) { return folder->getSubFolder(i); }

// Null for an entry that is not a project; the caller steps over it.
Project* projectAt(SyncObjectFolder& folder, std::uint32_t i) { return dynamic_cast<Project*>(folder.at(i)); }

// A node is shown when it has projects (or member accounts) of its own that
// the run's selection admits; an empty selection admits any.
bool isRelevant(OrgStructNode& node, bool byAccounts) {
  const ReportSelections& selections = reportSelections();
  Vexil::Odb::OdbStorage* storage = node.storage();
  // The same node can be shown in one report and left out in another: what counts is whether
  // accounts or projects are listed below it.
  if (byAccounts) {
    for (std::uint32_t i = 0; i < node.accountCount(); ++i) {
      const Account* account = node.accountAt(i);
      if (account && passesSelection(&selections.accounts, account)) return true;
    }
    return false;
  }
  // Only the node's own projects are looked at, not those of its sub-nodes, so a parent can be
  // left out while a child is shown.
  std::set<std::uint32_t> projects;
  node.collectProjects(projects);
  for (std::uint32_t id : projects)
    if (passesSelection(&selections.projects, storage->findObject(id))) return true;
  return false;
}

// A node's projects (folder and sub-folders) by object id.
void appendProjects(OrgStructNode& node, std::vector<Project*>& out) {
  // The set drops repeated ids and sorts them, but only within one node. With projects 7 and 3 at
  // the root and 5 at its child, the list becomes 3, 7, 5.
  std::set<std::uint32_t> ids;
  node.collectProjects(ids);
  // An id whose object is not a project is dropped here, so the list holds no null pointers.
  for (std::uint32_t id : ids)
    if (auto* project = dynamic_cast<Project*>(node.storage()->findObject(id))) out.push_back(project);
  for (int i = 0; i < node.getSubNodeCount(); ++i)
    if (OrgStructNode* child = node.getSubNode(i)) appendProjects(*child, out);
}

// Project and folder rows share the project levels' fields.
bool projectRowValue(RepIterClass::Object* object, const ReportValueDescr& descr, PrintableValue& value) {
  if (auto* project = dynamic_cast<Project*>(object)) return ReportValues::projectValue(*project, descr, value);
  if (auto* folder = dynamic_cast<SyncObjectFolder*>(object)) return ReportValues::folderValue(*folder, descr, value);
  return false;
}

}  // namespace

// ---- organisation nodes ----

namespace {
// The stack is the path from the root to the node that comes next, each with the index of its next
// child. It is already one step ahead of fObject, the row last returned.
struct OrgIp : RepIterClass::IterPos {
  std::uint8_t fDone = 0;
  W::Stack<OrgStructNode> fStack;
  std::int32_t fLevelBase = 0;
};
}  // namespace

OrgStructIter::OrgStructIter() : CatalogueLevel(ReportIterIndex::OrgStructIter) {}

// A root level, so there is no parent row to start from. A database without an organisation root
// gives a finished position, not a null one.
RepIterClass::IterPos* OrgStructIter::createIterPos(Object* context, std::int32_t level) {
  VEXIL_ASSERT(context == nullptr, "context==0");
  auto* ip = new OrgIp;
  ip->fLevelBase = level;
  if (OrgStructNode* root = W::orgRoot())
    ip->fStack.emplace_back(root, 0);
  else
    ip->fDone = 1;
  return ip;
}

bool OrgStructIter::nextNatural(Object*& out, IterPos* pos, std::int32_t& level) {
  auto* ip = static_cast<OrgIp*>(pos);
  while (!ip->fDone) {
    // Taken before the advance, which changes the stack's size for the following node.
    const auto depth = static_cast<std::int32_t>(ip->fStack.size()) - 1;
    OrgStructNode* node = ip->fStack.back().first;
    // Advancing before the tests below lets a skipped node's children still be visited, and keeps
    // the loop moving past a null node.
    if (!W::advance(ip->fStack, nodeChildren, nodeChild)) ip->fDone = 1;
    if (!node || !isRelevant(*node, fAccountsBelow != 0)) continue;
    ip->fObject = out = node;
    // The level follows the tree, not the rows shown: with base 0, a child of the root gets level
    // 1 even if the root itself was left out.
    level = ip->fLevelBase + depth;
    return true;
  }
  return false;
}

bool OrgStructIter::getFieldValue(Object* object, const ValueDescr& descr, PrintableValue& value) {
  auto* node = dynamic_cast<OrgStructNode*>(object);
  return node && ReportValues::orgNodeValue(*node, fAccountsBelow != 0, descr, value);
}

// Uses the node's own level, not the base given to createIterPos: a node of level 3 is indented by
// 2. Before the first row there is no object and the indent is 0.
std::int32_t OrgStructIter::getIndent(IterPos* pos) {
  const auto* node = dynamic_cast<const OrgStructNode*>(pos ? pos->fObject : nullptr);
  return node ? static_cast<std::int32_t>(node->level()) - 1 : 0;
}

// ---- the projects of a node, with its folders ----

namespace {
// fProjectIndex counts through the entries of the folder on top of the stack. fListingProjects
// starts at 1, so the walk opens with the projects of the node's own folder, which gets no row
// itself.
struct ProjectsIp : RepIterClass::IterPos {
  W::Stack<SyncObjectFolder> fStack;
  std::uint8_t fDone = 0;
  std::int32_t fLevelBase = 0;
  std::int32_t fProjectIndex = 0;
  std::uint8_t fListingProjects = 1;
  std::int32_t fIndent = 0;
};
}  // namespace

ProjectsByOrgStructIter::ProjectsByOrgStructIter() : CatalogueLevel(ReportIterIndex::ProjectsByOrgStructIter) {}

RepIterClass::IterPos* ProjectsByOrgStructIter::createIterPos(Object* context, std::int32_t level) {
  auto* node = W::contextAs<OrgStructNode>(context);
  auto* ip = new ProjectsIp;
  ip->fLevelBase = level;
  // The folder is fetched only if the node has a folder id; a node without one yields no rows.
  if (ProjectFolder* folder = node->projectFolderId() ? node->getProjectFolder() : nullptr)
    ip->fStack.emplace_back(folder, 0);
  else
    ip->fDone = 1;
  return ip;
}

// Returns one row per call and resumes from the position. For a folder with projects A and B and a
// sub-folder S holding C, the rows are A, B, S, C. With base 0 their levels are 1, 1, 1, 2 and
// their indents 0, 0, 0, 1.
bool ProjectsByOrgStructIter::nextNatural(Object*& out, IterPos* pos, std::int32_t& level) {
  auto* ip = static_cast<ProjectsIp*>(pos);
  while (!ip->fDone) {
    const auto top = static_cast<std::int32_t>(ip->fStack.size()) - 1;
    SyncObjectFolder* folder = ip->fStack.back().first;
    // The folder's projects first.
    while (ip->fListingProjects && folder && static_cast<std::int32_t>(folder->size()) > ip->fProjectIndex) {
      // The index moves on before the test, so an entry that is not a project is passed once and
      // not met again.
      Project* project = projectAt(*folder, static_cast<std::uint32_t>(ip->fProjectIndex++));
      if (!project) continue;
      ip->fObject = out = project;
      ip->fIndent = top;
      level = ip->fLevelBase + top + 1;
      return true;
    }
    // Must be cleared before the advance: if the next folder is null, the loop comes round again
    // and has to go straight on to the folder after it.
    ip->fListingProjects = 0;
    // Then the next folder, as a row of its own, followed by its projects.
    if (!W::advance(ip->fStack, folderChildren, folderChild)) {
      // Keeps later calls out of the loop, which reads the top of the stack unchecked.
      ip->fDone = 1;
      return false;
    }
    const auto at = static_cast<std::int32_t>(ip->fStack.size()) - 1;
    SyncObjectFolder* next = ip->fStack.back().first;
    if (!next) continue;
    // The folder's own row goes out now; its projects follow from the next call on, starting at
    // index 0.
    ip->fListingProjects = next->size() > 0;
    ip->fProjectIndex = 0;
    ip->fObject = out = next;
    // One less than the depth, so a sub-folder lines up with the projects of the folder that
    // contains it.
    ip->fIndent = at - 1;
    level = ip->fLevelBase + at;
    return true;
  }
  return false;
}

bool ProjectsByOrgStructIter::getFieldValue(Object* object, const ValueDescr& descr, PrintableValue& value) {
  return projectRowValue(object, descr, value);
}

// This level mixes two kinds of rows, so the single catalogue icon is not enough: 2 for a project,
// 1 for a folder.
void ProjectsByOrgStructIter::getImage(Object* object, TblCellValue& cell) {
  if (IconsEdit) IconsEdit->getMultiImage(cell.bitmap(true)->image(), dynamic_cast<Project*>(object) ? 2 : 1);
}

std::int32_t ProjectsByOrgStructIter::getIndent(IterPos* pos) {
  return pos ? static_cast<ProjectsIp*>(pos)->fIndent : 0;
}

// ---- every project ----

namespace {
// Holds only an index; the list it points into is the level's fProjects.
struct AllProjectsIp : RepIterClass::IterPos {
  std::uint32_t fNextIndex = 0;
};
}  // namespace

AllProjectIter::AllProjectIter() : CatalogueLevel(ReportIterIndex::AllProjectIter) {}

// Collects the whole list anew for each walk. It belongs to the single level instance, not to the
// position, so a new walk replaces the list under any earlier one: finish one walk before starting
// the next.
RepIterClass::IterPos* AllProjectIter::createIterPos(Object*, std::int32_t) {
  fProjects.clear();
  if (OrgStructNode* root = W::orgRoot()) appendProjects(*root, fProjects);
  return new AllProjectsIp;
}

// A flat list, so the level is left as the caller set it.
bool AllProjectIter::nextNatural(Object*& out, IterPos* pos, std::int32_t&) {
  auto* ip = static_cast<AllProjectsIp*>(pos);
  if (ip->fNextIndex >= fProjects.size()) return false;
  ip->fObject = out = fProjects[ip->fNextIndex++];
  return true;
}

bool AllProjectIter::getFieldValue(Object* object, const ValueDescr& descr, PrintableValue& value) {
  return projectRowValue(object, descr, value);
}
