// The window's rules without widgets: the tree per page, the page lists,
// the enabling of Add/Remove/Edit and Export, and which drops are taken.
#include <gtest/gtest.h>

#include "OrgStructWindowRules.h"
#include "OrgWindowFixture.h"

namespace OrgWindowTest {
namespace {

using namespace OrgStructWindow;
using OrgStructPicker::TreeNode;

// "O:" org node, "F:" folder node; children in brackets.
std::string describe(const TreeNode& node) {
  std::string out = (node.kind == OrgStructPicker::NodeKind::Folder ? "F:" : "O:") + node.caption;
  if (node.children.empty()) return out;
  out += "[";
  for (std::size_t i = 0; i < node.children.size(); ++i) out += (i ? " " : "") + describe(node.children[i]);
  return out + "]";
}

std::string describe(const std::vector<ListEntry>& entries) {
  std::string out;
  for (const ListEntry& e : entries) out += (out.empty() ? "" : " ") + std::to_string(e.image) + ":" + e.caption;
  return out;
}

using Rules = OrgWindowFixture;

TEST_F(Rules, TheTreeListsSubNodesFirstThenThePageFoldersAndTheUsersPageNone) {
  EXPECT_EQ(describe(buildWindowTree(orgRoot, kProjectsPage)),
            "O:Organization Structure[O:Sales[O:Export F:Leads[F:Old leads]] O:Research]");
  EXPECT_EQ(describe(buildWindowTree(orgRoot, kTaskTemplatesPage)),
            "O:Organization Structure[O:Sales[O:Export] O:Research F:Drafts]");
  EXPECT_EQ(describe(buildWindowTree(orgRoot, kUsersPage)), "O:Organization Structure[O:Sales[O:Export] O:Research]");
}

TEST_F(Rules, PageListsShowUpOnlyForFoldersThenSubFoldersThenObjects) {
  EXPECT_EQ(describe(folderEntries(sales->getProjectFolder(), kProjectsPage, false)), "6:Leads");
  EXPECT_EQ(describe(folderEntries(leads, kProjectsPage, true)), "5:Up 6:Old leads 0:Gemini");
  inBlock([&] { orgRoot->getTaskTemplatesFolder()->append(a, false); });
  const auto entries = folderEntries(orgRoot->getTaskTemplatesFolder(), kTaskTemplatesPage, false);
  EXPECT_EQ(describe(entries), "6:Drafts 3:A");
  // Entries carry the index in their own list, not the row.
  EXPECT_EQ(entries[1].data, 0);
  EXPECT_EQ(listNumberOfPage(kUsersPage), 2);
}

TEST_F(Rules, UsersPageListsTheNodesMembersInDirectoryOrder) {
  inBlock([&] {
    setAccountOrgStruct(bob, sales);
    setAccountOrgStruct(admin, sales);
  });
  const auto members = userEntries(directory(), sales);
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0].caption, "Admin");
  EXPECT_EQ(members[1].account, bob);
  EXPECT_TRUE(userEntries(directory(), research).empty());
}

TEST_F(Rules, RemoveAndEditFollowTheFocusAndTheSelection) {
  struct Case {
    Focus focus;
    int page;
    int treeImage;
    bool top;
    int listImage;
    bool add, remove, edit, set;
    const char* removeHint;
  };
  const Case cases[] = {
      {Focus::Tree, kProjectsPage, kOrgNodeImage, true, -1, true, false, true, true,
       "Remove organisation structure node."},
      {Focus::Tree, kProjectsPage, kOrgNodeImage, false, -1, true, true, true, true,
       "Remove organisation structure node."},
      {Focus::Tree, kProjectsPage, kSelectedFolderImage, false, -1, false, true, true, true, "Remove folder."},
      {Focus::List, kProjectsPage, kOrgNodeImage, false, kProjectEntry, true, false, false, true,
       "Remove template object."},
      {Focus::List, kTaskTemplatesPage, kFolderNodeImage, false, kUpEntry, false, false, false, true,
       "Remove template object."},
      {Focus::List, kTaskTemplatesPage, kOrgNodeImage, false, kTaskTemplateEntry, true, true, true, true,
       "Remove template object."},
      {Focus::List, kProjectsPage, kOrgNodeImage, false, kSubFolderEntry, true, true, true, true,
       "Remove template object."},
      {Focus::List, kUsersPage, kOrgNodeImage, false, 3, true, false, false, true, "Remove template object."},
      {Focus::Elsewhere, kProjectsPage, kOrgNodeImage, false, -1, true, false, false, false, ""},
  };
  for (const Case& c : cases) {
    const EditState s = editState(c.focus, c.page, c.treeImage, c.top, c.listImage);
    SCOPED_TRACE(c.removeHint);
    EXPECT_EQ(s.add, c.add);
    EXPECT_EQ(s.remove, c.remove);
    EXPECT_EQ(s.edit, c.edit);
    EXPECT_EQ(s.setRemoveEdit, c.set);
    EXPECT_EQ(s.removeHint, c.removeHint);
  }
  EXPECT_TRUE(exportEnabled(kTaskTemplateEntry));
  EXPECT_FALSE(exportEnabled(kSubFolderEntry));
  EXPECT_FALSE(exportEnabled(kUpEntry));
}

TEST_F(Rules, AFolderCannotBeDroppedIntoItselfOrBelowItself) {
  SyncObjectFolder* salesProjects = sales->getProjectFolder();
  EXPECT_TRUE(isSameOrAncestor(leads, leads));
  EXPECT_TRUE(isSameOrAncestor(leads, oldLeads));
  EXPECT_FALSE(isSameOrAncestor(oldLeads, leads));
  EXPECT_FALSE(treeAcceptsDrop(kSubFolderEntry, false, leads, true, oldLeads));
  EXPECT_FALSE(treeAcceptsDrop(kSubFolderEntry, false, leads, true, leads));
  EXPECT_TRUE(treeAcceptsDrop(kSubFolderEntry, false, leads, true, research->getProjectFolder()));
  EXPECT_TRUE(treeAcceptsDrop(kSubFolderEntry, false, leads, false, nullptr));
  // "Up" and users are taken everywhere; nothing without a drag.
  EXPECT_TRUE(treeAcceptsDrop(kUpEntry, false, nullptr, true, salesProjects));
  EXPECT_TRUE(treeAcceptsDrop(-1, true, nullptr, true, nullptr));
  EXPECT_FALSE(treeAcceptsDrop(-1, false, nullptr, true, salesProjects));
  EXPECT_TRUE(listAcceptsDrag(kTaskTemplateEntry));
  EXPECT_FALSE(listAcceptsDrag(kUpEntry));
}

TEST_F(Rules, ABranchHoldsProjectsWhenAnyNodeBelowDoes) {
  EXPECT_EQ(firstNodeHoldingProjects(research), nullptr);
  EXPECT_EQ(firstNodeHoldingProjects(exportNode), nullptr);
  EXPECT_EQ(firstNodeHoldingProjects(sales), sales);
  inBlock([&] { projectFolder(exportNode->getProjectFolder(), "Empty"); });
  // An empty sub folder still counts: it must go first.
  EXPECT_EQ(firstNodeHoldingProjects(exportNode), exportNode);
}

}  // namespace
}  // namespace OrgWindowTest
