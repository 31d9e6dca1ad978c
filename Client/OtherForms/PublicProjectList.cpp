/*
 * Collects the rows of the public project list. publicProjectRows walks the organisation tree
 * through addNode, addFolderProjects turns each project that passes isListed into a row, and the
 * result is sorted by caption. filterFor and groupEntries supply the two inputs of the choice: the
 * user's filter and the group box whose index that filter carries.
 */
#include "PublicProjectList.h"

#include <algorithm>
#include <cctype>

#include "DbAccounts.h"
#include "DbOrgStruct.h"
#include "Messages.h"
#include "OrgNodeTree.h"
#include "ProjectModel.h"
#include "SelectProjectRows.h"

namespace PublicProjects {

namespace {

// Case-blind first, as the list view sorts, then by bytes for a fixed order.
bool captionBefore(const Row& a, const Row& b) {
  // The cast matters: tolower is undefined for negative char values, which non-ASCII bytes can be.
  const auto lower = [](char c) { return std::tolower(static_cast<unsigned char>(c)); };
  const auto blind = [&](const std::string& x, const std::string& y) {
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(),
                                        [&](char p, char q) { return lower(p) < lower(q); });
  };
  // "beta" comes after "Alpha" whatever the case. "alpha" and "Alpha" tie in both blind tests, so
  // the bytes decide and "Alpha" is first.
  if (blind(a.caption, b.caption)) return true;
  if (blind(b.caption, a.caption)) return false;
  return a.caption < b.caption;
}

void addFolderProjects(const ProjectFolder* folder, const ListFilter& filter, const Accounts* accounts,
                       Vexil::Odb::OdbStorage* storage, std::vector<Row>& rows) {
  for (std::uint32_t i = 0; i < folder->size(); ++i) {
    auto* project = dynamic_cast<Project*>(folder->at(i));
    if (!project || !isListed(project, filter, accounts)) continue;
    Row row;
    row.caption = project->name().c_str();
    row.project = project;
    row.projectId = project->getId();
    if (ProjectOptions* options = project->options()) {
      row.managers = SelectProject::managersText(options, storage);
      row.description = options->details().c_str();
    }
    rows.push_back(std::move(row));
  }
}

void addNode(const OrgStructPicker::TreeNode& node, const ListFilter& filter, const Accounts* accounts,
             Vexil::Odb::OdbStorage* storage, std::vector<Row>& rows) {
  const auto* org = dynamic_cast<const OrgStructNode*>(node.object);
  // A node without a folder adds no rows, but its children are still visited below.
  if (org && org->projectFolderId() != 0)
    if (const ProjectFolder* folder = org->getProjectFolder()) addFolderProjects(folder, filter, accounts, storage, rows);
  for (const OrgStructPicker::TreeNode& child : node.children) addNode(child, filter, accounts, storage, rows);
}

}  // namespace

ListFilter filterFor(const Account* account, bool bauOnly) {
  ListFilter filter;
  filter.account = account;
  // A null account leaves byGroupBox false, and isListed then refuses every project.
  filter.byGroupBox = account && account->isSystemAdministrator();
  filter.bauOnly = bauOnly;
  return filter;
}

bool isListed(const Project* project, const ListFilter& filter, const Accounts* accounts) {
  if (!project) return false;
  const ProjectOptions* options = project->options();
  const auto* group = options ? dynamic_cast<const AccountGroup*>(options->publicGroup()) : nullptr;
  if (!group) return false;
  if (filter.bauOnly && !project->isBau()) return false;
  // Without the group box only membership counts; groupEntry is ignored.
  if (!filter.byGroupBox) return filter.account && filter.account->isInGroup(group);
  if (filter.groupEntry == 0) return true;
  // With three groups the entries 1 to 3 are valid: entry 3 reads group 2, and entry 4 lists
  // nothing.
  if (!accounts || filter.groupEntry < 0 || static_cast<std::uint32_t>(filter.groupEntry) > accounts->groupCount())
    return false;
  return accounts->group(static_cast<std::uint32_t>(filter.groupEntry - 1)) == group;
}

std::vector<Row> publicProjectRows(OrgStructRoot* root, const ListFilter& filter, const Accounts* accounts) {
  std::vector<Row> rows;
  if (!root) return rows;
  // The picker's tree in node mode: the root, then the organisation nodes
  // depth first, each met once.
  addNode(OrgStructPicker::buildTree(root, false), filter, accounts, root->storage(), rows);
  std::stable_sort(rows.begin(), rows.end(), captionBefore);
  return rows;
}

std::vector<std::string> groupEntries(const Accounts* accounts) {
  std::vector<std::string> entries{Texts::getMessage(kAllUsersMessage)};
  if (!accounts) return entries;
  for (std::uint32_t i = 0; i < accounts->groupCount(); ++i) {
    const AccountGroup* group = accounts->group(i);
    // A null group still gets an empty entry. Skipping it would shift the later ones and break the
    // rule that entry k stands for group k - 1.
    entries.push_back(group ? group->name().c_str() : "");
  }
  return entries;
}

}  // namespace PublicProjects
