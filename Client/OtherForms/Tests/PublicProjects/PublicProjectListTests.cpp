// Which projects the public list shows, without widgets: by group
// membership, by the administrator's group box, with the BAU filter, and
// never a project without a public group or one kept in a sub-folder.
#include "ManagerCandidates.h"
#include "Messages.h"
#include "PublicProjectList.h"
#include "PublicProjectsFixture.h"

namespace PublicProjectsTest {
namespace {

class PublicProjectList : public PublicProjectsFixture {
protected:
  std::vector<std::string> listed(const PublicProjects::ListFilter& filter) {
    std::vector<std::string> names;
    for (const PublicProjects::Row& row : PublicProjects::publicProjectRows(orgRoot, filter, directory()))
      names.push_back(row.caption);
    return names;
  }
  PublicProjects::ListFilter adminWithEntry(int entry, bool bau) {
    PublicProjects::ListFilter filter = PublicProjects::filterFor(admin, bau);
    filter.groupEntry = entry;
    return filter;
  }
};

using Names = std::vector<std::string>;

TEST_F(PublicProjectList, WhoSeesWhichProjects) {
  Account* outsider = nullptr;
  inBlock([&] { outsider = account("dave"); });
  struct Case {
    const char* what;
    PublicProjects::ListFilter filter;
    Names expected;
  };
  const Case cases[] = {
      // A member sees the public projects of the groups it is in, sorted by name.
      {"member", PublicProjects::filterFor(bob, false), {"Gemini", "Orion", "Zeta"}},
      {"member, BAU", PublicProjects::filterFor(bob, true), {"Gemini"}},
      {"in no public group", PublicProjects::filterFor(outsider, false), {}},
      {"nobody", PublicProjects::filterFor(nullptr, false), {}},
      // The administrator's box: every public project, or exactly one group's.
      {"All Users", adminWithEntry(0, false), {"alpha", "Gemini", "Orion", "Zeta"}},
      {"All Users, BAU", adminWithEntry(0, true), {"alpha", "Gemini"}},
      {"Builders", adminWithEntry(entryOf(builders), false), {"alpha"}},
      {"Sales, BAU", adminWithEntry(entryOf(sales), true), {"Gemini"}},
      {"a group no project names", adminWithEntry(entryOf(directory()->findGroup("Users")), false), {}},
      {"an entry past the groups", adminWithEntry(1000, false), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(listed(c.filter), c.expected) << c.what;
}

TEST_F(PublicProjectList, MembershipCountsAndTheAdministratorUsesTheBox) {
  EXPECT_TRUE(PublicProjects::filterFor(admin, false).byGroupBox);
  EXPECT_FALSE(PublicProjects::filterFor(bob, false).byGroupBox);
  // Nova is BAU but has no public group: never listed, in any mode.
  for (bool bau : {false, true}) {
    EXPECT_FALSE(PublicProjects::isListed(nova, adminWithEntry(0, bau), directory()));
    EXPECT_FALSE(PublicProjects::isListed(nova, PublicProjects::filterFor(bob, bau), directory()));
  }
  // Joining the group makes its projects visible to a non-administrator.
  inBlock([&] { bob->addGroup(builders); });
  EXPECT_EQ(listed(PublicProjects::filterFor(bob, true)), (Names{"alpha", "Gemini"}));
}

TEST_F(PublicProjectList, RowsCarryManagersDescriptionAndId) {
  const auto rows = PublicProjects::publicProjectRows(orgRoot, adminWithEntry(0, false), directory());
  ASSERT_EQ(rows.size(), 4u);
  const PublicProjects::Row& row = rows[1];
  EXPECT_EQ(row.caption, "Gemini");
  EXPECT_EQ(row.managers, "bob, Admin");
  EXPECT_EQ(row.description, "");
  EXPECT_EQ(row.project, gemini);
  EXPECT_EQ(row.projectId, gemini->getId());
  EXPECT_TRUE(PublicProjects::publicProjectRows(nullptr, adminWithEntry(0, false), directory()).empty());
}

TEST_F(PublicProjectList, GroupBoxEntriesStartWithAllUsers) {
  const std::vector<std::string> entries = PublicProjects::groupEntries(directory());
  ASSERT_EQ(entries.size(), directory()->groupCount() + 1);
  EXPECT_EQ(entries.front(), Texts::getMessage(208));
  EXPECT_EQ(entries[static_cast<std::size_t>(entryOf(sales))], "Sales");
  EXPECT_EQ(PublicProjects::groupEntries(nullptr).size(), 1u);
}

// ---- the manager picker's rules ----

TEST_F(PublicProjectList, ManagerCandidatesAreTheAccountsThatMayManageProjects) {
  // Admin through the Administrators group, carol by her own setting even
  // though disabled; bob may not.
  EXPECT_EQ(ManagerPicker::candidates(directory()), (std::vector<Account*>{admin, carol}));
  EXPECT_TRUE(ManagerPicker::candidates(nullptr).empty());
  const std::vector<Account*> list{admin, carol};
  EXPECT_EQ(ManagerPicker::pickedAt(list, 1), carol);
  EXPECT_EQ(ManagerPicker::pickedAt(list, -1), nullptr);
  EXPECT_EQ(ManagerPicker::pickedAt(list, 2), nullptr);
  EXPECT_EQ(ManagerPicker::pickedAt({}, 0), nullptr);
}

TEST_F(PublicProjectList, ManagerPickerLabelsForAProjectOrATask) {
  TaskTreeNode* task = nullptr;
  inBlock([&] { task = addTask(gemini->taskTreeRoot(), "Design"); });
  const ManagerPicker::Labels forProject = ManagerPicker::labelsFor(zeta, task);
  EXPECT_FALSE(forProject.showTask);
  EXPECT_EQ(forProject.project, zeta);
  EXPECT_EQ(forProject.projectName, "Zeta");
  const ManagerPicker::Labels forTask = ManagerPicker::labelsFor(nullptr, task);
  EXPECT_TRUE(forTask.showTask);
  EXPECT_EQ(forTask.project, gemini);
  EXPECT_EQ(forTask.projectName, "Gemini");
  EXPECT_EQ(forTask.taskName, "Design");
}

}  // namespace
}  // namespace PublicProjectsTest
